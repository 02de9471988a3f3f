// The inspection entry points and the counters behind them. Linux builds
// only: the Windows DLL exports the ten AGS_* entry points and nothing else.
#include "plugin/inspection.h"

#ifdef PGFX_INSPECTION_EXPORTED

#include <atomic>

#include "particles/emitters.h"
#include "pgfx_platform.h"
#include "plugin/plugin_state.h"
#include "render/renderer.h"
#include "sprites/sprite_table.h"
#include "support/linked_list.h"
#include "textures/texture_cache.h"

namespace pgfx {

namespace {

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

struct InspectionCounters {
    std::int32_t Reason = PGFX_RELEASED_BY_SCRIPT;
    std::uint32_t ReleaseTotal = 0;
    PgfxEmitterRelease Log[PGFX_INSPECTION_RELEASE_LOG] = {};
};

QuadCounters gQuads;
InspectionCounters gInspection;

std::uint32_t Read(const std::atomic<std::uint32_t>& counter) { return counter.load(std::memory_order_relaxed); }

void Store(std::atomic<std::uint32_t>& counter, std::uint32_t value) {
    counter.store(value, std::memory_order_relaxed);
}

// The newest logged release of `handle`, or null.
const PgfxEmitterRelease* FindRelease(std::uint32_t handle) {
    const std::uint32_t total = gInspection.ReleaseTotal;
    const std::uint32_t kept = total < PGFX_INSPECTION_RELEASE_LOG ? total : PGFX_INSPECTION_RELEASE_LOG;
    for (std::uint32_t back = 1; back <= kept; ++back) {
        const PgfxEmitterRelease& entry = gInspection.Log[(total - back) % PGFX_INSPECTION_RELEASE_LOG];
        if (entry.Handle == handle) return &entry;
    }
    return nullptr;
}

}  // namespace

ReleaseReasonScope::ReleaseReasonScope(std::int32_t reason) : saved_(gInspection.Reason) {
    gInspection.Reason = reason;
}

ReleaseReasonScope::~ReleaseReasonScope() { gInspection.Reason = saved_; }

void NoteEmitterReleased(const ParticleEmitter& emitter) {
    PgfxEmitterRelease& entry = gInspection.Log[gInspection.ReleaseTotal % PGFX_INSPECTION_RELEASE_LOG];
    entry.Handle = emitter.Handle;
    entry.Reason = gInspection.Reason;
    entry.Tick = GetTickCount();
    entry.Frame = Read(gQuads.FramesEnded);
    entry.EmitterLife = emitter.EmitterLife;
    entry.Running = emitter.Running != 0 ? 1u : 0u;
    ++gInspection.ReleaseTotal;
}

void NoteQuadDropped(std::uint32_t channel) {
    std::atomic<std::uint32_t>& counter =
        channel < PGFX_INSPECTION_CHANNELS ? gQuads.Dropped[channel] : gQuads.OutsideChannels;
    counter.fetch_add(1, std::memory_order_relaxed);
}

void NoteQuadsDrawn(std::uint32_t channel, std::uint32_t quads) {
    if (channel < PGFX_INSPECTION_CHANNELS) gQuads.Drawn[channel].fetch_add(quads, std::memory_order_relaxed);
}

void NoteFrameEnded() {
    for (std::uint32_t c = 0; c < PGFX_INSPECTION_CHANNELS; ++c) {
        Store(gQuads.DrawnLast[c], gQuads.Drawn[c].exchange(0, std::memory_order_relaxed));
        Store(gQuads.DroppedLast[c], gQuads.Dropped[c].exchange(0, std::memory_order_relaxed));
    }
    gQuads.FramesEnded.fetch_add(1, std::memory_order_relaxed);
}

void ResetInspection() {
    for (std::uint32_t c = 0; c < PGFX_INSPECTION_CHANNELS; ++c) {
        Store(gQuads.Drawn[c], 0);
        Store(gQuads.Dropped[c], 0);
        Store(gQuads.DrawnLast[c], 0);
        Store(gQuads.DroppedLast[c], 0);
    }
    Store(gQuads.OutsideChannels, 0);
    Store(gQuads.FramesEnded, 0);
    gInspection = InspectionCounters{};
}

}  // namespace pgfx

using namespace pgfx;

PGFX_INSPECTION_API int PGFX_Inspect(PgfxInspection* out, std::uint32_t size) {
    if (out == nullptr || size < sizeof(PgfxInspection)) return 0;
    PgfxInspection report{};
    report.Version = PGFX_INSPECTION_VERSION;
    report.Size = sizeof(PgfxInspection);
    report.Started = gPlugin.Started;
    report.InitialiseCalled = gPlugin.InitialiseCalled;
    report.DeviceReady = gPlugin.DeviceInitialised;
    report.PreloadDone = gPlugin.PreloadDone;
    report.PreloadFailed = gPlugin.PreloadFailed;
    report.DrawingEnabled = gPlugin.DrawingEnabled;
    report.FramesEnded = Read(gQuads.FramesEnded);
    if (gEmitters.List) {
        for (const ListNode* node = gEmitters.List->Head; node; node = node->Next) {
            ++report.LiveEmitters;
            report.LiveParticles += static_cast<const ParticleEmitter*>(node->Element)->LiveCount;
        }
    }
    for (const SpriteSlot& slot : gSprites) report.LiveSprites += slot.InUse != 0 ? 1u : 0u;
    report.LiveTextures = LoadedTextureCount();
    report.NextEmitterHandle = gEmitters.NextHandle;
    for (std::uint32_t c = 0; c < PGFX_INSPECTION_CHANNELS; ++c) {
        report.QuadsDrawn[c] = Read(gQuads.DrawnLast[c]);
        report.QuadsDropped[c] = Read(gQuads.DroppedLast[c]);
        report.QuadsDroppedThisFrame[c] = Read(gQuads.Dropped[c]);
        if (gRenderer.Initialised && c < gRenderer.ChannelCount) report.QuadsQueued[c] = gRenderer.Channels[c].QuadCount;
    }
    report.QuadsOutsideChannels = Read(gQuads.OutsideChannels);
    report.ReleaseTotal = gInspection.ReleaseTotal;
    report.ReleaseLog = gInspection.Log;
    *out = report;
    return 1;
}

PGFX_INSPECTION_API int PGFX_InspectHandle(std::int32_t kind, std::int32_t handle, PgfxHandleState* out,
                                           std::uint32_t size) {
    if (out == nullptr || size < sizeof(PgfxHandleState)) return 0;
    PgfxHandleState state{};
    switch (kind) {
        case PGFX_HANDLE_EMITTER: {
            const auto wanted = static_cast<std::uint32_t>(handle);
            if (const ParticleEmitter* emitter = FindEmitter(handle)) {
                state.Live = 1;
                state.Particles = emitter->LiveCount;
                state.ChannelID = emitter->ChannelID;
            }
            // Handles count up from 1; NextHandle 0 means every one was given.
            state.EverGiven = wanted != 0 && (gEmitters.NextHandle == 0 || wanted < gEmitters.NextHandle) ? 1 : 0;
            if (const PgfxEmitterRelease* release = state.Live ? nullptr : FindRelease(wanted)) {
                state.Released = 1;
                state.Release = *release;
            }
            break;
        }
        case PGFX_HANDLE_SPRITE:
            if (const SpriteRecord* record = SpriteOf(handle)) {
                state.Live = 1;
                state.ChannelID = record->ChannelID;
            }
            break;
        case PGFX_HANDLE_TEXTURE: {
            const TextureEntry& entry = GetTextureEntry(handle);
            state.Live = entry.DeviceTexture != nullptr ? 1 : 0;
            state.Width = entry.ImageWidth;
            state.Height = entry.ImageHeight;
            break;
        }
        default: return 0;
    }
    *out = state;
    return 1;
}

#endif  // PGFX_INSPECTION_EXPORTED
