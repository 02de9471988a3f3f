// Warnings about what a scene asks of the plug-in that the plug-in does
// silently or not at all, in the manner of a graphics API's validation layer:
// a failure result with its cause, a handle that names nothing live (and why
// it went), a channel, blend mode or colour out of range, quads dropped from a
// full channel, a whole number written where the declaration says float,
// fade quads piling up in a scene that never empties the channels.
//
// Each warning names the scene file and line of the call and is printed once
// per call site, the first time; how often each one recurred is in the
// summary at the end. What only the plug-in knows comes through its
// inspection entry points (plugin_inspector.h).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "diagnostics/recent_records.h"
#include "engine/plugin_inspector.h"
#include "engine/script_call.h"
#include "engine/script_declarations.h"

namespace pgfx::host {

class Session;

// The six files the plug-in preloads, as relative paths with forward
// slashes, that cannot be found in the current folder (the scene's) by the
// plug-in's rule for Windows names (any letter case on Linux).
std::vector<std::string> MissingPreloadFiles();

// Where in the scene a call was made.
struct CallSite {
    std::string file;  // as Lua names the chunk: the scene's name as given
    int line = 0;      // 0 when no Lua line is known
    std::string Text() const;  // "scene.lua:12"
};

// How the scene wrote each argument: bit i for argument i + 1. A Lua 5.4
// number is either an integer or a float, as AGS Script's literals are.
struct ArgumentForms {
    std::uint32_t integers = 0;
    std::uint32_t floats = 0;
};

class Diagnostics {
public:
    explicit Diagnostics(Session& session);
    ~Diagnostics();
    Diagnostics(const Diagnostics&) = delete;
    Diagnostics& operator=(const Diagnostics&) = delete;

    // Receives each warning once, as "warning: FILE:LINE: ..." without a line
    // end. The default writes "agsfx: " and the text to stderr.
    using Sink = std::function<void(const std::string& text)>;
    void SetSink(Sink sink) { sink_ = std::move(sink); }
    // Counts warnings but prints none.
    void SetQuiet(bool quiet) { quiet_ = quiet; }
    // The text of a scene's line, to tell a literal argument from one the
    // scene computed; empty where it is not known.
    using SourceLine = std::function<std::string(const std::string& file, int line)>;
    void SetSourceLine(SourceLine lookup) { sourceLine_ = std::move(lookup); }

    // Around every script call that reaches the plug-in.
    void BeforeCall(const CallSite& site, const ScriptDeclaration& function, const std::vector<ScriptValue>& arguments,
                    ArgumentForms forms);
    void AfterCall(const CallSite& site, const ScriptDeclaration& function, const std::vector<ScriptValue>& arguments,
                   const ScriptValue& result);
    // Frame `frame` (tick `ticks`) begins: the frame before it has been drawn.
    void FrameStarting(int frame, std::uint32_t ticks);
    // After the last frame: that frame's checks.
    void Finish();
    // game_start runs (before the first frame, though the tick count is frame 0's).
    void InGameStart(bool running) { inGameStart_ = running; }
    // Under `driver`, which hands the plug-in a virtual screen, the scene
    // gave no native size: the screen is the back buffer's width x height
    // (an engine's is the game's native size), and a VELT_GRAPHICS_Initialise
    // of another size draws into it unscaled, which the warning says.
    void SetUnscaledVirtualScreen(std::string driver, int width, int height) {
        unscaledDriver_ = std::move(driver), unscaledWidth_ = width, unscaledHeight_ = height;
    }

    // A warning of the host's own with no call site (missing built-in
    // textures, no VELT_GRAPHICS_Initialise), counted like the others;
    // `label` names it in the summary.
    void Warn(const std::string& label, const std::string& text);

    // A warning has already said that VELT_GRAPHICS_Initialise was never
    // called (as the cause of a failure).
    bool toldInitialiseMissing() const { return toldInitialiseMissing_; }

    // Distinct warnings (one per call site and kind), and all their occurrences.
    int warningCount() const { return static_cast<int>(order_.size()); }
    int occurrenceCount() const;
    // "3 warnings: scene.lua:12 (40 times), scene.lua:20, scene.lua:31"; empty without any.
    std::string Summary() const;

private:
    std::string unscaledDriver_;
    int unscaledWidth_ = 0, unscaledHeight_ = 0;
    struct Entry {
        std::string site;
        int count = 0;
    };

    void Report(const CallSite& site, const std::string& function, const std::string& kind, const std::string& text);
    bool Inspect(PgfxInspection& out);
    void NoteDevice(const PgfxInspection& report);
    void CheckArguments(const CallSite& site, const ScriptDeclaration& function,
                        const std::vector<ScriptValue>& arguments, ArgumentForms forms);
    void CheckHandles(const CallSite& site, const ScriptDeclaration& function,
                      const std::vector<ScriptValue>& arguments);
    void CheckResult(const CallSite& site, const ScriptDeclaration& function, const std::vector<ScriptValue>& arguments,
                     const ScriptValue& result);
    void CheckLastFrame();
    // What the host saw done to each emitter, checked once its first frame
    // step is past: the mistakes that make one draw nothing without a word.
    struct EmitterNotes {
        CallSite site;          // the Create or Clone that made it
        std::string function;
        std::string call;
        int frameMade = -1;
        bool lifeSet = false;   // SetLife was called on it (or on its source)
        bool lifeAbove0 = false;
        bool noTimeOut = false;
        bool cloned = false;    // it is the source of a clone: a template
        bool started = false;
        CallSite startSite;
        std::string startCall;
        int startFrame = -1;
        std::uint8_t alpha[4] = {};  // start, start deviation, end, end deviation
        bool toldLife = false;
        bool toldColour = false;
    };
    void NoteEmitterCall(const std::string& name, const std::vector<ScriptValue>& arguments,
                         const ScriptValue& result, const CallSite& site, const std::string& call);
    void CheckEmitters(bool runOver);
    // Whether the device was there for the current call: the plug-in's own
    // record where it can be read, else the host's reckoning (it arrives
    // with the first frame drawn after VELT_GRAPHICS_Initialise).
    bool DeviceWasThere() const;
    std::string WhyNoDevice() const;
    // "Device not there yet" failures wait: the manual's way is to try each
    // frame until the device is there, which is no mistake. One is reported
    // when its call fails again, when the scene uses the 0 it got, or at the end.
    struct PendingFailure {
        CallSite site;
        std::string function, text;
    };
    void HoldFailure(const CallSite& site, const std::string& function, const std::string& text);
    void ReportHeldFailures();
    std::string WhyEmitterGone(std::int32_t handle, const PgfxHandleState& state);
    std::string WhySpriteGone(std::int32_t handle);
    std::string WhyTextureGone(std::int32_t handle);
    std::string WhyTextureWillNotLoad(const std::string& name, bool deviceReady, const PgfxInspection& before);
    std::string FrameOfTick(std::uint32_t tick) const;
    std::string Here() const;  // "at frame N"

    Session& session_;
    PluginInspector inspector_;
    Sink sink_;
    SourceLine sourceLine_;
    // The call's argument texts as the scene line writes them, one for each
    // argument; empty when the line does not hold the whole call.
    std::vector<std::string> ArgumentTexts(const CallSite& site, const std::string& function, size_t count) const;
    bool quiet_ = false;
    std::map<std::string, Entry> entries_;  // by site, function and kind
    std::vector<std::string> order_;         // keys in the order first seen

    int frame_ = -1;  // the frame being played; -1 before the first
    bool deviceReady_ = false;
    int deviceFrame_ = -1;
    ArgumentForms forms_;      // how the current call's arguments were written
    PgfxInspection before_{};  // the plug-in's counts just before the current call
    bool haveBefore_ = false;

    // What the host saw become of handles, to say why one names nothing now.
    // The most recent releases, by handle: enough to name the line of every
    // release a scene could still be holding the handle of.
    static constexpr std::size_t kRecentReleases = 4096;
    RecentRecords emitterReleasedAt_{kRecentReleases};  // by VELT_PARTICLE_EMITTER_Release
    std::string releaseAllAt_;
    std::string failedEmitterAt_;  // the last Create or Clone that gave 0
    std::set<std::int32_t> liveSprites_;
    std::map<std::int32_t, std::string> spriteGone_;
    std::string failedSpriteAt_;
    RecentRecords textureGone_{kRecentReleases};
    std::string failedTextureAt_;

    // Fades and the channels they pile up in.
    CallSite fadeSite_;
    std::string fadeFunction_;
    bool channelsEmptiedThisFrame_ = false;
    std::uint32_t dropsByCallsThisFrame_[PGFX_INSPECTION_CHANNELS] = {};
    std::uint32_t lastFadeChannelQuads_ = 0;
    int pilingFrames_ = 0;
    bool finished_ = false;

    bool inGameStart_ = false;
    int initialiseFrame_ = -2;  // the frame VELT_GRAPHICS_Initialise was called in (-1: game_start)
    bool toldInitialiseMissing_ = false;
    std::map<std::string, PendingFailure> heldFailures_;  // by site and function
    std::map<std::int32_t, EmitterNotes> emitters_;
};

}  // namespace pgfx::host
