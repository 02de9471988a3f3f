/*
 * Plays the engine's side for a plug-in: reads its script header, starts it, calls its functions
 * by name and draws frames around its drawing events. A session is opened, then started before the
 * first script call; the render mode can only be set once the device exists. For each frame, the
 * tick count and viewport are fixed first, then a pending room entry is delivered, then the layers
 * are drawn with an event between them. The frame layout and the cached textures are shared by all
 * the drawing code, and changing the render mode rebuilds both.
 */
#include "session.h"

#include <time.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "engine_sprite.h"

namespace pgfx::host {

namespace {

// Returns false so that a caller can report and leave in one statement. A null `error` discards
// the message.
bool Fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

std::string PathOrDefault(const std::string& path) { return path.empty() ? DefaultPluginPath() : path; }

// Opaque matters as well as black: the native target is blended onto the back buffer by its own
// alpha, so pixels that no layer touched must start at full alpha.
constexpr D3DCOLOR kClearColour = 0xFF000000u;

}  // namespace

// Adds the processor time of its scope to the session's plug-in time, when
// that is measured; scopes inside scopes count once.
class PluginTimer {
public:
    // Whether to measure is decided once, here. A null session_ makes the destructor skip its part
    // too, so pluginDepth_ stays balanced even if measuring is switched during the scope.
    explicit PluginTimer(Session& session) : session_(session.measurePlugin_ ? &session : nullptr) {
        if (session_ && session_->pluginDepth_++ == 0) start_ = Now();
    }
    // Only the outermost scope adds its time. DrawFrame holds a timer while SendEvent opens
    // another: the depth goes 1, 2, 1, 0, and the span is added once, at 0.
    ~PluginTimer() {
        if (session_ && --session_->pluginDepth_ == 0) session_->pluginNanoseconds_ += Now() - start_;
    }
    PluginTimer(const PluginTimer&) = delete;
    PluginTimer& operator=(const PluginTimer&) = delete;

private:
    // Processor time of the calling thread, so sleeping or waiting does not count. Start and end
    // must be read on the same thread. The seconds are widened to 64 bits before the
    // multiplication, which would overflow 32 bits.
    static std::int64_t Now() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    }
    Session* session_;
    std::int64_t start_ = 0;
};

bool ReadScriptHeader(const std::string& pluginPath, std::string& header, std::string* error) {
    std::string path = PathOrDefault(pluginPath);
    auto library = PluginLibrary::Load(path, error);
    if (!library) return false;
    Editor editor;
    int started = library->exports().EditorStartup(&editor);
    if (editor.registeredHeaders().empty())
        return Fail(error, "plug-in " + path + " registered no script header (AGS_EditorStartup gave " +
                               std::to_string(started) + ")");
    // The last header registered wins. It is copied into the caller's string before the plug-in's
    // editor side is shut down.
    header = editor.registeredHeaders().back().text;
    library->exports().EditorShutdown();
    return true;
}

bool ReadAboutBox(const std::string& pluginPath, std::string& caption, std::string& text, std::string* error) {
    std::string path = PathOrDefault(pluginPath);
    auto library = PluginLibrary::Load(path, error);
    if (!library) return false;
    Editor editor;
    library->exports().EditorStartup(&editor);
    // Counted after EditorStartup, so that a box shown earlier is not taken for the about box.
    // With 2 boxes before and 3 after, the one at index 2 is read; if several appear, the last is
    // used.
    int before = ShownMessageBoxCount();
    library->exports().EditorProperties(nullptr);
    int after = ShownMessageBoxCount();
    library->exports().EditorShutdown();
    if (after <= before) return Fail(error, "plug-in " + path + " showed no about box");
    ShownMessageBox box = ShownMessageBoxAt(after - 1);
    caption = box.caption;
    text = box.text;
    return true;
}

// The header is read through a load of its own, and the library is then loaded again for the
// session to keep. On any failure the half-built session is destroyed and null returned. The
// plug-in's engine side is not started here.
std::unique_ptr<Session> Session::Open(const SessionOptions& options, std::string* error) {
    std::string path = PathOrDefault(options.pluginPath);
    std::unique_ptr<Session> session(new Session());
    if (!ReadScriptHeader(path, session->header_, error)) return nullptr;
    std::string why;
    if (!ParseScriptHeader(session->header_, session->declarations_, &why)) {
        Fail(error, "plug-in " + path + ": " + why);
        return nullptr;
    }
    session->plugin_ = PluginLibrary::Load(path, error);
    if (!session->plugin_) return nullptr;
    // The version and the viewport functions on offer are settled before Startup hands engine_ to
    // the plug-in.
    session->engine_.version = options.engineVersion;
    session->engine_.SetOffersViewportFunctions(options.offerViewportFunctions);
    session->observer_ = options.observer;
    return session;
}

// Runs in the destructor's body, while host_ and the other members still exist, because the
// objects released here were made by its device.
Session::~Session() { ReleaseEngineObjects(); }

// Also called by SetRenderMode on a live session, so it must leave everything ready to be built
// again: the cache empty and the pointers null. Textures are uploaded anew when next drawn.
void Session::ReleaseEngineObjects() {
    for (auto& [image, texture] : textures_) texture->Release();
    textures_.clear();
    for (IUnknown** object : {reinterpret_cast<IUnknown**>(&unitQuad_), reinterpret_cast<IUnknown**>(&nativeSurface_),
                              reinterpret_cast<IUnknown**>(&nativeTarget_), reinterpret_cast<IUnknown**>(&backBuffer_)}) {
        // Some may be null: nativeTarget_ and nativeSurface_ are not created when the engine draws
        // straight to the back buffer.
        if (*object) (*object)->Release();
        *object = nullptr;
    }
}

// Works once; later calls do nothing. The tick count is set before EngineStartup so that the
// plug-in already reads the session's clock while it starts.
void Session::Startup() {
    if (started_) return;
    started_ = true;
    SetPluginTickCount(ticks_);
    plugin_->MarkStarted();
    plugin_->exports().EngineStartup(&engine_);
    if (observer_) observer_->OnStartup();
}

// Does nothing before Startup or a second time. started_ stays set, so a session that was shut
// down cannot be started again.
void Session::Shutdown() {
    if (!started_ || shutDown_) return;
    shutDown_ = true;
    plugin_->exports().EngineShutdown();
    if (observer_) observer_->OnShutdown();
}

// The match is exact, and the first declaration of a name wins. The pointer leads into
// declarations_ and holds only while that vector is unchanged.
const ScriptDeclaration* Session::Declaration(std::string_view name) const {
    for (const ScriptDeclaration& d : declarations_)
        if (d.name == name) return &d;
    return nullptr;
}

// A call needs a started plug-in, a registered address and a declaration to marshal by, checked in
// that order. A call that fails returns false with the reason and is neither counted nor reported
// to the observer.
bool Session::TryCall(std::string_view name, const std::vector<ScriptValue>& arguments, ScriptValue& result,
                      std::string* error) {
    if (!started_) return Fail(error, std::string(name) + " called before the engine started the plug-in");
    void* address = engine_.Registered(name);
    if (!address) return Fail(error, "unknown function " + std::string(name) + ": the plug-in registered no such name");
    const ScriptDeclaration* declaration = Declaration(name);
    if (!declaration)
        return Fail(error, std::string(name) + " is registered but the script header does not declare it");
    // The inner block ends the timer right after the call, so the bookkeeping and the observer
    // below are outside its scope.
    bool called;
    {
        PluginTimer timer(*this);
        called = CallScriptFunction(address, *declaration, arguments, result, error);
    }
    if (!called) return false;
    ++callCount_;
    // callCount_ counts every successful call, while calledNames_ keeps each name once in order of
    // first use: calling A, B, A gives a count of 3 and the names A, B.
    if (!WasCalled(name)) calledNames_.push_back(std::string(name));
    if (observer_) observer_->OnScriptCall(*declaration, arguments, result);
    return true;
}

bool Session::WasCalled(std::string_view name) const {
    for (const std::string& called : calledNames_)
        if (called == name) return true;
    return false;
}

// For callers without an error path: whatever TryCall refuses becomes an exception carrying its
// message.
ScriptValue Session::Call(std::string_view name, const std::vector<ScriptValue>& arguments) {
    ScriptValue result;
    std::string error;
    if (!TryCall(name, arguments, result, &error)) throw std::invalid_argument(error);
    return result;
}

// Can succeed only once per session. `window` is passed on to the host device.
bool Session::CreateDevice(int width, int height, std::string* error, void* window) {
    if (device_) return Fail(error, "the device was already created");
    host_ = HostDevice::Create(width, height, window, error);
    if (!host_) return false;
    device_ = static_cast<SessionDevice*>(host_->device());
    engine_.SetScreenSize(width, height);
    // A layout without a native size, so that the back buffer's dimensions are known even if
    // SetRenderMode is never called.
    layout_ = layout::ComputeFrameLayout(layout::RenderMode::BackBuffer, 0, 0, width, height);
    // Applies a native size given before the device existed. Unless both dimensions are positive,
    // DrawFrame keeps to its plain path.
    if (sceneNativeWidth_ > 0 && sceneNativeHeight_ > 0)
        return SetRenderMode(sceneMode_, sceneNativeWidth_, sceneNativeHeight_, error);
    return true;
}

// May be called again to change mode: the old objects go first, then the layout and everything
// that depends on it are made anew. After a false return some of the new objects may be missing.
bool Session::SetRenderMode(layout::RenderMode mode, int nativeWidth, int nativeHeight, std::string* error) {
    if (!device_) return Fail(error, "the render mode needs the device");
    ReleaseEngineObjects();
    layout_ = layout::ComputeFrameLayout(mode, nativeWidth, nativeHeight, host_->width(), host_->height());
    // Chooses the path in DrawFrame and the units of the projection: native pixels when true,
    // viewport pixels when false.
    engineFrame_ = layout_.nativeWidth > 0;
    // GetBackBuffer adds a reference, which backBuffer_ owns until ReleaseEngineObjects.
    // GetSurfaceLevel below does the same for nativeSurface_, hence its release apart from the
    // texture's.
    device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer_);
    if (!layout_.targetIsBackBuffer) {
        // In the display's format, A8R8G8B8, as the engine makes it: the
        // blending changes its alpha too, and the stretch's alpha test then
        // drops pixels left at alpha 0 (an opaque darkening quad leaves
        // them), as it does in the engine.
        if (FAILED(device_->CreateTexture(static_cast<UINT>(layout_.targetWidth), static_cast<UINT>(layout_.targetHeight),
                                          1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &nativeTarget_,
                                          nullptr)))
            return Fail(error, "cannot create the native render target");
        nativeTarget_->GetSurfaceLevel(0, &nativeSurface_);
    }
    // Four corners, drawn as a strip of two triangles. Every sprite shares them, since size and
    // place come from the world transform.
    if (FAILED(device_->CreateVertexBuffer(4 * sizeof(EngineVertex), D3DUSAGE_WRITEONLY, kEngineFVF, D3DPOOL_MANAGED,
                                           &unitQuad_, nullptr)))
        return Fail(error, "cannot create the engine's sprite vertices");
    void* data = nullptr;
    if (FAILED(unitQuad_->Lock(0, 0, &data, 0))) return Fail(error, "cannot fill the engine's sprite vertices");
    std::memcpy(data, kEngineUnitQuad, sizeof kEngineUnitQuad);
    unitQuad_->Unlock();
    // The fixed-function state the engine's renderer sets once: its vertex
    // format and the transforms (its material and light do not matter here:
    // its stages never read the vertex colour).
    device_->SetFVF(kEngineFVF);
    const D3DMATRIX identity = Identity();
    device_->SetTransform(D3DTS_WORLD, &identity);
    device_->SetTransform(D3DTS_VIEW, &identity);
    // DrawEngineQuad sets the projection again for each sprite; this is the one the device holds
    // until then.
    const D3DMATRIX projection = Orthographic(engineFrame_ ? layout_.nativeWidth : layout_.backBufferWidth,
                                              engineFrame_ ? layout_.nativeHeight : layout_.backBufferHeight);
    device_->SetTransform(D3DTS_PROJECTION, &projection);
    return true;
}

// Rounded from the frame number each time, so that fractional milliseconds
// never accumulate over a long run.
std::uint32_t Session::TicksForFrame(int frame) const {
    // At 60 frames a second, frames 1, 2 and 3 give 17, 33 and 50 ms; adding a rounded 17 each
    // time would have reached 51 by frame 3.
    return static_cast<std::uint32_t>(std::llround(static_cast<double>(frame) * 1000.0 / fps_));
}

// Only noted here and handed to the engine by the next BeginFrame, so the viewport does not move
// in the middle of a frame.
void Session::SetViewport(int x, int y) {
    nextViewportX_ = x;
    nextViewportY_ = y;
}

// The image is not copied, so the caller must keep it alive while it is set. Null means no
// background.
void Session::SetBackground(const image::Image* image, std::string path) {
    background_ = image;
    backgroundPath_ = std::move(path);
}

void Session::SetObjects(const image::Image* image, std::string path, int x, int y) {
    objects_ = {image, std::move(path), x, y};
}

void Session::SetGui(const image::Image* image, std::string path, int x, int y) { gui_ = {image, std::move(path), x, y}; }

// Cached by the image's address, not its content: an image must stay alive and unchanged while its
// texture is in use here. If creation fails, null is returned and nothing cached, so the next draw
// tries again.
IDirect3DTexture9* Session::TextureOf(const image::Image* image) {
    for (auto& [known, texture] : textures_)
        if (known == image) return texture;
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(device_->CreateTexture(static_cast<UINT>(image->width), static_cast<UINT>(image->height), 1, 0,
                                      D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr)))
        return nullptr;
    D3DLOCKED_RECT locked{};
    if (SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0))) {
        // Copied row by row because the texture's rows may be longer than the image's: a 3 pixel
        // row is 12 bytes, but the next one starts a whole Pitch further on.
        for (int y = 0; y < image->height; ++y)
            std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                        image->argb.data() + static_cast<size_t>(y) * image->width, static_cast<size_t>(image->width) * 4);
        texture->UnlockRect(0);
    }
    textures_.emplace_back(image, texture);
    return texture;
}

// The target the engine binds during its drawing events, with its viewport
// and scissor, cleared to opaque black.
void Session::BeginEngineFrame() {
    if (layout_.targetIsBackBuffer) {
        device_->SetRenderTarget(0, backBuffer_);
        // Clear is confined to the viewport and the scissor, so both are opened to the whole back
        // buffer first. Otherwise the borders around the game's picture would keep old pixels.
        const D3DVIEWPORT9 all = Viewport({0, 0, layout_.backBufferWidth, layout_.backBufferHeight});
        device_->SetViewport(&all);
        device_->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, kClearColour, 1.0f, 0);
    } else {
        device_->SetRenderTarget(0, nativeSurface_);
    }
    // For the native target this precedes its Clear, and follows SetRenderTarget because that call
    // resets the viewport to the whole target.
    const D3DVIEWPORT9 view = Viewport(layout_.viewport);
    device_->SetViewport(&view);
    if (!layout_.targetIsBackBuffer) device_->Clear(0, nullptr, D3DCLEAR_TARGET, kClearColour, 1.0f, 0);
    // Clamping keeps the opposite edge of a texture from wrapping in at a sprite's border. It is
    // set once a frame; DrawEngineQuad does not repeat it.
    device_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device_->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    device_->SetSamplerState(0, D3DSAMP_ADDRESSW, D3DTADDRESS_CLAMP);
    // The right and bottom of a RECT are exclusive: a viewport at x 80 with width 480 gives 80 to
    // 560.
    if (layout_.scissor) {
        const RECT clip{layout_.viewport.x, layout_.viewport.y, layout_.viewport.x + layout_.viewport.width,
                        layout_.viewport.y + layout_.viewport.height};
        device_->SetScissorRect(&clip);
    }
    // Written in both cases, so a scissor test left on from the previous frame does not carry
    // over.
    device_->SetRenderState(D3DRS_SCISSORTESTENABLE, layout_.scissor ? TRUE : FALSE);
}

// An image of one of the engine's layers, where the engine draws it.
void Session::DrawLayer(layout::Layer which, const LayerImage& layer) {
    // A missing or empty image is skipped, and the observer is not told of it.
    if (!layer.image || layer.image->width <= 0 || layer.image->height <= 0) return;
    // Must come before TextureOf, because SetRenderMode releases the cached textures.
    if (!unitQuad_) SetRenderMode(layout::RenderMode::BackBuffer, 0, 0, nullptr);  // the engine's state, lazily
    IDirect3DTexture9* texture = TextureOf(layer.image);
    if (!texture) return;
    // The placement is in pixels of the bound target, with the scale that turns image pixels into
    // them.
    const layout::Placement at =
        layout::PlaceLayer(layout_, which, layer.x, layer.y, engine_.viewportX(), engine_.viewportY());
    DrawEngineQuad(texture, at.x, at.y, layer.image->width * at.scaleX, layer.image->height * at.scaleY, false);
    if (!observer_) return;
    if (which == layout::Layer::Background) observer_->OnBackground(layer.path);
    else observer_->OnLayer(which == layout::Layer::Gui, layer.path, layer.x, layer.y);
}

// One sprite as the engine's renderer draws it: the unit quad scaled and
// moved by the world transform into the projection's area (the native size,
// or without one the viewport's), which the viewport maps onto the target,
// less the engine's half-pixel correction (half a back-buffer pixel in
// native units). Stage 0 modulates the texture by a white texture factor,
// point sampling. Only what the engine sets for each sprite is set; the
// rest is whatever the device holds, which is what a plug-in that does not
// put its states back would change. Afterwards the engine's usual blending
// is set again, as the engine does after every sprite. (x, y) and the size
// are in pixels of the bound target. `premultiplied`: a render target's
// colours already carry their alpha (a white blend factor, which this
// device reads as ONE).
void Session::DrawEngineQuad(IDirect3DTexture9* texture, double x, double y, double width, double height,
                             bool premultiplied) {
    // The viewport is read back from the device instead of the layout, so the same code serves the
    // native target, the back buffer and the final stretch.
    D3DVIEWPORT9 view{};
    device_->GetViewport(&view);
    const double unitsX = engineFrame_ ? layout_.nativeWidth : view.Width;
    const double unitsY = engineFrame_ ? layout_.nativeHeight : view.Height;
    // Target pixels per unit. A 640x400 viewport over a native 320x200 gives 2 both ways; without
    // a native size it is 1.
    const double perUnitX = view.Width / unitsX, perUnitY = view.Height / unitsY;
    const double halfX = unitsX / layout_.backBufferWidth / 2.0, halfY = unitsY / layout_.backBufferHeight / 2.0;
    // The projection has its origin in the centre and y pointing up, so x is shifted left by half
    // the width and y is subtracted. With 320x200 units filling a 640x400 back buffer, the half
    // pixel is 0.25 units and a sprite at (0, 0) gets left -160.25 and top 100.25.
    const double left = (x - view.X) / perUnitX - unitsX / 2.0 - halfX;
    const double top = unitsY / 2.0 - (y - view.Y) / perUnitY + halfY;
    const D3DMATRIX projection = Orthographic(unitsX, unitsY);
    device_->SetTransform(D3DTS_PROJECTION, &projection);

    device_->SetPixelShader(nullptr);
    device_->SetRenderState(D3DRS_TEXTUREFACTOR, D3DCOLOR_ARGB(255, 255, 255, 255));
    // The white factor leaves the texture's colour as it is, and alpha comes from the texture
    // alone.
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device_->SetStreamSource(0, unitQuad_, 0, sizeof(EngineVertex));
    device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    const D3DMATRIX world = ScaleThenMove(static_cast<float>(width / perUnitX), static_cast<float>(height / perUnitY),
                                          static_cast<float>(left), static_cast<float>(top));
    device_->SetTransform(D3DTS_WORLD, &world);
    device_->SetTexture(0, texture);
    // Multiplying by alpha again would darken the picture. A stored 100 at alpha 128 over 200
    // gives 100 + 200 * 127/255, about 200; with SRCALPHA the first term would fall to about 50.
    if (premultiplied) {
        device_->SetRenderState(D3DRS_BLENDFACTOR, D3DCOLOR_ARGB(255, 255, 255, 255));
        device_->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
        device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_BLENDFACTOR);
        device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
    device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    // Ordinary sprites do not set their blending before drawing, so they rely on these three
    // states left by the sprite before.
    device_->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
}

// In the native mode, the native target onto the back buffer in the game's
// frame: the back buffer cleared, scissor off, the target drawn as one sprite.
void Session::EndEngineFrame() {
    if (layout_.targetIsBackBuffer) return;
    // The native target is unbound before it is drawn from, as a texture cannot be sampled while
    // it is the render target.
    device_->SetRenderTarget(0, backBuffer_);
    const D3DVIEWPORT9 all = Viewport({0, 0, layout_.backBufferWidth, layout_.backBufferHeight});
    device_->SetViewport(&all);
    device_->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, kClearColour, 1.0f, 0);
    // Set after the clear, which must cover the borders too. Since the quad is given this same
    // rectangle, it spans the projection's whole area: a native width of 320 stretched to 960 has
    // 3 pixels per unit and comes out 320 units wide.
    const D3DVIEWPORT9 frame = Viewport(layout_.stretch);
    device_->SetViewport(&frame);
    DrawEngineQuad(nativeTarget_, layout_.stretch.x, layout_.stretch.y, layout_.stretch.width, layout_.stretch.height,
                   true);
}

// The clock and viewport are in place before any event of the frame, so the plug-in sees the same
// values throughout it. The observer gets the viewport as the engine holds it, not as it was
// requested.
void Session::BeginFrame(int frame) {
    frame_ = frame;
    ticks_ = TicksForFrame(frame);
    SetPluginTickCount(ticks_);
    engine_.SetViewport(nextViewportX_, nextViewportY_);
    if (observer_) observer_->OnFrameStart(frame, ticks_, engine_.viewportX(), engine_.viewportY());
}

// Returns the room so that the caller can act on the entry, or nothing when none is pending. The
// pending room is cleared before the plug-in is told, so each entry is delivered once.
std::optional<int> Session::DeliverRoomEntry() {
    if (!pendingRoom_) return std::nullopt;
    int room = *pendingRoom_;
    pendingRoom_.reset();
    if (observer_) observer_->OnEnterRoom(room);
    PluginTimer timer(*this);
    plugin_->exports().EngineOnEvent(ags::AGSE_ENTERROOM, room);
    return room;
}

// The order is fixed: background, PRESCREENDRAW, objects, PREGUIDRAW, GUI, POSTSCREENDRAW. What
// the plug-in draws in an event therefore lies over the layers before it and under those after.
// Without a device the events are still sent, but nothing is drawn.
void Session::DrawFrame() {
    PluginTimer timer(*this);
    if (device_ && engineFrame_) {
        host_->BeginScene();
        BeginEngineFrame();
        DrawLayer(layout::Layer::Background, {background_, backgroundPath_, 0, 0});
    } else if (device_) {
        // Before the native size is known: the back buffer, the background 1:1.
        host_->FillBackBuffer(kClearColour);
        if (background_) {
            // The viewport's offset is negated: with the viewport at x 100 the image starts 100
            // pixels left of the back buffer.
            host_->CopyIntoBackBuffer(background_->argb.data(), background_->width, background_->height,
                                      -engine_.viewportX(), -engine_.viewportY());
            if (observer_) observer_->OnBackground(backgroundPath_);
        }
        host_->BeginScene();
    }
    // Cast to the interface first, because the plug-in receives a bare integer and the base
    // pointer may differ from the SessionDevice pointer. Without a device this is 0.
    SendEvent(ags::AGSE_PRESCREENDRAW, reinterpret_cast<std::intptr_t>(static_cast<IDirect3DDevice9*>(device_)));
    if (device_) DrawLayer(layout::Layer::Objects, objects_);
    SendEvent(ags::AGSE_PREGUIDRAW, 0);
    if (device_) DrawLayer(layout::Layer::Gui, gui_);
    SendEvent(ags::AGSE_POSTSCREENDRAW, 0);
    // The stretch waits until after the last event, so that what the plug-in draws into the native
    // target is carried along, and it must still be inside the scene.
    if (device_ && engineFrame_) EndEngineFrame();
    if (device_) host_->EndScene();
}

// The three steps in their required order, for callers with nothing to do between them; the room
// number is dropped.
void Session::PlayFrame(int frame) {
    BeginFrame(frame);
    DeliverRoomEntry();
    DrawFrame();
}

// The observer is told what kind of data goes out, not the pointer, which would differ from run to
// run. Only the current device's address counts as Device. The plug-in's own return value is
// passed back.
int Session::SendEvent(int event, std::intptr_t data) {
    if (observer_) {
        bool device = device_ && data == reinterpret_cast<std::intptr_t>(static_cast<IDirect3DDevice9*>(device_));
        observer_->OnEvent(event, device ? EventData::Device : EventData::Zero);
    }
    PluginTimer timer(*this);
    return plugin_->exports().EngineOnEvent(event, data);
}

}  // namespace pgfx::host
