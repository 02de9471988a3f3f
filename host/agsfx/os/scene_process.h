// Each start of the scene in a process of its own, on Windows. A started
// plug-in DLL cannot be unloaded (it frees nothing at shutdown and has no
// entry point to ask it to, keeping exactly the ten AGS exports), so
// `run --watch` and `play` start this program again for every start of the
// scene and let that process go when the start is done with: its copy of the
// plug-in, its memory and its Direct3D objects go with it. The parent keeps
// what lasts across starts (the watch on the files, the window, the
// watchdog); the scene's process tells it each file the run reads, when the
// scene's Lua code runs long, and for play hands it every frame.
//
// The scene's process runs with the parent's own command line, unchanged
// (the same options, read the same way, nothing re-quoted), in the folder
// the parent started in, so that every name on it means the same file. The
// handles the two share are named in its environment (AGSFX_SCENE_PROCESS),
// and it belongs to a job that ends it when the parent ends, however that
// ends.
//
// Ctrl-C, Ctrl-Break and the deadline of --timeout reach only the parent,
// whose watchdog hands them on (HandStop); the scene's process ignores the
// console's own, so that each stop counts once.
#pragma once

#ifdef _WIN32

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

namespace agsfx {

// What the two processes say to each other; each message is its kind and bytes.
enum class SceneSays : std::uint32_t {
    // The scene's process to the parent:
    Read = 1,  // the run read or asked for a file: its absolute path
    Busy,      // the scene's Lua code has run long in one go: a BusyNote
    Started,   // play: the scene started (the parent shares the frames next)
    Played,    // play: a frame played, its pixels in the shared frames
    Failed,    // play: starting or a frame failed: the frame (int32), then the error
    // The parent to the scene's process:
    Frames,    // play: the memory the frames go into (ShareFrames)
    Step,      // play: play the next frame
};

struct SceneMessage {
    SceneSays kind = SceneSays::Read;
    std::string data;
};

// The bytes of a plain record, and the record back: both processes are
// this one program, so a record means the same on both sides.
template <typename T>
std::string Bytes(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}
template <typename T>
bool FromBytes(const std::string& data, T& value, size_t at = 0) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (data.size() < at + sizeof value) return false;
    std::memcpy(&value, data.data() + at, sizeof value);
    return true;
}

// Busy's record: how long the code has run, in which frame (-1 before the first).
struct BusyNote {
    double seconds = 0;
    std::int32_t frame = -1;
};

// The parent's end: one start of the scene in its own process.
class SceneProcess {
public:
    // Starts it; null with *error when the system cannot.
    static std::unique_ptr<SceneProcess> Start(std::string* error);
    // Lets it go: its commands end, which ends it; one that does not end
    // within a moment is ended.
    ~SceneProcess();
    SceneProcess(const SceneProcess&) = delete;
    SceneProcess& operator=(const SceneProcess&) = delete;

    bool Send(SceneSays kind, const std::string& data = {});
    enum class Next { Message, Quiet, Ended };
    // The next message, waiting at most `milliseconds` (-1: as long as it
    // takes); Ended once it has ended and everything it said was taken.
    Next Receive(int milliseconds, SceneMessage& message);
    // Its exit code, once Receive said Ended.
    unsigned long exitCode() const { return exitCode_; }
    // What a process that ended without a word says of it: its exit code (an
    // exception's code, for one that crashed).
    std::string UnexpectedEnd() const;

    // Asks its scene's Lua code to stop at its next Busy (TakeCodeStop).
    void StopCode();
    // A stop of the parent's watchdog (Ctrl-C, or --timeout's deadline when
    // `byTimeout`), for the watchdog of the scene's process.
    void HandStop(bool byTimeout);

    // Memory of `bytes` both processes see, sent with Frames; the frames it
    // holds, as the scene's process last wrote them. False with *error.
    bool ShareFrames(size_t bytes, std::string* error);
    const void* frames() const { return view_; }

private:
    SceneProcess() = default;
    struct Reader;
    void* process_ = nullptr;
    void* commands_ = nullptr;  // the write end of its commands
    void* codeStop_ = nullptr, *stop_ = nullptr, *timeout_ = nullptr;
    void* mapping_ = nullptr;
    void* view_ = nullptr;
    unsigned long exitCode_ = 0;
    std::unique_ptr<Reader> reader_;
};

// The end of the scene's process: null in a process no agsfx started for
// a scene. Connect reads it from the environment, once, first thing; false
// with *error when the environment names handles this process does not have.
class ParentLink {
public:
    static bool Connect(std::string* error);
    static ParentLink* Get();

    bool Send(SceneSays kind, const std::string& data = {});
    // The parent's next command, waiting for it; false once the parent has
    // closed them (or gone): the scene's process then ends.
    bool Receive(SceneMessage& message);
    // Whether the parent asked the scene's code to stop (StopCode), since the last look.
    bool TakeCodeStop();
    // The frames the parent shares (a Frames message); null when it cannot be mapped.
    void* MapFrames(const SceneMessage& frames);

    // The events that bring the parent's watchdog's stops (HandStop).
    void* stopEvent() const { return stop_; }
    void* timeoutEvent() const { return timeout_; }

private:
    ParentLink() = default;
    void* commands_ = nullptr;
    void* messages_ = nullptr;
    void* codeStop_ = nullptr, *stop_ = nullptr, *timeout_ = nullptr;
    void* view_ = nullptr;
};

}  // namespace agsfx

#endif  // _WIN32
