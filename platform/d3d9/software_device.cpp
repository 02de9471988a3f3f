// The software device: its states, bindings, call log and draw calls.
// Resources live in sw_resources.cpp, the pixel work in the rasterisers.
// GCC 12 warns of overlapping copies inside std::string's appends of the
// call log at -O3 for 32-bit targets, where there are none (GCC bug 105329).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
#include "d3d9/software_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "d3d9/sw_core.h"
#include "d3d9/sw_pipeline.h"
#include "d3d9/sw_raster.h"
#include "d3d9/sw_resources.h"

namespace pgfx::sw {

namespace {

constexpr DWORD kFvfPretransformed = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;  // 0x144
// Bounds the largest back buffer to 16384 x 16384 pixels of 4 bytes, which is 1 GiB and still fits
// a 32-bit size_t. It also keeps the sizes well inside int, which the render targets use.
constexpr UINT kMaxBackBufferSide = 16384;

// Validates calls, keeps the fixed-function state and turns draws into batches of screen-space
// triangles. DrawIndexedPrimitive and DrawVertices fill gathered_, and Rasterise draws the batch
// at once or records it in the queue of core_. The queue makes one rule vital: code that reads or
// writes pixels directly, replaces their storage or changes the workers has to call FlushDrawing
// first, or pending draws land late or in memory that is gone. core_ is shared with the resources,
// which can therefore outlive the device.
class SwDevice final : public SoftwareDevice {
public:
    SwDevice(UINT width, UINT height, D3DFORMAT format) : core_(std::make_shared<DeviceCore>()) {
        core_->device = this;
        BackBuffer& bb = core_->backBuffer;
        bb.width = width;
        bb.height = height;
        bb.format = format;
        // The width is widened before the multiplication. A format without alpha starts as opaque
        // black, since its top byte reads as 0xFF throughout; the other format starts fully
        // transparent.
        bb.pixels.assign(static_cast<size_t>(width) * height, format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u);
        SetDefaultStates(states_);
        ResetViewAndScissor(width, height);
        for (D3DMATRIX* m : {&world_, &view_, &projection_}) *m = Identity();
        // Flushes and looks at the queue, so core_ must exist already; with one thread no queue is
        // made.
        SetDrawThreads(DefaultDrawThreads());
        // Counted last: if something above throws, the destructor does not run and the count of
        // live devices stays right.
        ++LiveCounters().devices;
    }

    // The order matters. Pending draws are finished while their targets and the queue still exist,
    // then the queue goes, and only after that are the bindings and the render target let go.
    ~SwDevice() {
        // What is still waiting is drawn, since a surface may outlive the
        // device and be read; then the workers end.
        core_->FlushDrawing();
        core_->queue.reset();
        // Resources that are still held share the core, and this stops them from reaching the
        // destroyed device through it.
        core_->device = nullptr;
        core_->bindings = {};
        // Gives back the reference that BindTarget took on the current target's surface.
        BindTarget(nullptr);
        --LiveCounters().devices;
    }

    // ------------------------------------------------------------ IUnknown

    HRESULT PGFX_D3DCALL QueryInterface(REFIID riid, void** object) override {
        // Calls are logged before their arguments are checked, here and below, so refused calls
        // appear in the log too. The test of Logging keeps the argument texts from being built
        // when nobody reads them.
        if (Logging()) core_->Log(nullptr, "QueryInterface", {GuidText(riid)});
        // No interface is offered, not even IUnknown, so the answer does not depend on riid.
        if (object) *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG PGFX_D3DCALL AddRef() override {
        if (Logging()) core_->Log(nullptr, "AddRef", {});
        return ++refs_;
    }
    ULONG PGFX_D3DCALL Release() override {
        if (Logging()) core_->Log(nullptr, "Release", {});
        // The count is copied to a local because refs_ is gone after the delete. It is a plain
        // integer, so AddRef and Release from several threads need a lock outside.
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    // ---------------------------------------------------- resource creation

    HRESULT PGFX_D3DCALL GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                          IDirect3DSurface9** ppBackBuffer) override {
        if (Logging()) core_->Log(nullptr, "GetBackBuffer", {Num(iSwapChain), Num(iBackBuffer), Num(DWORD(Type))});
        if (!ppBackBuffer) return D3DERR_INVALIDCALL;
        *ppBackBuffer = nullptr;
        // The injected fault is looked at before the indices, but after the null test, so a call
        // without an out pointer does not reach it.
        if (TakeFault(core_->faults.failGetBackBuffer)) return D3DERR_INVALIDCALL;
        if (iSwapChain != 0 || iBackBuffer != 0) return D3DERR_INVALIDCALL;
        // One surface object stands for the back buffer while someone holds
        // it; once its last reference goes, the next call makes a new one.
        *ppBackBuffer = BackBufferSurface();
        return D3D_OK;
    }

    HRESULT PGFX_D3DCALL CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                          IDirect3DTexture9** ppTexture, HANDLE* pSharedHandle) override {
        if (Logging())
            core_->Log(nullptr, "CreateTexture",
                       {Num(Width), Num(Height), Num(Levels), Num(Usage), Num(DWORD(Format)), Num(DWORD(Pool))});
        if (!ppTexture) return D3DERR_INVALIDCALL;
        *ppTexture = nullptr;
        // Resources shared between processes are not supported; even a pointer to a null handle,
        // which would ask for a new one, is refused.
        if (pSharedHandle) return D3DERR_INVALIDCALL;
        if (TakeFault(core_->faults.failCreateTexture)) return D3DERR_OUTOFVIDEOMEMORY;
        // Every texture has one level: the plug-in never asks for more, and
        // with MIPFILTER NONE only level 0 is ever sampled.
        SwTexture* texture = nullptr;
        // Levels is logged above but not passed on. Create needs an SwTexture**, which an
        // IDirect3DTexture9** cannot stand in for, hence the local pointer; if Create leaves it
        // null, the caller gets null along with the error.
        HRESULT hr = SwTexture::Create(core_, Width, Height, Usage, Format, Pool, &texture);
        *ppTexture = texture;
        return hr;
    }

    HRESULT PGFX_D3DCALL CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                               IDirect3DVertexBuffer9** ppVertexBuffer, HANDLE* pSharedHandle) override {
        if (Logging())
            core_->Log(nullptr, "CreateVertexBuffer", {Num(Length), Num(Usage), Num(FVF), Num(DWORD(Pool))});
        if (!ppVertexBuffer) return D3DERR_INVALIDCALL;
        *ppVertexBuffer = nullptr;
        if (pSharedHandle) return D3DERR_INVALIDCALL;
        // Comes after the argument checks, so a test that arms the fault has to make an otherwise
        // acceptable call to meet it.
        if (TakeFault(core_->faults.failCreateVertexBuffer)) return D3DERR_OUTOFVIDEOMEMORY;
        SwVertexBuffer* buffer = nullptr;
        HRESULT hr = SwVertexBuffer::Create(core_, Length, Usage, FVF, Pool, &buffer);
        *ppVertexBuffer = buffer;
        return hr;
    }

    HRESULT PGFX_D3DCALL CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                              IDirect3DIndexBuffer9** ppIndexBuffer, HANDLE* pSharedHandle) override {
        if (Logging())
            core_->Log(nullptr, "CreateIndexBuffer", {Num(Length), Num(Usage), Num(DWORD(Format)), Num(DWORD(Pool))});
        if (!ppIndexBuffer) return D3DERR_INVALIDCALL;
        *ppIndexBuffer = nullptr;
        if (pSharedHandle) return D3DERR_INVALIDCALL;
        if (TakeFault(core_->faults.failCreateIndexBuffer)) return D3DERR_OUTOFVIDEOMEMORY;
        SwIndexBuffer* buffer = nullptr;
        HRESULT hr = SwIndexBuffer::Create(core_, Length, Usage, Format, Pool, &buffer);
        *ppIndexBuffer = buffer;
        return hr;
    }

    // ------------------------------------------------------ frame and clear

    HRESULT PGFX_D3DCALL BeginScene() override {
        if (Logging()) core_->Log(nullptr, "BeginScene", {});
        // inScene_ only enforces that BeginScene and EndScene alternate; the draw calls and Clear
        // do not consult it.
        if (inScene_) return D3DERR_INVALIDCALL;
        inScene_ = true;
        return D3D_OK;
    }
    HRESULT PGFX_D3DCALL EndScene() override {
        if (Logging()) core_->Log(nullptr, "EndScene", {});
        if (!inScene_) return D3DERR_INVALIDCALL;
        inScene_ = false;
        return D3D_OK;
    }

    HRESULT PGFX_D3DCALL Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z,
                  DWORD Stencil) override {
        if (Logging()) {
            // The rectangles become one log argument, such as 0,0,10,10;20,0,30,10 for two of
            // them. A null pointer reads null, which keeps it apart from an empty list.
            std::string rects = pRects ? "" : "null";
            for (DWORD i = 0; pRects && i < Count; ++i) {
                if (i) rects += ';';
                rects += Num(pRects[i].x1) + "," + Num(pRects[i].y1) + "," + Num(pRects[i].x2) + "," +
                         Num(pRects[i].y2);
            }
            core_->Log(nullptr, "Clear", {Num(Count), rects, Num(Flags), Num(Color), Flt(Z), Num(Stencil)});
        }
        if (Count > 0 && !pRects) return D3DERR_INVALIDCALL;
        if (!(Flags & D3DCLEAR_TARGET)) return D3D_OK;  // there is no depth or stencil buffer to clear
        // Clear writes the pixels itself, so draws recorded earlier must be finished first or they
        // would appear on top of the cleared area.
        core_->FlushDrawing();
        // Like a draw, a clear stays inside the viewport and, when the
        // scissor test is on, the scissor rectangle.
        const RenderTarget target = CurrentTarget();
        // A target without alpha keeps 0xFF in the top byte, whatever alpha the caller passed.
        D3DCOLOR value = target.hasAlpha ? Color : (Color | 0xFF000000u);
        // Clips one rectangle to the target's clip area, with exclusive right and bottom edges.
        // With a clip of 0 to 640, x from -10 to 50 becomes 0 to 50 and fills 50 pixels a row.
        // Empty or inverted rectangles are skipped before they can give fill_n a negative count.
        auto fill = [&](LONG x1, LONG y1, LONG x2, LONG y2) {
            x1 = std::max<LONG>(x1, target.clipLeft), y1 = std::max<LONG>(y1, target.clipTop);
            x2 = std::min<LONG>(x2, target.clipRight), y2 = std::min<LONG>(y2, target.clipBottom);
            if (x1 >= x2 || y1 >= y2) return;
            Touch(x1, y1, x2, y2);
            // The twin has the same size and pitch as the memory target, so the same offsets serve
            // both. It is null unless a memory target with a twin is bound.
            for (std::uint32_t* pixels : {target.pixels, memory_.twin}) {
                if (!pixels) continue;
                for (LONG y = y1; y < y2; ++y)
                    std::fill_n(pixels + static_cast<size_t>(y) * target.Pitch() + x1, x2 - x1, value);
            }
        };
        // A count of zero means the whole clip area, even if pRects is not null.
        if (Count == 0) {
            fill(target.clipLeft, target.clipTop, target.clipRight, target.clipBottom);
            return D3D_OK;
        }
        for (DWORD i = 0; i < Count; ++i) fill(pRects[i].x1, pRects[i].y1, pRects[i].x2, pRects[i].y2);
        return D3D_OK;
    }

    // --------------------------------------------------------------- states

    HRESULT PGFX_D3DCALL SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override {
        if (Logging()) core_->Log(nullptr, "SetRenderState", {Num(DWORD(State)), Num(Value)});
        // The state is used as an array index, so it is range-checked as an unsigned number. The
        // value itself is stored unchecked.
        if (DWORD(State) >= kRenderStateCount) return D3DERR_INVALIDCALL;
        states_.render[State] = Value;
        return D3D_OK;
    }
    HRESULT PGFX_D3DCALL GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) override {
        if (Logging()) core_->Log(nullptr, "GetRenderState", {Num(DWORD(State))});
        if (!pValue || DWORD(State) >= kRenderStateCount) return D3DERR_INVALIDCALL;
        *pValue = states_.render[State];
        return D3D_OK;
    }
    HRESULT PGFX_D3DCALL SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) override {
        if (Logging()) core_->Log(nullptr, "SetTextureStageState", {Num(Stage), Num(DWORD(Type)), Num(Value)});
        // Stage and type are both checked, since they index the two dimensions of one array.
        if (Stage >= kTextureStages || DWORD(Type) >= kStageStateCount) return D3DERR_INVALIDCALL;
        states_.stage[Stage][Type] = Value;
        return D3D_OK;
    }
    HRESULT PGFX_D3DCALL SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) override {
        if (Logging()) core_->Log(nullptr, "SetSamplerState", {Num(Sampler), Num(DWORD(Type)), Num(Value)});
        if (Sampler >= kSamplers || DWORD(Type) >= kSamplerStateCount) return D3DERR_INVALIDCALL;
        states_.sampler[Sampler][Type] = Value;
        return D3D_OK;
    }
    HRESULT PGFX_D3DCALL SetFVF(DWORD FVF) override {
        if (Logging()) core_->Log(nullptr, "SetFVF", {Num(FVF)});
        // Any FVF is accepted here; whether it can be drawn is decided when a draw call comes.
        states_.fvf = FVF;
        return D3D_OK;
    }
    HRESULT PGFX_D3DCALL GetFVF(DWORD* pFVF) override {
        if (Logging()) core_->Log(nullptr, "GetFVF", {});
        if (!pFVF) return D3DERR_INVALIDCALL;
        *pFVF = states_.fvf;
        return D3D_OK;
    }
    HRESULT PGFX_D3DCALL SetPixelShader(IDirect3DPixelShader9* pShader) override {
        if (Logging()) core_->Log(nullptr, "SetPixelShader", {core_->Obj(pShader)});
        // This device creates no shaders, so the only valid shader is none.
        return pShader ? D3DERR_INVALIDCALL : D3D_OK;
    }

    // ------------------------------------------------------------- bindings

    HRESULT PGFX_D3DCALL SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture) override {
        if (Logging()) core_->Log(nullptr, "SetTexture", {Num(Stage), core_->Obj(pTexture)});
        if (Stage >= kTextureStages) return D3DERR_INVALIDCALL;
        // The cast below is only valid for a texture this device made. A pointer the core does not
        // know is refused first, while null passes and unbinds the stage.
        if (pTexture && !Owns(pTexture)) return D3DERR_INVALIDCALL;
        // Only textures are base textures here, so an object of ours is one.
        core_->bindings.textures[Stage] = static_cast<SwTexture*>(pTexture);
        return D3D_OK;
    }
    HRESULT PGFX_D3DCALL SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData, UINT OffsetInBytes,
                            UINT Stride) override {
        if (Logging())
            core_->Log(nullptr, "SetStreamSource",
                       {Num(StreamNumber), core_->Obj(pStreamData), Num(OffsetInBytes), Num(Stride)});
        // Direct3D 9 has 16 streams, numbered 0 to 15.
        if (StreamNumber >= 16) return D3DERR_INVALIDCALL;
        if (pStreamData && !Owns(pStreamData)) return D3DERR_INVALIDCALL;
        // FVF drawing reads stream 0 only; other streams are accepted and unused.
        if (StreamNumber != 0) return D3D_OK;
        // Offset and stride are kept as given. They are checked against the buffer at each draw,
        // because the binding may change in between.
        Bindings& b = core_->bindings;
        b.stream0 = static_cast<SwVertexBuffer*>(pStreamData);
        b.streamOffset = OffsetInBytes;
        b.streamStride = Stride;
        return D3D_OK;
    }
    HRESULT PGFX_D3DCALL SetIndices(IDirect3DIndexBuffer9* pIndexData) override {
        if (Logging()) core_->Log(nullptr, "SetIndices", {core_->Obj(pIndexData)});
        if (pIndexData && !Owns(pIndexData)) return D3DERR_INVALIDCALL;
        core_->bindings.indices = static_cast<SwIndexBuffer*>(pIndexData);
        return D3D_OK;
    }

    // ----------------------------------------------------------------- draw

    HRESULT PGFX_D3DCALL DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType, INT BaseVertexIndex, UINT MinVertexIndex,
                                 UINT NumVertices, UINT startIndex, UINT primCount) override {
        if (Logging())
            core_->Log(nullptr, "DrawIndexedPrimitive",
                       {Num(DWORD(PrimitiveType)), Num(BaseVertexIndex), Num(MinVertexIndex), Num(NumVertices),
                        Num(startIndex), Num(primCount)});
        // All indices are checked before the first batch, so a refused draw leaves the target
        // untouched. MinVertexIndex and NumVertices are hints that are logged and otherwise
        // ignored.
        HRESULT hr = CheckDraw(PrimitiveType, BaseVertexIndex, startIndex, primCount);
        if (FAILED(hr)) return hr;

        const RenderTarget target = CurrentTarget();
        // Target and pipeline are resolved once per call, since no state can change between its
        // batches. Only the texture of stage 0 is used.
        Pipeline pipeline = ResolvePipeline(states_, core_->bindings.textures[0]);
        // Triangles go to the rasteriser in batches of an even count, so the
        // two triangles of a quad always arrive together.
        constexpr size_t kBatch = 2048;
        // Counts in 64 bits so that adding a batch cannot wrap. With primCount 5000 the batches
        // hold 2048, 2048 and 904 triangles.
        for (std::uint64_t first = 0; first < primCount; first += kBatch) {
            size_t count = static_cast<size_t>(std::min<std::uint64_t>(kBatch, primCount - first));
            // gathered_ is overwritten for each batch, so what Rasterise hands to the queue must
            // not go on pointing into it.
            Gather(first, count);
            Rasterise(target, pipeline, gathered_.data(), count);
        }
        return D3D_OK;
    }

    HRESULT PGFX_D3DCALL DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount) override {
        if (Logging())
            core_->Log(nullptr, "DrawPrimitive", {Num(DWORD(PrimitiveType)), Num(StartVertex), Num(PrimitiveCount)});
        return DrawVertices(PrimitiveType, StartVertex, PrimitiveCount);
    }

    // A surface's pixels: the back buffer's or a render-target level's.
    struct SurfacePixels {
        // The pitch counts 32-bit pixels, not bytes. alpha says whether the format stores it.
        std::uint32_t* pixels = nullptr;
        int width = 0, height = 0, pitch = 0;
        bool alpha = true;
    };
    // Fails for null, for objects of another device and for textures that are not render targets.
    // It describes what the surface stands for, so memory bound by BindMemoryTarget plays no part
    // here.
    bool PixelsOf(IDirect3DSurface9* surface, SurfacePixels& out) {
        if (!surface || !Owns(surface)) return false;
        auto* s = static_cast<SwSurface*>(surface);
        if (SwTexture* texture = s->texture()) {
            if (!texture->renderTarget()) return false;
            out = {texture->texels(), static_cast<int>(texture->width()), static_cast<int>(texture->height()),
                   static_cast<int>(texture->pitchWords()), texture->format() == D3DFMT_A8R8G8B8};
            return true;
        }
        // A surface without a texture stands for the back buffer, whose rows are packed, so its
        // pitch is its width.
        BackBuffer& bb = core_->backBuffer;
        out = {bb.pixels.data(), static_cast<int>(bb.width), static_cast<int>(bb.height), static_cast<int>(bb.width),
               bb.format == D3DFMT_A8R8G8B8};
        return true;
    }

    HRESULT PGFX_D3DCALL StretchRect(IDirect3DSurface9* pSource, const RECT* pSourceRect, IDirect3DSurface9* pDest,
                                     const RECT* pDestRect, D3DTEXTUREFILTERTYPE Filter) override {
        if (Logging())
            core_->Log(nullptr, "StretchRect",
                       {core_->Obj(pSource), RectText(pSourceRect), core_->Obj(pDest), RectText(pDestRect),
                        Num(DWORD(Filter))});
        // The copy reads and writes pixels directly, so pending draws to either surface have to be
        // finished.
        core_->FlushDrawing();
        SurfacePixels from, to;
        // Copying a surface onto itself is refused: the loop below writes in place and could read
        // pixels it had already replaced.
        if (!PixelsOf(pSource, from) || !PixelsOf(pDest, to) || pSource == pDest) return D3DERR_INVALIDCALL;
        const RECT src = pSourceRect ? *pSourceRect : RECT{0, 0, from.width, from.height};
        const RECT dst = pDestRect ? *pDestRect : RECT{0, 0, to.width, to.height};
        // A rectangle must be non-empty and lie wholly inside its surface. Nothing is clipped, and
        // swapped edges fail rather than mirror the image. Viewport and scissor do not apply to
        // this copy.
        const auto inside = [](const RECT& r, const SurfacePixels& p) {
            return r.left >= 0 && r.top >= 0 && r.right <= p.width && r.bottom <= p.height && r.left < r.right &&
                   r.top < r.bottom;
        };
        if (!inside(src, from) || !inside(dst, to)) return D3DERR_INVALIDCALL;
        const double sw = src.right - src.left, sh = src.bottom - src.top;
        const double dw = dst.right - dst.left, dh = dst.bottom - dst.top;
        // The result is forced opaque when either side has no alpha: the source then has none to
        // give, or the destination must keep 0xFF there.
        const std::uint32_t opaque = (from.alpha ? 0u : 0xFF000000u) | (to.alpha ? 0u : 0xFF000000u);
        // Coordinates are clamped to the source rectangle, not to the surface, so filtering at its
        // edge does not pull in pixels from outside it.
        const auto texel = [&](long x, long y) {
            x = std::clamp<long>(x, src.left, src.right - 1);
            y = std::clamp<long>(y, src.top, src.bottom - 1);
            return from.pixels[static_cast<size_t>(y) * from.pitch + x] | (from.alpha ? 0u : 0xFF000000u);
        };
        for (long y = dst.top; y < dst.bottom; ++y) {
            // Maps the centre of a destination row to the source. Shrinking 4 rows to 2, row 0
            // gives (0 + 0.5) * 4 / 2 = 1.0 and row 1 gives 3.0.
            const double v = src.top + (y - dst.top + 0.5) * sh / dh;
            std::uint32_t* row = to.pixels + static_cast<size_t>(y) * to.pitch;
            for (long x = dst.left; x < dst.right; ++x) {
                const double u = src.left + (x - dst.left + 0.5) * sw / dw;
                std::uint32_t out;
                if (Filter == D3DTEXF_LINEAR) {
                    // Texel centres lie at halves, so half a texel is taken off before the four
                    // neighbours are chosen. At v = 1.0, fv is 0.5, and rows 0 and 1 count half
                    // each.
                    const double fu = u - 0.5, fv = v - 0.5;
                    // floor is needed because fu can be negative at the left edge: enlarging 2
                    // pixels to 4 gives u = 0.25 and fu = -0.25, so x0 is -1 and ax 0.75. A plain
                    // cast would give 0 and a negative weight.
                    const long x0 = static_cast<long>(std::floor(fu)), y0 = static_cast<long>(std::floor(fv));
                    const double ax = fu - x0, ay = fv - y0;
                    const std::uint32_t t[4] = {texel(x0, y0), texel(x0 + 1, y0), texel(x0, y0 + 1), texel(x0 + 1, y0 + 1)};
                    out = 0;
                    // The four 8-bit channels are blended separately, alpha included, first along
                    // x and then along y, and rounded to the nearest value.
                    for (int shift = 0; shift < 32; shift += 8) {
                        const auto c = [&](int i) { return static_cast<double>((t[i] >> shift) & 0xFFu); };
                        const double top = c(0) + (c(1) - c(0)) * ax, bottom = c(2) + (c(3) - c(2)) * ax;
                        const auto value = static_cast<std::uint32_t>(std::lround(top + (bottom - top) * ay));
                        out |= std::min<std::uint32_t>(value, 255u) << shift;
                    }
                } else {
                    // Filters other than linear take the texel that the mapped centre falls into.
                    out = texel(static_cast<long>(std::floor(u)), static_cast<long>(std::floor(v)));
                }
                row[x] = out | opaque;
            }
        }
        return D3D_OK;
    }

    // ------------------------------------------------- targets and viewport

    HRESULT PGFX_D3DCALL SetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9* pRenderTarget) override {
        if (Logging()) core_->Log(nullptr, "SetRenderTarget", {Num(RenderTargetIndex), core_->Obj(pRenderTarget)});
        // One render target; target 0 can never be unbound.
        if (RenderTargetIndex != 0 || !pRenderTarget || !Owns(pRenderTarget)) return D3DERR_INVALIDCALL;
        auto* surface = static_cast<SwSurface*>(pRenderTarget);
        // A surface of ours may belong to a texture that was not created as a render target.
        if (!surface->renderTarget()) return D3DERR_INVALIDCALL;
        // Memory bound by the host takes precedence in CurrentTarget, so it has to go first, or
        // the new target would not be drawn to.
        UnbindMemoryTarget();
        // The back buffer is represented by a null render target, not by its surface object.
        BindTarget(surface->texture() ? surface : nullptr);
        // Binding a target sets the viewport and the scissor rectangle to
        // the whole of it (the scissor test keeps its state).
        const RenderTarget target = CurrentTarget();
        ResetViewAndScissor(static_cast<DWORD>(target.width), static_cast<DWORD>(target.height));
        return D3D_OK;
    }
    HRESULT PGFX_D3DCALL GetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9** ppRenderTarget) override {
        if (Logging()) core_->Log(nullptr, "GetRenderTarget", {Num(RenderTargetIndex)});
        if (!ppRenderTarget) return D3DERR_INVALIDCALL;
        *ppRenderTarget = nullptr;
        if (RenderTargetIndex != 0) return D3DERR_INVALIDCALL;
        // Reports the surface binding alone; while a memory target is bound, this is the target
        // that returns after it.
        if (core_->renderTarget) {
            // The caller releases what it gets, so the binding's own reference has to be left
            // alone.
            core_->renderTarget->Retain();
            *ppRenderTarget = core_->renderTarget;
            return D3D_OK;
        }
        *ppRenderTarget = BackBufferSurface();
        return D3D_OK;
    }
    HRESULT PGFX_D3DCALL SetViewport(const D3DVIEWPORT9* pViewport) override {
        if (Logging()) {
            if (!pViewport) core_->Log(nullptr, "SetViewport", {"null"});
            else
                core_->Log(nullptr, "SetViewport",
                           {Num(pViewport->X), Num(pViewport->Y), Num(pViewport->Width), Num(pViewport->Height),
                            Flt(pViewport->MinZ), Flt(pViewport->MaxZ)});
        }
        if (!pViewport) return D3DERR_INVALIDCALL;
        // A viewport reaching past the target is kept; drawing is clipped to
        // the target as well.
        viewport_ = *pViewport;
        return D3D_OK;
    }
    HRESULT PGFX_D3DCALL GetViewport(D3DVIEWPORT9* pViewport) override {
        if (Logging()) core_->Log(nullptr, "GetViewport", {});
        if (!pViewport) return D3DERR_INVALIDCALL;
        *pViewport = viewport_;
        return D3D_OK;
    }
    HRESULT PGFX_D3DCALL SetScissorRect(const RECT* pRect) override {
        if (Logging()) core_->Log(nullptr, "SetScissorRect", {RectText(pRect)});
        if (!pRect) return D3DERR_INVALIDCALL;
        // Stored as given, even if it is empty or reaches past the target; CurrentTarget clips it
        // on use, and only while the scissor test is on.
        scissor_ = *pRect;
        return D3D_OK;
    }
    HRESULT PGFX_D3DCALL GetScissorRect(RECT* pRect) override {
        if (Logging()) core_->Log(nullptr, "GetScissorRect", {});
        if (!pRect) return D3DERR_INVALIDCALL;
        *pRect = scissor_;
        return D3D_OK;
    }
    HRESULT PGFX_D3DCALL SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) override {
        if (Logging()) {
            std::string values;
            // Writes the matrix row by row: entry 6 is m[1][2].
            for (int i = 0; pMatrix && i < 16; ++i) values += (i ? "," : "") + Flt(pMatrix->m[i / 4][i % 4]);
            core_->Log(nullptr, "SetTransform", {Num(DWORD(State)), pMatrix ? values : std::string("null")});
        }
        if (!pMatrix) return D3DERR_INVALIDCALL;
        if (D3DMATRIX* m = TransformOf(State)) *m = *pMatrix;
        return D3D_OK;  // the other transforms (texture coordinates) are accepted and unused
    }
    HRESULT PGFX_D3DCALL GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) override {
        if (Logging()) core_->Log(nullptr, "GetTransform", {Num(DWORD(State))});
        if (!pMatrix) return D3DERR_INVALIDCALL;
        // For a transform that is not stored, the identity is returned, also after a SetTransform
        // for it that reported success.
        const D3DMATRIX* m = TransformOf(State);
        *pMatrix = m ? *m : Identity();
        return D3D_OK;
    }

    // ------------------------------------------------------------ host side

    bool BindMemoryTarget(std::uint32_t* pixels, UINT width, UINT height, UINT pitchWords, D3DFORMAT format,
                          std::uint32_t* twin) override {
        // The pitch counts pixels and may exceed the width. The memory stays the caller's and has
        // to remain valid until it is unbound, as must the twin, if one is given, with the same
        // size and pitch.
        if (!pixels || width == 0 || height == 0 || width > kMaxBackBufferSide || height > kMaxBackBufferSide ||
            pitchWords < width || (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8))
            return false;
        // Draws recorded so far belong to the target before this one and are finished while it is
        // still in place.
        core_->FlushDrawing();
        // Filled by position, so the order has to follow the members of MemoryTarget; the last
        // value is bound.
        memory_ = {pixels, twin, static_cast<int>(width), static_cast<int>(height), static_cast<int>(pitchWords),
                   format == D3DFMT_A8R8G8B8, true};
        touched_ = {};
        ResetViewAndScissor(width, height);
        return true;
    }

    void UnbindMemoryTarget() override {
        // With nothing bound the call changes nothing, and the viewport and scissor set by the
        // caller survive.
        if (!memory_.bound) return;
        // The memory belongs to the caller, who may free it once this returns, so no recorded draw
        // may still point at it.
        core_->FlushDrawing();
        memory_ = {};
        touched_ = {};
        // Read after memory_ is cleared, so that it yields the texture or back buffer that becomes
        // the target again.
        const RenderTarget target = CurrentTarget();
        ResetViewAndScissor(static_cast<DWORD>(target.width), static_cast<DWORD>(target.height));
    }

    D3DRECT TakeTouchedRect() override {
        // Returns what was touched since the last call or binding and starts afresh. The rectangle
        // grows when a draw is handed over, so it can include draws that are still queued. Nothing
        // touched gives four zeros.
        D3DRECT rect = touched_.any ? D3DRECT{touched_.x1, touched_.y1, touched_.x2, touched_.y2} : D3DRECT{0, 0, 0, 0};
        touched_ = {};
        return rect;
    }

    void FillBackBuffer(D3DCOLOR argb) override {
        core_->FlushDrawing();
        std::vector<std::uint32_t>& pixels = core_->backBuffer.pixels;
        // Fills the whole back buffer, whatever target, viewport or scissor is set.
        std::fill(pixels.begin(), pixels.end(), StoredColour(argb));
    }

    bool ResizeBackBuffer(UINT width, UINT height) override {
        if (width == 0 || height == 0 || width > kMaxBackBufferSide || height > kMaxBackBufferSide) return false;
        // Recorded draws may hold pointers into the pixel storage that assign below can replace.
        core_->FlushDrawing();
        BackBuffer& bb = core_->backBuffer;
        bb.width = width;
        bb.height = height;
        bb.pixels.assign(static_cast<size_t>(width) * height, bb.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u);
        // Apart from the new size, the device returns to the states, bindings and transforms it
        // was created with. The raster path and the number of threads are kept.
        BindTarget(nullptr);
        core_->bindings = {};
        SetDefaultStates(states_);
        ResetViewAndScissor(width, height);
        for (D3DMATRIX* m : {&world_, &view_, &projection_}) *m = Identity();
        return true;
    }

    void DrawImage(const std::uint32_t* argb, int width, int height, int x, int y) override {
        core_->FlushDrawing();
        const BackBuffer& bb = core_->backBuffer;
        if (!argb || width <= 0 || height <= 0) return;
        // Clips the image to the back buffer in 64 bits, so that x + width cannot overflow. An
        // image 10 wide at x = -3 covers the columns 0 to 6, and its first 3 columns are skipped
        // through x0 - x below.
        long long x0 = std::max<long long>(x, 0), y0 = std::max<long long>(y, 0);
        long long x1 = std::min<long long>(static_cast<long long>(x) + width, bb.width);
        long long y1 = std::min<long long>(static_cast<long long>(y) + height, bb.height);
        if (x0 >= x1 || y0 >= y1) return;
        for (long long row = y0; row < y1; ++row) {
            // The source rows are packed, so they are stepped by the full image width and not by
            // the clipped one.
            const std::uint32_t* from = argb + (row - y) * width + (x0 - x);
            std::uint32_t* to = core_->backBuffer.pixels.data() + row * bb.width + x0;
            // Pixels replace what was there without blending. Rows can be copied whole when alpha
            // is stored; otherwise each pixel is made opaque.
            if (bb.format == D3DFMT_A8R8G8B8) {
                std::memcpy(to, from, static_cast<size_t>(x1 - x0) * 4);
            } else {
                for (long long i = 0; i < x1 - x0; ++i) to[i] = from[i] | 0xFF000000u;
            }
        }
    }

    UINT BackBufferWidth() const override { return core_->backBuffer.width; }
    UINT BackBufferHeight() const override { return core_->backBuffer.height; }
    D3DFORMAT BackBufferFormat() const override { return core_->backBuffer.format; }
    std::vector<std::uint32_t> ReadBackBuffer() const override {
        // Reading has to wait for recorded draws. The method can be const because the drawing
        // happens in the shared core.
        core_->FlushDrawing();
        return core_->backBuffer.pixels;
    }
    std::uint32_t Pixel(UINT x, UINT y) const override {
        core_->FlushDrawing();
        const BackBuffer& bb = core_->backBuffer;
        // Outside the back buffer the answer is 0, which a transparent black pixel gives as well.
        if (x >= bb.width || y >= bb.height) return 0;
        return bb.pixels[static_cast<size_t>(y) * bb.width + x];
    }

    std::vector<std::uint32_t> ReadTexture(IDirect3DTexture9* texture) const override {
        core_->FlushDrawing();
        // An empty result means null or a texture of another device.
        if (!texture || !Owns(texture)) return {};
        const auto* t = static_cast<const SwTexture*>(texture);
        // The copy is packed to the texture's width, while the texels are read with their own
        // pitch.
        std::vector<std::uint32_t> pixels(static_cast<size_t>(t->width()) * t->height());
        const std::uint32_t alpha = t->format() == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u;
        for (UINT y = 0; y < t->height(); ++y)
            for (UINT x = 0; x < t->width(); ++x)
                pixels[static_cast<size_t>(y) * t->width() + x] = t->texels()[y * t->pitchWords() + x] | alpha;
        return pixels;
    }

    // Needs no flush, since Rasterise passes the path along with each draw it records.
    void SetRasterPath(RasterPath path) override { path_ = path; }
    void SetDrawThreads(int threads) override {
        // Replacing the queue destroys the old one, so its draws are finished first.
        core_->FlushDrawing();
        threads = std::clamp(threads, 1, kMaxDrawThreads);
        // Compared after clamping, so a request beyond the limit does not restart workers that
        // already run at it.
        if (threads == DrawThreads()) return;
        // A single thread means no queue at all: Rasterise then draws before it returns.
        core_->queue = threads > 1 ? std::make_unique<DrawQueue>(threads) : nullptr;
    }
    int DrawThreads() const override { return core_->queue ? core_->queue->threads() : 1; }
    FaultInjection& Faults() override { return core_->faults; }

    void SetCallLogging(bool on) override { core_->logging = on; }
    // A reference to the live log, which grows with further calls and is emptied by ClearCallLog;
    // copy it to keep a snapshot.
    const std::vector<std::string>& CallLog() const override { return core_->log; }
    void ClearCallLog() override { core_->log.clear(); }
    int ObjectNumber(const void* object) const override {
        // The device is number 0 in the log; other objects have the numbers the core gave them.
        if (object == this) return 0;
        return core_->NumberOf(object);
    }
    std::uint64_t PixelsDrawn() const override {
        // Recorded draws add to the count only when they are carried out.
        core_->FlushDrawing();
        return core_->pixelsDrawn;
    }

    DWORD TextureStageStateValue(DWORD stage, D3DTEXTURESTAGESTATETYPE type) const override {
        // Out of range gives 0, which cannot be told from a state that holds 0.
        if (stage >= kTextureStages || DWORD(type) >= kStageStateCount) return 0;
        return states_.stage[stage][type];
    }
    DWORD SamplerStateValue(DWORD sampler, D3DSAMPLERSTATETYPE type) const override {
        if (sampler >= kSamplers || DWORD(type) >= kSamplerStateCount) return 0;
        return states_.sampler[sampler][type];
    }
    IDirect3DBaseTexture9* BoundTexture(DWORD stage) const override {
        // For inspection: no reference is added here, unlike in the getters of the Direct3D
        // interface.
        return stage < kTextureStages ? core_->bindings.textures[stage] : nullptr;
    }
    IDirect3DVertexBuffer9* BoundStreamSource(UINT* offset, UINT* stride) const override {
        if (offset) *offset = core_->bindings.streamOffset;
        if (stride) *stride = core_->bindings.streamStride;
        return core_->bindings.stream0;
    }
    IDirect3DIndexBuffer9* BoundIndices() const override { return core_->bindings.indices; }

private:
    static D3DMATRIX Identity() {
        // The braces zero the whole matrix, which leaves just the diagonal to set.
        D3DMATRIX m{};
        m._11 = m._22 = m._33 = m._44 = 1.0f;
        return m;
    }
    D3DMATRIX* TransformOf(D3DTRANSFORMSTATETYPE state) {
        // As numbers: <d3d9.h> names the world matrix by a macro, not an
        // enumerator.
        switch (static_cast<DWORD>(state)) {
            case D3DTS_WORLD: return &world_;
            case D3DTS_VIEW: return &view_;
            case D3DTS_PROJECTION: return &projection_;
            default: return nullptr;
        }
    }
    const D3DMATRIX* TransformOf(D3DTRANSFORMSTATETYPE state) const {
        // Shares the switch with the overload above. The pointer becomes const again on return, so
        // nothing can be changed through it.
        return const_cast<SwDevice*>(this)->TransformOf(state);
    }

    void ResetViewAndScissor(DWORD width, DWORD height) {
        // The depth range 0 to 1 passes normalised depth through unchanged.
        viewport_ = {0, 0, width, height, 0.0f, 1.0f};
        scissor_ = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    }

    // The back buffer's surface object, with a reference for the caller.
    SwSurface* BackBufferSurface() {
        if (core_->backBufferSurface) core_->backBufferSurface->Retain();
        else core_->backBufferSurface = SwSurface::Create(core_);
        return core_->backBufferSurface;
    }

    // Binds a texture's surface (held with a reference), or the back buffer for null.
    void BindTarget(SwSurface* surface) {
        // Binding the same surface again must not change its reference count.
        if (surface == core_->renderTarget) return;
        // Held before the old target is dropped, so the new surface stays alive through the
        // exchange.
        if (surface) surface->Retain();
        if (core_->renderTarget) core_->renderTarget->Drop();
        core_->renderTarget = surface;
    }

    // The bound target's pixels and the rectangle a draw or clear may touch:
    // the target, inside the viewport and, with the scissor test on, inside
    // the scissor rectangle.
    RenderTarget CurrentTarget() const {
        RenderTarget t{};
        // Order of precedence: the host's memory, then a bound texture surface, then the back
        // buffer.
        if (memory_.bound) {
            t = {memory_.pixels, memory_.width, memory_.height, memory_.hasAlpha};
            t.pitch = memory_.pitch;
        } else if (const SwSurface* s = core_->renderTarget) {
            SwTexture* texture = s->texture();
            t = {texture->texels(), static_cast<int>(texture->width()), static_cast<int>(texture->height()),
                 texture->format() == D3DFMT_A8R8G8B8};
        } else {
            BackBuffer& bb = core_->backBuffer;
            t = {bb.pixels.data(), static_cast<int>(bb.width), static_cast<int>(bb.height),
                 bb.format == D3DFMT_A8R8G8B8};
        }
        // 64 bits, since X and Width are both unsigned 32-bit values and their sum may not fit in
        // 32.
        long long left = viewport_.X, top = viewport_.Y;
        long long right = left + viewport_.Width, bottom = top + viewport_.Height;
        if (states_.render[D3DRS_SCISSORTESTENABLE]) {
            left = std::max<long long>(left, scissor_.left);
            top = std::max<long long>(top, scissor_.top);
            right = std::min<long long>(right, scissor_.right);
            bottom = std::min<long long>(bottom, scissor_.bottom);
        }
        // The far edges are clamped to no less than the near ones, so the rectangle may be empty
        // but not inverted. On a target 640 wide, a viewport from 700 to 800 gives 640 for both
        // edges and draws nothing.
        t.clipLeft = static_cast<int>(std::clamp<long long>(left, 0, t.width));
        t.clipTop = static_cast<int>(std::clamp<long long>(top, 0, t.height));
        t.clipRight = static_cast<int>(std::clamp<long long>(right, t.clipLeft, t.width));
        t.clipBottom = static_cast<int>(std::clamp<long long>(bottom, t.clipTop, t.height));
        return t;
    }

    // Widens the touched rectangle by [x1, x2) x [y1, y2).
    void Touch(long long x1, long long y1, long long x2, long long y2) {
        // The first rectangle is taken as it is: merged with the zeros of an untouched state, it
        // would be stretched to the origin.
        if (!touched_.any) {
            touched_ = {static_cast<LONG>(x1), static_cast<LONG>(y1), static_cast<LONG>(x2), static_cast<LONG>(y2), true};
            return;
        }
        touched_.x1 = std::min<LONG>(touched_.x1, static_cast<LONG>(x1));
        touched_.y1 = std::min<LONG>(touched_.y1, static_cast<LONG>(y1));
        touched_.x2 = std::max<LONG>(touched_.x2, static_cast<LONG>(x2));
        touched_.y2 = std::max<LONG>(touched_.y2, static_cast<LONG>(y2));
    }

    // The vertices' bounding box, in whole pixels around it, inside the
    // target's clip rectangle. Triangles with a position that is not finite
    // are dropped by the rasterisers and count for nothing here.
    void TouchVertices(const RenderTarget& target, const Vertex* vertices, size_t triangleCount) {
        // x2 below x1 marks a box that holds no vertex yet; the first finite triangle replaces it,
        // and if none comes, nothing is touched.
        double x1 = 0, y1 = 0, x2 = -1, y2 = -1;
        for (size_t i = 0; i < triangleCount; ++i) {
            const Vertex* v = vertices + 3 * i;
            if (!std::isfinite(v[0].x) || !std::isfinite(v[0].y) || !std::isfinite(v[1].x) || !std::isfinite(v[1].y) ||
                !std::isfinite(v[2].x) || !std::isfinite(v[2].y))
                continue;
            for (int k = 0; k < 3; ++k) {
                if (x2 < x1) x1 = x2 = v[k].x, y1 = y2 = v[k].y;
                x1 = std::min<double>(x1, v[k].x), x2 = std::max<double>(x2, v[k].x);
                y1 = std::min<double>(y1, v[k].y), y2 = std::max<double>(y2, v[k].y);
            }
        }
        if (x2 < x1) return;
        // Coordinates are limited to a billion either way before the cast, because converting a
        // double that does not fit an integer is undefined. For x from 10.2 to 20.5 the box runs
        // from 10 to 22, with the right edge exclusive.
        const long long left = std::max<long long>(target.clipLeft, static_cast<long long>(std::floor(std::max(x1, -1e9))));
        const long long top = std::max<long long>(target.clipTop, static_cast<long long>(std::floor(std::max(y1, -1e9))));
        const long long right =
            std::min<long long>(target.clipRight, static_cast<long long>(std::ceil(std::min(x2, 1e9))) + 1);
        const long long bottom =
            std::min<long long>(target.clipBottom, static_cast<long long>(std::ceil(std::min(y2, 1e9))) + 1);
        if (left < right && top < bottom) Touch(left, top, right, bottom);
    }

    void Rasterise(const RenderTarget& target, const Pipeline& pipeline, const Vertex* vertices, size_t count) {
        // Tracking serves memory targets, so draws to other targets skip the cost of the bounding
        // box.
        if (memory_.bound) {
            TouchVertices(target, vertices, count);
            if (memory_.twin) {
                // The twin is drawn right after its target, draw by draw, so
                // that each sees the same sequence of draws.
                RenderTarget twin = target;
                twin.pixels = memory_.twin;
                // This path draws at once on the calling thread, so draws that were recorded
                // before must reach the memory first.
                core_->FlushDrawing();
                core_->pixelsDrawn += Draw(target, pipeline, vertices, count);
                // The result is dropped, so that a draw's pixels count once although they are
                // written twice.
                Draw(twin, pipeline, vertices, count);
                return;
            }
        }
        if (core_->queue) {
            // A draw that samples its own target reads what the draws before
            // it left there: it is drawn at once, after them.
            if (pipeline.textured && pipeline.texture.texels == target.pixels) {
                core_->FlushDrawing();
            } else {
                // The target with its clip rectangle, the pipeline and the path go along as
                // arguments, so states changed later do not affect this draw.
                core_->queue->Record(target, pipeline, path_, vertices, count);
                return;
            }
        }
        // Reached without a queue, or after the flush for a draw that samples its own target.
        core_->pixelsDrawn += Draw(target, pipeline, vertices, count);
    }

    std::uint64_t Draw(const RenderTarget& target, const Pipeline& pipeline, const Vertex* vertices, size_t count) {
        return path_ == RasterPath::Fast ? DrawTrianglesFast(target, pipeline, vertices, count)
                                         : DrawTrianglesReference(target, pipeline, vertices, count);
    }

    // DrawPrimitive: triangle lists, strips and fans from stream 0, in the
    // pre-transformed FVF 0x144 or with untransformed positions (D3DFVF_XYZ,
    // optionally NORMAL, DIFFUSE, SPECULAR and one set of texture
    // coordinates), which go through world, view and projection and the
    // viewport. Lighting is not modelled: a vertex without a diffuse colour
    // is white. Primitives with a vertex at or behind the eye (w <= 0) are
    // dropped.
    HRESULT DrawVertices(D3DPRIMITIVETYPE type, UINT start, UINT primCount) {
        const Bindings& b = core_->bindings;
        const DWORD fvf = states_.fvf;
        const bool pretransformed = fvf == kFvfPretransformed;
        constexpr DWORD kKnownBits = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | 0x080u | D3DFVF_TEX1;
        // Pre-transformed vertices are accepted in the exact layout 0x144 alone. Otherwise the
        // position field must say D3DFVF_XYZ and no unknown bit may be set, since an unknown part
        // would shift the offsets worked out below.
        if (!pretransformed && ((fvf & 0x00Eu) != D3DFVF_XYZ || (fvf & ~kKnownBits) != 0)) return D3DERR_INVALIDCALL;
        if (!b.stream0) return D3DERR_INVALIDCALL;
        std::uint64_t vertexCount;
        switch (type) {
            // The suffix makes the product 64 bits wide, so a large primCount does not wrap.
            case D3DPT_TRIANGLELIST: vertexCount = 3ull * primCount; break;
            case D3DPT_TRIANGLESTRIP:
            case D3DPT_TRIANGLEFAN: vertexCount = primCount ? primCount + 2ull : 0; break;
            default: return D3DERR_INVALIDCALL;
        }
        // Drawing nothing succeeds, but only with a valid type, FVF and stream. Returning here
        // also keeps vertexCount - 1 below from wrapping.
        if (primCount == 0) return D3D_OK;
        // Where each part of a vertex lies, and its size.
        UINT size = pretransformed ? sizeof(Vertex) : 12u;
        // Parts follow each other in FVF order, and size grows to the offset of the next. For
        // 0x152 (position, normal, diffuse, one texture set) the diffuse colour is at 24, the
        // coordinates at 28 and the size is 36.
        if (!pretransformed && (fvf & D3DFVF_NORMAL)) size += 12;
        const UINT diffuseAt = pretransformed ? 16u : size;
        const bool hasDiffuse = pretransformed || (fvf & D3DFVF_DIFFUSE);
        if (!pretransformed && (fvf & D3DFVF_DIFFUSE)) size += 4;
        // The specular colour takes up room in the vertex but is not read.
        if (!pretransformed && (fvf & 0x080u)) size += 4;
        const UINT texAt = pretransformed ? 20u : size;
        const bool hasTex = pretransformed || (fvf & D3DFVF_TEX1);
        if (!pretransformed && (fvf & D3DFVF_TEX1)) size += 8;

        const SwVertexBuffer& vb = *b.stream0;
        const std::uint64_t stride = b.streamStride;
        const std::uint64_t last = static_cast<std::uint64_t>(start) + vertexCount - 1;
        // The first test keeps the subtraction from wrapping. The last vertex needs only its own
        // size and not a full stride: 3 vertices of 24 bytes at a stride of 32 need 2 * 32 + 24 =
        // 88 bytes.
        if (b.streamOffset > vb.size() || last * stride + size > vb.size() - b.streamOffset) return D3DERR_INVALIDCALL;
        const std::uint8_t* base = vb.data() + b.streamOffset;

        // World, view and projection as one matrix, in double.
        double m[4][4];
        // Left unset for pre-transformed vertices, which load copies without reading m.
        if (!pretransformed) {
            double wv[4][4];
            Multiply(world_, view_, wv);
            double p[4][4];
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) p[r][c] = projection_.m[r][c];
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    m[r][c] = wv[r][0] * p[0][c] + wv[r][1] * p[1][c] + wv[r][2] * p[2][c] + wv[r][3] * p[3][c];
        }
        // Fetches one vertex in screen space and returns false if its primitive must be dropped.
        // It copies with memcpy because stride and offset may leave the data unaligned.
        auto load = [&](std::uint64_t index, Vertex& out) {
            const std::uint8_t* at = base + index * stride;
            if (pretransformed) {
                std::memcpy(&out, at, sizeof(Vertex));
                return true;
            }
            float pos[3];
            std::memcpy(pos, at, sizeof pos);
            double clip[4];
            // Row vector times matrix with a w of 1, so the fourth row, the translation, is added
            // as it is.
            for (int c = 0; c < 4; ++c) clip[c] = pos[0] * m[0][c] + pos[1] * m[1][c] + pos[2] * m[2][c] + m[3][c];
            // Written as a negation so that a NaN fails too. It also keeps the divisions below
            // away from zero.
            if (!(clip[3] > 0.0)) return false;
            const double ndcX = clip[0] / clip[3], ndcY = clip[1] / clip[3], ndcZ = clip[2] / clip[3];
            // Maps -1 to 1 onto the viewport: with X = 0 and Width = 640, ndcX of -1, 0 and 1
            // gives 0, 320 and 640. The y axis is turned over, since it points up in clip space
            // and down on the target.
            out.x = static_cast<float>(viewport_.X + (ndcX + 1.0) * viewport_.Width / 2.0);
            out.y = static_cast<float>(viewport_.Y + (1.0 - ndcY) * viewport_.Height / 2.0);
            out.z = static_cast<float>(viewport_.MinZ + ndcZ * (viewport_.MaxZ - viewport_.MinZ));
            out.rhw = static_cast<float>(1.0 / clip[3]);
            out.diffuse = 0xFFFFFFFFu;
            if (hasDiffuse) std::memcpy(&out.diffuse, at + diffuseAt, 4);
            out.u = out.v = 0.0f;
            if (hasTex) {
                std::memcpy(&out.u, at + texAt, 4);
                std::memcpy(&out.v, at + texAt + 4, 4);
            }
            return true;
        };

        const RenderTarget target = CurrentTarget();
        Pipeline pipeline = ResolvePipeline(states_, b.textures[0]);
        // Empties the vector but keeps its capacity, so later draws seldom allocate.
        gathered_.clear();
        auto flush = [&] {
            Rasterise(target, pipeline, gathered_.data(), gathered_.size() / 3);
            gathered_.clear();
        };
        for (std::uint64_t i = 0; i < primCount; ++i) {
            std::uint64_t corner[3];
            // Corners are computed in 64 bits and stay within the range checked above. In a strip
            // from vertex 0, triangle 0 is 0, 1, 2 and triangle 1 is 2, 1, 3.
            if (type == D3DPT_TRIANGLELIST) {
                corner[0] = start + 3 * i, corner[1] = corner[0] + 1, corner[2] = corner[0] + 2;
            } else if (type == D3DPT_TRIANGLESTRIP) {
                // Every other triangle of a strip is turned round, so that all
                // keep the first one's winding.
                corner[0] = start + i + (i & 1), corner[1] = start + i + 1 - (i & 1), corner[2] = start + i + 2;
            } else {
                // All triangles of a fan share the first vertex: 0, 1, 2, then 0, 2, 3.
                corner[0] = start, corner[1] = start + i + 1, corner[2] = start + i + 2;
            }
            Vertex v[3];
            // One vertex that cannot be projected drops the whole triangle; it is not cut at the
            // eye plane.
            if (!load(corner[0], v[0]) || !load(corner[1], v[1]) || !load(corner[2], v[2])) continue;
            gathered_.insert(gathered_.end(), v, v + 3);
            // Three vertices are added at a time, so a batch ends on a whole triangle, at 2048 of
            // them.
            if (gathered_.size() >= 3 * 2048) flush();
        }
        // A lone triangle left in a batch of pairs is drawn on its own.
        if (!gathered_.empty()) flush();
        return D3D_OK;
    }

    static void Multiply(const D3DMATRIX& a, const D3DMATRIX& b, double out[4][4]) {
        // Each factor is widened to double first, so that the products do not lose precision to
        // float.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                out[r][c] = double(a.m[r][0]) * b.m[0][c] + double(a.m[r][1]) * b.m[1][c] +
                            double(a.m[r][2]) * b.m[2][c] + double(a.m[r][3]) * b.m[3][c];
    }

    bool Logging() const { return core_->logging; }
    // The core has a number for each object it knows and a negative one for the rest. Callers test
    // for null separately.
    bool Owns(const void* object) const { return core_->NumberOf(object) >= 0; }
    D3DCOLOR StoredColour(D3DCOLOR argb) const {
        // Goes by the format of the back buffer and not by that of the bound target.
        return core_->backBuffer.format == D3DFMT_X8R8G8B8 ? (argb | 0xFF000000u) : argb;
    }

    // Checks a draw against the bound buffers: nothing is drawn unless every
    // index lies in the index buffer and every vertex it names, after
    // BaseVertexIndex, in the vertex buffer. Only triangle lists of FVF 0x144
    // are drawn. On success the draw's range is kept in draw_.
    HRESULT CheckDraw(D3DPRIMITIVETYPE type, INT baseVertex, UINT startIndex, UINT primCount) {
        const Bindings& b = core_->bindings;
        if (type != D3DPT_TRIANGLELIST || states_.fvf != kFvfPretransformed || !b.stream0 || !b.indices)
            return D3DERR_INVALIDCALL;
        const SwIndexBuffer& ib = *b.indices;
        // Integer division leaves out an incomplete index at the end of the buffer.
        std::uint64_t indexCount = ib.size() / ib.indexBytes();
        if (static_cast<std::uint64_t>(startIndex) + 3ull * primCount > indexCount) return D3DERR_INVALIDCALL;

        const SwVertexBuffer& vb = *b.stream0;
        // Makes sure that one vertex fits, so that the subtraction below cannot wrap.
        if (b.streamOffset > vb.size() || vb.size() - b.streamOffset < sizeof(Vertex)) return D3DERR_INVALIDCALL;
        // Vertices 0 .. vertexCount-1 lie wholly inside the buffer.
        std::uint64_t room = vb.size() - b.streamOffset - sizeof(Vertex);
        // With 100 bytes, no offset and vertices of 28 bytes at a stride of 28, room is 72, and 72
        // / 28 + 1 = 3 vertices fit. A stride of 0 reads the same vertex each time, so any index
        // is in range.
        std::uint64_t vertexCount = b.streamStride == 0 ? ~0ull : room / b.streamStride + 1;

        // Keeps raw pointers into the bound buffers, which serve the current draw call alone; each
        // draw sets them anew.
        draw_ = {ib.data(), ib.format() == D3DFMT_INDEX32, vb.data() + b.streamOffset, b.streamStride, baseVertex,
                 startIndex, 3ull * primCount};
        for (std::uint64_t i = 0; i < draw_.indexCount; ++i) {
            long long vertex = draw_.Vertex(i);
            // A negative BaseVertexIndex can take an index below zero, which is why the sum is
            // signed and tested on both sides.
            if (vertex < 0 || static_cast<std::uint64_t>(vertex) >= vertexCount) return D3DERR_INVALIDCALL;
        }
        return D3D_OK;
    }

    // Copies the vertices of triangles [first, first + count) of the checked
    // draw into gathered_.
    void Gather(std::uint64_t firstTriangle, size_t count) {
        gathered_.resize(count * 3);
        for (size_t i = 0; i < count * 3; ++i) {
            // The cast to unsigned relies on CheckDraw having refused negative vertices.
            std::uint64_t vertex = static_cast<std::uint64_t>(draw_.Vertex(firstTriangle * 3 + i));
            std::memcpy(&gathered_[i], draw_.vertices + vertex * draw_.stride, sizeof(Vertex));
        }
    }

    // One checked indexed draw. indices points to the start of the index buffer, while vertices
    // already includes the stream offset.
    struct DrawRange {
        const std::uint8_t* indices;
        bool wide;
        const std::uint8_t* vertices;
        UINT stride;
        INT baseVertex;
        UINT startIndex;
        std::uint64_t indexCount;

        // Gives the vertex number of the i-th index of the draw. The caller keeps i below
        // indexCount; there is no check here.
        long long Vertex(std::uint64_t i) const {
            std::uint64_t at = startIndex + i;
            std::uint32_t index;
            if (wide) {
                std::memcpy(&index, indices + at * 4, 4);
            } else {
                std::uint16_t narrow;
                std::memcpy(&narrow, indices + at * 2, 2);
                index = narrow;
            }
            // Added in 64 bits, so neither a large 32-bit index nor a negative base can wrap.
            return static_cast<long long>(index) + baseVertex;
        }
    };

    // Memory of the caller's bound as the render target (BindMemoryTarget).
    struct MemoryTarget {
        // The memory is borrowed, so clearing this structure frees nothing. bound tells a real
        // target from the default state.
        std::uint32_t* pixels = nullptr;
        std::uint32_t* twin = nullptr;
        int width = 0;
        int height = 0;
        int pitch = 0;
        bool hasAlpha = false;
        bool bound = false;
    };
    struct Touched {
        LONG x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        // Tells an untouched state from a rectangle at the origin.
        bool any = false;
    };

    std::shared_ptr<DeviceCore> core_;
    // The creator holds the first reference, so one Release without any AddRef destroys the
    // device.
    ULONG refs_ = 1;
    MemoryTarget memory_;
    Touched touched_;
    DeviceStates states_;
    bool inScene_ = false;
    RasterPath path_ = RasterPath::Fast;
    D3DVIEWPORT9 viewport_{};
    RECT scissor_{};
    D3DMATRIX world_{}, view_{}, projection_{};
    DrawRange draw_{};
    // Scratch space kept between draws to save allocations; its contents mean nothing outside a
    // draw call.
    std::vector<Vertex> gathered_;
};

}  // namespace

LiveObjects CountLiveObjects() { return LiveCounters(); }

SoftwareDevice* SoftwareDevice::Create(UINT width, UINT height, D3DFORMAT format) {
    // The same limits as in ResizeBackBuffer, tested before anything is allocated.
    if (width == 0 || height == 0 || width > kMaxBackBufferSide || height > kMaxBackBufferSide) return nullptr;
    if (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8) return nullptr;
    // A size within the limits can still be more than memory allows; that becomes null, like the
    // refusals above, and not an exception for the caller.
    try {
        return new SwDevice(width, height, format);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace pgfx::sw
