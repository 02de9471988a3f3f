// A minimal IDirect3DDevice9 that only creates textures, for the D3DX
// stand-in's tests. Its rows are padded (pitch larger than width * 4) and
// pre-filled with a marker byte, so a loader that ignores the pitch or
// writes past a row shows up; creation and locking can be made to fail.
#pragma once

#include <cstdint>
#include <vector>

#include "common/refusing_device.h"
#include "pgfx_platform.h"

namespace pgfx::testing {

constexpr std::uint8_t kUnwrittenByte = 0xCD;
constexpr int kRowPadding = 12;

struct FakeTexture final : IDirect3DTexture9 {
    FakeTexture(UINT w, UINT h, D3DFORMAT f, int* liveCount, bool failLock)
        : width(w), height(h), format(f), pitch(static_cast<int>(w) * 4 + kRowPadding),
          bytes(static_cast<std::size_t>(pitch) * h, kUnwrittenByte), live(liveCount), lockFails(failLock) {
        ++*live;
    }

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++references; }
    ULONG Release() override {
        const ULONG left = --references;
        if (left == 0) {
            --*live;
            delete this;
        }
        return left;
    }
    HRESULT GetDevice(IDirect3DDevice9**) override { return D3DERR_INVALIDCALL; }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return 1; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override {
        if (level != 0 || !desc) return D3DERR_INVALIDCALL;
        *desc = D3DSURFACE_DESC{format, D3DRTYPE_SURFACE, 0, D3DPOOL_MANAGED, D3DMULTISAMPLE_NONE, 0, width, height};
        return D3D_OK;
    }
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT*, DWORD) override {
        if (lockFails || level != 0 || !locked || isLocked) return D3DERR_INVALIDCALL;
        isLocked = true;
        locked->Pitch = pitch;
        locked->pBits = bytes.data();
        return D3D_OK;
    }
    HRESULT UnlockRect(UINT level) override {
        if (level != 0 || !isLocked) return D3DERR_INVALIDCALL;
        isLocked = false;
        ++unlocks;
        return D3D_OK;
    }

    // The texel at (x, y) as stored.
    std::uint32_t Texel(UINT x, UINT y) const {
        const std::uint8_t* p = bytes.data() + static_cast<std::size_t>(y) * pitch + 4 * x;
        return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
    }
    // Whether every padding byte after each row still holds the marker.
    bool PaddingUntouched() const {
        for (UINT y = 0; y < height; ++y)
            for (int i = static_cast<int>(width) * 4; i < pitch; ++i)
                if (bytes[static_cast<std::size_t>(y) * pitch + i] != kUnwrittenByte) return false;
        return true;
    }

    UINT width, height;
    D3DFORMAT format;
    int pitch;
    std::vector<std::uint8_t> bytes;
    int* live;
    bool lockFails;
    bool isLocked = false;
    int unlocks = 0;
    ULONG references = 1;
};

struct FakeDevice final : pgfx::testing::RefusingDevice {
    struct CreateCall {
        UINT width = 0, height = 0, levels = 0;
        DWORD usage = 0;
        D3DFORMAT format = D3DFMT_UNKNOWN;
        D3DPOOL pool = D3DPOOL_DEFAULT;
    };

    HRESULT CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** out, HANDLE*) override {
        ++createCalls;
        lastCreate = CreateCall{w, h, levels, usage, format, pool};
        if (failCreate) return D3DERR_OUTOFVIDEOMEMORY;
        *out = lastTexture = new FakeTexture(w, h, format, &liveTextures, failLocks);
        return D3D_OK;
    }

    bool failCreate = false;
    bool failLocks = false;
    int createCalls = 0;
    int liveTextures = 0;
    CreateCall lastCreate;
    FakeTexture* lastTexture = nullptr;
};

}  // namespace pgfx::testing
