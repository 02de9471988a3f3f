// A scene script in Lua 5.4, as agsfx plays it. The scene sees every function
// the plug-in registers as a global of the same name (marshalled by its
// declaration), defines the AGS-style callbacks game_start(),
// repeatedly_execute() and on_enter_room(n), reaches what the engine owns
// through the `host` table, and may give its defaults in a `scene` table:
//   scene = { size = {640, 480}, fps = 40, frames = 120, native = {320, 200} }
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/diagnostics.h"
#include "device/frame_layout.h"
#include "image/image.h"
#include "scene/image_cache.h"
#include "session/session.h"

struct lua_State;
struct lua_Debug;

namespace pgfx::host {

// Told around every plug-in function the scene calls, with the scene line
// that calls it (agsfx times the calls, and names the line a stopped run
// was in).
class PluginCallListener {
public:
    virtual ~PluginCallListener() = default;
    virtual void BeforePluginCall(const char* function, int line) = 0;
    virtual void AfterPluginCall() = 0;
};

// The frame rates a scene plays at, from the scene table or --fps: at 1 a
// frame the tick count of frame 1,000,000 (the most frames) still fits its
// 32 bits, and above 1000 frames would share a millisecond tick.
constexpr double kMinSceneFps = 1.0;
constexpr double kMaxSceneFps = 1000.0;

struct SceneSettings {
    int width = 640;
    int height = 480;
    double fps = 40.0;
    int frames = 120;
    // The game's native size as the scene states it: the host lays the
    // frame out for it as the engine does (the scene still calls
    // VELT_GRAPHICS_Initialise, as a game does). 0: not given, and the host
    // draws as it did before it knew the native size.
    int nativeWidth = 0;
    int nativeHeight = 0;
    // How the engine renders (agsfx run --render-to): by default as the
    // engines since 3.4.1 do, into a render target of the native size.
    layout::RenderMode renderMode = layout::RenderMode::Native;
    // The engine's graphics driver (agsfx run --driver).
    Driver driver = Driver::Direct3D9;
    // Under OpenGL, what composites its stage screens (agsfx run --gl).
    GlUse gl = GlUse::Auto;
    // The engine generation stood in for (scene.engine, --engine) and the
    // player's filter (--filter).
    Generation generation = kDefaultGeneration;
    StretchFilter filter = StretchFilter::Nearest;
};

class SceneScript {
public:
    explicit SceneScript(Session& session);
    ~SceneScript();
    SceneScript(const SceneScript&) = delete;
    SceneScript& operator=(const SceneScript&) = delete;

    // Loads the file and runs its top level. `chunkName` is the name that
    // messages give the file (as the user wrote it). Plug-in functions are
    // not callable yet: AGS runs no script before the game starts.
    bool Load(const std::string& file, const std::string& chunkName, std::string* error);
    // Overwrites `settings` with what the scene table gives.
    bool ReadSettings(SceneSettings& settings, std::string* error);
    // After Session::Startup: every registered function becomes a global.
    void BindRegisteredFunctions();

    // Calls the global function `name` if the scene defines one.
    bool RunCallback(const char* name, std::optional<int> argument, std::string* error);
    // host.frame and host.time_ms.
    void SetFrameInfo(int frame, std::uint32_t timeMs);
    // Called before the scene prints anything (agsfx clears its progress bar).
    void SetBeforePrint(std::function<void()> hook) { beforePrint_ = std::move(hook); }
    // Whether print writes at all (agsfx bake plays a scene twice and shows
    // what it prints once).
    void SetPrintShown(bool shown) { printShown_ = shown; }
    bool printShown() const { return printShown_; }

    // Makes the running (or next) Lua code stop with the error `message`
    // (which must stay valid). Safe to call from a signal handler or another
    // thread, so that Ctrl-C also ends a scene caught in an endless loop.
    void Interrupt(const char* message = "interrupted");
    // While the scene's Lua code has run for a while in one go (a slow
    // frame, an endless loop), `busy` is called from inside it about every
    // 50 ms with the seconds it has run, so that a live window keeps
    // answering; it may call Interrupt to end the code. It must not run
    // the scene's Lua itself. Empty for none (a headless run).
    using BusyCallback = std::function<void(SceneScript& script, double seconds)>;
    void SetBusyCallback(BusyCallback busy) { busy_ = std::move(busy); }
    void SetPluginCallListener(PluginCallListener* listener) { callListener_ = listener; }
    // Told of every file the run reads or asks for, by absolute path: the
    // scene, its backgrounds and layers, the Lua files it runs, loads,
    // requires or opens for reading, and the textures the plug-in is asked
    // for (the six built-in ones too), found as the plug-in finds them;
    // also those that are not there. run --watch and play reload on a
    // change to these, and to nothing else.
    using FileReadListener = std::function<void(const std::string& path)>;
    void SetFileReadListener(FileReadListener listener) { readListener_ = std::move(listener); }
    // A file the run reads or asks for (relative names from the current folder).
    void NoteRead(const std::string& path);
    PluginCallListener* pluginCallListener() const { return callListener_; }

    // The warnings about this scene's calls (printed to stderr unless told otherwise).
    Diagnostics& diagnostics() { return *diagnostics_; }

    // Used by the Lua bindings.
    Session& session() { return session_; }
    // An image of the room's layers, decoded once per file however it is
    // named (ImageCache); `what` names it in the error ("background",
    // "objects image", "GUI image").
    std::shared_ptr<const image::Image> LoadBackground(const std::string& path, std::string& error,
                                                       const char* what = "background");
    const ImageCache& images() const { return images_; }
    void BeforePrint() {
        if (beforePrint_) beforePrint_();
    }

private:
    friend class LuaRun;
    friend void BusyHook(lua_State* L, lua_Debug* ar);
    void InstallHostTable();
    void SeedRandom();
    BusyCallback busy_;
    FileReadListener readListener_;
    // The lines of the scene and the files it ran, for the warnings.
    std::map<std::string, std::vector<std::string>> sourceLines_;
    std::string SourceLine(const std::string& file, int line);
    bool builtInsNoted_ = false;
    void WrapLuaReads();
    std::chrono::steady_clock::time_point runStart_, lastBusy_;
    std::atomic<bool> interrupted_{false};
    // lua_pcall of the function under `arguments` arguments with the
    // message handler that gives every error its position; false leaves the
    // error's text on the stack.
    bool ProtectedCall(int arguments);
    Session& session_;
    lua_State* lua_ = nullptr;
    std::string chunkName_;
    ImageCache images_;
    std::function<void()> beforePrint_;
    bool printShown_ = true;
    std::unique_ptr<Diagnostics> diagnostics_;
    PluginCallListener* callListener_ = nullptr;
};

}  // namespace pgfx::host
