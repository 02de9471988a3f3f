// A device in front of a software device that passes every call on, and can
// hold one call of a chosen kind at a gate until the test opens it. The
// thread that made the call then sits inside the plug-in with its side of
// the render handshake raised, for exactly as long as the test needs: the
// other side's calls meet a busy flag every time, whatever the scheduler does.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "d3d9/software_device.h"

namespace pgfx::hardening {

enum class GatedCall { None, CreateTexture, DrawIndexedPrimitive };

class CallGate {
public:
    // The next call of this kind, on any thread, waits at the gate.
    void Arm(GatedCall call) {
        std::lock_guard lock(mutex_);
        armed_ = call;
        held_ = false;
        open_ = false;
    }

    // True once a call is waiting at the gate; false if none came within a
    // generous time (the call the test set up never happened).
    bool WaitUntilHeld() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return held_; });
    }

    // Lets the waiting call (or the next one) go on, and disarms the gate.
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        armed_ = GatedCall::None;
        changed_.notify_all();
    }

    // Called by the device at the start of every gated kind of call.
    void Pass(GatedCall call) {
        std::unique_lock lock(mutex_);
        if (armed_ != call || held_) return;
        held_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    GatedCall armed_ = GatedCall::None;
    bool held_ = false;
    bool open_ = false;
};

class GatedDevice final : public IDirect3DDevice9 {
public:
    GatedDevice(IDirect3DDevice9* device, CallGate& gate) : device_(device), gate_(gate) {}

    HRESULT QueryInterface(REFIID riid, void** object) override { return device_->QueryInterface(riid, object); }
    ULONG AddRef() override { return device_->AddRef(); }
    ULONG Release() override { return device_->Release(); }

    HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override {
        return device_->GetBackBuffer(swapChain, index, type, surface);
    }
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* shared) override {
        gate_.Pass(GatedCall::CreateTexture);
        return device_->CreateTexture(width, height, levels, usage, format, pool, texture, shared);
    }
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                               HANDLE* shared) override {
        return device_->CreateVertexBuffer(length, usage, fvf, pool, buffer, shared);
    }
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer, HANDLE* shared) override {
        return device_->CreateIndexBuffer(length, usage, format, pool, buffer, shared);
    }
    HRESULT BeginScene() override { return device_->BeginScene(); }
    HRESULT EndScene() override { return device_->EndScene(); }
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) override {
        return device_->Clear(count, rects, flags, colour, z, stencil);
    }
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
        return device_->SetRenderState(state, value);
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override {
        return device_->GetRenderState(state, value);
    }
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override {
        return device_->SetTexture(stage, texture);
    }
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override {
        return device_->SetTextureStageState(stage, type, value);
    }
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override {
        return device_->SetSamplerState(sampler, type, value);
    }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minVertex, UINT vertices,
                                 UINT startIndex, UINT primitives) override {
        gate_.Pass(GatedCall::DrawIndexedPrimitive);
        return device_->DrawIndexedPrimitive(type, baseVertex, minVertex, vertices, startIndex, primitives);
    }
    HRESULT SetFVF(DWORD fvf) override { return device_->SetFVF(fvf); }
    HRESULT GetFVF(DWORD* fvf) override { return device_->GetFVF(fvf); }
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override {
        return device_->SetStreamSource(stream, buffer, offset, stride);
    }
    HRESULT SetIndices(IDirect3DIndexBuffer9* indices) override { return device_->SetIndices(indices); }
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override { return device_->SetPixelShader(shader); }
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* target) override {
        return device_->SetRenderTarget(index, target);
    }
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** target) override {
        return device_->GetRenderTarget(index, target);
    }
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override { return device_->SetViewport(viewport); }
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override { return device_->GetViewport(viewport); }
    HRESULT SetScissorRect(const RECT* rect) override { return device_->SetScissorRect(rect); }
    HRESULT GetScissorRect(RECT* rect) override { return device_->GetScissorRect(rect); }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override {
        return device_->SetTransform(state, matrix);
    }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override {
        return device_->GetTransform(state, matrix);
    }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitives) override {
        return device_->DrawPrimitive(type, startVertex, primitives);
    }

private:
    IDirect3DDevice9* device_;
    CallGate& gate_;
};

}  // namespace pgfx::hardening
