// The inspection record: the layout a host reads the plug-in's counts in
// (live emitters, particles, sprites and textures, quads drawn and dropped per
// channel, why emitters went away). Plain C data, header-only, so that a host
// and every layer of the plug-in can share it; the entry points that fill it
// are in plugin/inspection.h, the counts behind it in support/inspection_hooks.h.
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

// The plug-in's limits that the counts below run up to, for hosts that explain
// a full table or channel: the sprite and texture slots, the single quads a
// channel takes in a frame, the channel the fades draw in, and the handle
// VELT_SPRITE_Create returns when every sprite slot is taken. The plug-in
// checks at build time that they are its own.
#define PGFX_INSPECTION_SPRITE_SLOTS 1024
#define PGFX_INSPECTION_TEXTURE_SLOTS 4096
#define PGFX_INSPECTION_QUADS_PER_CHANNEL 50
#define PGFX_INSPECTION_FADE_CHANNEL 8
#define PGFX_INSPECTION_NO_SPRITE (static_cast<std::int32_t>(0xDEADF00Du))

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
    // (single quads and particles) and quads dropped because the channel's
    // PGFX_INSPECTION_QUADS_PER_CHANNEL places were full. The "this frame" counts run from the end of the last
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
