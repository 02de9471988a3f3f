// How the AGS engine's Direct3D 9 renderer makes a frame around the
// plug-in's drawing, on whatever device a host has (our software device,
// the system's): the target it binds during the drawing events with its
// viewport and scissor, its own sprites (room background, objects, GUI)
// drawn with the states it sets for each, and in the native mode the stretch
// of the native target onto the back buffer. agsfx and agsfx.exe replay
// draw the engine's part of every frame with it, from the same layout
// (frame_layout.h), so that the frames they compare come from one code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "device/engine_generation.h"
#include "device/frame_layout.h"
#include "device/room_views.h"
#include "pgfx_platform.h"

namespace pgfx::host {

// A managed A8R8G8B8 texture holding width x height ARGB words; null when
// the device refuses one.
IDirect3DTexture9* MakeEngineTexture(IDirect3DDevice9* device, const std::uint32_t* argb, int width, int height);

class EngineFrame {
public:
    EngineFrame() = default;
    ~EngineFrame() { Release(); }
    EngineFrame(const EngineFrame&) = delete;
    EngineFrame& operator=(const EngineFrame&) = delete;

    // What the engine makes once it knows how it renders: the native target
    // (native mode) in the generation's format, its sprite vertices, and the
    // fixed-function state it sets (its vertex format, identity world and
    // view, the orthographic projection of the native size, without one of
    // the back buffer's). `filter` is the player's choice for the stretch
    // and for sprites drawn at screen resolution. False, with the reason,
    // when the device refuses one of them.
    bool Create(IDirect3DDevice9* device, const layout::FrameLayout& layout, std::string* error,
                Generation generation = kDefaultGeneration, StretchFilter filter = StretchFilter::Nearest);
    // Gives back what Create made; Create may be called again afterwards.
    void Release();
    bool created() const { return unitQuad_ != nullptr; }

    const layout::FrameLayout& layout() const { return layout_; }
    const GenerationTraits& traits() const { return Traits(generation_); }
    // 4.0's builds of 2024 left separate alpha blending off while plug-ins
    // drew; the newest switch it on (engine_generation.h). For tests of both.
    void SetSeparateAlpha(bool on) { separateAlpha_ = on; }
    IDirect3DSurface9* backBuffer() const { return backBuffer_; }
    // The native mode's render target (null in the other modes).
    IDirect3DTexture9* nativeTarget() const { return nativeTarget_; }
    // What the drawing events draw into: the native target's surface or the back buffer.
    IDirect3DSurface9* target() const { return nativeSurface_ ? nativeSurface_ : backBuffer_; }

    // Binds the target of the drawing events as the engine does before it
    // draws the room: its viewport, scissor on the game's frame where the
    // mode has one, clamped sampling, cleared to `clear` (opaque black, as
    // the engine clears; and in the back-buffer modes the whole back buffer
    // first, so the bands stay that colour).
    void BindTarget(D3DCOLOR clear = 0xFF000000u);
    // The batch the engine draws next: its sprites go through `map` (native
    // screen pixels; the identity draws them as placed) and, in the
    // generations that clip each batch, are clipped to `clip` (native
    // pixels of the screen). The stretch draws in no batch.
    void SetBatch(const NativeMap& map, const layout::Rect& clip);
    void SetBatch(const Batch& batch) { SetBatch(batch.layers, batch.clip); }
    // What GetRenderStageDesc answers for the batch (engines of interface
    // 25 and later): world, view and projection. False in the back-buffer
    // mode, that of the engines before batches, which answer zeroes.
    bool StageMatrices(const Batch& batch, D3DMATRIX& world, D3DMATRIX& view, D3DMATRIX& projection) const;
    // The same for a batch that covers the whole picture unmoved.
    void SetWholeBatch();
    // One sprite as the engine's renderer draws it, at (x, y) with the given
    // size in pixels of the bound target, with the engine's per-sprite
    // translucency `alpha` (255: opaque). `premultiplied`: the texture is a
    // render target, whose colours already carry their alpha.
    void DrawSprite(IDirect3DTexture9* texture, double x, double y, double width, double height, int alpha = 255,
                    bool premultiplied = false);
    // A width x height image of one of the engine's layers at native (x, y),
    // where the engine draws it (the background and objects scroll with the
    // room, GUIs do not).
    void DrawLayer(layout::Layer layer, IDirect3DTexture9* texture, int width, int height, int x, int y, int viewportX,
                   int viewportY);
    // In the native mode, the native target onto the back buffer, in the
    // game's frame, as the generation draws it there (StretchRect or a
    // quad, with the player's filter); nothing in the others.
    void StretchNativeTarget();
    // The same, and afterwards the whole back buffer in one colour: the
    // engine's full-screen fade of a screen faded out.
    void FadeOut(D3DCOLOR colour);

private:
    void ApplyScissor();

    IDirect3DDevice9* device_ = nullptr;
    layout::FrameLayout layout_;
    Generation generation_ = kDefaultGeneration;
    StretchFilter filter_ = StretchFilter::Nearest;
    D3DMATRIX batchWorld_{};
    bool batchMoves_ = false;     // batchWorld_ is not the identity
    layout::Rect batchClip_;      // native pixels
    bool batchClips_ = false;
    std::optional<bool> separateAlpha_;
    IDirect3DSurface9* backBuffer_ = nullptr;
    IDirect3DTexture9* nativeTarget_ = nullptr;
    IDirect3DSurface9* nativeSurface_ = nullptr;  // its level 0
    IDirect3DVertexBuffer9* unitQuad_ = nullptr;  // the engine's sprite corners, (0,0)-(1,-1)
};

}  // namespace pgfx::host
