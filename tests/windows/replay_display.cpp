/*
 * Replays recorded drawing on a hidden Direct3D 9 window with the fixed-function states of the
 * engine's renderer, and reads the result back as pixels or a PNG. Create must succeed first; then
 * each frame runs BeginFrame, the layer and sprite draws, EndFrame, an optional Capture, and
 * Present. The FrameLayout given to Create decides whether drawing goes straight to the back
 * buffer or to a native-size render target that EndFrame stretches onto it. Layers and sprites are
 * placed in target pixels and end in DrawQuad, which sets only per-sprite states and leans on
 * those left on the device by Create and BindTarget. Textures loaded by path are cached until the
 * Display is destroyed.
 */
#include "replay_display.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_write.h>

#include "engine_render_states.h"
#include "engine_sprite.h"

namespace pgfx::replay {
namespace {

using pgfx::host::EngineVertex;
using pgfx::host::Identity;
using pgfx::host::kEngineFVF;
using pgfx::host::kEngineUnitQuad;
using pgfx::host::Orthographic;
using pgfx::host::ScaleThenMove;
using pgfx::host::Viewport;

// Packs four RGBA bytes, the order stb_image delivers, into the 0xAARRGGBB value an A8R8G8B8
// surface holds: bytes 10 20 30 FF become 0xFF102030. The bytes are widened to unsigned before the
// shift because an alpha of 0x80 or more moved up 24 bits would reach the sign bit of a plain int.
std::uint32_t Argb(const unsigned char* rgba) {
    return (std::uint32_t{rgba[3]} << 24) | (std::uint32_t{rgba[0]} << 16) | (std::uint32_t{rgba[1]} << 8) | rgba[2];
}

}  // namespace

// Waits for the device to finish, then releases the resources before the device, the device before
// the Direct3D object, and destroys the window last because the device presents into it. The null
// checks let a Display whose Create stopped halfway be destroyed too.
Display::~Display() {
    WaitUntilIdle();
    for (auto& [path, image] : images_) {
        if (image.texture) image.texture->Release();
    }
    if (unitQuad_) unitQuad_->Release();
    if (nativeSurface_) nativeSurface_->Release();
    if (nativeTarget_) nativeTarget_->Release();
    if (targetReadback_) targetReadback_->Release();
    if (readback_) readback_->Release();
    if (backBuffer_) backBuffer_->Release();
    if (device_) device_->Release();
    if (d3d_) d3d_->Release();
    if (window_) DestroyWindow(window_);
}

// Waits until the device has carried out every command given so far.
void Display::WaitUntilIdle() {
    IDirect3DQuery9* query = nullptr;
    // Without a device, or where the driver offers no event queries, there is nothing to wait on
    // and the function returns at once.
    if (!device_ || FAILED(device_->CreateQuery(D3DQUERYTYPE_EVENT, &query))) return;
    query->Issue(D3DISSUE_END);
    // S_FALSE means the event has not been reached yet; success or an error ends the loop. The
    // flush flag pushes queued commands to the driver, without which the event might never arrive.
    // The count bounds the wait at 10000 sleeps, ten seconds or somewhat more, so a stuck device
    // cannot hang the destructor.
    for (int i = 0; i < 10000 && query->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE; ++i) Sleep(1);
    query->Release();
}

// Builds everything the frames need, in order of dependence: window, device, surfaces, quad,
// states. The first failure puts a message in error and returns false; whatever exists by then
// stays in the members for the destructor to release.
bool Display::Create(const layout::FrameLayout& frameLayout, bool copyBackground, std::string& error) {
    layout_ = frameLayout;
    copyBackground_ = copyBackground;
    const int w = layout_.backBufferWidth, h = layout_.backBufferHeight;
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "pgfx_replay";
    // The result is not checked: a second Display in the same process finds the class already
    // registered, and the window creation below still works with it.
    RegisterClassA(&windowClass);
    window_ = CreateWindowA("pgfx_replay", "pgfx_replay", WS_OVERLAPPEDWINDOW, 0, 0, w, h, nullptr, nullptr,
                            windowClass.hInstance, nullptr);
    // The assignment binds tighter than the comma, so this sets the message and then returns
    // false. The same form is used for the other failures.
    if (!window_) return error = "CreateWindow failed", false;
    d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d_) return error = "Direct3DCreate9 failed", false;
    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = static_cast<UINT>(w);
    params.BackBufferHeight = static_cast<UINT>(h);
    params.BackBufferFormat = D3DFMT_A8R8G8B8;
    params.BackBufferCount = 1;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow = window_;
    params.Windowed = TRUE;
    // Lockable so that the room background can be written into it.
    params.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    HRESULT hr = d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                    &params, &device_);
    if (FAILED(hr)) return error = "CreateDevice failed (" + std::to_string(static_cast<long>(hr)) + ")", false;
    // GetRenderTargetData copies only into a system-memory surface of the same size and format as
    // its source, so this one matches the back buffer exactly. Capture reads through it, as does
    // ReadTarget when drawing goes to the back buffer.
    hr = device_->CreateOffscreenPlainSurface(static_cast<UINT>(w), static_cast<UINT>(h), D3DFMT_A8R8G8B8,
                                              D3DPOOL_SYSTEMMEM, &readback_, nullptr);
    if (FAILED(hr)) return error = "CreateOffscreenPlainSurface failed", false;
    // GetBackBuffer adds a reference, which the destructor gives back.
    device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer_);
    if (!backBuffer_) return error = "GetBackBuffer failed", false;

    // The native target is a texture rather than a plain surface because EndFrame samples it to
    // stretch it. It needs its own readback surface, since its size may differ from the back
    // buffer's.
    if (!layout_.targetIsBackBuffer) {
        hr = device_->CreateTexture(static_cast<UINT>(layout_.targetWidth), static_cast<UINT>(layout_.targetHeight), 1,
                                    D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &nativeTarget_, nullptr);
        if (FAILED(hr)) return error = "CreateTexture of the native render target failed", false;
        nativeTarget_->GetSurfaceLevel(0, &nativeSurface_);
        hr = device_->CreateOffscreenPlainSurface(static_cast<UINT>(layout_.targetWidth),
                                                  static_cast<UINT>(layout_.targetHeight), D3DFMT_A8R8G8B8,
                                                  D3DPOOL_SYSTEMMEM, &targetReadback_, nullptr);
        if (FAILED(hr)) return error = "CreateOffscreenPlainSurface failed", false;
    }
    // Room for exactly four vertices, which DrawQuad draws as a strip of two triangles. Every
    // sprite reuses this one quad and differs only in its world transform.
    hr = device_->CreateVertexBuffer(4 * sizeof(EngineVertex), D3DUSAGE_WRITEONLY, kEngineFVF, D3DPOOL_MANAGED,
                                     &unitQuad_, nullptr);
    if (FAILED(hr)) return error = "CreateVertexBuffer failed", false;
    void* data = nullptr;
    if (FAILED(unitQuad_->Lock(0, 0, &data, 0))) return error = "vertex buffer Lock failed", false;
    std::copy(std::begin(kEngineUnitQuad), std::end(kEngineUnitQuad), static_cast<EngineVertex*>(data));
    unitQuad_->Unlock();

    // Set once, not per frame: Direct3D keeps device states until they are changed, and DrawQuad
    // counts on these still being in force.
    pgfx::host::SetEngineRenderStates(device_);
    SetEngineFixedFunctionState();
    return true;
}

// What the engine's 3.6 renderer sets once, when it sets its device up:
// its vertex format, a white material under one white directional light
// (lighting is on), identity world and view, the orthographic projection
// of the native size (without one, of the back buffer's).
void Display::SetEngineFixedFunctionState() {
    // DrawQuad does not set the vertex format again, so this call is what lets the device read the
    // quad's vertices.
    device_->SetFVF(kEngineFVF);
    // The light and material do not tint the sprites: DrawQuad's stage 0 combines only the texture
    // and the texture factor, not the lit diffuse colour.
    D3DMATERIAL9 material{};
    material.Diffuse.r = material.Diffuse.g = material.Diffuse.b = 1.0f;
    device_->SetMaterial(&material);
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    light.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    light.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
    light.Direction = {0.0f, 0.0f, 1.0f};
    light.Attenuation0 = 1.0f;
    light.Range = 1000.0f;
    device_->SetLight(0, &light);
    device_->LightEnable(0, TRUE);
    const D3DMATRIX identity = Identity();
    device_->SetTransform(D3DTS_WORLD, &identity);
    device_->SetTransform(D3DTS_VIEW, &identity);
    // Both sizes must be positive to count as native. DrawQuad replaces the world and projection
    // transforms for each sprite; the identity view set here stays.
    const bool native = layout_.nativeWidth > 0 && layout_.nativeHeight > 0;
    const D3DMATRIX projection = Orthographic(native ? layout_.nativeWidth : layout_.backBufferWidth,
                                              native ? layout_.nativeHeight : layout_.backBufferHeight);
    device_->SetTransform(D3DTS_PROJECTION, &projection);
}

// The target of the drawing events, its viewport and scissor, as the
// engine binds them before it draws the room.
void Display::BindTarget() {
    const layout::Rect whole{0, 0, layout_.backBufferWidth, layout_.backBufferHeight};
    // Clear is limited to the current viewport and, with the scissor test on, to the scissor
    // rectangle. For the back buffer both are therefore opened to the full size first, as the
    // previous frame may have left them narrowed; the layout's viewport is set only after the
    // clear.
    if (layout_.targetIsBackBuffer) {
        device_->SetRenderTarget(0, backBuffer_);
        // The bands beside the game's frame stay black.
        const D3DVIEWPORT9 all = Viewport(whole);
        device_->SetViewport(&all);
        device_->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_ARGB(255, 0, 0, 0), 1.0f, 0);
    } else {
        device_->SetRenderTarget(0, nativeSurface_);
    }
    const D3DVIEWPORT9 view = Viewport(layout_.viewport);
    device_->SetViewport(&view);
    if (!layout_.targetIsBackBuffer) device_->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_ARGB(255, 0, 0, 0), 1.0f, 0);
    // Clamped sampling for every frame's sprites, as the engine sets it.
    device_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device_->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    device_->SetSamplerState(0, D3DSAMP_ADDRESSW, D3DTADDRESS_CLAMP);
    if (layout_.scissor) {
        // A RECT holds edges, not sizes, with right and bottom exclusive: a viewport at x 10 with
        // width 300 gives left 10 and right 310.
        const RECT clip{layout_.viewport.x, layout_.viewport.y, layout_.viewport.x + layout_.viewport.width,
                        layout_.viewport.y + layout_.viewport.height};
        device_->SetScissorRect(&clip);
        device_->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    } else {
        device_->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    }
}

// Binds and clears the target, puts the background down and leaves a scene open for the draws that
// follow. An empty background path leaves the cleared black. If the copied background cannot be
// read, it returns false before the scene opens, and EndFrame then does nothing; if the drawn
// background fails, the scene is already open and EndFrame still closes it.
bool Display::BeginFrame(const std::string& background, int viewportX, int viewportY, std::string& error) {
    BindTarget();
    if (copyBackground_ && !background.empty()) {
        bool done = false;
        // The copy writes through a surface lock, so it comes before BeginScene and after the
        // clear, which would otherwise wipe it. The negated viewport position turns room
        // coordinates into screen ones: with viewportX 100, left is -100 and screen column 0 shows
        // image column 100.
        CopyIntoBackBuffer(background, -viewportX, -viewportY, error, done);
        if (!done) return false;
    }
    device_->BeginScene();
    frameOpen_ = true;
    if (!copyBackground_ && !background.empty()) {
        return DrawLayer(layout::Layer::Background, background, 0, 0, viewportX, viewportY, error);
    }
    return true;
}

// Writes the image straight into the back buffer's memory, without scaling or blending, so its
// alpha replaces what was there. When the file cannot be read, done keeps the caller's value and
// error says why.
void Display::CopyIntoBackBuffer(const std::string& path, int left, int top, std::string& error, bool& done) {
    int w = 0, h = 0, channels = 0;
    // The final 4 asks for four bytes a pixel whatever the file holds; channels receives the
    // file's own count and is not used.
    unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &channels, 4);
    if (!pixels) {
        error = path + ": " + stbi_failure_reason();
        return;
    }
    D3DLOCKED_RECT locked{};
    if (SUCCEEDED(backBuffer_->LockRect(&locked, nullptr, 0))) {
        const int width = layout_.backBufferWidth, height = layout_.backBufferHeight;
        // Both loops run over the overlap of image and back buffer. With top -20, an image 480
        // high and a back buffer 300 high, rows 0 to 299 are written from image rows 20 to 319. An
        // image lying wholly outside writes nothing.
        for (int y = std::max(top, 0); y < top + h && y < height; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch);
            for (int x = std::max(left, 0); x < left + w && x < width; ++x) {
                row[x] = Argb(pixels + (static_cast<size_t>(y - top) * w + (x - left)) * 4);
            }
        }
        backBuffer_->UnlockRect();
    }
    stbi_image_free(pixels);
    done = true;
}

// Makes a one-level texture from tightly packed rows; argb must hold width * height values. The
// caller owns the returned texture, and null comes with a message in error.
IDirect3DTexture9* Display::MakeTexture(const std::uint32_t* argb, int width, int height, std::string& error) {
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(device_->CreateTexture(static_cast<UINT>(width), static_cast<UINT>(height), 1, 0, D3DFMT_A8R8G8B8,
                                      D3DPOOL_MANAGED, &texture, nullptr))) {
        error = "CreateTexture failed";
        return nullptr;
    }
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->LockRect(0, &locked, nullptr, 0))) {
        texture->Release();
        error = "texture LockRect failed";
        return nullptr;
    }
    // Copied row by row because the locked pitch may be larger than width * 4 bytes.
    for (int y = 0; y < height; ++y) {
        std::copy(argb + static_cast<size_t>(y) * width, argb + static_cast<size_t>(y + 1) * width,
                  reinterpret_cast<std::uint32_t*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch));
    }
    texture->UnlockRect(0);
    return texture;
}

// Gives the texture for a path, loading it on first use. The cache keeps ownership, so callers
// must not release it. The exact path string is the key, and a file changed later on disk is not
// read again. Failed loads are not cached, so the next call tries again; width and height are set
// only on success.
IDirect3DTexture9* Display::Texture(const std::string& path, int& width, int& height, std::string& error) {
    auto found = images_.find(path);
    if (found == images_.end()) {
        int w = 0, h = 0, channels = 0;
        unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &channels, 4);
        if (!pixels) {
            error = path + ": " + stbi_failure_reason();
            return nullptr;
        }
        std::vector<std::uint32_t> argb(static_cast<size_t>(w) * h);
        for (size_t i = 0; i < argb.size(); ++i) argb[i] = Argb(pixels + i * 4);
        stbi_image_free(pixels);
        Image image{MakeTexture(argb.data(), w, h, error), w, h};
        if (!image.texture) return nullptr;
        found = images_.emplace(path, image).first;
    }
    width = found->second.width;
    height = found->second.height;
    return found->second.texture;
}

// Draws a whole image at the position and scale the layout gives its layer, opaque apart from the
// image's own alpha. An empty path means no image and counts as success; false means the texture
// could not be made.
bool Display::DrawLayer(layout::Layer layer, const std::string& path, int x, int y, int viewportX, int viewportY,
                        std::string& error) {
    if (path.empty()) return true;
    int w = 0, h = 0;
    IDirect3DTexture9* texture = Texture(path, w, h, error);
    if (!texture) return false;
    const layout::Placement at = layout::PlaceLayer(layout_, layer, x, y, viewportX, viewportY);
    DrawQuad(texture, at.x, at.y, w * at.scaleX, h * at.scaleY, 255, false);
    return true;
}

// Draws a caller-owned texture in GUI coordinates. The layer's placement at (0, 0) supplies the
// origin and scale, which are then applied to x and y here, so fractional positions survive. With
// origin 80 and layer scale 2, x 10, width 32 and scale 0.5 give a left edge of 100 and a width of
// 32 target pixels.
void Display::DrawEngineSprite(IDirect3DTexture9* texture, int textureWidth, int textureHeight, double x, double y,
                               double scale, int alpha) {
    const layout::Placement at = layout::PlaceLayer(layout_, layout::Layer::Gui, 0, 0, 0, 0);
    DrawQuad(texture, at.x + x * at.scaleX, at.y + y * at.scaleY, textureWidth * scale * at.scaleX,
             textureHeight * scale * at.scaleY, alpha, false);
}

// One sprite as the engine's renderer draws it: the unit quad moved and
// scaled by the world transform into the projection's area, which the
// viewport maps onto the target, less the engine's half-pixel correction;
// stage 0 modulates the texture by the texture factor (white, with the
// sprite's translucency), point sampling. Only what the engine sets for
// each sprite is set; the rest is whatever the device holds, which is what
// a plug-in that does not put its states back would change. Afterwards the
// engine's usual blending is set again, as the engine does after a sprite.
// (x, y) and the size are in pixels of the bound target.
void Display::DrawQuad(IDirect3DTexture9* texture, double x, double y, double width, double height, int alpha,
                       bool premultiplied) {
    // The viewport is read back from the device, so the same arithmetic serves the frame's sprites
    // and EndFrame's stretch, which binds a different one.
    D3DVIEWPORT9 view{};
    device_->GetViewport(&view);
    // The engine's units: the projection spans the native size over the
    // viewport (legacy recordings: the viewport's own size).
    const bool native = layout_.nativeWidth > 0 && layout_.nativeHeight > 0;
    const double unitsX = native ? layout_.nativeWidth : view.Width;
    const double unitsY = native ? layout_.nativeHeight : view.Height;
    const double perUnitX = view.Width / unitsX, perUnitY = view.Height / unitsY;
    // Half a back-buffer pixel's worth of native units, as the engine works it out.
    const double halfX = unitsX / layout_.backBufferWidth / 2.0, halfY = unitsY / layout_.backBufferHeight / 2.0;
    // Pixels from the top left become units centred on the viewport, with y pointing up. For 320
    // by 240 native units, a 640 by 480 viewport at the origin and a back buffer of that size, a
    // unit is 2 pixels and the half-pixel shift 0.25 units: (100, 40) gives left 50 - 160 - 0.25 =
    // -110.25 and top 120 - 20 + 0.25 = 100.25.
    const double left = (x - view.X) / perUnitX - unitsX / 2.0 - halfX;
    const double top = unitsY / 2.0 - (y - view.Y) / perUnitY + halfY;
    const D3DMATRIX projection = Orthographic(unitsX, unitsY);
    device_->SetTransform(D3DTS_PROJECTION, &projection);

    // A bound pixel shader would take the place of the texture stage settings below.
    device_->SetPixelShader(nullptr);
    // The macro keeps only the low eight bits of alpha, so it must be from 0 to 255.
    device_->SetRenderState(D3DRS_TEXTUREFACTOR, D3DCOLOR_ARGB(alpha, 255, 255, 255));
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    // At full opacity the texture's alpha is taken as it is; otherwise it is multiplied by the
    // factor's, so alpha 128 roughly halves it.
    if (alpha == 255) {
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    } else {
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    }
    device_->SetStreamSource(0, unitQuad_, 0, sizeof(EngineVertex));
    device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    const D3DMATRIX world = ScaleThenMove(static_cast<float>(width / perUnitX), static_cast<float>(height / perUnitY),
                                          static_cast<float>(left), static_cast<float>(top));
    device_->SetTransform(D3DTS_WORLD, &world);
    device_->SetTexture(0, texture);
    if (premultiplied) {
        // A render target's colours already carry their alpha.
        device_->SetRenderState(D3DRS_BLENDFACTOR, D3DCOLOR_ARGB(255, alpha, alpha, alpha));
        // The source is weighted by the constant factor instead of its own alpha, which would
        // darken it a second time. At alpha 255 the result is source + destination * (1 - source
        // alpha).
        device_->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
        device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_BLENDFACTOR);
        device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
    device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    // The blend factor can stay as it is, since neither of the modes set here reads it.
    device_->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
}

// Closes the scene and, with a native target, shows that target on the back buffer in a second
// scene. Without an open frame it does nothing, so a repeated call is harmless.
void Display::EndFrame() {
    if (!frameOpen_) return;
    device_->EndScene();
    frameOpen_ = false;
    if (layout_.targetIsBackBuffer) return;
    // The native target onto the back buffer, in the game's frame: the
    // back buffer cleared, scissor off, the target drawn as one sprite.
    device_->SetRenderTarget(0, backBuffer_);
    const D3DVIEWPORT9 all = Viewport({0, 0, layout_.backBufferWidth, layout_.backBufferHeight});
    device_->SetViewport(&all);
    device_->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_ARGB(255, 0, 0, 0), 1.0f, 0);
    const D3DVIEWPORT9 frame = Viewport(layout_.stretch);
    device_->SetViewport(&frame);
    device_->BeginScene();
    // The position and size equal the viewport just set, so the quad spans it exactly: a 640-pixel
    // stretch of 320 native units has 2 pixels a unit, and the quad is 320 units wide.
    DrawQuad(nativeTarget_, layout_.stretch.x, layout_.stretch.y, layout_.stretch.width, layout_.stretch.height, 255,
             true);
    device_->EndScene();
}

// Undoes the packing of Argb, so 0xFF102030 is written as bytes 10 20 30 FF. argb must hold width
// * height values without row padding, because the stride passed on is width * 4.
bool WritePng(const std::string& path, const std::vector<std::uint32_t>& argb, int width, int height,
              std::string& error) {
    std::vector<unsigned char> rgba(argb.size() * 4);
    for (size_t i = 0; i < argb.size(); ++i) {
        rgba[i * 4 + 0] = static_cast<unsigned char>(argb[i] >> 16);
        rgba[i * 4 + 1] = static_cast<unsigned char>(argb[i] >> 8);
        rgba[i * 4 + 2] = static_cast<unsigned char>(argb[i]);
        rgba[i * 4 + 3] = static_cast<unsigned char>(argb[i] >> 24);
    }
    if (!stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4)) {
        return error = path + ": cannot be written", false;
    }
    return true;
}

// Saves the whole back buffer as a PNG. Call it after EndFrame, which brings a native target onto
// the back buffer, and before Present, since the discard swap effect leaves the contents undefined
// afterwards.
bool Display::Capture(const std::string& path, std::string& error) {
    if (FAILED(device_->GetRenderTargetData(backBuffer_, readback_))) return error = "GetRenderTargetData failed", false;
    D3DLOCKED_RECT locked{};
    if (FAILED(readback_->LockRect(&locked, nullptr, D3DLOCK_READONLY))) return error = "LockRect failed", false;
    const int width = layout_.backBufferWidth, height = layout_.backBufferHeight;
    std::vector<std::uint32_t> argb;
    argb.reserve(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch);
        argb.insert(argb.end(), row, row + width);
    }
    readback_->UnlockRect();
    return WritePng(path, argb, width, height, error);
}

// Reads part of the surface the drawing events go to, so with a native target the pixels are those
// before stretching. area is in that surface's pixels, right and bottom exclusive, and must lie
// within it. On success argb is replaced by the rows from top to bottom, (right - left) * (bottom
// - top) values; on failure it is left as it was.
bool Display::ReadTarget(const RECT& area, std::vector<std::uint32_t>& argb, std::string& error) {
    IDirect3DSurface9* target = layout_.targetIsBackBuffer ? backBuffer_ : nativeSurface_;
    IDirect3DSurface9* copy = layout_.targetIsBackBuffer ? readback_ : targetReadback_;
    if (FAILED(device_->GetRenderTargetData(target, copy))) return error = "GetRenderTargetData failed", false;
    D3DLOCKED_RECT locked{};
    if (FAILED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) return error = "LockRect failed", false;
    argb.clear();
    for (LONG y = area.top; y < area.bottom; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch);
        argb.insert(argb.end(), row + area.left, row + area.right);
    }
    copy->UnlockRect();
    return true;
}

// The null arguments show the whole back buffer in the device's own window. It belongs after
// EndFrame, because Direct3D refuses to present inside an open scene.
void Display::Present() { device_->Present(nullptr, nullptr, nullptr, nullptr); }

}  // namespace pgfx::replay
