// Textures, buffers and the back-buffer surface of the software device.
// GCC 12 warns of overlapping copies inside std::string's appends of the
// call log at -O3 for 32-bit targets, where there are none (GCC bug 105329).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
#include "d3d9/sw_resources.h"

#include <new>

namespace pgfx::sw {

namespace {

// Rows of a texture start on 16-byte boundaries, as on real cards, so a
// caller that ignores the reported pitch shows up at once.
UINT TexturePitchWords(UINT width) { return (width + 3u) & ~3u; }

// Checks a lock rectangle against a width x height surface. Null means the
// whole surface.
bool RectInside(const RECT* rect, UINT width, UINT height) {
    if (!rect) return true;
    // Strict comparisons refuse an empty or inverted rectangle. Because left and top are at least
    // 0 and right and bottom are greater, the casts only ever see positive values. On a surface
    // 256 wide, right = 256 passes and 257 fails, since right is exclusive.
    return rect->left >= 0 && rect->top >= 0 && rect->left < rect->right && rect->top < rect->bottom &&
           static_cast<std::uint64_t>(rect->right) <= width && static_cast<std::uint64_t>(rect->bottom) <= height;
}

// Locks of vertex and index buffers: hands out the bytes the lock addresses
// (size 0 means up to the end) and counts it. D3DLOCK_DISCARD keeps the
// contents: the memory is the buffer's own and is never swapped for a fresh
// block.
HRESULT LockBytes(std::vector<std::uint8_t>& data, UINT offset, UINT size, void** out, int& locks) {
    // An offset equal to the buffer's size passes here; any non-zero size with it then fails the
    // end check below.
    if (!out || offset > data.size()) return D3DERR_INVALIDCALL;
    // The sum is taken in 64 bits because it could wrap in 32: offset 16 with size 0xFFFFFFF8
    // would come out as 8 and look like a valid range.
    const std::uint64_t end = size == 0 ? data.size() : static_cast<std::uint64_t>(offset) + size;
    if (end > data.size()) return D3DERR_INVALIDCALL;
    *out = data.data() + offset;
    // A count rather than a flag, so a buffer may be locked several times over and needs one
    // unlock for each lock.
    ++locks;
    return D3D_OK;
}

// A lock granted without memory, as a fault asks for.
HRESULT EmptyLock(int& locks) {
    // Counted like a real lock, so that the caller's matching Unlock succeeds. The caller's
    // pointer stays null, as Lock set it before coming here.
    ++locks;
    return D3D_OK;
}

// An unlock without a lock is refused, which also keeps the count from dropping below zero.
HRESULT UnlockBytes(int& locks) {
    if (locks == 0) return D3DERR_INVALIDCALL;
    --locks;
    return D3D_OK;
}

// Sizes the storage of textures (32-bit words) and of buffers (bytes). The limit is in bytes for
// both, and is checked on the 64-bit count before that is narrowed to size_t.
template <class T>
HRESULT Allocate(std::vector<T>& storage, std::uint64_t count) {
    if (count * sizeof(T) > kMaxResourceBytes) return D3DERR_OUTOFVIDEOMEMORY;
    try {
        // Every element is value-initialised, so a new resource reads as zeros. Running out of
        // memory becomes an HRESULT here, and no bad_alloc leaves through the Direct3D interface.
        storage.assign(static_cast<size_t>(count), T{});
    } catch (const std::bad_alloc&) {
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    return D3D_OK;
}

}  // namespace

// One set of counters for the whole process, shared by all devices and built on the first call.
// Constructors pass a reference to their own counter on to SwResource.
LiveObjects& LiveCounters() {
    static LiveObjects counters;
    return counters;
}

// ---------------------------------------------------------------- texture

SwTexture::SwTexture(std::shared_ptr<DeviceCore> core, UINT width, UINT height, DWORD usage, D3DFORMAT format,
                     D3DPOOL pool)
    : SwResource(std::move(core), LiveCounters().textures),
      width_(width),
      height_(height),
      usage_(usage),
      format_(format),
      pool_(pool),
      pitchWords_((usage & D3DUSAGE_RENDERTARGET) ? width : TexturePitchWords(width)) {}

// The body runs before the members are destroyed, so the flush is over by the time texels_ is
// freed.
SwTexture::~SwTexture() {
    core_->FlushDrawing();  // a waiting draw may read these texels
    // The bindings are plain pointers that would dangle after this. The same texture can sit in
    // several slots, so the loop doesn't stop at the first match.
    for (SwTexture*& bound : core_->bindings.textures)
        if (bound == this) bound = nullptr;
}

// Clears the result first, so every failure leaves the caller with null; out itself must be a
// valid pointer.
HRESULT SwTexture::Create(const std::shared_ptr<DeviceCore>& core, UINT width, UINT height, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, SwTexture** out) {
    *out = nullptr;
    if (width == 0 || height == 0 || width > kMaxTextureSize || height > kMaxTextureSize) return D3DERR_INVALIDCALL;
    // Both accepted formats take 4 bytes a texel, which the pitch and offset arithmetic of the
    // locks relies on.
    if (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8) return D3DERR_INVALIDCALL;
    // Render targets live in the default pool, as Direct3D 9 requires.
    if ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    auto* texture = new SwTexture(core, width, height, usage, format, pool);
    // The storage follows the pitch, not the width: a 5 x 3 texture has a pitch of 8 words and
    // takes 24 words, while as a render target it has a pitch of 5 and takes 15.
    HRESULT hr = Allocate(texture->texels_, static_cast<std::uint64_t>(texture->pitchWords_) * height);
    if (FAILED(hr)) {
        delete texture;
        return hr;
    }
    *out = texture;
    return D3D_OK;
}

D3DRESOURCETYPE PGFX_D3DCALL SwTexture::GetType() {
    // Calls are logged before their arguments are checked, so refused ones show up too. Testing
    // Logging() first avoids building the argument texts when nobody wants them.
    if (Logging()) core_->Log(this, "GetType", {});
    return D3DRTYPE_TEXTURE;
}

DWORD PGFX_D3DCALL SwTexture::GetLevelCount() {
    if (Logging()) core_->Log(this, "GetLevelCount", {});
    // Textures have a single level, which is why the methods taking a level refuse anything but 0.
    return 1;
}

HRESULT PGFX_D3DCALL SwTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (Logging()) core_->Log(this, "GetLevelDesc", {Num(level)});
    if (level != 0 || !desc) return D3DERR_INVALIDCALL;
    *desc = {format_, D3DRTYPE_SURFACE, usage_, pool_, D3DMULTISAMPLE_NONE, 0, width_, height_};
    return D3D_OK;
}

HRESULT PGFX_D3DCALL SwTexture::LockRect(UINT level, D3DLOCKED_RECT* locked_rect, const RECT* rect, DWORD flags) {
    if (Logging()) core_->Log(this, "LockRect", {Num(level), RectText(rect), Num(flags)});
    // The fault is consulted before the arguments are checked, so even a call that would be
    // refused anyway reaches it.
    if (TakeFault(core_->faults.failTextureLocks)) return D3DERR_INVALIDCALL;
    // Unlike buffers, a texture takes one lock at a time. A lock made through its level surface
    // sets the same locked_ flag and so blocks this one too.
    if (level != 0 || !locked_rect || locked_ || !RectInside(rect, width_, height_)) return D3DERR_INVALIDCALL;
    // A render target of the default pool cannot be locked; its pixels are
    // read back by copying them elsewhere.
    if (renderTarget()) return D3DERR_INVALIDCALL;
    // An offset in words: left 3, top 2 in a texture with a pitch of 8 gives 2 * 8 + 3 = 19, which
    // is 76 bytes in.
    size_t first = rect ? static_cast<size_t>(rect->top) * pitchWords_ + static_cast<size_t>(rect->left) : 0;
    // Waiting draws may still read these texels, so they have to finish before the caller gets a
    // pointer to write through. A refused lock returns earlier and flushes nothing.
    core_->FlushDrawing();
    // Direct3D wants the pitch in bytes: 8 words become 32.
    locked_rect->Pitch = static_cast<INT>(pitchWords_ * 4);
    locked_rect->pBits = texels_.data() + first;
    locked_ = true;
    return D3D_OK;
}

HRESULT PGFX_D3DCALL SwTexture::UnlockRect(UINT level) {
    if (Logging()) core_->Log(this, "UnlockRect", {Num(level)});
    if (level != 0 || !locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    return D3D_OK;
}

HRESULT PGFX_D3DCALL SwTexture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    if (Logging()) core_->Log(this, "GetSurfaceLevel", {Num(level)});
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (level != 0) return D3DERR_INVALIDCALL;
    // One surface object stands for the level while someone holds it.
    if (levelSurface_) {
        // Every successful call hands out a reference that the caller has to release.
        levelSurface_->Retain();
    } else {
        // The texture only remembers the surface and holds no reference to it; the surface's
        // destructor resets levelSurface_, and the next call then makes a new one.
        levelSurface_ = SwSurface::CreateLevel(core_, this);
    }
    *surface = levelSurface_;
    return D3D_OK;
}

// ---------------------------------------------------------- vertex buffer

SwVertexBuffer::SwVertexBuffer(std::shared_ptr<DeviceCore> core, UINT, DWORD usage, DWORD fvf, D3DPOOL pool)
    : SwResource(std::move(core), LiveCounters().vertexBuffers), usage_(usage), fvf_(fvf), pool_(pool) {}

SwVertexBuffer::~SwVertexBuffer() {
    // The stream binding is a plain pointer, cleared here so that the device isn't left with a
    // dead buffer.
    if (core_->bindings.stream0 == this) core_->bindings.stream0 = nullptr;
}

HRESULT SwVertexBuffer::Create(const std::shared_ptr<DeviceCore>& core, UINT length, DWORD usage, DWORD fvf,
                               D3DPOOL pool, SwVertexBuffer** out) {
    *out = nullptr;
    if (length == 0) return D3DERR_INVALIDCALL;
    auto* buffer = new SwVertexBuffer(core, length, usage, fvf, pool);
    // The constructor ignores the length it is given; the buffer gets its size here.
    HRESULT hr = Allocate(buffer->data_, length);
    if (FAILED(hr)) {
        delete buffer;
        return hr;
    }
    *out = buffer;
    return D3D_OK;
}

D3DRESOURCETYPE PGFX_D3DCALL SwVertexBuffer::GetType() {
    if (Logging()) core_->Log(this, "GetType", {});
    return D3DRTYPE_VERTEXBUFFER;
}

HRESULT PGFX_D3DCALL SwVertexBuffer::Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData, DWORD Flags) {
    if (Logging()) core_->Log(this, "Lock", {Num(OffsetToLock), Num(SizeToLock), Num(Flags)});
    // Nulled before anything can fail, so a refused or emptied lock never leaves an old pointer in
    // the caller's variable.
    if (ppbData) *ppbData = nullptr;
    if (TakeFault(core_->faults.failVertexBufferLocks)) return D3DERR_INVALIDCALL;
    // Reports success with a null pointer, the case a caller misses if it checks only the HRESULT.
    // A failing fault, tested above, takes precedence.
    if (TakeFault(core_->faults.emptyVertexBufferLocks)) return EmptyLock(locks_);
    return LockBytes(data_, OffsetToLock, SizeToLock, ppbData, locks_);
}

HRESULT PGFX_D3DCALL SwVertexBuffer::Unlock() {
    if (Logging()) core_->Log(this, "Unlock", {});
    return UnlockBytes(locks_);
}

HRESULT PGFX_D3DCALL SwVertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (Logging()) core_->Log(this, "GetDesc", {});
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage_, pool_, size(), fvf_};
    return D3D_OK;
}

// ----------------------------------------------------------- index buffer

SwIndexBuffer::SwIndexBuffer(std::shared_ptr<DeviceCore> core, UINT, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : SwResource(std::move(core), LiveCounters().indexBuffers), usage_(usage), format_(format), pool_(pool) {}

SwIndexBuffer::~SwIndexBuffer() {
    if (core_->bindings.indices == this) core_->bindings.indices = nullptr;
}

HRESULT SwIndexBuffer::Create(const std::shared_ptr<DeviceCore>& core, UINT length, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, SwIndexBuffer** out) {
    *out = nullptr;
    // Only 16-bit and 32-bit indices exist; the format is kept for GetDesc, while the storage
    // itself is plain bytes.
    if (length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)) return D3DERR_INVALIDCALL;
    auto* buffer = new SwIndexBuffer(core, length, usage, format, pool);
    HRESULT hr = Allocate(buffer->data_, length);
    if (FAILED(hr)) {
        delete buffer;
        return hr;
    }
    *out = buffer;
    return D3D_OK;
}

D3DRESOURCETYPE PGFX_D3DCALL SwIndexBuffer::GetType() {
    if (Logging()) core_->Log(this, "GetType", {});
    return D3DRTYPE_INDEXBUFFER;
}

HRESULT PGFX_D3DCALL SwIndexBuffer::Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData, DWORD Flags) {
    if (Logging()) core_->Log(this, "Lock", {Num(OffsetToLock), Num(SizeToLock), Num(Flags)});
    if (ppbData) *ppbData = nullptr;
    if (TakeFault(core_->faults.failIndexBufferLocks)) return D3DERR_INVALIDCALL;
    // As with vertex buffers, the lock succeeds and counts, but the pointer stays null.
    if (TakeFault(core_->faults.emptyIndexBufferLocks)) return EmptyLock(locks_);
    return LockBytes(data_, OffsetToLock, SizeToLock, ppbData, locks_);
}

HRESULT PGFX_D3DCALL SwIndexBuffer::Unlock() {
    if (Logging()) core_->Log(this, "Unlock", {});
    return UnlockBytes(locks_);
}

HRESULT PGFX_D3DCALL SwIndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
    if (Logging()) core_->Log(this, "GetDesc", {});
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = {format_, D3DRTYPE_INDEXBUFFER, usage_, pool_, size()};
    return D3D_OK;
}

// ---------------------------------------------------------------- surface

SwSurface::SwSurface(std::shared_ptr<DeviceCore> core, SwTexture* texture)
    : SwResource(std::move(core), LiveCounters().surfaces), texture_(texture) {
    // This reference keeps the texture alive for as long as its surface, even after the caller has
    // released the texture.
    if (texture_) texture_->Retain();
}

SwSurface::~SwSurface() {
    if (core_->backBufferSurface == this) core_->backBufferSurface = nullptr;
    if (texture_) {
        // Must come before Drop, which may destroy the texture if this was its last reference.
        texture_->levelSurface_ = nullptr;
        texture_->Drop();
    }
}

// A null texture marks the back-buffer surface. Its methods then work on core_->backBuffer
// instead.
SwSurface* SwSurface::Create(const std::shared_ptr<DeviceCore>& core) { return new SwSurface(core, nullptr); }

SwSurface* SwSurface::CreateLevel(const std::shared_ptr<DeviceCore>& core, SwTexture* texture) {
    return new SwSurface(core, texture);
}

D3DRESOURCETYPE PGFX_D3DCALL SwSurface::GetType() {
    if (Logging()) core_->Log(this, "GetType", {});
    return D3DRTYPE_SURFACE;
}

HRESULT PGFX_D3DCALL SwSurface::GetDesc(D3DSURFACE_DESC* desc) {
    if (Logging()) core_->Log(this, "GetDesc", {});
    if (!desc) return D3DERR_INVALIDCALL;
    if (texture_) {
        *desc = {texture_->format_, D3DRTYPE_SURFACE, texture_->usage_, texture_->pool_, D3DMULTISAMPLE_NONE, 0,
                 texture_->width_, texture_->height_};
        return D3D_OK;
    }
    // Read from the core at each call, so the description follows the back buffer's current size
    // and format.
    const BackBuffer& bb = core_->backBuffer;
    *desc = {bb.format, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, D3DMULTISAMPLE_NONE, 0,
             bb.width, bb.height};
    return D3D_OK;
}

HRESULT PGFX_D3DCALL SwSurface::LockRect(D3DLOCKED_RECT* locked_rect, const RECT* rect, DWORD flags) {
    if (Logging()) core_->Log(this, "LockRect", {RectText(rect), Num(flags)});
    // Done ahead of the checks and for both kinds of surface, so the pixels handed out include
    // every draw issued so far.
    core_->FlushDrawing();
    if (texture_) {
        SwTexture& t = *texture_;
        // Both flags must be clear: the surface's own, and the texture's, which is set when the
        // texture was locked directly.
        if (!locked_rect || locked_ || t.locked_ || t.renderTarget() || !RectInside(rect, t.width_, t.height_))
            return D3DERR_INVALIDCALL;
        size_t first = rect ? static_cast<size_t>(rect->top) * t.pitchWords_ + static_cast<size_t>(rect->left) : 0;
        locked_rect->Pitch = static_cast<INT>(t.pitchWords_ * 4);
        locked_rect->pBits = t.texels_.data() + first;
        // Setting the texture's flag as well makes SwTexture::LockRect refuse until the surface is
        // unlocked.
        locked_ = t.locked_ = true;
        return D3D_OK;
    }
    BackBuffer& bb = core_->backBuffer;
    if (!locked_rect || locked_ || !RectInside(rect, bb.width, bb.height)) return D3DERR_INVALIDCALL;
    // Back-buffer rows have no padding, so the width is the pitch: at width 640, left 10, top 2
    // gives 2 * 640 + 10 = 1290 words.
    size_t first = rect ? static_cast<size_t>(rect->top) * bb.width + static_cast<size_t>(rect->left) : 0;
    locked_rect->Pitch = static_cast<INT>(bb.width * 4);
    locked_rect->pBits = bb.pixels.data() + first;
    locked_ = true;
    return D3D_OK;
}

HRESULT PGFX_D3DCALL SwSurface::UnlockRect() {
    if (Logging()) core_->Log(this, "UnlockRect", {});
    // Draws still waiting are finished before the loop below rewrites the same pixels.
    core_->FlushDrawing();
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    // A texture's texels are left as written; for X8R8G8B8 the sampler supplies the alpha through
    // TextureView::alphaOr.
    if (texture_) {
        texture_->locked_ = false;
        return D3D_OK;
    }
    // Whatever the caller wrote into the alpha byte, an X8R8G8B8 target has none.
    BackBuffer& bb = core_->backBuffer;
    // The locked rectangle isn't remembered, so the whole buffer is gone over: 0x00123456 becomes
    // 0xFF123456, and pixels already at alpha 255 don't change.
    if (bb.format == D3DFMT_X8R8G8B8)
        for (std::uint32_t& p : bb.pixels) p |= 0xFF000000u;
    return D3D_OK;
}

}  // namespace pgfx::sw
