// The inspection counts and the hooks that keep them. Linux builds only: the
// Windows DLL has no inspection entry points to read them.
#include "support/inspection_hooks.h"

#ifdef PGFX_INSPECTION_EXPORTED

#include "pgfx_platform.h"

namespace pgfx {

// Quads are tallied per channel while a frame runs, and the frame's end moves each tally into its
// Last counterpart and starts again from zero. Emitter releases go to a separate log, stamped with
// the reason that the innermost live ReleaseReasonScope has set and with the number of frames
// ended so far.
QuadCounters gQuadCounts;
ReleaseLog gReleaseLog;

namespace {

void Store(std::atomic<std::uint32_t>& counter, std::uint32_t value) {
    counter.store(value, std::memory_order_relaxed);
}

}  // namespace

// The earlier reason is kept in the scope itself, so scopes nest: leaving an inner one brings back
// the outer one's reason.
ReleaseReasonScope::ReleaseReasonScope(std::int32_t reason) : saved_(gReleaseLog.Reason) {
    gReleaseLog.Reason = reason;
}

ReleaseReasonScope::~ReleaseReasonScope() { gReleaseLog.Reason = saved_; }

void NoteEmitterReleased(std::uint32_t handle, float emitterLife, std::int32_t running) {
    // The log is a ring: once full, a new entry overwrites the oldest, while ReleaseTotal keeps
    // counting.
    PgfxEmitterRelease& entry = gReleaseLog.Log[gReleaseLog.ReleaseTotal % PGFX_INSPECTION_RELEASE_LOG];
    entry.Handle = handle;
    entry.Reason = gReleaseLog.Reason;
    entry.Tick = GetTickCount();
    entry.Frame = ReadCount(gQuadCounts.FramesEnded);
    entry.EmitterLife = emitterLife;
    entry.Running = running != 0 ? 1u : 0u;
    ++gReleaseLog.ReleaseTotal;
}

void NoteQuadDropped(std::uint32_t channel) {
    // OutsideChannels runs on across frames; only ResetInspection clears it.
    std::atomic<std::uint32_t>& counter =
        channel < PGFX_INSPECTION_CHANNELS ? gQuadCounts.Dropped[channel] : gQuadCounts.OutsideChannels;
    counter.fetch_add(1, std::memory_order_relaxed);
}

void NoteQuadsDrawn(std::uint32_t channel, std::uint32_t quads) {
    if (channel < PGFX_INSPECTION_CHANNELS) gQuadCounts.Drawn[channel].fetch_add(quads, std::memory_order_relaxed);
}

void NoteFrameEnded() {
    for (std::uint32_t c = 0; c < PGFX_INSPECTION_CHANNELS; ++c) {
        // Reading and zeroing are one atomic step, so a quad counted meanwhile by another thread
        // lands in this frame or the next, and is not lost.
        Store(gQuadCounts.DrawnLast[c], gQuadCounts.Drawn[c].exchange(0, std::memory_order_relaxed));
        Store(gQuadCounts.DroppedLast[c], gQuadCounts.Dropped[c].exchange(0, std::memory_order_relaxed));
    }
    gQuadCounts.FramesEnded.fetch_add(1, std::memory_order_relaxed);
}

void ResetInspection() {
    for (std::uint32_t c = 0; c < PGFX_INSPECTION_CHANNELS; ++c) {
        Store(gQuadCounts.Drawn[c], 0);
        Store(gQuadCounts.Dropped[c], 0);
        Store(gQuadCounts.DrawnLast[c], 0);
        Store(gQuadCounts.DroppedLast[c], 0);
    }
    Store(gQuadCounts.OutsideChannels, 0);
    Store(gQuadCounts.FramesEnded, 0);
    gReleaseLog = ReleaseLog{};
}

}  // namespace pgfx

#endif  // PGFX_INSPECTION_EXPORTED
