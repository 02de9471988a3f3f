// The replay's picture: the engine's way of rendering a frame (engine_frame.h)
// on the system's Direct3D 9 (host_device.h: a hidden window, an A8R8G8B8
// back buffer, the engine's render states) in each of its three modes
// (frame_layout.h), with the room's images loaded from the files the
// recording names, and the read-back of frames and of the bound target.
#pragma once

#include <windows.h>

#include <d3d9.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "device/engine_frame.h"
#include "device/frame_layout.h"
#include "device/host_device.h"
#include "device/room_views.h"
#include "engine/host_engine.h"

namespace pgfx::replay {

class Display {
public:
    Display() = default;
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;
    ~Display();

    // The device with the layout's back buffer and what the engine sets up
    // for the layout's mode. `copyBackground`: recordings made before the
    // hosts knew the engine's modes have their room background copied into
    // the back buffer 1:1, unblended, as those hosts did; otherwise it is
    // drawn as the engine draws it.
    bool Create(const layout::FrameLayout& layout, bool copyBackground, host::Generation generation,
                host::StretchFilter filter, std::string& error);
    // The device reset with a back buffer of width x height, as the engine
    // resets it, and the frame laid out for it in the same mode.
    bool Resize(int width, int height, std::string& error);

    IDirect3DDevice9* device() const { return device_; }
    const layout::FrameLayout& layout() const { return frame_.layout(); }
    bool frameOpen() const { return frameOpen_; }

    // Starts a frame as the engine does before its first drawing event:
    // the target bound with its viewport and scissor, cleared to opaque
    // black, the scene begun, and the room background (if any) drawn with
    // its top-left corner at minus the viewport.
    bool BeginFrame(const std::string& background, int viewportX, int viewportY, std::string& error);
    // The batch the engine draws next (room_views.h), with what the engine's
    // GetRenderStageDesc answers in it.
    void SetBatch(const host::Batch& batch, host::Engine& engine);
    // An image of the engine's objects or GUI layer at native (x, y), drawn
    // where the engine draws it (objects scroll with the room, GUIs do not).
    bool DrawLayer(layout::Layer layer, const std::string& path, int x, int y, int viewportX, int viewportY,
                   std::string& error);
    // A sprite drawn the engine's way at native (x, y), `scale` native
    // pixels per texel, with the engine's per-sprite translucency `alpha`:
    // only the states the engine sets for each sprite are set.
    void DrawEngineSprite(IDirect3DTexture9* texture, int textureWidth, int textureHeight, double x, double y,
                          double scale, int alpha);
    // Ends the frame: in the native mode the native target stretched onto
    // the back buffer (or, with the screen faded out, the engine's black
    // over it all), and the scene ended.
    void EndFrame(bool fadedOut = false);
    // Writes the back buffer as an RGBA PNG (the frame must be ended).
    bool Capture(const std::string& path, std::string& error);
    // Reads a rectangle of the bound target back as ARGB pixels, in the
    // middle of a frame.
    bool ReadTarget(const RECT& area, std::vector<std::uint32_t>& argb, std::string& error);
    bool Present(std::string& error);

    // A managed A8R8G8B8 texture of ARGB pixels, given back with the display.
    IDirect3DTexture9* MakeTexture(const std::uint32_t* argb, int width, int height, std::string& error);

private:
    struct Image {
        IDirect3DTexture9* texture = nullptr;
        int width = 0;
        int height = 0;
    };
    // The texture of an image file, made once per path.
    const Image* Texture(const std::string& path, std::string& error);

    host::Generation generation_ = host::kDefaultGeneration;
    host::StretchFilter filter_ = host::StretchFilter::Nearest;
    std::unique_ptr<host::HostDevice> host_;
    IDirect3DDevice9* device_ = nullptr;  // host_'s
    host::EngineFrame frame_;
    bool copyBackground_ = false;
    IDirect3DSurface9* targetReadback_ = nullptr;  // system-memory copy of the target, for ReadTarget
    std::map<std::string, Image> images_;
    std::vector<IDirect3DTexture9*> made_;  // MakeTexture's
    bool frameOpen_ = false;
};

}  // namespace pgfx::replay
