// The inspection entry points: they copy the plug-in's records and the
// counts of support/inspection_hooks.h out. Linux builds only: the Windows
// DLL exports the ten AGS_* entry points and nothing else.
#include "plugin/inspection.h"

#ifdef PGFX_INSPECTION_EXPORTED

#include "fades/fades.h"
#include "particles/emitters.h"
#include "plugin/plugin_state.h"
#include "plugin/script_table.h"
#include "render/renderer.h"
#include "sprites/sprite_table.h"
#include "support/inspection_hooks.h"
#include "support/linked_list.h"
#include "textures/texture_cache.h"

namespace pgfx {

// The limits the record tells hosts are the plug-in's own.
static_assert(PGFX_INSPECTION_CHANNELS == kChannelCount);
static_assert(PGFX_INSPECTION_QUADS_PER_CHANNEL == kSlotsPerChannel);
static_assert(PGFX_INSPECTION_SPRITE_SLOTS == kSpriteSlots);
static_assert(PGFX_INSPECTION_TEXTURE_SLOTS == kTextureSlots);
static_assert(PGFX_INSPECTION_FADE_CHANNEL == kFadeChannel);
static_assert(PGFX_INSPECTION_NO_SPRITE == kNoSprite);

namespace {

// The newest logged release of `handle`, or null.
const PgfxEmitterRelease* FindRelease(std::uint32_t handle) {
    // ReleaseTotal counts on past the log's length, and its remainder picks the slot, so older
    // entries are overwritten. Were the log 4 long with a total of 6, kept would be 4 and the loop
    // would visit slots 1, 0, 3 and 2.
    const std::uint32_t total = gReleaseLog.ReleaseTotal;
    const std::uint32_t kept = total < PGFX_INSPECTION_RELEASE_LOG ? total : PGFX_INSPECTION_RELEASE_LOG;
    // Starts at 1 because the newest entry is at total - 1. As back never exceeds total, the
    // unsigned subtraction cannot wrap, and an empty log skips the loop.
    for (std::uint32_t back = 1; back <= kept; ++back) {
        const PgfxEmitterRelease& entry = gReleaseLog.Log[(total - back) % PGFX_INSPECTION_RELEASE_LOG];
        if (entry.Handle == handle) return &entry;
    }
    return nullptr;
}

}  // namespace

}  // namespace pgfx

using namespace pgfx;

// Gathers everything in a zeroed local and copies it out at the end, so a refused call leaves *out
// untouched. A larger size is accepted, but only sizeof(PgfxInspection) bytes are written.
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
    report.FramesEnded = ReadCount(gQuadCounts.FramesEnded);
    if (gEmitters.List) {
        for (const ListNode* node = gEmitters.List->Head; node; node = node->Next) {
            ++report.LiveEmitters;
            // The cast is unchecked: the list must hold nothing but ParticleEmitter elements.
            report.LiveParticles += static_cast<const ParticleEmitter*>(node->Element)->LiveCount;
        }
    }
    for (const SpriteSlot& slot : gSprites) report.LiveSprites += slot.InUse != 0 ? 1u : 0u;
    report.LiveTextures = LoadedTextureCount();
    report.NextEmitterHandle = gEmitters.NextHandle;
    for (std::uint32_t c = 0; c < PGFX_INSPECTION_CHANNELS; ++c) {
        report.QuadsDrawn[c] = ReadCount(gQuadCounts.DrawnLast[c]);
        report.QuadsDropped[c] = ReadCount(gQuadCounts.DroppedLast[c]);
        report.QuadsDroppedThisFrame[c] = ReadCount(gQuadCounts.Dropped[c]);
        // ChannelCount is only known at run time; channels beyond it, or all of them before the
        // renderer is initialised, keep the zero from report{}.
        if (gRenderer.Initialised && c < gRenderer.ChannelCount) report.QuadsQueued[c] = gRenderer.Channels[c].QuadCount;
    }
    report.QuadsOutsideChannels = ReadCount(gQuadCounts.OutsideChannels);
    report.ReleaseTotal = gReleaseLog.ReleaseTotal;
    report.ReleaseLog = gReleaseLog.Log;
    *out = report;
    return 1;
}

// A known kind returns 1 even when the handle names nothing live; the host must read Live to tell.
PGFX_INSPECTION_API int PGFX_InspectHandle(std::int32_t kind, std::int32_t handle, PgfxHandleState* out,
                                           std::uint32_t size) {
    if (out == nullptr || size < sizeof(PgfxHandleState)) return 0;
    PgfxHandleState state{};
    switch (kind) {
        case PGFX_HANDLE_EMITTER: {
            // Compared unsigned, so -1 becomes 4294967295 rather than passing as a small handle.
            // With NextHandle at 5, handles 1 to 4 count as given, 0 and 5 do not.
            const auto wanted = static_cast<std::uint32_t>(handle);
            if (const ParticleEmitter* emitter = FindEmitter(handle)) {
                state.Live = 1;
                state.Particles = emitter->LiveCount;
                state.ChannelID = emitter->ChannelID;
            }
            // Handles count up from 1; NextHandle 0 means every one was given.
            state.EverGiven = wanted != 0 && (gEmitters.NextHandle == 0 || wanted < gEmitters.NextHandle) ? 1 : 0;
            // EverGiven set with Live and Released both 0 means the log holds no entry for the
            // handle, as happens once newer releases overwrite it.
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

// Defined only in the Linux plug-in library, which links its own C++
// runtime (platform/linux/runtime_release.cpp).
extern "C" void PgfxReleaseCxxRuntime() __attribute__((weak));

PGFX_INSPECTION_API void PGFX_ReleaseForUnload(void) {
    // Emitters first: their particle buffers are on the renderer's list.
    ShutdownEmitters();
    gEmitters = EmitterSystem{};
    ResetRenderer();
    ResetTextureCache();
    ResetFades();
    ResetSpriteTable();
    // The slot's initialiser runs only once, so the pointer stays null from here on and a later
    // ScriptHeader() would read through null.
    ReleaseScriptHeaderText();
    // Cleared after the resets, so Device stays readable while they run. With Editor null, a later
    // AGS_EditorShutdown returns before asking for the header.
    gPlugin = PluginState{};
    // A weak function left undefined has a null address, hence the test. It comes last because the
    // steps above still use the C++ runtime, for instance to delete the header's string.
    if (PgfxReleaseCxxRuntime) PgfxReleaseCxxRuntime();
}

#endif  // PGFX_INSPECTION_EXPORTED
