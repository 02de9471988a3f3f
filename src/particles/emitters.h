// Particle emitters: the emitter and particle records, the emitter list, the
// system's set-up and tear-down, the per-frame step that the frame and the
// event handler call, and the operations the script functions are made of.
//
// Units: positions and sizes in world units (native pixels before the scroll
// offsets and the emitter scale turn them into back-buffer pixels),
// velocities and forces in world units per second, times in seconds, angles
// in radians, rotation speeds in radians per second, colours 0..255.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "support/numeric.h"
#include "textures/texture_cache.h"

namespace pgfx {

struct LinkedList;
struct ListNode;
struct ParticleBuffer;
struct ParticleBlock;

// Emitter flag bits.
constexpr std::uint32_t kNoTimeOut = 1;
constexpr std::uint32_t kUseVelocityParticles = 2;
constexpr std::uint32_t kProcessWhenOffScreen = 4;

// Emitter shapes.
constexpr std::int32_t kEmitterPoint = 0;
constexpr std::int32_t kEmitterLine = 1;
constexpr std::int32_t kEmitterRectangle = 2;

struct Colour8 {
    std::uint8_t R, G, B, A;
};

struct ColourF {
    float R, G, B, A;
};

struct SpawnRect {
    float x1, y1, x2, y2;
};

// The top of a range: base plus deviation, per channel and saturating at 255
// for a colour.
inline float RangeMax(float base, float deviation) { return base + deviation; }
inline Point2 RangeMax(Point2 base, Point2 deviation) { return {base.x + deviation.x, base.y + deviation.y}; }
inline Colour8 RangeMax(Colour8 base, Colour8 deviation) {
    auto channel = [](std::uint8_t b, std::uint8_t d) {
        const unsigned sum = unsigned{b} + unsigned{d};
        return sum >= 255 ? std::uint8_t{255} : static_cast<std::uint8_t>(sum);
    };
    return {channel(base.R, deviation.R), channel(base.G, deviation.G), channel(base.B, deviation.B),
            channel(base.A, deviation.A)};
}

// A range that birth draws a value from, between Base and Max: the base and
// the deviation as the script set them, and the top that the two give,
// brought up to date whenever either is set. A negative deviation puts the
// top below the base; the draw runs from the one to the other either way.
template <typename T>
struct Range {
    T Base;
    T Deviation;
    T Max;  // RangeMax(Base, Deviation)

    void SetBase(T base) {
        Base = base;
        Max = RangeMax(Base, Deviation);
    }
    void SetDeviation(T deviation) {
        Deviation = deviation;
        Max = RangeMax(Base, Deviation);
    }
};

// One particle, as birth draws it and the particle step keeps it. The
// emitter stores its particles in blocks of four (particles/particle_store.h);
// this record is one of them unpacked. The current velocity, size and colour
// are not kept: the step derives them from the age fraction each time, and
// only the vertices show them.
struct Particle {
    float Life;  // seconds, drawn at birth
    float StartWidth;
    float StartHeight;
    ColourF StartColour;
    Point2 StartVelocity;
    float EndWidth;
    float EndHeight;
    ColourF EndColour;
    Point2 EndVelocity;
    float TimeLeft;  // dead when not above 0
    float Angle;     // radians
    Point2 Position;  // centre of the quad, world units
    float RotationSpeed;  // radians per second
};

struct ParticleEmitter {
    std::int32_t Allocated;
    std::int32_t Running;
    pgfx::TextureHandle TextureHandle;
    std::int32_t BlendMode;
    std::int32_t ChannelID;
    std::int32_t DrawOrderReversed;  // stored and cloned; nothing reads it
    Point2 Position1;  // point; line end; rectangle top-left
    Point2 Position2;  // line end; rectangle bottom-right
    SpawnRect SpawnArea;  // where particles are born, narrowed by culling
    std::int32_t EmitterType;
    float EmittionRate;  // emissions per second
    std::int32_t ParticlesPerEmittion;
    float EmitterLife;  // seconds of emission left
    std::uint32_t EmitterFlags;
    float EmissionTime;  // seconds accumulated while running with life left
    std::uint32_t EmissionCount;
    // What each new particle draws its values from.
    Range<Colour8> StartColour;
    Range<Colour8> EndColour;
    Range<Point2> StartVelocity;
    Range<Point2> EndVelocity;
    Range<float> StartAngle;  // radians
    Range<float> Rotation;    // radians per second
    Range<float> StartWidth;
    Range<float> EndWidth;
    Range<float> StartHeight;
    Range<float> EndHeight;
    Range<float> ParticleLife;  // seconds
    float ForceX;  // drift added to every particle's velocity
    float ForceY;
    std::uint32_t MaxParticles;  // limit of LiveCount; equals Capacity
    std::uint32_t Capacity;
    std::uint32_t LiveCount;  // live particles fill Particles[0 .. LiveCount - 1]
    ParticleBuffer* Buffer;  // owned
    ParticleBlock* Particles;  // owned, Capacity slots in blocks of four
    void* ParticleMemory;      // the allocation that holds Particles
    // The script handle: never 0 and never given to another emitter in a
    // run, so a stale handle can be recognised instead of followed.
    std::uint32_t Handle;
};

struct EmitterSystem {
    LinkedList* List = nullptr;  // ParticleEmitter records, newest first
    std::int32_t Ready = 0;
    std::uint32_t NextHandle = 1;  // 0 once every 32-bit handle has been used
    // Live emitters by handle: their nodes in List, so that a script call
    // finds its emitter, and a release unlinks it, without walking the list.
    std::unordered_map<std::uint32_t, ListNode*> Nodes;
};

extern EmitterSystem gEmitters;

// Set-up and tear-down.
void InitialiseEmitters();  // at device initialisation; ends every emitter
void ShutdownEmitters();
void ReleaseAllEmitters();  // ends every emitter; the system stays ready

// The live emitter that a script handle names, or null, in constant time.
// Leaves the list's iteration cursor alone, so it is safe during a walk.
ParticleEmitter* FindEmitter(std::int32_t handle);

// Script-level operations; handles that name no live emitter are ignored.
// Create and Clone return 0 when the emitter cannot be made, leaving nothing.
std::int32_t CreateEmitter(std::int32_t maxParticles);
std::int32_t CloneEmitter(std::int32_t source);
void ReleaseEmitter(std::int32_t handle);
void ReleaseEmitterRecord(ParticleEmitter* emitter);

// Per-frame step: culls, emits, removes dead particles and writes every
// emitter's quads; then releases spent emitters.
void UpdateEmitters(float dt);

// Pieces of the step, shared with Evolve.
// The visibility test: true when off screen; rewrites SpawnArea of a visible
// line or rectangle. `useScale` false leaves the emitter scale out (Evolve).
bool IsEmitterOffScreen(ParticleEmitter* emitter, bool useScale);
void EmitParticles(ParticleEmitter* emitter);
// `count` emissions, stopping early once the emitter is full or emits no
// particles per emission, when the rest would make nothing anyway.
void EmitRepeatedly(ParticleEmitter* emitter, std::uint32_t count);
void RemoveDeadParticles(ParticleEmitter* emitter);
// The removal for the slots of one block of four, from `first` on, while
// they are live: the part of RemoveDeadParticles that the step runs just
// before stepping the block.
void RemoveDeadInBlock(ParticleEmitter* emitter, std::uint32_t first);
// Ages, moves and turns the particles and writes their quads.
void UpdateParticles(ParticleEmitter* emitter, float dt);
// RemoveDeadParticles and then UpdateParticles, in one pass over the particles.
void RemoveDeadAndUpdateParticles(ParticleEmitter* emitter, float dt);
// Evolve's particle step: no sizes, colours or vertices.
void AdvanceParticles(ParticleEmitter* emitter, float dt);
// Runs the emitter ahead by `seconds` in steps of 0.1 s, building no quads.
// Only the last EvolveWorkHorizon seconds of a longer time run in steps:
// before them the particles already there age at once and nothing is
// emitted, so a call costs at most the horizon's 0.1 s steps whatever it is
// asked, and about kEvolveWork particle steps at most.
void EvolveEmitter(ParticleEmitter* emitter, float seconds);
// The longest life a particle of the emitter can draw, kept between 60 s
// and 600 s.
constexpr float kEvolveShortestHorizon = 60.0f;
constexpr float kEvolveLongestHorizon = 600.0f;
float EvolveHorizon(const ParticleEmitter* emitter);
// The work of one Evolve, counted in particle steps (one particle walked by
// one 0.1 s step); a birth, which draws some twenty random numbers, counts
// as five. A step counts P, the most particles the emitter can hold during
// the call (its capacity, or, when fewer, the particles there now and those
// that the stepped part of the time emits), and five for each particle it
// can emit in one step at its rate (at most P). The horizon is then kept to
// max(1, kEvolveWork / that) steps: about a second on one core for the
// largest emitter, full or emptied and filled again at every step. No
// emitter whose step counts up to 10,000 is changed at all (6,000 steps,
// the longest horizon: 9,000 particles emitting 200 a second, say), nor at
// the shortest horizon of 600 steps one whose step counts up to 100,000.
constexpr std::uint64_t kEvolveWork = 60'000'000;
constexpr std::uint64_t kEvolveBirthWork = 5;
// The work that one step of an Evolve by `seconds` counts.
std::uint64_t EvolveStepWork(const ParticleEmitter* emitter, float seconds);
// The horizon of an Evolve by `seconds`: EvolveHorizon, kept to the steps
// that kEvolveWork allows.
float EvolveWorkHorizon(const ParticleEmitter* emitter, float seconds);

}  // namespace pgfx
