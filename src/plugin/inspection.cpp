// The inspection entry points and the counters behind them. Linux builds
// only: the Windows DLL exports the ten AGS_* entry points and nothing else.
#include "plugin/inspection.h"

#ifdef PGFX_INSPECTION_EXPORTED

#include <cstring>

#include "particles/emitters.h"
#include "pgfx_platform.h"
#include "plugin/plugin_state.h"
#include "render/renderer.h"
#include "sprites/sprite_table.h"
#include "support/linked_list.h"
#include "textures/texture_cache.h"

namespace pgfx {

namespace {

struct InspectionCounters {
    std::int32_t Reason = PGFX_RELEASED_BY_SCRIPT;
    std::uint32_t FramesEnded = 0;
    std::uint32_t Drawn[PGFX_INSPECTION_CHANNELS] = {};
    std::uint32_t Dropped[PGFX_INSPECTION_CHANNELS] = {};
    std::uint32_t DrawnLast[PGFX_INSPECTION_CHANNELS] = {};
    std::uint32_t DroppedLast[PGFX_INSPECTION_CHANNELS] = {};
    std::uint32_t OutsideChannels = 0;
    std::uint32_t ReleaseTotal = 0;
    PgfxEmitterRelease Log[PGFX_INSPECTION_RELEASE_LOG] = {};
};

InspectionCounters gInspection;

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

void Saturating(std::uint32_t& counter, std::uint32_t add) {
    counter = add > 0xFFFFFFFFu - counter ? 0xFFFFFFFFu : counter + add;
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
    entry.Frame = gInspection.FramesEnded;
    entry.EmitterLife = emitter.EmitterLife;
    entry.Running = emitter.Running != 0 ? 1u : 0u;
    ++gInspection.ReleaseTotal;
}

void NoteQuadDropped(std::uint32_t channel) {
    if (channel < PGFX_INSPECTION_CHANNELS) Saturating(gInspection.Dropped[channel], 1);
    else Saturating(gInspection.OutsideChannels, 1);
}

void NoteQuadsDrawn(std::uint32_t channel, std::uint32_t quads) {
    if (channel < PGFX_INSPECTION_CHANNELS) Saturating(gInspection.Drawn[channel], quads);
}

void NoteFrameEnded() {
    std::memcpy(gInspection.DrawnLast, gInspection.Drawn, sizeof gInspection.Drawn);
    std::memcpy(gInspection.DroppedLast, gInspection.Dropped, sizeof gInspection.Dropped);
    std::memset(gInspection.Drawn, 0, sizeof gInspection.Drawn);
    std::memset(gInspection.Dropped, 0, sizeof gInspection.Dropped);
    ++gInspection.FramesEnded;
}

void ResetInspection() { gInspection = InspectionCounters{}; }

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
    report.FramesEnded = gInspection.FramesEnded;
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
        report.QuadsDrawn[c] = gInspection.DrawnLast[c];
        report.QuadsDropped[c] = gInspection.DroppedLast[c];
        report.QuadsDroppedThisFrame[c] = gInspection.Dropped[c];
        if (gRenderer.Initialised && c < gRenderer.ChannelCount) report.QuadsQueued[c] = gRenderer.Channels[c].QuadCount;
    }
    report.QuadsOutsideChannels = gInspection.OutsideChannels;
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
