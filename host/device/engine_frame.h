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
#include <string>

#include "device/frame_layout.h"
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
    // (native mode), its sprite vertices, and the fixed-function state it
    // sets (its vertex format, identity world and view, the orthographic
    // projection of the native size, without one of the back buffer's).
    // False, with the reason, when the device refuses one of them.
    bool Create(IDirect3DDevice9* device, const layout::FrameLayout& layout, std::string* error);
    // Gives back what Create made; Create may be called again afterwards.
    void Release();
    bool created() const { return unitQuad_ != nullptr; }

    const layout::FrameLayout& layout() const { return layout_; }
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
    // game's frame, as the engine draws it there; nothing in the others.
    void StretchNativeTarget();

private:
    IDirect3DDevice9* device_ = nullptr;
    layout::FrameLayout layout_;
    IDirect3DSurface9* backBuffer_ = nullptr;
    IDirect3DTexture9* nativeTarget_ = nullptr;
    IDirect3DSurface9* nativeSurface_ = nullptr;  // its level 0
    IDirect3DVertexBuffer9* unitQuad_ = nullptr;  // the engine's sprite corners, (0,0)-(1,-1)
};

}  // namespace pgfx::host
