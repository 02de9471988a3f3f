/*
 * Draws a replayed run's frames on a Direct3D 9 device: the host device owns the back buffer,
 * frame_ owns the render target and the layout, and this class adds image textures and reading
 * back. Create must succeed before anything else is called. A frame then runs from BeginFrame
 * through layers, batches and sprites to EndFrame, which closes the scene; Capture and Present
 * work on the back buffer, ReadTarget on the render target. Resize rebuilds what depends on the
 * back buffer's size and keeps the textures.
 */
#include "replay/replay_display_win32.h"

#include <new>
#include <string>

#include "device/locked_rows.h"
#include "image/image.h"

namespace pgfx::replay {

// The body runs before the members are destroyed, so these objects are released while host_ still
// exists. images_ and made_ each hold the one reference this class gives back.
Display::~Display() {
    for (auto& [path, image] : images_) image.texture->Release();
    for (IDirect3DTexture9* texture : made_) texture->Release();
    if (targetReadback_) targetReadback_->Release();
    frame_.Release();
}

bool Display::Create(const layout::FrameLayout& frameLayout, bool copyBackground, host::Generation generation,
                     host::StretchFilter filter, std::string& error) {
    // Kept because Resize has to create frame_ again with the same generation and filter.
    copyBackground_ = copyBackground;
    generation_ = generation;
    filter_ = filter;
    host_ = host::HostDevice::Create(frameLayout.backBufferWidth, frameLayout.backBufferHeight, nullptr, &error);
    if (!host_) return false;
    device_ = host_->device();
    return frame_.Create(device_, frameLayout, &error, generation, filter);
}

bool Display::Resize(int width, int height, std::string& error) {
    // Taken as a copy, since the mode and native size are still needed after frame_ is released.
    const layout::FrameLayout old = layout();
    // This comes before the resize because a Direct3D 9 reset fails while default-pool resources
    // are held. If a later step fails, frame_ stays released and the display cannot draw.
    frame_.Release();
    if (targetReadback_) targetReadback_->Release();
    // Cleared so that ReadTarget makes a new surface of the new target's size.
    targetReadback_ = nullptr;
    if (!host_->Resize(width, height, &error)) return false;
    const layout::FrameLayout next =
        old.nativeWidth > 0 ? layout::ComputeFrameLayout(old.mode, old.nativeWidth, old.nativeHeight, width, height)
                            : layout::ComputeFrameLayout(old.mode, 0, 0, width, height);
    return frame_.Create(device_, next, &error, generation_, filter_);
}

void Display::SetBatch(const host::Batch& batch, host::Engine& engine) {
    frame_.SetBatch(batch);
    D3DMATRIX world, view, projection;
    // When StageMatrices gives none, the engine keeps the matrices it had.
    if (frame_.StageMatrices(batch, world, view, projection)) engine.SetStageMatrices(world, view, projection);
}

// A copied background goes in before the scene opens, a drawn one after it. Failing to load the
// copied picture returns with no scene open; failing to draw leaves it open, and EndFrame still
// has to close it.
bool Display::BeginFrame(const std::string& background, int viewportX, int viewportY, std::string& error) {
    frame_.BindTarget(layout().targetIsBackBuffer ? 0xFF000000u : frame_.traits().nativeClear);
    if (copyBackground_ && !background.empty()) {
        image::Image picture;
        if (!image::LoadImageFile(background, picture, &error)) return false;
        // The picture moves against the viewport: a viewport at 40, 10 puts its corner at -40,
        // -10.
        host_->CopyIntoBackBuffer(picture.argb.data(), picture.width, picture.height, -viewportX, -viewportY);
    }
    device_->BeginScene();
    frameOpen_ = true;
    if (!copyBackground_ && !background.empty()) {
        return DrawLayer(layout::Layer::Background, background, 0, 0, viewportX, viewportY, error);
    }
    return true;
}

// Makes a new texture at each call, without a cache. It stays in made_ until the Display is
// destroyed, so the caller must not release it.
IDirect3DTexture9* Display::MakeTexture(const std::uint32_t* argb, int width, int height, std::string& error) {
    IDirect3DTexture9* texture = host::MakeEngineTexture(device_, argb, width, height);
    if (!texture) return error = "cannot make a " + std::to_string(width) + "x" + std::to_string(height) + " texture", nullptr;
    made_.push_back(texture);
    return texture;
}

// Loads each path once and answers from images_ afterwards, so a file changed during the run is
// not read again. A failure is not remembered, and the next call tries anew.
const Display::Image* Display::Texture(const std::string& path, std::string& error) {
    auto found = images_.find(path);
    if (found != images_.end()) return &found->second;
    image::Image picture;
    if (!image::LoadImageFile(path, picture, &error)) return nullptr;
    IDirect3DTexture9* texture = host::MakeEngineTexture(device_, picture.argb.data(), picture.width, picture.height);
    if (!texture) return error = path + ": cannot make its texture", nullptr;
    return &images_.emplace(path, Image{texture, picture.width, picture.height}).first->second;
}

bool Display::DrawLayer(layout::Layer layer, const std::string& path, int x, int y, int viewportX, int viewportY,
                        std::string& error) {
    if (path.empty()) return true;
    const Image* image = Texture(path, error);
    if (!image) return false;
    frame_.DrawLayer(layer, image->texture, image->width, image->height, x, y, viewportX, viewportY);
    return true;
}

void Display::DrawEngineSprite(IDirect3DTexture9* texture, int textureWidth, int textureHeight, double x, double y,
                               double scale, int alpha) {
    // Placing the GUI layer at the origin yields the offset and scale from native to target
    // pixels. With at.x 100 and scaleX 2, x 10 lands at 120, and a texture 16 wide at scale 1.5 is
    // drawn 48 wide.
    const layout::Placement at = layout::PlaceLayer(layout(), layout::Layer::Gui, 0, 0, 0, 0);
    frame_.DrawSprite(texture, at.x + x * at.scaleX, at.y + y * at.scaleY, textureWidth * scale * at.scaleX,
                      textureHeight * scale * at.scaleY, alpha);
}

void Display::EndFrame(bool fadedOut) {
    // Makes a call without an open frame harmless, as after a background that could not be loaded.
    if (!frameOpen_) return;
    // A faded-out frame is covered with opaque black instead of showing the native target.
    if (fadedOut) frame_.FadeOut(0xFF000000u);
    else frame_.StretchNativeTarget();
    device_->EndScene();
    frameOpen_ = false;
}

bool Display::Capture(const std::string& path, std::string& error) {
    image::Image frame;
    frame.width = layout().backBufferWidth;
    frame.height = layout().backBufferHeight;
    // The && keeps a failed read from writing a file.
    return host_->ReadBackBuffer(frame.argb, &error) && image::WritePng(path, frame, &error);
}

// `area` is in target pixels, must lie inside the target, and excludes its right and bottom edges.
// The result is packed row by row: an area from 10, 20 to 14, 22 gives 8 words.
bool Display::ReadTarget(const RECT& area, std::vector<std::uint32_t>& argb, std::string& error) {
    const layout::FrameLayout& l = layout();
    // Made at first use and kept until Resize. GetRenderTargetData needs a system-memory surface
    // of the target's own size and format.
    if (!targetReadback_ &&
        FAILED(device_->CreateOffscreenPlainSurface(static_cast<UINT>(l.targetWidth), static_cast<UINT>(l.targetHeight),
                                                    D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &targetReadback_, nullptr))) {
        return error = "cannot make the surface the target is read back into", false;
    }
    if (FAILED(device_->GetRenderTargetData(frame_.target(), targetReadback_))) {
        return error = "cannot read the target back (GetRenderTargetData failed)", false;
    }
    D3DLOCKED_RECT locked{};
    if (FAILED(targetReadback_->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        return error = "cannot lock the target read back", false;
    }
    if (!host::LockedRowsFit(locked, l.targetWidth)) {
        targetReadback_->UnlockRect();
        return error = "the target read back locked without rows of " + std::to_string(l.targetWidth) + " pixels", false;
    }
    // Caught here so that running out of memory still unlocks the surface, which is reused by the
    // next call.
    try {
        argb.clear();
        argb.reserve(static_cast<size_t>(area.right - area.left) * static_cast<size_t>(area.bottom - area.top));
        for (LONG y = area.top; y < area.bottom; ++y) {
            // Pitch counts bytes and may exceed the width times 4, so the row is found in bytes
            // before the pointer becomes one to words.
            const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch);
            argb.insert(argb.end(), row + area.left, row + area.right);
        }
    } catch (const std::bad_alloc&) {
        targetReadback_->UnlockRect();
        return error = "not enough memory to read the target back", false;
    }
    targetReadback_->UnlockRect();
    return true;
}

bool Display::Present(std::string& error) { return host_->Present(&error); }

}  // namespace pgfx::replay
