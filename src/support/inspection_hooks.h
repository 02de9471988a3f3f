// The counts behind the inspection record, and the hooks the subsystems keep
// them through: quads drawn and dropped per channel, frames ended, and the log
// of emitters that went away and why. The hooks only count; on Windows, where
// the DLL exports no inspection entry points, they are empty inline functions.
#pragma once

#include <cstdint>

#include "support/inspection_record.h"

#ifdef PGFX_INSPECTION_EXPORTED
#include <atomic>
#endif

namespace pgfx {

// Who is releasing emitters right now; set for the length of one release by
// the code that does it. Anything not set is a script's Release.
class ReleaseReasonScope {
public:
    explicit ReleaseReasonScope(std::int32_t reason);
    ~ReleaseReasonScope();
    ReleaseReasonScope(const ReleaseReasonScope&) = delete;
    ReleaseReasonScope& operator=(const ReleaseReasonScope&) = delete;

private:
    std::int32_t saved_;
};

#ifdef PGFX_INSPECTION_EXPORTED
// The quad counters are atomic: sprites build quads on the script's thread
// and the fades on the engine's. The release log is written only where the
// emitter list changes, which the render handshake already keeps apart.
struct QuadCounters {
    std::atomic<std::uint32_t> Drawn[PGFX_INSPECTION_CHANNELS] = {};
    std::atomic<std::uint32_t> Dropped[PGFX_INSPECTION_CHANNELS] = {};
    std::atomic<std::uint32_t> DrawnLast[PGFX_INSPECTION_CHANNELS] = {};
    std::atomic<std::uint32_t> DroppedLast[PGFX_INSPECTION_CHANNELS] = {};
    std::atomic<std::uint32_t> OutsideChannels = 0;
    std::atomic<std::uint32_t> FramesEnded = 0;
};

struct ReleaseLog {
    std::int32_t Reason = PGFX_RELEASED_BY_SCRIPT;
    std::uint32_t ReleaseTotal = 0;
    PgfxEmitterRelease Log[PGFX_INSPECTION_RELEASE_LOG] = {};
};

extern QuadCounters gQuadCounts;
extern ReleaseLog gReleaseLog;

inline std::uint32_t ReadCount(const std::atomic<std::uint32_t>& counter) {
    return counter.load(std::memory_order_relaxed);
}

// The hooks the subsystems call; each only counts or logs. An emitter going
// away is logged by its handle, the life it had left (seconds) and whether it
// had been started.
void NoteEmitterReleased(std::uint32_t handle, float emitterLife, std::int32_t running);
void NoteQuadDropped(std::uint32_t channel);
void NoteQuadsDrawn(std::uint32_t channel, std::uint32_t quads);
void NoteFrameEnded();
// Back to the state at load (tests that start over).
void ResetInspection();
#else
inline void NoteEmitterReleased(std::uint32_t, float, std::int32_t) {}
inline void NoteQuadDropped(std::uint32_t) {}
inline void NoteQuadsDrawn(std::uint32_t, std::uint32_t) {}
inline void NoteFrameEnded() {}
inline ReleaseReasonScope::ReleaseReasonScope(std::int32_t reason) : saved_(reason) {}
inline ReleaseReasonScope::~ReleaseReasonScope() = default;
inline void ResetInspection() {}
#endif

}  // namespace pgfx
