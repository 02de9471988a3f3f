// The objects a software device creates: textures, vertex and index
// buffers, and the back-buffer surface. Each owns its memory (the surface
// shares the device's back buffer through the core), counts its own
// references, and logs its calls to the device's log.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "d3d9/sw_core.h"
#include "d3d9/sw_interfaces.h"

namespace pgfx::sw {

// The most memory one buffer or texture may take; a larger request fails
// with D3DERR_OUTOFVIDEOMEMORY, as a card with that much free memory would.
constexpr std::uint64_t kMaxResourceBytes = 256ull << 20;
// The largest texture side the device accepts.
constexpr UINT kMaxTextureSize = 16384;

// Reference counting, logging and the common resource methods.
template <class Interface>
class SwResource : public Interface {
public:
    HRESULT PGFX_D3DCALL QueryInterface(REFIID riid, void** object) override {
        if (core_->logging) core_->Log(this, "QueryInterface", {GuidText(riid)});
        if (object) *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG PGFX_D3DCALL AddRef() override {
        if (core_->logging) core_->Log(this, "AddRef", {});
        return ++refs_;
    }
    ULONG PGFX_D3DCALL Release() override {
        if (core_->logging) core_->Log(this, "Release", {});
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    // A reference the device takes on the caller's behalf, and its return,
    // without a log line.
    void Retain() { ++refs_; }
    void Drop() {
        if (--refs_ == 0) delete this;
    }

    HRESULT PGFX_D3DCALL GetDevice(IDirect3DDevice9** device) override {
        if (core_->logging) core_->Log(this, "GetDevice", {});
        if (!device) return D3DERR_INVALIDCALL;
        *device = core_->device;
        if (!*device) return D3DERR_INVALIDCALL;
        (*device)->AddRef();
        return D3D_OK;
    }

protected:
    SwResource(std::shared_ptr<DeviceCore> core, int& liveCounter)
        : core_(std::move(core)), liveCounter_(liveCounter) {
        core_->Register(this);
        ++liveCounter_;
    }
    virtual ~SwResource() {
        core_->Forget(this);
        --liveCounter_;
    }
    bool Logging() const { return core_->logging; }

    std::shared_ptr<DeviceCore> core_;
    ULONG refs_ = 1;
    int& liveCounter_;
};

class SwTexture final : public SwResource<TextureInterface> {
public:
    static HRESULT Create(const std::shared_ptr<DeviceCore>& core, UINT width, UINT height, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, SwTexture** out);

    D3DRESOURCETYPE PGFX_D3DCALL GetType() override;
    DWORD PGFX_D3DCALL GetLevelCount() override;
    HRESULT PGFX_D3DCALL GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT PGFX_D3DCALL LockRect(UINT level, D3DLOCKED_RECT* locked_rect, const RECT* rect, DWORD flags) override;
    HRESULT PGFX_D3DCALL UnlockRect(UINT level) override;
    HRESULT PGFX_D3DCALL GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;

    UINT width() const { return width_; }
    UINT height() const { return height_; }
    D3DFORMAT format() const { return format_; }
    // Texels as ARGB words; a row is pitchWords() words long.
    const std::uint32_t* texels() const { return texels_.data(); }
    std::uint32_t* texels() { return texels_.data(); }
    UINT pitchWords() const { return pitchWords_; }
    // Created with D3DUSAGE_RENDERTARGET: drawn into through its surface,
    // rows without padding, never locked.
    bool renderTarget() const { return (usage_ & D3DUSAGE_RENDERTARGET) != 0; }

private:
    friend class SwSurface;
    SwTexture(std::shared_ptr<DeviceCore> core, UINT width, UINT height, DWORD usage, D3DFORMAT format,
              D3DPOOL pool);
    ~SwTexture() override;

    UINT width_, height_;
    DWORD usage_;
    D3DFORMAT format_;
    D3DPOOL pool_;
    UINT pitchWords_;
    std::vector<std::uint32_t> texels_;
    bool locked_ = false;
    SwSurface* levelSurface_ = nullptr;  // the live surface of level 0, if any
};

class SwVertexBuffer final : public SwResource<VertexBufferInterface> {
public:
    static HRESULT Create(const std::shared_ptr<DeviceCore>& core, UINT length, DWORD usage, DWORD fvf,
                          D3DPOOL pool, SwVertexBuffer** out);

    D3DRESOURCETYPE PGFX_D3DCALL GetType() override;
    HRESULT PGFX_D3DCALL Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData, DWORD Flags) override;
    HRESULT PGFX_D3DCALL Unlock() override;
    HRESULT PGFX_D3DCALL GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

    const std::uint8_t* data() const { return data_.data(); }
    UINT size() const { return static_cast<UINT>(data_.size()); }

private:
    SwVertexBuffer(std::shared_ptr<DeviceCore> core, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
    ~SwVertexBuffer() override;

    DWORD usage_, fvf_;
    D3DPOOL pool_;
    std::vector<std::uint8_t> data_;
    int locks_ = 0;
};

class SwIndexBuffer final : public SwResource<IndexBufferInterface> {
public:
    static HRESULT Create(const std::shared_ptr<DeviceCore>& core, UINT length, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, SwIndexBuffer** out);

    D3DRESOURCETYPE PGFX_D3DCALL GetType() override;
    HRESULT PGFX_D3DCALL Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData, DWORD Flags) override;
    HRESULT PGFX_D3DCALL Unlock() override;
    HRESULT PGFX_D3DCALL GetDesc(D3DINDEXBUFFER_DESC* desc) override;

    const std::uint8_t* data() const { return data_.data(); }
    UINT size() const { return static_cast<UINT>(data_.size()); }
    D3DFORMAT format() const { return format_; }
    UINT indexBytes() const { return format_ == D3DFMT_INDEX32 ? 4u : 2u; }

private:
    SwIndexBuffer(std::shared_ptr<DeviceCore> core, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    ~SwIndexBuffer() override;

    DWORD usage_;
    D3DFORMAT format_;
    D3DPOOL pool_;
    std::vector<std::uint8_t> data_;
    int locks_ = 0;
};

// A surface: the back buffer, whose pixels live in the core (so the surface
// stays usable even after its device has died), or level 0 of a texture,
// which it holds a reference on for as long as it lives.
class SwSurface final : public SwResource<SurfaceInterface> {
public:
    static SwSurface* Create(const std::shared_ptr<DeviceCore>& core);
    static SwSurface* CreateLevel(const std::shared_ptr<DeviceCore>& core, SwTexture* texture);

    D3DRESOURCETYPE PGFX_D3DCALL GetType() override;
    HRESULT PGFX_D3DCALL GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT PGFX_D3DCALL LockRect(D3DLOCKED_RECT* locked_rect, const RECT* rect, DWORD flags) override;
    HRESULT PGFX_D3DCALL UnlockRect() override;

    // The texture whose level this is; null for the back buffer.
    SwTexture* texture() const { return texture_; }
    // Whether it can be bound as a render target.
    bool renderTarget() const { return !texture_ || texture_->renderTarget(); }

private:
    SwSurface(std::shared_ptr<DeviceCore> core, SwTexture* texture);
    ~SwSurface() override;

    SwTexture* texture_;
    bool locked_ = false;
};

}  // namespace pgfx::sw
