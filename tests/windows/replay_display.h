// The replay host's picture: a hidden window, a Direct3D 9 device with an
// A8R8G8B8 back buffer, and the engine's way of rendering a frame in each of
// its three modes (host/frame_layout.h): the target bound during the
// drawing events with its viewport and scissor, the engine's own layers
// (room background, objects, GUI) drawn as the engine draws sprites, and in
// the native mode the stretch of the native target onto the back buffer.
#pragma once

#include <windows.h>

#include <d3d9.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "frame_layout.h"

namespace pgfx::replay {

// Writes ARGB pixels as an RGBA PNG file.
bool WritePng(const std::string& path, const std::vector<std::uint32_t>& argb, int width, int height,
              std::string& error);

class Display {
public:
    Display() = default;
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;
    // Everything is given back before the process ends: Wine's OpenGL
    // driver threads otherwise may still be tearing the context down while
    // the process exits.
    ~Display();

    // The window and device with a back buffer of width x height, laid out
    // as `layout` says, with the render states and the fixed-function state
    // (vertex format, transforms, light) that the engine's renderer sets.
    // `copyBackground`: recordings made before the hosts knew the engine's
    // modes have their room background copied into the back buffer 1:1,
    // unblended, as those hosts did; otherwise it is drawn as the engine
    // draws it.
    bool Create(const layout::FrameLayout& layout, bool copyBackground, std::string& error);

    IDirect3DDevice9* device() const { return device_; }
    const layout::FrameLayout& layout() const { return layout_; }
    bool frameOpen() const { return frameOpen_; }

    // Starts a frame as the engine does before its first drawing event:
    // the target bound with its viewport and scissor, cleared to opaque
    // black, the scene begun, and the room background (if any) drawn with
    // its top-left corner at minus the viewport.
    bool BeginFrame(const std::string& background, int viewportX, int viewportY, std::string& error);
    // An image of the engine's objects or GUI layer at native (x, y), drawn
    // where the engine draws it (objects scroll with the room, GUIs do not).
    bool DrawLayer(layout::Layer layer, const std::string& path, int x, int y, int viewportX, int viewportY,
                   std::string& error);
    // A sprite drawn the engine's way at native (x, y), `scale` native
    // pixels per texel, with the engine's per-sprite translucency `alpha`:
    // only the states the engine sets for each sprite are set.
    void DrawEngineSprite(IDirect3DTexture9* texture, int textureWidth, int textureHeight, double x, double y,
                          double scale, int alpha);
    // Ends the frame: the scene ended and, in the native mode, the native
    // target stretched onto the back buffer.
    void EndFrame();
    // Writes the back buffer as a PNG (the frame must be ended).
    bool Capture(const std::string& path, std::string& error);
    // Reads a rectangle of the bound target back as ARGB pixels, in the
    // middle of a frame.
    bool ReadTarget(const RECT& area, std::vector<std::uint32_t>& argb, std::string& error);
    void Present();

    // A managed A8R8G8B8 texture of an image file, made once per path.
    IDirect3DTexture9* Texture(const std::string& path, int& width, int& height, std::string& error);
    // A managed A8R8G8B8 texture of ARGB pixels.
    IDirect3DTexture9* MakeTexture(const std::uint32_t* argb, int width, int height, std::string& error);

private:
    struct Image {
        IDirect3DTexture9* texture = nullptr;
        int width = 0;
        int height = 0;
    };

    void WaitUntilIdle();
    void SetEngineFixedFunctionState();
    void BindTarget();
    void CopyIntoBackBuffer(const std::string& path, int left, int top, std::string& error, bool& done);
    void DrawQuad(IDirect3DTexture9* texture, double x, double y, double width, double height, int alpha,
                  bool premultiplied);

    layout::FrameLayout layout_;
    bool copyBackground_ = false;
    HWND window_ = nullptr;
    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    IDirect3DSurface9* backBuffer_ = nullptr;
    IDirect3DSurface9* readback_ = nullptr;       // system-memory copy of the back buffer
    IDirect3DSurface9* targetReadback_ = nullptr; // native mode: the same of the native target
    IDirect3DTexture9* nativeTarget_ = nullptr;   // native mode: the render target of the native size
    IDirect3DSurface9* nativeSurface_ = nullptr;  // its level 0
    IDirect3DVertexBuffer9* unitQuad_ = nullptr;  // the engine's sprite vertices, (0,0)-(1,-1)
    std::map<std::string, Image> images_;
    bool frameOpen_ = false;
};

}  // namespace pgfx::replay
