// The random-call driver: plays long sequences of the 78 script functions
// with hostile arguments at the plug-in, interleaved with the engine's
// events, room changes, viewport and tick jumps and the engine's shutdown,
// and checks after every step that the plug-in's records still hold
// together. Script functions are called the way the engine calls them:
// through the addresses the plug-in registered, with pointer-wide argument
// slots and floats as bit patterns.
//
// A session ("episode") starts from the plug-in's load state and is fully
// decided by its choices, so a failure can be replayed, and shrunk to a
// short sequence of steps that still fails.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hardening/file_names.h"
#include "engine/script_declarations.h"

namespace pgfx::hardening {

// Where the driver's decisions come from.
class Choices {
public:
    virtual ~Choices() = default;
    // A value below n (0 for n of 0 or 1).
    virtual std::uint32_t Below(std::uint32_t n) = 0;
    virtual std::uint32_t Bits32() = 0;
    virtual bool Exhausted() const = 0;
    bool OneIn(std::uint32_t n) { return Below(n) == 0; }
};

// A seeded generator (splitmix64): the same seed gives the same episode.
class SeededChoices final : public Choices {
public:
    explicit SeededChoices(std::uint64_t seed) : state_(seed) {}
    std::uint32_t Below(std::uint32_t n) override { return n > 1 ? Bits32() % n : 0; }
    std::uint32_t Bits32() override;
    bool Exhausted() const override { return false; }

private:
    std::uint64_t state_;
};

// The fuzzer's input: each decision reads the next bytes; once they run
// out the episode ends.
class ByteChoices final : public Choices {
public:
    ByteChoices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint32_t Below(std::uint32_t n) override;
    std::uint32_t Bits32() override;
    bool Exhausted() const override { return position_ >= size_; }

private:
    std::uint32_t Take(int bytes);
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// How an episode's host is set up.
struct EpisodeSetup {
    std::uint32_t backBufferWidth = 64;
    std::uint32_t backBufferHeight = 48;
    bool alphaBackBuffer = true;   // A8R8G8B8, else X8R8G8B8
    int engineVersion = 24;        // below 3 the plug-in asks to abort and goes on
    bool viewportFunctions = true; // the newest engines offer none
    bool smokePresent = true;      // the second built-in texture file exists
};

// One step of an episode, with every value it passes fixed, so that it can
// be replayed. A String argument is stored as an index into the driver's
// file names.
struct Step {
    enum class Kind : std::uint8_t {
        Call,        // function, args
        Frame,       // the three drawing events of one frame, 25 ms later
        Event,       // one event: args[0] number, args[1] 1 = the device as data
        Viewport,    // args[0], args[1]
        Tick,        // args[0] the new tick count
        Shutdown,    // AGS_EngineShutdown
        Fault,       // the device fails calls of kind args[0]: args[1] of the next, -1 all, 0 none
    };
    Kind kind = Kind::Call;
    std::uint8_t function = 0;  // index into the header's declarations
    std::int64_t args[9] = {};
};

struct Failure {
    std::string what;      // which check failed, and how
    std::size_t step = 0;  // index of the step after which it failed
};

class CallDriver {
public:
    // Creates the file folders and reads the plug-in's declarations.
    CallDriver();
    ~CallDriver();
    CallDriver(const CallDriver&) = delete;
    CallDriver& operator=(const CallDriver&) = delete;

    bool ready() const { return error_.empty(); }
    // Prints every step to stderr before it runs (to follow a fuzzer's input).
    void SetTrace(bool on) { trace_ = on; }
    const std::string& error() const { return error_; }

    // Draws a setup and up to `maxSteps` steps from `choices` (fewer when
    // they run out), running each at once. The steps are kept for replay.
    // Returns false with `failure` set when a check failed; a crash is
    // reported by the sanitizers, with the last steps printed first.
    bool RunEpisode(Choices& choices, std::size_t maxSteps, Failure& failure);

    const EpisodeSetup& setup() const { return setup_; }
    const std::vector<Step>& steps() const { return steps_; }
    std::uint64_t callsMade() const { return callsMade_; }
    std::uint64_t stepsRun() const { return stepsRun_; }

    // Replays fixed steps on a fresh plug-in.
    bool Replay(const EpisodeSetup& setup, const std::vector<Step>& steps, Failure& failure);

    // Removes steps while the replay still fails; returns the shortest
    // failing list found (steps after the failing one are dropped first).
    // With `inChildren` every replay runs in a child process, so that a
    // sequence that crashes the plug-in shrinks as well.
    std::vector<Step> Shrink(const EpisodeSetup& setup, std::vector<Step> steps, Failure& failure,
                             bool inChildren = false, int maxReplays = 3000);

    // Runs one episode in a child process and gives back its setup and every
    // step it began, also when it crashed. False when it failed or crashed.
    bool RecordInChild(Choices& choices, std::size_t maxSteps, Failure& failure);

    // The setup and steps as readable lines, one per step.
    std::string Describe(const EpisodeSetup& setup, const std::vector<Step>& steps, std::size_t first = 0) const;
    std::string DescribeStep(const Step& step) const;

    // What the death callback prints when a sanitizer stops the process:
    // the last steps of the episode that was running.
    void PrintRecentSteps(std::size_t count) const;

private:
    struct Model;

    void BeginEpisode(const EpisodeSetup& setup);
    void EndEpisode();
    void Execute(const Step& step);
    bool CheckAfter(const Step& step, std::string& why);
    bool ReplayInChild(const EpisodeSetup& setup, const std::vector<Step>& steps, Failure& failure);
    Step DrawStep(Choices& choices, std::size_t index, std::size_t total);
    std::int64_t DrawArgument(Choices& choices, const host::ScriptParameter& parameter);
    EpisodeSetup DrawSetup(Choices& choices);

    std::string error_;
    std::unique_ptr<FileFolders> folders_;
    std::vector<host::ScriptDeclaration> declarations_;
    std::unique_ptr<Model> model_;
    EpisodeSetup setup_;
    std::vector<Step> steps_;
    std::uint64_t callsMade_ = 0;
    std::uint64_t stepsRun_ = 0;
    int recordFd_ = -1;  // where a recording child writes its setup and steps
    bool trace_ = false;
};

// The plug-in's records that must hold together whatever scripts do: both
// handshake flags lowered, channels within their 50 quads, every emitter
// within its capacity with a particle buffer of its own, the list counts
// right, the layered fade's layers 1 to 20, a finite display scale. False,
// saying what is wrong, otherwise. Call it between calls, not during one.
bool CheckPluginRecords(std::string& why);

// Makes sanitizer reports (and fatal signals) print the driver's recent
// steps, after the context line, before the process ends.
void PrintStepsOnDeath(const CallDriver* driver, std::string context);

}  // namespace pgfx::hardening
