// The render handshake between guarded script functions and the engine's
// drawing events: two busy flags and two poll budgets, no lock and no sleep.
// A side that finds the other's flag raised polls it at most its budget's
// worth of times and then gives up; the budget carries over between waits
// and is refilled only at the start of a wait that finds it empty.
#pragma once

#include <atomic>
#include <cstdint>

namespace pgfx {

constexpr std::uint32_t kScriptWaitPolls = 116;
constexpr std::uint32_t kDrawingWaitPolls = 193;

struct RenderHandshake {
    std::atomic<std::int32_t> ScriptBusy{0};
    std::atomic<std::int32_t> DrawingBusy{0};
    std::atomic<std::uint32_t> ScriptWaitBudget{0};
    std::atomic<std::uint32_t> DrawingWaitBudget{0};
};

extern RenderHandshake gHandshake;

// Script side: waits on DrawingBusy; on success raises ScriptBusy and
// returns true. False means the wait gave up and nothing was raised.
bool EnterScriptSide();
void LeaveScriptSide();

// Event side: waits on ScriptBusy; on success raises DrawingBusy.
bool EnterDrawingSide();
void LeaveDrawingSide();

// The drawing side for the length of an event: entered when made, lowered
// when it goes out of scope, or earlier by Leave() for work that must run
// outside the handshake. Holds nothing when the wait gave up.
class DrawingSide {
public:
    DrawingSide() : held_(EnterDrawingSide()) {}
    ~DrawingSide() { Leave(); }
    DrawingSide(const DrawingSide&) = delete;
    DrawingSide& operator=(const DrawingSide&) = delete;

    bool Held() const { return held_; }
    void Leave() {
        if (!held_) return;
        held_ = false;
        LeaveDrawingSide();
    }

private:
    bool held_;
};

// Runs `work` under the script side of the handshake. Returns false, without
// running it, when the wait gives up.
template <typename Work>
bool RunGuarded(Work&& work) {
    if (!EnterScriptSide()) return false;
    work();
    LeaveScriptSide();
    return true;
}

}  // namespace pgfx
