#include "session/session.h"

#include "device/engine_sprite.h"

#include <time.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "base/fail.h"
#include "device/engine_frame.h"
#include "device/locked_rows.h"

namespace pgfx::host {

namespace {

std::string PathOrDefault(const std::string& path) { return path.empty() ? DefaultPluginPath() : path; }

}  // namespace

// Adds the processor time of its scope to the session's plug-in time, when
// that is measured; scopes inside scopes count once.
class PluginTimer {
public:
    explicit PluginTimer(Session& session) : session_(session.measurePlugin_ ? &session : nullptr) {
        if (session_ && session_->pluginDepth_++ == 0) start_ = Now();
    }
    ~PluginTimer() {
        if (session_ && --session_->pluginDepth_ == 0) session_->pluginNanoseconds_ += Now() - start_;
    }
    PluginTimer(const PluginTimer&) = delete;
    PluginTimer& operator=(const PluginTimer&) = delete;

private:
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
    header = editor.registeredHeaders().back().text;
    library->exports().EditorShutdown();
    library->ReleaseForUnload();
    return true;
}

bool ReadAboutBox(const std::string& pluginPath, std::string& caption, std::string& text, std::string* error) {
    std::string path = PathOrDefault(pluginPath);
    auto library = PluginLibrary::Load(path, error);
    if (!library) return false;
    Editor editor;
    library->exports().EditorStartup(&editor);
    int before = ShownMessageBoxCount();
    library->exports().EditorProperties(nullptr);
    int after = ShownMessageBoxCount();
    library->exports().EditorShutdown();
    library->ReleaseForUnload();
    if (after <= before) return Fail(error, "plug-in " + path + " showed no about box");
    ShownMessageBox box = ShownMessageBoxAt(after - 1);
    caption = box.caption;
    text = box.text;
    return true;
}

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
    session->options_ = options;
    session->SetGeneration(options.generation, options.filter);
    session->observer_ = options.observer;
    return session;
}

// The plug-in gives back what it holds while the device is still there
// (where it can: the Linux build), so that its copy can be unloaded after.
Session::~Session() {
    if (plugin_) plugin_->ReleaseForUnload();
    ReleaseEngineObjects();
}

void Session::ReleaseEngineObjects() {
    for (auto& [image, texture] : textures_) texture->Release();
    textures_.clear();
    if (stageTexture_) stageTexture_->Release();
    stageTexture_ = nullptr;
    if (glTexture_) glTexture_->Release();
    glTexture_ = nullptr;
    engineDrawing_.Release();
}

void Session::Startup() {
    if (started_) return;
    started_ = true;
    SetPluginTickCount(ticks_);
    plugin_->MarkStarted();
    plugin_->exports().EngineStartup(&engine_);
    if (observer_) observer_->OnStartup();
}

void Session::Shutdown() {
    if (!started_ || shutDown_) return;
    shutDown_ = true;
    plugin_->exports().EngineShutdown();
    if (observer_) observer_->OnShutdown();
}

const ScriptDeclaration* Session::Declaration(std::string_view name) const {
    for (const ScriptDeclaration& d : declarations_)
        if (d.name == name) return &d;
    return nullptr;
}

bool Session::TryCall(std::string_view name, const std::vector<ScriptValue>& arguments, ScriptValue& result,
                      std::string* error) {
    if (!started_) return Fail(error, std::string(name) + " called before the engine started the plug-in");
    void* address = engine_.Registered(name);
    if (!address) return Fail(error, "unknown function " + std::string(name) + ": the plug-in registered no such name");
    const ScriptDeclaration* declaration = Declaration(name);
    if (!declaration)
        return Fail(error, std::string(name) + " is registered but the script header does not declare it");
    bool called;
    {
        PluginTimer timer(*this);
        called = CallScriptFunction(address, *declaration, arguments, result, error);
    }
    if (!called) return false;
    ++callCount_;
    if (!WasCalled(name)) calledNames_.push_back(std::string(name));
    if (observer_) observer_->OnScriptCall(*declaration, arguments, result);
    return true;
}

bool Session::WasCalled(std::string_view name) const {
    for (const std::string& called : calledNames_)
        if (called == name) return true;
    return false;
}

ScriptValue Session::Call(std::string_view name, const std::vector<ScriptValue>& arguments) {
    ScriptValue result;
    std::string error;
    if (!TryCall(name, arguments, result, &error)) throw std::invalid_argument(error);
    return result;
}

bool Session::OpenDevice(int width, int height, std::string* error, void* window) {
    if (device_) return Fail(error, "the device was already created");
    host_ = HostDevice::Create(width, height, window, error);
    if (!host_) return false;
    device_ = static_cast<SessionDevice*>(host_->device());
    engine_.SetScreenSize(width, height);
    layout_ = layout::ComputeFrameLayout(layout::RenderMode::BackBuffer, 0, 0, width, height);
    if (sceneNativeWidth_ > 0 && sceneNativeHeight_ > 0)
        return SetRenderMode(sceneMode_, sceneNativeWidth_, sceneNativeHeight_, error);
    return true;
}

bool Session::SetRenderMode(layout::RenderMode mode, int nativeWidth, int nativeHeight, std::string* error) {
    if (!device_) return Fail(error, "the render mode needs the device");
    ReleaseEngineObjects();
    layout_ = layout::ComputeFrameLayout(mode, nativeWidth, nativeHeight, host_->width(), host_->height());
    engineFrame_ = layout_.nativeWidth > 0;
    // The engine's screen is the game's, whatever the window's size.
    if (engineFrame_) engine_.SetScreenSize(layout_.nativeWidth, layout_.nativeHeight);
    if (options_.separateAlpha) engineDrawing_.SetSeparateAlpha(*options_.separateAlpha);
    return engineDrawing_.Create(device_, layout_, error, generation_, filter_);
}

void Session::SetGeneration(Generation generation, StretchFilter filter) {
    const GenerationTraits& traits = Traits(generation);
    generation_ = generation;
    filter_ = filter;
    engine_.version = options_.engineVersion.value_or(traits.interfaceVersion);
    engine_.SetOffersViewportFunctions(options_.offerViewportFunctions.value_or(traits.viewportFunctions));
    truncateEventData_ = options_.truncateEventData.value_or(TruncatesEventData(generation));
}

bool Session::RequestResize(int width, int height, std::string* error) {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return Fail(error, "a back buffer of " + std::to_string(width) + "x" + std::to_string(height) +
                               ": each side must be 1 to 16384");
    pendingResize_ = std::make_pair(width, height);
    return true;
}

// The engine resets its device: what it made in the default pool (the
// native target) goes first and is made again for the new size, with the
// frame laid out for it.
bool Session::ApplyResize(std::string* error) {
    if (!pendingResize_ || !host_) return true;
    const auto [width, height] = *pendingResize_;
    pendingResize_.reset();
    if (width == host_->width() && height == host_->height()) return true;
    const layout::RenderMode mode = layout_.mode;
    const int nativeWidth = layout_.nativeWidth, nativeHeight = layout_.nativeHeight;
    ReleaseEngineObjects();
    if (!host_->Resize(width, height, error)) return false;
    engine_.SetScreenSize(width, height);
    if (observer_) observer_->OnResize(width, height);
    if (engineFrame_) return SetRenderMode(mode, nativeWidth, nativeHeight, error);
    layout_ = layout::ComputeFrameLayout(layout::RenderMode::BackBuffer, 0, 0, width, height);
    return true;
}

void Session::SetShake(int amount, int delay) {
    shakeAmount_ = amount;
    shakeDelay_ = delay > 0 ? delay : 2;
}

std::intptr_t Session::EventDataOfDevice() const {
    IDirect3DDevice9* device = device_;
    return truncateEventData_ ? TruncatedEventData(device) : reinterpret_cast<std::intptr_t>(device);
}

// The batch the engine draws next: its clip and matrix for the layers, and
// what GetRenderStageDesc answers in it.
void Session::BeginBatch(const Batch& batch, int index) {
    batch_ = batch;
    engineDrawing_.SetBatch(batch);
    D3DMATRIX world, view, projection;
    if (engineDrawing_.StageMatrices(batch, world, view, projection)) {
        // OpenGL's projection is GL's orthographic one over the native size,
        // from the corner (glm::ortho(0, W, 0, H, 0, 1), in its column-major
        // layout); the world and view matrices read the same in both.
        if (driver_ == Driver::OpenGL) {
            projection = D3DMATRIX{};
            projection._11 = 2.0f / static_cast<float>(layout_.nativeWidth);
            projection._22 = 2.0f / static_cast<float>(layout_.nativeHeight);
            projection._33 = -2.0f;
            projection._41 = projection._42 = projection._43 = -1.0f;
            projection._44 = 1.0f;
        }
        engine_.SetStageMatrices(world, view, projection);
    }
    if (observer_) observer_->OnBatch(index);
}

// Rounded from the frame number each time, so that fractional milliseconds
// never accumulate over a long run.
std::uint32_t Session::TicksForFrame(int frame) const {
    return static_cast<std::uint32_t>(std::llround(static_cast<double>(frame) * 1000.0 / fps_));
}

void Session::SetViewport(int x, int y) {
    nextViewportX_ = x;
    nextViewportY_ = y;
}

void Session::SetBackground(std::shared_ptr<const image::Image> image, std::string path) {
    background_ = std::move(image);
    backgroundPath_ = std::move(path);
}

void Session::AddObject(std::shared_ptr<const image::Image> image, std::string path, int x, int y) {
    if (image) objects_.push_back({std::move(image), std::move(path), x, y});
}

void Session::AddGui(std::shared_ptr<const image::Image> image, std::string path, int x, int y) {
    if (image) gui_.push_back({std::move(image), std::move(path), x, y});
}

void Session::SetObjects(std::shared_ptr<const image::Image> image, std::string path, int x, int y) {
    ClearObjects();
    AddObject(std::move(image), std::move(path), x, y);
}

void Session::SetGui(std::shared_ptr<const image::Image> image, std::string path, int x, int y) {
    ClearGui();
    AddGui(std::move(image), std::move(path), x, y);
}

IDirect3DTexture9* Session::TextureOf(const std::shared_ptr<const image::Image>& image) {
    for (auto& [known, texture] : textures_)
        if (known == image) return texture;
    IDirect3DTexture9* texture = MakeEngineTexture(device_, image->argb.data(), image->width, image->height);
    if (texture) textures_.emplace_back(image, texture);
    return texture;
}

void Session::ReleaseUnshownTextures() {
    auto shown = [&](const image::Image* image) {
        if (background_.get() == image) return true;
        for (const LayerImage& layer : objects_)
            if (layer.image.get() == image) return true;
        for (const LayerImage& layer : gui_)
            if (layer.image.get() == image) return true;
        return false;
    };
    std::erase_if(textures_, [&](const auto& entry) {
        if (shown(entry.first.get())) return false;
        entry.second->Release();
        return true;
    });
}

// An image of one of the engine's layers, where the engine draws it.
void Session::DrawLayer(layout::Layer which, const LayerImage& layer) {
    if (!layer.image || layer.image->width <= 0 || layer.image->height <= 0) return;
    if (!engineDrawing_.created()) SetRenderMode(layout::RenderMode::BackBuffer, 0, 0, nullptr);  // the engine's state, lazily
    IDirect3DTexture9* texture = TextureOf(layer.image);
    if (!texture) return;
    engineDrawing_.DrawLayer(which, texture, layer.image->width, layer.image->height, layer.x, layer.y, engine_.viewportX(),
                     engine_.viewportY());
    NoteLayer(which, layer);
}

void Session::NoteLayer(layout::Layer which, const LayerImage& layer) {
    if (!observer_) return;
    if (which == layout::Layer::Background) observer_->OnBackground(layer.path);
    else observer_->OnLayer(which == layout::Layer::Gui, layer.path, layer.x, layer.y);
}

void Session::SetDriver(Driver driver) {
    driver_ = driver;
    engine_.SetGraphicsDriverID(DriverIdOf(driver));
}

StageScreen& Session::ScreenFor(ScreenUse use, int width, int height) {
    std::unique_ptr<StageScreen>& screen = screens_[static_cast<int>(use)];
    if (!screen || screen->width() != width || screen->height() != height)
        screen = std::make_unique<StageScreen>(width, height);
    screen->ResetRecord();
    return *screen;
}

void Session::DrawStage(const StageScreen& stage) {
    if (!engineDrawing_.created()) SetRenderMode(layout::RenderMode::BackBuffer, 0, 0, nullptr);
    if (driver_ == Driver::OpenGL && gl_ && CompositeThroughGl(stage)) return;
    if (stageTexture_ && (stageTextureWidth_ != stage.width() || stageTextureHeight_ != stage.height())) {
        stageTexture_->Release();
        stageTexture_ = nullptr;
    }
    if (!stageTexture_) {
        stageTextureWidth_ = stage.width(), stageTextureHeight_ = stage.height();
        stageTexture_ = MakeEngineTexture(device_, stage.Pixels().data(), stage.width(), stage.height());
    } else {
        D3DLOCKED_RECT locked{};
        if (FAILED(stageTexture_->LockRect(0, &locked, nullptr, 0))) return;
        if (!LockedRowsFit(locked, stage.width())) {
            stageTexture_->UnlockRect(0);
            return;
        }
        for (int y = 0; y < stage.height(); ++y)
            std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + static_cast<std::size_t>(y) * locked.Pitch,
                        stage.Row(y), static_cast<std::size_t>(stage.width()) * 4);
        stageTexture_->UnlockRect(0);
    }
    if (!stageTexture_) return;
    const layout::Rect& picture = layout_.picture;
    engineDrawing_.DrawSprite(stageTexture_, picture.x, picture.y, picture.width, picture.height);
}

bool Session::CompositeThroughGl(const StageScreen& stage) {
    const layout::Rect& picture = layout_.picture;
    std::vector<std::uint32_t> target;
    int targetWidth = 0, targetHeight = 0;
    if (IDirect3DTexture9* native = engineDrawing_.nativeTarget()) {
        D3DSURFACE_DESC desc{};
        if (FAILED(native->GetLevelDesc(0, &desc)) || !host_->ReadTexture(native, target)) {
            glFailure_ = "the device cannot read its render target back";
            return false;
        }
        targetWidth = static_cast<int>(desc.Width), targetHeight = static_cast<int>(desc.Height);
    } else {
        if (!host_->ReadBackBuffer(target, &glFailure_)) return false;
        targetWidth = host_->width(), targetHeight = host_->height();
    }
    if (picture.x < 0 || picture.y < 0 || picture.width <= 0 || picture.height <= 0 ||
        picture.x + picture.width > targetWidth || picture.y + picture.height > targetHeight ||
        target.size() < static_cast<std::size_t>(targetWidth) * targetHeight) {
        glFailure_ = "the game's picture is not inside the target";
        return false;
    }
    std::uint32_t* origin = target.data() + static_cast<std::size_t>(picture.y) * targetWidth + picture.x;
    const std::vector<std::uint32_t> stagePixels = stage.Pixels();
    if (!gl_->Composite(origin, picture.width, picture.height, targetWidth, stagePixels.data(), stage.width(),
                        stage.height(), &glFailure_))
        return false;

    // Back where it came from, copied: opaque, 1:1.
    if (!glTexture_ || glTextureWidth_ != picture.width || glTextureHeight_ != picture.height) {
        if (glTexture_) glTexture_->Release();
        glTexture_ = nullptr;
        std::vector<std::uint32_t> blank(static_cast<std::size_t>(picture.width) * picture.height, 0xFF000000u);
        glTexture_ = MakeEngineTexture(device_, blank.data(), picture.width, picture.height);
        glTextureWidth_ = picture.width, glTextureHeight_ = picture.height;
    }
    D3DLOCKED_RECT locked{};
    if (!glTexture_ || FAILED(glTexture_->LockRect(0, &locked, nullptr, 0))) {
        glFailure_ = "the device makes no texture for the composite";
        return false;
    }
    for (int y = 0; y < picture.height; ++y) {
        auto* out = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked.pBits) +
                                                     static_cast<std::size_t>(y) * locked.Pitch);
        const std::uint32_t* in = origin + static_cast<std::size_t>(y) * targetWidth;
        for (int x = 0; x < picture.width; ++x) out[x] = in[x] | 0xFF000000u;
    }
    glTexture_->UnlockRect(0);
    engineDrawing_.DrawSprite(glTexture_, picture.x, picture.y, picture.width, picture.height);
    return true;
}

Session::EventStage Session::StageOfEvent(const Batch* room) const {
    EventStage at;
    // Before the native size is known: the back buffer's picture, 1:1.
    if (!engineFrame_) {
        at.place = layout::Rect{0, 0, layout_.picture.width, layout_.picture.height};
        at.clip = at.place;
        return at;
    }
    at.place = layout::Rect{0, 0, layout_.nativeWidth, layout_.nativeHeight};
    at.toScreen = batch_.layers;
    at.clip = batch_.clip;
    if (room && room->drawsRoom && Traits(generation_).roomViewports && layout_.mode != layout::RenderMode::BackBuffer) {
        at.place = CameraRect(room->view);
        at.toScreen = room->room;
        at.clip = room->clip;
    }
    return at;
}

// A hardware driver's virtual screen starts each event transparent and is
// drawn over the batch with straight alpha only if the plug-in asked for it
// (Direct3D 9's too, which a plug-in that is handed the device never does).
void Session::DrawingEvent(int event, const Batch* room) {
    if (!device_) {
        SendEvent(event, 0);
        return;
    }
    // Direct3D 9 passes its device with all three events, the others 0.
    const std::intptr_t data = driver_ == Driver::Direct3D9 ? EventDataOfDevice() : 0;
    const EventStage at = StageOfEvent(room);
    StageScreen* made = nullptr;
    engine_.SetStageSource([&]() {
        made = &ScreenFor(ScreenUse::Event, at.place.width, at.place.height);
        made->Fill(kTransparentStage);
        return made;
    });
    SendEvent(event, data);
    engine_.SetStageSource(nullptr);
    if (!made) return;
    lastStage_ = made;
    if (made->asked) CompositeStage(*made, at);
}

// A screen that lies on the game's picture as it is goes straight over it;
// any other (a camera's, one the shake moves) is first placed where its
// batch shows it, on a transparent screen of the game's size cut to the
// batch's clip, and that is drawn over the picture unmoved.
void Session::CompositeStage(const StageScreen& stage, const EventStage& at) {
    const NativeMap toScreen = NativeMap::Move(at.place.x, at.place.y).Then(at.toScreen);
    if (!engineFrame_ || (toScreen.IsIdentity() && stage.width() == layout_.nativeWidth &&
                          stage.height() == layout_.nativeHeight)) {
        DrawStage(stage);
        return;
    }
    StageScreen& placed = ScreenFor(ScreenUse::Placed, layout_.nativeWidth, layout_.nativeHeight);
    placed.Fill(kTransparentStage);
    PlaceCamera(stage, at.place, at.toScreen, at.clip, placed);
    engineDrawing_.SetWholeBatch();
    DrawStage(placed);
    engineDrawing_.SetBatch(batch_);
}

void Session::SoftwareRoomPass(StageScreen& surface, int cameraX, int cameraY) {
    auto layer = [&](layout::Layer which, const LayerImage& image, int x, int y) {
        if (pluginOnly_ || !image.image || image.image->width <= 0 || image.image->height <= 0) return;
        BlendImage(surface, *image.image, x, y);
        NoteLayer(which, image);
    };
    layer(layout::Layer::Background, {background_, backgroundPath_, 0, 0}, -cameraX, -cameraY);
    engine_.SetStageScreen(&surface);
    lastStage_ = &surface;
    SendEvent(ags::AGSE_PRESCREENDRAW, 0);
    engine_.SetStageScreen(nullptr);
    for (const LayerImage& object : objects_)
        layer(layout::Layer::Objects, object, object.x - cameraX, object.y - cameraY);
}

void Session::DrawSoftwareViewport(StageScreen& picture, const Batch& batch) {
    const layout::Rect camera = CameraRect(batch.view);
    const layout::Rect& rect = batch.view.rect;
    const bool region = camera.width == rect.width && camera.height == rect.height && batch.view.rotation == 0.0 &&
                        rect.x >= 0 && rect.y >= 0 && rect.x + rect.width <= picture.width() &&
                        rect.y + rect.height <= picture.height();
    if (region) {
        StageScreen view(picture, rect.x, rect.y, rect.width, rect.height);
        SoftwareRoomPass(view, camera.x, camera.y);
        lastStage_ = nullptr;
        return;
    }
    StageScreen& own = ScreenFor(ScreenUse::Camera, camera.width, camera.height);
    own.Fill(clearColour_.value_or(0xFF000000u));
    SoftwareRoomPass(own, camera.x, camera.y);
    // The room as this viewport shows it, unshaken: the Software driver
    // shakes the finished picture.
    RoomViewport unshaken = batch.view;
    PlaceCamera(own, camera, RoomScreenMap(unshaken, 0.0),
                BatchClip(rect, 0.0, picture.width(), picture.height()), picture);
}

// The engine's Software driver draws the frame into a bitmap of the game's
// size in memory: each room viewport's room (its background copied through
// the dirty regions, which the host redraws whole every frame), the plug-in
// and the objects, then the GUI and the last event, and shows the finished
// picture, moved down by the shake.
void Session::DrawSoftwareFrame() {
    const int width = engineFrame_ ? layout_.nativeWidth : layout_.picture.width;
    const int height = engineFrame_ ? layout_.nativeHeight : layout_.picture.height;
    StageScreen& picture = ScreenFor(ScreenUse::Picture, width, height);
    picture.Fill(clearColour_.value_or(0xFF000000u));
    engine_.SetScreenBitmap(&picture);
    // The Software driver describes no render stage: its matrices are zeroes.
    const D3DMATRIX none{};
    engine_.SetStageMatrices(none, none, none);
    const int vx = engine_.viewportX(), vy = engine_.viewportY();
    auto layer = [&](layout::Layer which, const LayerImage& image, int x, int y) {
        if (pluginOnly_ || !image.image || image.image->width <= 0 || image.image->height <= 0) return;
        // Before the native size is known the background is copied, as the
        // other drivers do then too.
        if (!engineFrame_ && which == layout::Layer::Background) CopyImage(picture, *image.image, x, y);
        else BlendImage(picture, *image.image, x, y);
        NoteLayer(which, image);
    };
    const bool cameras = engineFrame_ && Traits(generation_).roomViewports && layout_.mode != layout::RenderMode::BackBuffer;
    if (roomShown_ && !fadedOut_) {
        if (cameras) {
            const std::vector<Batch> batches = RoomBatches(viewports_, generation_, layout_.mode, width, height, vx, vy, 0);
            SetPointMaps(batches);
            for (const Batch& batch : batches) DrawSoftwareViewport(picture, batch);
        } else {
            layer(layout::Layer::Background, {background_, backgroundPath_, 0, 0}, -vx, -vy);
            engine_.SetStageScreen(&picture);
            SendEvent(ags::AGSE_PRESCREENDRAW, 0);
            for (const LayerImage& object : objects_)
                layer(layout::Layer::Objects, object, object.x - vx, object.y - vy);
        }
    }
    engine_.SetStageScreen(&picture);
    lastStage_ = &picture;
    if (roomShown_ && !fadedOut_) SendEvent(ags::AGSE_PREGUIDRAW, 0);
    if (!fadedOut_)
        for (const LayerImage& gui : gui_) layer(layout::Layer::Gui, gui, gui.x, gui.y);
    if (roomShown_) SendEvent(ags::AGSE_POSTSCREENDRAW, 0);
    engine_.SetStageScreen(nullptr);
    engine_.SetScreenBitmap(nullptr);
    // The engine's fade covers everything, the plug-in's last drawing too.
    if (fadedOut_) picture.Fill(0xFF000000u);

    // The finished picture onto the screen, where and as large as the
    // frame's layout puts the game's picture.
    if (!engineFrame_) {
        const std::vector<std::uint32_t> pixels = picture.Pixels();
        host_->CopyIntoBackBuffer(pixels.data(), width, height, 0, 0);
        return;
    }
    host_->BeginScene();
    engineDrawing_.BindTarget(clearColour_.value_or(0xFF000000u));
    engineDrawing_.SetBatch(ShakeMap(shake_), layout::Rect{0, 0, width, height});
    DrawStage(picture);
    engineDrawing_.StretchNativeTarget();
    host_->EndScene();
}

// RoomToViewport converts through the primary viewport, the first; a screen
// point through the viewport on top there (the last drawn that holds it),
// else the primary: as the engine does for games of script API 3.5.0.7 and
// later. Both keep whole pixels, dropping the fraction as the engine does.
void Session::SetPointMaps(const std::vector<Batch>& batches) {
    std::vector<RoomViewport> views;
    for (const Batch& b : batches) views.push_back(b.view);
    if (views.empty()) {
        engine_.SetPointMaps(nullptr, nullptr);
        return;
    }
    auto truncate = [](double v) { return static_cast<std::int32_t>(std::isfinite(v) ? std::trunc(v) : 0.0); };
    engine_.SetPointMaps(
        [views, truncate](std::int32_t& x, std::int32_t& y) {
            const NativeMap m = RoomScreenMap(views.front(), 0.0);
            const double rx = x, ry = y;
            x = truncate(m.xx * rx + m.xy * ry + m.x0);
            y = truncate(m.yx * rx + m.yy * ry + m.y0);
        },
        [views, truncate](std::int32_t& x, std::int32_t& y) {
            const RoomViewport* on = &views.front();
            for (auto v = views.rbegin(); v != views.rend(); ++v)
                if (x >= v->rect.x && y >= v->rect.y && x < v->rect.x + v->rect.width && y < v->rect.y + v->rect.height) {
                    on = &*v;
                    break;
                }
            const NativeMap m = Inverse(RoomScreenMap(*on, 0.0));
            const double sx = x, sy = y;
            x = truncate(m.xx * sx + m.xy * sy + m.x0);
            y = truncate(m.yx * sx + m.yy * sy + m.y0);
        });
}

void Session::BeginFrame(int frame) {
    frame_ = frame;
    ticks_ = TicksForFrame(frame);
    SetPluginTickCount(ticks_);
    resizeError_.clear();
    ApplyResize(&resizeError_);
    viewports_ = nextViewports_;
    fadedOut_ = nextFadedOut_;
    roomShown_ = nextRoomShown_;
    shake_ = shakeAmount_ != 0 && (frame % shakeDelay_) < shakeDelay_ / 2 ? shakeAmount_ : 0;
    // GetViewportX/Y report the primary camera.
    if (viewports_.empty()) engine_.SetViewport(nextViewportX_, nextViewportY_);
    else engine_.SetViewport(static_cast<int>(viewports_[0].cameraX), static_cast<int>(viewports_[0].cameraY));
    if (observer_) {
        observer_->OnFrameStart(frame, ticks_, engine_.viewportX(), engine_.viewportY());
        observer_->OnFrameView(viewports_, shake_, fadedOut_, roomShown_);
    }
}

std::optional<int> Session::DeliverRoomEntry() {
    if (!pendingRoom_) return std::nullopt;
    int room = *pendingRoom_;
    pendingRoom_.reset();
    if (observer_) observer_->OnEnterRoom(room);
    PluginTimer timer(*this);
    plugin_->exports().EngineOnEvent(ags::AGSE_ENTERROOM, room);
    return room;
}

void Session::DrawFrame() {
    PluginTimer timer(*this);
    if (device_ && driver_ == Driver::Software) {
        DrawSoftwareFrame();
        return;
    }
    const bool engineFrame = device_ && engineFrame_;
    if (engineFrame) {
        host_->BeginScene();
        const std::uint32_t clear =
            layout_.targetIsBackBuffer ? 0xFF000000u : engineDrawing_.traits().nativeClear;
        engineDrawing_.BindTarget(clearColour_.value_or(clear));
    } else if (device_) {
        // Before the native size is known: the back buffer, the background 1:1.
        host_->FillBackBuffer(clearColour_.value_or(0xFF000000u));
        if (background_ && !pluginOnly_ && roomShown_ && !fadedOut_) {
            host_->CopyIntoBackBuffer(background_->argb.data(), background_->width, background_->height,
                                      -engine_.viewportX(), -engine_.viewportY());
            if (observer_) observer_->OnBackground(backgroundPath_);
        }
        host_->BeginScene();
    }
    // The room: a batch per viewport, its camera's picture of the room and
    // the pre-screen draw inside it. Layers are placed as the primary camera
    // sees them and the batch moves them on to where this one shows them.
    if (roomShown_ && !fadedOut_) {
        const std::vector<Batch> batches =
            engineFrame ? RoomBatches(viewports_, generation_, layout_.mode, layout_.nativeWidth, layout_.nativeHeight,
                                      engine_.viewportX(), engine_.viewportY(), shake_)
                        : std::vector<Batch>(1);
        if (engineFrame) SetPointMaps(batches);
        for (size_t k = 0; k < batches.size(); ++k) {
            if (engineFrame) {
                BeginBatch(batches[k], static_cast<int>(k));
                if (!pluginOnly_) DrawLayer(layout::Layer::Background, {background_, backgroundPath_, 0, 0});
            }
            DrawingEvent(ags::AGSE_PRESCREENDRAW, engineFrame ? &batches[k] : nullptr);
            if (device_ && !pluginOnly_)
                for (const LayerImage& object : objects_) DrawLayer(layout::Layer::Objects, object);
        }
    }
    // The UI's batch and the last one move with the shake only.
    if (engineFrame) BeginBatch(ScreenBatch(layout_.nativeWidth, layout_.nativeHeight, shake_), -1);
    if (roomShown_ && !fadedOut_) DrawingEvent(ags::AGSE_PREGUIDRAW);
    if (device_ && !pluginOnly_ && !fadedOut_)
        for (const LayerImage& gui : gui_) DrawLayer(layout::Layer::Gui, gui);
    if (roomShown_) DrawingEvent(ags::AGSE_POSTSCREENDRAW);
    if (engineFrame && fadedOut_) engineDrawing_.FadeOut(0xFF000000u);
    else if (engineFrame) engineDrawing_.StretchNativeTarget();
    if (device_) host_->EndScene();
    // A texture the size of its image for every image a scene ever showed
    // would grow without end; those no layer shows any more go.
    ReleaseUnshownTextures();
}

void Session::PlayFrame(int frame) {
    BeginFrame(frame);
    DeliverRoomEntry();
    DrawFrame();
}

int Session::SendEvent(int event, std::intptr_t data) {
    if (observer_) {
        const bool device = device_ && data != 0 && data == EventDataOfDevice();
        observer_->OnEvent(event, device ? EventData::Device : EventData::Zero);
    }
    PluginTimer timer(*this);
    return plugin_->exports().EngineOnEvent(event, data);
}

}  // namespace pgfx::host
