// A read-only look at the plug-in's own records, for hosts that explain what
// a scene does (agsfx's warnings, a preview window's title): live emitters,
// particles, sprites and textures, the quads each channel drew and dropped in
// the last frame, whether the device is there, and why emitters went away.
//
// Only the Linux build exports the two entry points below; the Windows DLL
// keeps exactly the ten AGS_* exports a game ships with, and its hooks are
// empty inline functions. Nothing here changes what the plug-in does: the
// entry points only copy counts out, and the hooks only count.
#pragma once

#include <cstdint>

#ifndef _WIN32
#define PGFX_INSPECTION_EXPORTED 1
#endif

extern "C" {

// The layout of PgfxInspection; a host passes the size it was built with and
// gets 0 back from an older plug-in whose record is smaller.
#define PGFX_INSPECTION_VERSION 1
#define PGFX_INSPECTION_CHANNELS 9
#define PGFX_INSPECTION_RELEASE_LOG 4096

// Why an emitter went away.
enum PgfxReleaseReason : std::int32_t {
    PGFX_RELEASED_BY_SCRIPT = 1,          // VELT_PARTICLE_EMITTER_Release
    PGFX_RELEASED_BY_RELEASE_ALL = 2,     // VELT_PARTICLE_EMITTER_ReleaseAll
    PGFX_RELEASED_LIFE_RAN_OUT = 3,       // the frame step: life not above 0 and no live particles
    PGFX_RELEASED_MISSING_TEXTURE = 4,    // a built-in texture is missing: every frame releases all emitters
    PGFX_RELEASED_DEVICE_INITIALISED = 5  // the device arrived (again): the emitter system started afresh
};

struct PgfxEmitterRelease {
    std::uint32_t Handle;
    std::int32_t Reason;     // a PgfxReleaseReason
    std::uint32_t Tick;      // GetTickCount when it went, ms
    std::uint32_t Frame;     // frames the plug-in had finished then (post-screen draws)
    float EmitterLife;       // its life left, seconds
    std::uint32_t Running;   // it had been started
};

struct PgfxInspection {
    std::uint32_t Version;            // PGFX_INSPECTION_VERSION
    std::uint32_t Size;               // sizeof(PgfxInspection) as the plug-in knows it
    std::int32_t Started;             // between AGS_EngineStartup and AGS_EngineShutdown
    std::int32_t InitialiseCalled;    // VELT_GRAPHICS_Initialise was called
    std::int32_t DeviceReady;         // the device was captured and everything set up on it
    std::int32_t PreloadDone;         // the six built-in textures were tried
    std::int32_t PreloadFailed;       // at least one of them is missing
    std::int32_t DrawingEnabled;      // VELT_GRAPHICS_Enable's switch
    std::uint32_t FramesEnded;        // post-screen draws handled
    std::uint32_t LiveEmitters;
    std::uint32_t LiveParticles;
    std::uint32_t LiveSprites;
    std::uint32_t LiveTextures;       // texture cache slots in use
    std::uint32_t NextEmitterHandle;  // handles below it have been given out (0: all used)
    // Per channel, in the last frame (up to its post-screen draw): quads drawn
    // (single quads and particles) and quads dropped because the channel's 50
    // places were full. The "this frame" counts run from the end of the last
    // frame up to now.
    std::uint32_t QuadsDrawn[PGFX_INSPECTION_CHANNELS];
    std::uint32_t QuadsDropped[PGFX_INSPECTION_CHANNELS];
    std::uint32_t QuadsDroppedThisFrame[PGFX_INSPECTION_CHANNELS];
    // Single quads waiting in each channel now (what the next pass draws).
    std::uint32_t QuadsQueued[PGFX_INSPECTION_CHANNELS];
    // Quads whose channel lay outside 0 to 8, dropped, since the run began.
    std::uint32_t QuadsOutsideChannels;
    // The release log: entry n (counted from 0 since the run began) is
    // ReleaseLog[n % PGFX_INSPECTION_RELEASE_LOG] while n + that size > ReleaseTotal.
    std::uint32_t ReleaseTotal;
    const PgfxEmitterRelease* ReleaseLog;
};

// What a handle names now.
enum PgfxHandleKind : std::int32_t { PGFX_HANDLE_EMITTER = 1, PGFX_HANDLE_SPRITE = 2, PGFX_HANDLE_TEXTURE = 3 };

struct PgfxHandleState {
    std::int32_t Live;             // names a live emitter, a sprite in use, a loaded texture
    std::int32_t EverGiven;        // emitters: the plug-in handed this handle out in this run
    std::int32_t Released;         // emitters: the release log holds it (Release below is filled)
    PgfxEmitterRelease Release;
    std::uint32_t Particles;       // emitters: live particles
    std::int32_t ChannelID;        // emitters and sprites: the channel it draws in
    std::uint32_t Width, Height;   // textures: the image's size
};

}  // extern "C"

#ifdef PGFX_INSPECTION_EXPORTED
#define PGFX_INSPECTION_API extern "C" __attribute__((visibility("default")))
// Fills *out (`size` bytes, at least sizeof(PgfxInspection)); 1, or 0 for a
// null pointer or a record too small.
PGFX_INSPECTION_API int PGFX_Inspect(PgfxInspection* out, std::uint32_t size);
// Fills *out about `handle` of `kind`; 1, or 0 for a null pointer, a record
// too small or an unknown kind.
PGFX_INSPECTION_API int PGFX_InspectHandle(std::int32_t kind, std::int32_t handle, PgfxHandleState* out,
                                           std::uint32_t size);
#endif

namespace pgfx {

struct ParticleEmitter;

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
// The hooks the subsystems call; each only counts or logs.
void NoteEmitterReleased(const ParticleEmitter& emitter);
void NoteQuadDropped(std::uint32_t channel);
void NoteQuadsDrawn(std::uint32_t channel, std::uint32_t quads);
void NoteFrameEnded();
// Back to the state at load (tests that start over).
void ResetInspection();
#else
inline void NoteEmitterReleased(const ParticleEmitter&) {}
inline void NoteQuadDropped(std::uint32_t) {}
inline void NoteQuadsDrawn(std::uint32_t, std::uint32_t) {}
inline void NoteFrameEnded() {}
inline ReleaseReasonScope::ReleaseReasonScope(std::int32_t reason) : saved_(reason) {}
inline ReleaseReasonScope::~ReleaseReasonScope() = default;
inline void ResetInspection() {}
#endif

}  // namespace pgfx
