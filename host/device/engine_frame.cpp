#include "device/engine_frame.h"

#include <cmath>
#include <cstring>

#include "base/fail.h"
#include "device/engine_sprite.h"
#include "device/locked_rows.h"

namespace pgfx::host {

namespace {

constexpr D3DCOLOR kClearColour = 0xFF000000u;

template <typename T>
void ReleaseOnce(T*& resource) {
    if (resource) resource->Release();
    resource = nullptr;
}

}  // namespace

IDirect3DTexture9* MakeEngineTexture(IDirect3DDevice9* device, const std::uint32_t* argb, int width, int height) {
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(device->CreateTexture(static_cast<UINT>(width), static_cast<UINT>(height), 1, 0, D3DFMT_A8R8G8B8,
                                     D3DPOOL_MANAGED, &texture, nullptr)))
        return nullptr;
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->LockRect(0, &locked, nullptr, 0))) {
        texture->Release();
        return nullptr;
    }
    if (!LockedRowsFit(locked, width)) {
        texture->UnlockRect(0);
        texture->Release();
        return nullptr;
    }
    for (int y = 0; y < height; ++y)
        std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                    argb + static_cast<size_t>(y) * width, static_cast<size_t>(width) * 4);
    texture->UnlockRect(0);
    return texture;
}

bool EngineFrame::Create(IDirect3DDevice9* device, const layout::FrameLayout& layout, std::string* error,
                         Generation generation, StretchFilter filter) {
    Release();
    device_ = device;
    layout_ = layout;
    generation_ = generation;
    filter_ = filter;
    batchMoves_ = batchClips_ = false;
    if (FAILED(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer_)) || !backBuffer_)
        return Fail(error, "the device gives no back buffer");
    if (!layout_.targetIsBackBuffer) {
        // 4.0 makes it A8R8G8B8, so blending changes its alpha too and the
        // stretch's alpha test drops pixels left at alpha 0; before 4.0 it
        // has no alpha, which reads as 1 everywhere.
        const D3DFORMAT format = traits().nativeTargetAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
        if (FAILED(device_->CreateTexture(static_cast<UINT>(layout_.targetWidth), static_cast<UINT>(layout_.targetHeight),
                                          1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT, &nativeTarget_, nullptr)))
            return Fail(error, "cannot create the native render target");
        nativeTarget_->GetSurfaceLevel(0, &nativeSurface_);
    }
    IDirect3DVertexBuffer9* quad = nullptr;
    if (FAILED(device_->CreateVertexBuffer(4 * sizeof(EngineVertex), D3DUSAGE_WRITEONLY, kEngineFVF, D3DPOOL_MANAGED,
                                           &quad, nullptr)))
        return Fail(error, "cannot create the engine's sprite vertices");
    void* data = nullptr;
    const bool locked = SUCCEEDED(quad->Lock(0, 0, &data, 0));
    if (!locked || data == nullptr) {
        if (locked) quad->Unlock();
        quad->Release();
        return Fail(error, "cannot fill the engine's sprite vertices");
    }
    std::memcpy(data, kEngineUnitQuad, sizeof kEngineUnitQuad);
    quad->Unlock();
    unitQuad_ = quad;
    // The fixed-function state the engine's renderer sets once: its vertex
    // format and the transforms (its material and light, where a device
    // needs them, come with the device: its stages never read the vertex
    // colour).
    device_->SetFVF(kEngineFVF);
    const D3DMATRIX identity = Identity();
    device_->SetTransform(D3DTS_WORLD, &identity);
    device_->SetTransform(D3DTS_VIEW, &identity);
    const bool native = layout_.nativeWidth > 0 && layout_.nativeHeight > 0;
    const D3DMATRIX projection = Orthographic(native ? layout_.nativeWidth : layout_.backBufferWidth,
                                              native ? layout_.nativeHeight : layout_.backBufferHeight);
    device_->SetTransform(D3DTS_PROJECTION, &projection);
    return true;
}

void EngineFrame::Release() {
    ReleaseOnce(unitQuad_);
    ReleaseOnce(nativeSurface_);
    ReleaseOnce(nativeTarget_);
    ReleaseOnce(backBuffer_);
}

void EngineFrame::BindTarget(D3DCOLOR clear) {
    if (layout_.targetIsBackBuffer) {
        device_->SetRenderTarget(0, backBuffer_);
        const D3DVIEWPORT9 all = Viewport({0, 0, layout_.backBufferWidth, layout_.backBufferHeight});
        device_->SetViewport(&all);
        device_->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, clear, 1.0f, 0);
    } else {
        device_->SetRenderTarget(0, nativeSurface_);
    }
    const D3DVIEWPORT9 view = Viewport(layout_.viewport);
    device_->SetViewport(&view);
    if (!layout_.targetIsBackBuffer) device_->Clear(0, nullptr, D3DCLEAR_TARGET, clear, 1.0f, 0);
    device_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device_->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    device_->SetSamplerState(0, D3DSAMP_ADDRESSW, D3DTADDRESS_CLAMP);
    // 4.0 keeps the alpha its native target stores apart from the colour's.
    const bool separate = separateAlpha_.value_or(traits().separateAlpha) && !layout_.targetIsBackBuffer;
    device_->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, separate ? TRUE : FALSE);
    if (separate) {
        device_->SetRenderState(D3DRS_SRCBLENDALPHA, D3DBLEND_SRCALPHA);
        device_->SetRenderState(D3DRS_DESTBLENDALPHA, D3DBLEND_INVSRCALPHA);
        device_->SetRenderState(D3DRS_BLENDOPALPHA, D3DBLENDOP_ADD);
    }
    SetWholeBatch();
}

void EngineFrame::SetBatch(const NativeMap& map, const layout::Rect& clip) {
    const bool native = layout_.nativeWidth > 0 && layout_.nativeHeight > 0;
    batchMoves_ = native && !map.IsIdentity();
    if (batchMoves_) batchWorld_ = BatchWorld(map, layout_.nativeWidth, layout_.nativeHeight);
    batchClip_ = clip;
    // The back-buffer mode is the engines' of before batches: no clipping.
    batchClips_ = native && traits().scissorPerBatch && layout_.mode != layout::RenderMode::BackBuffer;
    ApplyScissor();
}

bool EngineFrame::StageMatrices(const Batch& batch, D3DMATRIX& world, D3DMATRIX& view, D3DMATRIX& projection) const {
    if (layout_.nativeWidth <= 0 || layout_.nativeHeight <= 0 || layout_.mode == layout::RenderMode::BackBuffer)
        return false;
    world = BatchWorld(batch.room, layout_.nativeWidth, layout_.nativeHeight);
    view = Identity();
    projection = Orthographic(layout_.nativeWidth, layout_.nativeHeight);
    return true;
}

void EngineFrame::SetWholeBatch() {
    batchMoves_ = false;
    batchClip_ = layout::Rect{0, 0, layout_.nativeWidth, layout_.nativeHeight};
    batchClips_ = false;
    ApplyScissor();
}

// The generations that clip each batch clip it to its viewport, in pixels
// of the target; the others clip as the mode does (the game's frame, or
// nothing), and 3.3 and 3.4 not at all.
void EngineFrame::ApplyScissor() {
    RECT clip{};
    bool on = false;
    if (batchClips_) {
        const double sx = layout_.scaleX, sy = layout_.scaleY;
        clip.left = static_cast<LONG>(std::lround(layout_.picture.x + batchClip_.x * sx));
        clip.top = static_cast<LONG>(std::lround(layout_.picture.y + batchClip_.y * sy));
        clip.right = static_cast<LONG>(std::lround(layout_.picture.x + (batchClip_.x + batchClip_.width) * sx));
        clip.bottom = static_cast<LONG>(std::lround(layout_.picture.y + (batchClip_.y + batchClip_.height) * sy));
        on = true;
    } else if (layout_.scissor && generation_ != Generation::V33 && generation_ != Generation::V34) {
        clip = RECT{layout_.viewport.x, layout_.viewport.y, layout_.viewport.x + layout_.viewport.width,
                    layout_.viewport.y + layout_.viewport.height};
        on = true;
    }
    if (on) device_->SetScissorRect(&clip);
    device_->SetRenderState(D3DRS_SCISSORTESTENABLE, on ? TRUE : FALSE);
}

// The unit quad scaled and moved by the world transform into the
// projection's area (the native size, or without one the viewport's), which
// the viewport maps onto the target, less the engine's half-pixel correction
// (half a back-buffer pixel in native units). Stage 0 modulates the texture
// by the texture factor (white, with the sprite's translucency), point
// sampling. Only what the engine sets for each sprite is set; the rest is
// whatever the device holds, which is what a plug-in that does not put its
// states back would change. Afterwards the engine's usual blending is set
// again, as the engine does after every sprite. A premultiplied texture is
// blended by a blend factor of its translucency (white, which our device
// reads as ONE, for an opaque one).
void EngineFrame::DrawSprite(IDirect3DTexture9* texture, double x, double y, double width, double height, int alpha,
                             bool premultiplied) {
    D3DVIEWPORT9 view{};
    device_->GetViewport(&view);
    const bool native = layout_.nativeWidth > 0 && layout_.nativeHeight > 0;
    const double unitsX = native ? layout_.nativeWidth : view.Width;
    const double unitsY = native ? layout_.nativeHeight : view.Height;
    const double perUnitX = view.Width / unitsX, perUnitY = view.Height / unitsY;
    const double halfX = unitsX / layout_.backBufferWidth / 2.0, halfY = unitsY / layout_.backBufferHeight / 2.0;
    const double left = (x - view.X) / perUnitX - unitsX / 2.0 - halfX;
    const double top = unitsY / 2.0 - (y - view.Y) / perUnitY + halfY;
    const D3DMATRIX projection = Orthographic(unitsX, unitsY);
    device_->SetTransform(D3DTS_PROJECTION, &projection);

    device_->SetPixelShader(nullptr);
    device_->SetRenderState(D3DRS_TEXTUREFACTOR, D3DCOLOR_ARGB(alpha, 255, 255, 255));
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    if (alpha == 255) {
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    } else {
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    }
    device_->SetStreamSource(0, unitQuad_, 0, sizeof(EngineVertex));
    // The player's filter for the stretch and for sprites at screen resolution.
    const bool linear =
        filter_ == StretchFilter::Linear && (premultiplied || layout_.mode == layout::RenderMode::Screen);
    device_->SetSamplerState(0, D3DSAMP_MINFILTER, linear ? D3DTEXF_LINEAR : D3DTEXF_POINT);
    device_->SetSamplerState(0, D3DSAMP_MAGFILTER, linear ? D3DTEXF_LINEAR : D3DTEXF_POINT);
    D3DMATRIX world = ScaleThenMove(static_cast<float>(width / perUnitX), static_cast<float>(height / perUnitY),
                                    static_cast<float>(left), static_cast<float>(top));
    if (batchMoves_) world = Multiply(world, batchWorld_);
    device_->SetTransform(D3DTS_WORLD, &world);
    device_->SetTexture(0, texture);
    if (premultiplied) {
        device_->SetRenderState(D3DRS_BLENDFACTOR, D3DCOLOR_ARGB(255, alpha, alpha, alpha));
        device_->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
        device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_BLENDFACTOR);
        device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
    device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    device_->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
}

void EngineFrame::DrawLayer(layout::Layer layer, IDirect3DTexture9* texture, int width, int height, int x, int y,
                            int viewportX, int viewportY) {
    const layout::Placement at = layout::PlaceLayer(layout_, layer, x, y, viewportX, viewportY);
    DrawSprite(texture, at.x, at.y, width * at.scaleX, height * at.scaleY);
}

// The back buffer cleared, scissor off, the target drawn onto the game's
// frame: by StretchRect (3.4), or as one sprite.
void EngineFrame::StretchNativeTarget() {
    if (layout_.targetIsBackBuffer) return;
    device_->SetRenderTarget(0, backBuffer_);
    const D3DVIEWPORT9 all = Viewport({0, 0, layout_.backBufferWidth, layout_.backBufferHeight});
    device_->SetViewport(&all);
    batchMoves_ = batchClips_ = false;
    device_->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    device_->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, FALSE);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, kClearColour, 1.0f, 0);
    if (traits().stretch == Stretch::Rect) {
        const RECT to{layout_.stretch.x, layout_.stretch.y, layout_.stretch.x + layout_.stretch.width,
                      layout_.stretch.y + layout_.stretch.height};
        device_->StretchRect(nativeSurface_, nullptr, backBuffer_, &to,
                             filter_ == StretchFilter::Linear ? D3DTEXF_LINEAR : D3DTEXF_POINT);
        return;
    }
    const D3DVIEWPORT9 frame = Viewport(layout_.stretch);
    device_->SetViewport(&frame);
    DrawSprite(nativeTarget_, layout_.stretch.x, layout_.stretch.y, layout_.stretch.width, layout_.stretch.height, 255,
               true);
}

void EngineFrame::FadeOut(D3DCOLOR colour) {
    StretchNativeTarget();
    device_->SetRenderTarget(0, backBuffer_);
    const D3DVIEWPORT9 all = Viewport({0, 0, layout_.backBufferWidth, layout_.backBufferHeight});
    device_->SetViewport(&all);
    device_->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0);
}

}  // namespace pgfx::host
