// A device that can do one thing: hand out a back buffer of a chosen size,
// or fail to in one of the ways a driver can. It counts the references held
// on that surface, so a test can see that the geometry step gives its back.
#pragma once

#include "common/refusing_device.h"
#include "pgfx_platform.h"

namespace pgfx::testing {

enum class BackBufferFault { None, GetBackBufferFails, NullSurface, GetDescFails };

class BackBufferSurface final : public IDirect3DSurface9 {
public:
    UINT width = 0;
    UINT height = 0;
    bool failDesc = false;
    int references = 0;

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return static_cast<ULONG>(++references); }
    ULONG Release() override { return static_cast<ULONG>(--references); }
    HRESULT GetDevice(IDirect3DDevice9**) override { return E_FAIL; }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override {
        if (failDesc) return E_FAIL;
        *desc = {};
        desc->Format = D3DFMT_A8R8G8B8;
        desc->Type = D3DRTYPE_SURFACE;
        desc->Width = width;
        desc->Height = height;
        return S_OK;
    }
    HRESULT LockRect(D3DLOCKED_RECT*, const RECT*, DWORD) override { return E_FAIL; }
    HRESULT UnlockRect() override { return E_FAIL; }
};

class BackBufferDevice final : public RefusingDevice {
public:
    BackBufferDevice(UINT width, UINT height, BackBufferFault fault = BackBufferFault::None) : fault_(fault) {
        surface.width = width;
        surface.height = height;
        surface.failDesc = fault == BackBufferFault::GetDescFails;
    }

    BackBufferSurface surface;

    HRESULT GetBackBuffer(UINT, UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface9** out) override {
        *out = nullptr;
        if (fault_ == BackBufferFault::GetBackBufferFails) return E_FAIL;
        if (fault_ == BackBufferFault::NullSurface) return S_OK;
        surface.AddRef();
        *out = &surface;
        return S_OK;
    }

private:
    BackBufferFault fault_;
};

}  // namespace pgfx::testing
