// The Direct3D 9 device a host draws its frames on and hands to the plug-in:
// on Linux our software device, on Windows the system's own Direct3D 9 on a
// window (a hidden one of its own, or one the caller shows). Either way one
// A8R8G8B8 back buffer of the size asked for, the render states the engine's
// renderer leaves already set, and the frame read back as ARGB words.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pgfx_platform.h"

namespace pgfx::host {

// The most pixels a frame of this build may have, back buffer and native
// target alike. Each frame lives several times over at once (the device's
// back buffer and target, the copy it is read back into, the words the
// frame writers encode, a PNG each), which a 32-bit process, with 2 GiB to
// hold everything, cannot afford at 16384 x 16384 (1 GiB a copy): there
// 2^24 pixels (64 MiB a copy, 4096 x 4096 for instance), in a 64-bit one
// 2^28 (16384 x 16384, the largest side any size may have).
constexpr std::uint64_t kMaxFramePixels = sizeof(void*) < 8 ? (std::uint64_t{1} << 24) : (std::uint64_t{1} << 28);

// False, saying what is too big and what this build takes, when a back
// buffer of width x height or a native target of nativeWidth x nativeHeight
// (0 x 0: none) has more than kMaxFramePixels pixels. Hosts ask before they
// allocate anything for the frame.
bool FrameFitsProcess(int width, int height, int nativeWidth, int nativeHeight, std::string* why);

class HostDevice {
public:
    // The device with a back buffer of width x height. `window` is the
    // Windows window (HWND) the frames are presented to, or null for a
    // hidden window of the device's own; the software device has no window
    // and ignores it. Null, with the reason in *error, when it cannot be had.
    static std::unique_ptr<HostDevice> Create(int width, int height, void* window, std::string* error);

    virtual ~HostDevice() = default;
    HostDevice(const HostDevice&) = delete;
    HostDevice& operator=(const HostDevice&) = delete;

    // What the pre-screen draw hands over.
    virtual IDirect3DDevice9* device() = 0;
    int width() const { return width_; }
    int height() const { return height_; }

    // Around the drawing of one frame. Direct3D 9 wants draw calls between
    // the two; the software device draws without.
    virtual void BeginScene() {}
    virtual void EndScene() {}
    // The back buffer as width() x height() ARGB words, row by row; call
    // outside a scene. False with the reason when the device cannot read it.
    virtual bool ReadBackBuffer(std::vector<std::uint32_t>& argb, std::string* error) = 0;
    // A texture of the device's (a render target too) as ARGB words, row by
    // row; false where the device cannot read one back directly.
    virtual bool ReadTexture(IDirect3DTexture9* /*texture*/, std::vector<std::uint32_t>& /*argb*/) { return false; }
    // Shows the back buffer in the window; does nothing without one.
    virtual bool Present(std::string* error) = 0;

    // The whole back buffer set to one colour, and an image copied into it
    // unblended with its top-left corner at (left, top), clipped: how a host
    // shows the room before it knows the game's native size.
    virtual void FillBackBuffer(std::uint32_t argb) = 0;
    virtual void CopyIntoBackBuffer(const std::uint32_t* argb, int width, int height, int left, int top) = 0;

    // The software device's drawing threads; the system's device has its own.
    virtual void SetDrawThreads(int /*threads*/) {}

    // The device reset with a back buffer of another size, as the engine
    // resets it when the window is resized or goes full screen, and the
    // engine's render states set again. Managed objects live on; the caller
    // gives back whatever it made in the default pool first. False, with the
    // reason, when the device refuses the size.
    virtual bool Resize(int width, int height, std::string* error) = 0;

protected:
    HostDevice(int width, int height) : width_(width), height_(height) {}
    void SetSize(int width, int height) { width_ = width, height_ = height; }

private:
    int width_;
    int height_;
};

}  // namespace pgfx::host
