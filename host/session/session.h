// A host session: the plug-in loaded and started as the AGS engine does it,
// a Direct3D 9 device of a chosen size (our software device, or on Windows
// the system's: host_device.h), and frames played in the engine's order with
// a tick count the session drives.
//
// One frame, as the engine's Direct3D 9 renderer of the chosen generation
// (engine_generation.h) makes it:
//   BeginFrame(n)      tick count round(n * 1000 / fps), the viewports, shake,
//                      fade and back-buffer size of this frame set
//   (the game's scripts run: CallScript ...)
//   DeliverRoomEntry() AGSE_ENTERROOM with the room number, if a room was entered
//   DrawFrame()        the engine's target bound and cleared; for each room
//                      viewport (one before 3.5) its batch, the room
//                      background through its camera, AGSE_PRESCREENDRAW,
//                      the room objects; the UI batch, AGSE_PREGUIDRAW, the
//                      GUI; AGSE_POSTSCREENDRAW; in the native mode the
//                      native target stretched onto the back buffer. Every
//                      event carries the device (its low 32 bits where the
//                      generation's interface is 32 bits wide and this host
//                      is 64-bit Windows); no event comes while no room is
//                      shown, and only the last while the screen is faded out.
//
// Once the game's native size is known (SetRenderMode), the frame is laid
// out as the engine lays it out in the chosen mode (frame_layout.h) and the
// engine's own layers are drawn as the engine draws its sprites: FVF
// XYZ|NORMAL|TEX1 through world, view and projection, setting only what the
// engine sets for each sprite, so they show what the plug-in's drawing left
// behind. Without it, the back buffer is bound and the background copied
// into it 1:1, as before the host knew the native size.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/engine_frame.h"
#include "device/frame_layout.h"
#include "device/host_device.h"
#include "engine/host_engine.h"
#include "session/driver_stage.h"
#include "device/gl_composite.h"
#include "session/host_observer.h"
#include "image/image.h"
#include "engine/plugin_library.h"
#include "engine/script_call.h"
#include "engine/script_declarations.h"

#ifndef _WIN32
#include "d3d9/software_device.h"
#endif

namespace pgfx::host {

// The device a session draws on, as the session hands it out: the software
// device itself on systems without Direct3D (the tests read its pixels and
// states), the system's device on Windows.
#ifdef _WIN32
using SessionDevice = IDirect3DDevice9;
#else
using SessionDevice = pgfx::sw::SoftwareDevice;
#endif

struct SessionOptions {
    std::string pluginPath;  // empty: the plug-in beside the running program
    Generation generation = kDefaultGeneration;
    StretchFilter filter = StretchFilter::Nearest;
    // The generation's interface version and viewport functions, unless given.
    std::optional<int> engineVersion;
    std::optional<bool> offerViewportFunctions;
    // The generation's data width, unless given: true passes only the low
    // 32 bits of the device with the events, as a 64-bit engine of the
    // 32-bit interface does.
    std::optional<bool> truncateEventData;
    // 4.0's separate alpha blending while the plug-in draws, unless given
    // (its builds of 2024 had it off).
    std::optional<bool> separateAlpha;
    HostObserver* observer = nullptr;
};

// Loads a separate copy of the plug-in, runs the editor's start-up and
// shutdown on it and returns the script header it registered.
bool ReadScriptHeader(const std::string& pluginPath, std::string& header, std::string* error);

// Runs the editor's properties call on a separate copy of the plug-in and
// returns the caption and text of the message box it showed.
bool ReadAboutBox(const std::string& pluginPath, std::string& caption, std::string& text, std::string* error);

class Session {
public:
    // Loads the plug-in and reads its script header (for the declarations
    // that calls are marshalled by). Nothing of the plug-in is started yet.
    static std::unique_ptr<Session> Open(const SessionOptions& options, std::string* error);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    PluginLibrary& plugin() { return *plugin_; }
    Engine& engine() { return engine_; }
    const std::string& header() const { return header_; }
    const std::vector<ScriptDeclaration>& declarations() const { return declarations_; }
    void SetObserver(HostObserver* observer) { observer_ = observer; }

    // AGS_EngineStartup, once. Afterwards the plug-in's registered functions can be called.
    void Startup();
    // AGS_EngineShutdown, once; events are still delivered afterwards.
    void Shutdown();
    bool started() const { return started_; }
    bool shutDown() const { return shutDown_; }

    // The declaration of a function the header declares, or null.
    const ScriptDeclaration* Declaration(std::string_view name) const;
    // Calls a registered function by name, marshalled by its declaration.
    // False (and *error) for an unknown name, a call before Startup, or
    // arguments that do not match; nothing is called then.
    bool TryCall(std::string_view name, const std::vector<ScriptValue>& arguments, ScriptValue& result,
                 std::string* error);
    // The same for tests and tools that know their calls are right: throws
    // std::invalid_argument with the message otherwise.
    ScriptValue Call(std::string_view name, const std::vector<ScriptValue>& arguments = {});
    // How many calls reached the plug-in, in all and by name.
    int callCount() const { return callCount_; }
    bool WasCalled(std::string_view name) const;

    // The device with one A8R8G8B8 back buffer, with the render states
    // that the engine's renderer leaves set. Call once, before frames.
    // `window`: on Windows the window to present to (HostDevice::Create),
    // null for a hidden one.
    bool OpenDevice(int width, int height, std::string* error, void* window = nullptr);
    SessionDevice* device() { return device_; }
    // The same device with what a host does around it: reading frames
    // back, presenting them. Null before OpenDevice.
    HostDevice* hostDevice() { return host_.get(); }
    // How the engine renders, with the game's native size; after
    // OpenDevice, before frames. A native size of 0 keeps the back buffer
    // bound with the background 1:1 whatever the mode.
    bool SetRenderMode(layout::RenderMode mode, int nativeWidth, int nativeHeight, std::string* error);
    const layout::FrameLayout& frameLayout() const { return layout_; }
    // The scene's native size and render mode, as read from its settings
    // (SceneScript::ReadSettings tells them): OpenDevice then lays the
    // frame out for them, so that every host of a scene renders it alike.
    void SetSceneRenderMode(layout::RenderMode mode, int nativeWidth, int nativeHeight) {
        sceneMode_ = mode, sceneNativeWidth_ = nativeWidth, sceneNativeHeight_ = nativeHeight;
    }
    // The native mode's render target (null in the other modes), for tests.
    IDirect3DTexture9* nativeTarget() const { return engineDrawing_.nativeTarget(); }

    // The graphics driver the engine runs with (driver_stage.h): what
    // GetGraphicsDriverID answers, what the drawing events carry and how the
    // frame is made around them. Direct3D 9 unless set; set it before Startup.
    void SetDriver(Driver driver);
    Driver driver() const { return driver_; }
    // The virtual screen the plug-in was last handed: of a drawing event
    // under Direct3D 9 and OpenGL, the picture or a camera's under
    // Software; null while it asked for none.
    const StageScreen* stageScreen() const { return lastStage_; }
    // Under OpenGL, stage screens composited through a real GL
    // (gl_composite.h) instead of the session's device; null puts the
    // device back. Where the GL cannot composite one, the device does, and
    // glFailure() says why.
    void SetGlCompositor(std::unique_ptr<GlCompositor> gl) { gl_ = std::move(gl); }
    const GlCompositor* glCompositor() const { return gl_.get(); }
    const std::string& glFailure() const { return glFailure_; }

    void SetFrameRate(double fps) { fps_ = fps; }
    double frameRate() const { return fps_; }
    std::uint32_t TicksForFrame(int frame) const;

    Generation generation() const { return generation_; }
    StretchFilter filter() const { return filter_; }
    // The engine generation stood in for and the player's filter, before
    // the device is made and the plug-in started (Open takes them too):
    // the interface version, viewport functions and data width follow.
    void SetGeneration(Generation generation, StretchFilter filter);

    // The viewport (game pixels) that GetViewportX/Y report from the next
    // BeginFrame on; a frame's viewport is fixed when the frame begins.
    void SetViewport(int x, int y);
    // The room viewports from the next frame on, in the engine's z-order;
    // empty: one over the whole screen whose camera is at SetViewport's
    // position. GetViewportX/Y then report the first one's camera. Engines
    // before 3.5 draw only the first, over the whole screen, unzoomed.
    void SetRoomViewports(std::vector<RoomViewport> viewports) { nextViewports_ = std::move(viewports); }
    const std::vector<RoomViewport>& roomViewports() const { return viewports_; }
    // ShakeScreen: from the next frame on the screen is moved `amount`
    // native pixels down in the frames whose number modulo `delay` is below
    // half of it, as the engine alternates; 0 stops it.
    void SetShake(int amount, int delay);
    // The screen faded out (no room, no GUI, no pre-screen or pre-GUI draw;
    // the last event still comes, under the engine's black fade), or not.
    void SetFadedOut(bool faded) { nextFadedOut_ = faded; }
    // No room shown (the engine raises no drawing event), or a room again.
    void SetRoomShown(bool shown) { nextRoomShown_ = shown; }
    // A device reset with a back buffer of another size (a window resized,
    // a switch to or from full screen) before the next frame. False, with
    // the reason, for a size the device cannot have.
    bool RequestResize(int width, int height, std::string* error);
    // Why the last resize, applied as a frame began, failed; empty if it did not.
    const std::string& resizeError() const { return resizeError_; }
    // AGSE_ENTERROOM with `room`, delivered by the next DeliverRoomEntry.
    void RequestRoomEntry(int room) { pendingRoom_ = room; }
    // The room background, drawn 1:1 in back-buffer pixels with its top-left
    // corner at minus the viewport; null for none. The session keeps the
    // image while it uses it; `path` is what the observer is told.
    void SetBackground(std::shared_ptr<const image::Image> image, std::string path);
    // Stand-ins for the engine's room objects and characters (drawn after
    // AGSE_PRESCREENDRAW, scrolled with the room) and GUIs (after
    // AGSE_PREGUIDRAW, not scrolled): images in native pixels with their
    // top-left corner at native (x, y), each layer a list drawn in the order
    // the images were added, every frame until the layer is cleared, as the
    // engine draws its sorted characters and its GUIs. The session keeps
    // the images while it uses them. Set* is Clear* and, for an image, Add*.
    void AddObject(std::shared_ptr<const image::Image> image, std::string path, int x, int y);
    void AddGui(std::shared_ptr<const image::Image> image, std::string path, int x, int y);
    void ClearObjects() { objects_.clear(); }
    void ClearGui() { gui_.clear(); }
    size_t objectCount() const { return objects_.size(); }
    size_t guiCount() const { return gui_.size(); }
    void SetObjects(std::shared_ptr<const image::Image> image, std::string path, int x, int y);
    void SetGui(std::shared_ptr<const image::Image> image, std::string path, int x, int y);
    // What the drawing events' target is cleared to at the start of every
    // frame (opaque black, as the engine clears it), and whether the room's
    // background, objects and GUI are drawn at all: agsfx bake draws the
    // plug-in's part alone, over black and over white.
    void SetClearColour(std::uint32_t argb) { clearColour_ = argb; }
    void SetPluginOnly(bool pluginOnly) { pluginOnly_ = pluginOnly; }

    void BeginFrame(int frame);
    std::optional<int> DeliverRoomEntry();
    void DrawFrame();
    // BeginFrame, DeliverRoomEntry and DrawFrame in one, for frames without scripts.
    void PlayFrame(int frame);

    int frame() const { return frame_; }
    std::uint32_t ticks() const { return ticks_; }

    // Delivers one event as the engine would (told to the observer).
    int SendEvent(int event, std::intptr_t data);

    // When on, the processor time this thread spends in the plug-in and the
    // device (script calls, events, clearing and the background) is added
    // up, for agsfx's --stats.
    void MeasurePluginTime(bool on) { measurePlugin_ = on; }
    std::int64_t pluginNanoseconds() const { return pluginNanoseconds_; }

private:
    struct LayerImage {
        std::shared_ptr<const image::Image> image;
        std::string path;
        int x = 0, y = 0;
    };

    Session() = default;
    friend class PluginTimer;
    void DrawLayer(layout::Layer layer, const LayerImage& image);
    void NoteLayer(layout::Layer layer, const LayerImage& image);
    // What the engine's virtual screen is at one drawing event of a
    // hardware driver, and where the driver draws it: a rectangle of the
    // batch's plane (`place`, one pixel a pixel of it), which the batch
    // shows on the screen through `toScreen`, cut to its clip. At a room
    // viewport's pre-screen draw in the generations that give each camera a
    // screen of its own (3.6, 4.0) it is the camera's rectangle in the room;
    // otherwise the game's picture at the batch's origin.
    struct EventStage {
        layout::Rect place;
        NativeMap toScreen;
        layout::Rect clip;
    };
    EventStage StageOfEvent(const Batch* room) const;
    // One drawing event as the driver raises it (`room`: the room
    // viewport's batch at a pre-screen draw), with its virtual screen made
    // only when the plug-in asks for one, and composited if it did.
    void DrawingEvent(int event, const Batch* room = nullptr);
    // The Software driver's frame: the picture made in memory, then shown.
    void DrawSoftwareFrame();
    // One room viewport of it into the picture: through a region of the
    // picture where the camera is the viewport's size, unturned and on the
    // screen (as the engine's sub-bitmaps), else through a bitmap of the
    // camera's own that is then drawn into the viewport.
    void DrawSoftwareViewport(StageScreen& picture, const Batch& batch);
    // The Software driver's pre-screen draw into `surface`, holding the room
    // as the camera at (cameraX, cameraY) sees it; the objects follow.
    void SoftwareRoomPass(StageScreen& surface, int cameraX, int cameraY);
    // The screens the session hands out, kept by their use and made again
    // when their size changes.
    enum class ScreenUse { Event, Placed, Picture, Camera, Count };
    StageScreen& ScreenFor(ScreenUse use, int width, int height);
    // The stage screen drawn over the bound target onto the game's picture,
    // as a hardware driver composites it.
    void DrawStage(const StageScreen& stage);
    // An event's virtual screen composited as the driver does it.
    void CompositeStage(const StageScreen& stage, const EventStage& at);
    // The engine's RoomToViewport and ViewportToRoom for this frame's room viewports.
    void SetPointMaps(const std::vector<Batch>& batches);
    // The same through gl_: the target's picture read back, composited, and
    // drawn back in as an opaque sprite. False, the target untouched, when
    // the GL or the device cannot.
    bool CompositeThroughGl(const StageScreen& stage);
    // The data the drawing events carry: the device, or its low half.
    std::intptr_t EventDataOfDevice() const;
    void BeginBatch(const Batch& batch, int index);
    Batch batch_;  // the one begun last
    bool ApplyResize(std::string* error);
    IDirect3DTexture9* TextureOf(const std::shared_ptr<const image::Image>& image);
    // Gives back the textures of images no layer shows any more.
    void ReleaseUnshownTextures();
    void ReleaseEngineObjects();

    std::unique_ptr<PluginLibrary> plugin_;
    Engine engine_;
    HostObserver* observer_ = nullptr;
    std::string header_;
    std::vector<ScriptDeclaration> declarations_;
    bool started_ = false;
    bool shutDown_ = false;
    int callCount_ = 0;
    std::vector<std::string> calledNames_;

    std::unique_ptr<HostDevice> host_;
    SessionDevice* device_ = nullptr;
    double fps_ = 40.0;
    int frame_ = -1;
    std::uint32_t ticks_ = 0;
    int nextViewportX_ = 0;
    int nextViewportY_ = 0;
    std::optional<int> pendingRoom_;
    SessionOptions options_;
    Generation generation_ = kDefaultGeneration;
    StretchFilter filter_ = StretchFilter::Nearest;
    bool truncateEventData_ = false;
    std::vector<RoomViewport> nextViewports_;
    std::vector<RoomViewport> viewports_;  // this frame's
    int shakeAmount_ = 0;
    int shakeDelay_ = 2;
    int shake_ = 0;  // this frame's
    bool nextFadedOut_ = false, fadedOut_ = false;
    bool nextRoomShown_ = true, roomShown_ = true;
    std::optional<std::pair<int, int>> pendingResize_;
    std::shared_ptr<const image::Image> background_;
    std::string backgroundPath_;
    bool measurePlugin_ = false;
    int pluginDepth_ = 0;
    std::int64_t pluginNanoseconds_ = 0;
    std::vector<LayerImage> objects_;
    std::vector<LayerImage> gui_;
    std::optional<std::uint32_t> clearColour_;  // else opaque black, 4.0's native target 0
    std::string resizeError_;
    bool pluginOnly_ = false;

    layout::FrameLayout layout_;
    layout::RenderMode sceneMode_ = layout::RenderMode::Native;
    int sceneNativeWidth_ = 0;
    int sceneNativeHeight_ = 0;
    bool engineFrame_ = false;  // the native size is known
    // The engine's target, sprites and stretch; made for layout_ by
    // SetRenderMode, given back before the device.
    EngineFrame engineDrawing_;
    // The device textures of the images the layers show, each with its image
    // (so that no other image can take its place in memory meanwhile).
    std::vector<std::pair<std::shared_ptr<const image::Image>, IDirect3DTexture9*>> textures_;

    Driver driver_ = Driver::Direct3D9;
    std::unique_ptr<StageScreen> screens_[static_cast<int>(ScreenUse::Count)];
    const StageScreen* lastStage_ = nullptr;
    IDirect3DTexture9* stageTexture_ = nullptr;  // of the stage screen's size
    int stageTextureWidth_ = 0, stageTextureHeight_ = 0;
    std::unique_ptr<GlCompositor> gl_;
    std::string glFailure_;
    IDirect3DTexture9* glTexture_ = nullptr;  // the composite, of the picture's size
    int glTextureWidth_ = 0, glTextureHeight_ = 0;
};

}  // namespace pgfx::host
