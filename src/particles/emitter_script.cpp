// Script functions of the particle emitters. Every function but Create,
// Clone and ReleaseAll takes a handle first; a handle that names no live
// emitter makes it do nothing. Floats arrive as their bit patterns.
#include <cstdint>

#include "particles/emitters.h"
#include "plugin/handshake.h"
#include "plugin/script_functions.h"
#include "render/particle_buffer.h"
#include "support/float_bits.h"
#include "support/inspection_hooks.h"

namespace pgfx::script {

namespace {

// Shared path of the setters below: the handle is looked up afresh on every call, and the change
// runs only when an emitter is found, so no setter keeps a pointer between script calls. The
// change is called before this function returns, which is what lets the lambdas capture the
// setters' parameters by reference.
template <typename Change>
void WithEmitter(std::int32_t handle, Change&& change) {
    if (ParticleEmitter* emitter = FindEmitter(handle)) change(*emitter);
}

// Degrees (per second) to radians (per second); either zero gives +0.
float Radians(std::int32_t degreesBits) {
    const float degrees = FloatFromBits(degreesBits);
    if (degrees == 0.0f) return 0.0f;
    return RadiansFromDegrees(degrees);
}

// Keeps the low 8 bits of each value, so out-of-range input wraps instead of being clamped as the
// fade colours are: 300 becomes 44, 256 becomes 0 and -1 becomes 255.
Colour8 LowBytes(std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a) {
    return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b),
            static_cast<std::uint8_t>(a)};
}

Point2 PointFromBits(std::int32_t xBits, std::int32_t yBits) { return {FloatFromBits(xBits), FloatFromBits(yBits)}; }

// A range's half: its base or its deviation; the top follows.
template <typename T>
void SetRangeBase(std::int32_t handle, Range<T> ParticleEmitter::*range, T base) {
    // The pointer to member picks the range, so one helper serves floats, points and colours.
    // BirthParticle draws from these ranges once per particle, so a new setting reaches only
    // particles born after it.
    WithEmitter(handle, [&](ParticleEmitter& e) { (e.*range).SetBase(base); });
}

template <typename T>
void SetRangeDeviation(std::int32_t handle, Range<T> ParticleEmitter::*range, T deviation) {
    WithEmitter(handle, [&](ParticleEmitter& e) { (e.*range).SetDeviation(deviation); });
}

// Any non-zero value sets the flag, not just 1; the emitter's other flag bits are left as they
// were.
void SetFlag(ParticleEmitter& e, std::uint32_t flag, std::int32_t trueFalse) {
    if (trueFalse != 0) {
        e.EmitterFlags |= flag;
    } else {
        e.EmitterFlags &= ~flag;
    }
}

}  // namespace

std::int32_t VELT_PARTICLE_EMITTER_Create(std::int32_t MaxParticlesForThisEmitter) {
    // The guarded body has no return value, so the new handle comes out through this captured
    // local. Reading it afterwards relies on RunGuarded finishing the body before it returns.
    std::int32_t handle = 0;
    RunGuarded([&] { handle = CreateEmitter(MaxParticlesForThisEmitter); });
    return handle;
}

std::int32_t VELT_PARTICLE_EMITTER_Clone(std::int32_t SourceParticleEmitterHandle) {
    std::int32_t handle = 0;
    RunGuarded([&] { handle = CloneEmitter(SourceParticleEmitterHandle); });
    return handle;
}

void VELT_PARTICLE_EMITTER_Release(std::int32_t ParticleEmitterHandle) {
    RunGuarded([&] { ReleaseEmitter(ParticleEmitterHandle); });
}

void VELT_PARTICLE_EMITTER_ReleaseAll() {
    RunGuarded([] {
        // The scope object must live until the release call below has finished, so that the
        // emitters go under this reason rather than the life-ran-out one that UpdateEmitters sets.
        const ReleaseReasonScope reason(PGFX_RELEASED_BY_RELEASE_ALL);
        ReleaseAllEmitters();
    });
}

void VELT_PARTICLE_EMITTER_Evolve(std::int32_t ParticleEmitterHandle, std::int32_t TimeToEvolveByBits) {
    // The time is passed on as given; the TimeScalar that AdvanceFrame multiplies into the frame
    // step is not applied here.
    WithEmitter(ParticleEmitterHandle, [&](ParticleEmitter& e) { EvolveEmitter(&e, FloatFromBits(TimeToEvolveByBits)); });
}

void VELT_PARTICLE_EMITTER_Start(std::int32_t ParticleEmitterHandle) {
    // RunEmitter tests for exactly 1 before it counts down the life or emits. The emission time
    // and count are not reset, so starting a running emitter again changes nothing.
    WithEmitter(ParticleEmitterHandle, [](ParticleEmitter& e) { e.Running = 1; });
}

void VELT_PARTICLE_EMITTER_SetType(std::int32_t ParticleEmitterHandle, std::int32_t EmitterType) {
    // The type is stored unchecked. One without a case of its own is treated as on screen by
    // IsEmitterOffScreen, and BirthPoint puts its particles at the first corner of SpawnArea.
    WithEmitter(ParticleEmitterHandle, [&](ParticleEmitter& e) { e.EmitterType = EmitterType; });
}

void VELT_PARTICLE_EMITTER_SetLife(std::int32_t ParticleEmitterHandle, std::int32_t EmitterLifeBits) {
    // At zero or below the emitter stops emitting, and UpdateEmitters releases it once its last
    // particle is gone, whether or not it was ever started. The handle then names no live emitter.
    WithEmitter(ParticleEmitterHandle, [&](ParticleEmitter& e) { e.EmitterLife = FloatFromBits(EmitterLifeBits); });
}

void VELT_PARTICLE_EMITTER_SetEmittionRate(std::int32_t ParticleEmitterHandle, std::int32_t EmittionRateBits) {
    // The schedule compares rate times total emission time with the emissions already counted, so
    // a change acts on the whole past. After 2 s at 10 the count is 20: a rate of 20 makes 40 due,
    // 20 of them at once, while a rate of 5 gives nothing new until 4.2 s.
    WithEmitter(ParticleEmitterHandle, [&](ParticleEmitter& e) { e.EmittionRate = FloatFromBits(EmittionRateBits); });
}

void VELT_PARTICLE_EMITTER_SetParticlesPerEmittion(std::int32_t ParticleEmitterHandle, std::int32_t ParticlesPerEmittion) {
    // With 0, CanEmit refuses every emission, yet RunEmitter still counts them as they fall due,
    // so they are not caught up when the number is raised again.
    WithEmitter(ParticleEmitterHandle, [&](ParticleEmitter& e) { e.ParticlesPerEmittion = ParticlesPerEmittion; });
}

void VELT_PARTICLE_EMITTER_SetPosition1(std::int32_t ParticleEmitterHandle, std::int32_t PosXBits, std::int32_t PosYBits) {
    WithEmitter(ParticleEmitterHandle, [&](ParticleEmitter& e) {
        e.Position1 = PointFromBits(PosXBits, PosYBits);
        // BirthPoint reads SpawnArea, not the positions, and the visibility test never fills it in
        // for a point emitter; without this copy a point emitter would not move. For lines and
        // rectangles that test later replaces the area with the visible part.
        e.SpawnArea.x1 = e.Position1.x;
        e.SpawnArea.y1 = e.Position1.y;
    });
}

void VELT_PARTICLE_EMITTER_SetPosition2(std::int32_t ParticleEmitterHandle, std::int32_t PosXBits, std::int32_t PosYBits) {
    WithEmitter(ParticleEmitterHandle, [&](ParticleEmitter& e) {
        // Point emitters ignore this position. The clipping of a rectangle takes Position1 as its
        // left-top corner and Position2 as its right-bottom one.
        e.Position2 = PointFromBits(PosXBits, PosYBits);
        e.SpawnArea.x2 = e.Position2.x;
        e.SpawnArea.y2 = e.Position2.y;
    });
}

void VELT_PARTICLE_EMITTER_SetForce(std::int32_t ParticleEmitterHandle, std::int32_t ForceXBits, std::int32_t ForceYBits) {
    WithEmitter(ParticleEmitterHandle, [&](ParticleEmitter& e) {
        e.ForceX = FloatFromBits(ForceXBits);
        e.ForceY = FloatFromBits(ForceYBits);
    });
}

void VELT_PARTICLE_EMITTER_SetBlendMode(std::int32_t ParticleEmitterHandle, std::int32_t BlendMode) {
    WithEmitter(ParticleEmitterHandle, [&](ParticleEmitter& e) {
        // The mode is kept both in the emitter and in its particle buffer, so the two must be
        // changed together; the texture and channel setters follow the same rule.
        e.BlendMode = BlendMode;
        SetParticleBufferBlendMode(e.Buffer, BlendMode);
    });
}

void VELT_PARTICLE_EMITTER_SetTexture(std::int32_t ParticleEmitterHandle, std::int32_t TextureHandle) {
    WithEmitter(ParticleEmitterHandle, [&](ParticleEmitter& e) {
        e.TextureHandle = TextureHandle;
        SetParticleBufferTexture(e.Buffer, TextureHandle);
    });
}

void VELT_PARTICLE_EMITTER_SetChannelID(std::int32_t ParticleEmitterHandle, std::int32_t ChannelID) {
    WithEmitter(ParticleEmitterHandle, [&](ParticleEmitter& e) {
        e.ChannelID = ChannelID;
        // The buffer takes the channel unsigned: -1 stays -1 in the emitter but reaches the buffer
        // as 4294967295.
        SetParticleBufferChannel(e.Buffer, static_cast<std::uint32_t>(ChannelID));
    });
}

void VELT_PARTICLE_EMITTER_SetNoTimeOut(std::int32_t ParticleEmitterHandle, std::int32_t TrueFalse) {
    // The flag only halts the countdown. An emitter whose life is already zero or less still does
    // not emit and can still be released; clearing the flag resumes from the life that is left.
    WithEmitter(ParticleEmitterHandle, [&](ParticleEmitter& e) { SetFlag(e, kNoTimeOut, TrueFalse); });
}

void VELT_PARTICLE_EMITTER_SetUseVelocityParticles(std::int32_t ParticleEmitterHandle, std::int32_t TrueFalse) {
    WithEmitter(ParticleEmitterHandle, [&](ParticleEmitter& e) { SetFlag(e, kUseVelocityParticles, TrueFalse); });
}

void VELT_PARTICLE_EMITTER_SetProcessWhenOffScreen(std::int32_t ParticleEmitterHandle, std::int32_t TrueFalse) {
    // When set, RunEmitter skips the visibility test, and with it the clipping of SpawnArea, which
    // then keeps its last value until a position setter writes it.
    WithEmitter(ParticleEmitterHandle, [&](ParticleEmitter& e) { SetFlag(e, kProcessWhenOffScreen, TrueFalse); });
}

void VELT_PARTICLE_EMITTER_SetDrawOrderReversed(std::int32_t ParticleEmitterHandle, std::int32_t TrueFalse) {
    // Stored as given, not reduced to 0 or 1 as a flag bit would be.
    WithEmitter(ParticleEmitterHandle, [&](ParticleEmitter& e) { e.DrawOrderReversed = TrueFalse; });
}

// Ranges: each setter stores its half of the range.

void VELT_PARTICLE_EMITTER_SetStartVelocity(std::int32_t ParticleEmitterHandle, std::int32_t VelocityXBits, std::int32_t VelocityYBits) {
    // The x and y parts are drawn with separate random fractions, so a range of velocities fills a
    // box rather than a line between its two ends.
    SetRangeBase(ParticleEmitterHandle, &ParticleEmitter::StartVelocity, PointFromBits(VelocityXBits, VelocityYBits));
}

void VELT_PARTICLE_EMITTER_SetStartVelocity_Deviation(std::int32_t ParticleEmitterHandle, std::int32_t VelocityDeviationXBits, std::int32_t VelocityDeviationYBits) {
    SetRangeDeviation(ParticleEmitterHandle, &ParticleEmitter::StartVelocity, PointFromBits(VelocityDeviationXBits, VelocityDeviationYBits));
}

void VELT_PARTICLE_EMITTER_SetEndVelocity(std::int32_t ParticleEmitterHandle, std::int32_t VelocityXBits, std::int32_t VelocityYBits) {
    SetRangeBase(ParticleEmitterHandle, &ParticleEmitter::EndVelocity, PointFromBits(VelocityXBits, VelocityYBits));
}

void VELT_PARTICLE_EMITTER_SetEndVelocity_Deviation(std::int32_t ParticleEmitterHandle, std::int32_t VelocityDeviationXBits, std::int32_t VelocityDeviationYBits) {
    SetRangeDeviation(ParticleEmitterHandle, &ParticleEmitter::EndVelocity, PointFromBits(VelocityDeviationXBits, VelocityDeviationYBits));
}

void VELT_PARTICLE_EMITTER_SetStartWidth(std::int32_t ParticleEmitterHandle, std::int32_t WidthBits) {
    SetRangeBase(ParticleEmitterHandle, &ParticleEmitter::StartWidth, FloatFromBits(WidthBits));
}

void VELT_PARTICLE_EMITTER_SetStartWidth_Deviation(std::int32_t ParticleEmitterHandle, std::int32_t WidthDeviationBits) {
    SetRangeDeviation(ParticleEmitterHandle, &ParticleEmitter::StartWidth, FloatFromBits(WidthDeviationBits));
}

void VELT_PARTICLE_EMITTER_SetEndWidth(std::int32_t ParticleEmitterHandle, std::int32_t WidthBits) {
    SetRangeBase(ParticleEmitterHandle, &ParticleEmitter::EndWidth, FloatFromBits(WidthBits));
}

void VELT_PARTICLE_EMITTER_SetEndWidth_Deviation(std::int32_t ParticleEmitterHandle, std::int32_t WidthDeviationBits) {
    SetRangeDeviation(ParticleEmitterHandle, &ParticleEmitter::EndWidth, FloatFromBits(WidthDeviationBits));
}

void VELT_PARTICLE_EMITTER_SetStartHeight(std::int32_t ParticleEmitterHandle, std::int32_t HeightBits) {
    // Width and height are drawn independently, so giving both a deviation varies the proportions
    // of the particles as well as their size.
    SetRangeBase(ParticleEmitterHandle, &ParticleEmitter::StartHeight, FloatFromBits(HeightBits));
}

void VELT_PARTICLE_EMITTER_SetStartHeight_Deviation(std::int32_t ParticleEmitterHandle, std::int32_t HeightDeviationBits) {
    SetRangeDeviation(ParticleEmitterHandle, &ParticleEmitter::StartHeight, FloatFromBits(HeightDeviationBits));
}

void VELT_PARTICLE_EMITTER_SetEndHeight(std::int32_t ParticleEmitterHandle, std::int32_t HeightBits) {
    SetRangeBase(ParticleEmitterHandle, &ParticleEmitter::EndHeight, FloatFromBits(HeightBits));
}

void VELT_PARTICLE_EMITTER_SetEndHeight_Deviation(std::int32_t ParticleEmitterHandle, std::int32_t HeightDeviationBits) {
    SetRangeDeviation(ParticleEmitterHandle, &ParticleEmitter::EndHeight, FloatFromBits(HeightDeviationBits));
}

void VELT_PARTICLE_EMITTER_SetStartAngle(std::int32_t ParticleEmitterHandle, std::int32_t AngleBits) {
    // The script gives degrees but the range holds radians: 180 is stored as about 3.1416. The
    // deviation has to be converted in the same way, as both halves belong to one range.
    SetRangeBase(ParticleEmitterHandle, &ParticleEmitter::StartAngle, Radians(AngleBits));
}

void VELT_PARTICLE_EMITTER_SetStartAngle_Deviation(std::int32_t ParticleEmitterHandle, std::int32_t AngleDeviationBits) {
    SetRangeDeviation(ParticleEmitterHandle, &ParticleEmitter::StartAngle, Radians(AngleDeviationBits));
}

void VELT_PARTICLE_EMITTER_SetRotation(std::int32_t ParticleEmitterHandle, std::int32_t RotationBits) {
    SetRangeBase(ParticleEmitterHandle, &ParticleEmitter::Rotation, Radians(RotationBits));
}

void VELT_PARTICLE_EMITTER_SetRotation_Deviation(std::int32_t ParticleEmitterHandle, std::int32_t RotationDeviationBits) {
    SetRangeDeviation(ParticleEmitterHandle, &ParticleEmitter::Rotation, Radians(RotationDeviationBits));
}

void VELT_PARTICLE_EMITTER_SetParticleLife(std::int32_t ParticleEmitterHandle, std::int32_t LifeBits) {
    // The drawn life also becomes the particle's TimeLeft, so a particle born with zero or less
    // counts as dead at the next removal that looks at it.
    SetRangeBase(ParticleEmitterHandle, &ParticleEmitter::ParticleLife, FloatFromBits(LifeBits));
}

void VELT_PARTICLE_EMITTER_SetParticleLife_Deviation(std::int32_t ParticleEmitterHandle, std::int32_t LifeDeviationBits) {
    SetRangeDeviation(ParticleEmitterHandle, &ParticleEmitter::ParticleLife, FloatFromBits(LifeDeviationBits));
}

void VELT_PARTICLE_EMITTER_SetStartColour(std::int32_t ParticleEmitterHandle, std::int32_t R, std::int32_t G, std::int32_t B, std::int32_t A) {
    SetRangeBase(ParticleEmitterHandle, &ParticleEmitter::StartColour, LowBytes(R, G, B, A));
}

void VELT_PARTICLE_EMITTER_SetStartColour_Deviation(std::int32_t ParticleEmitterHandle, std::int32_t R, std::int32_t G, std::int32_t B, std::int32_t A) {
    // Deviations go through the same byte conversion as base colours, so a negative one does not
    // reach downwards: -10 is stored as 246.
    SetRangeDeviation(ParticleEmitterHandle, &ParticleEmitter::StartColour, LowBytes(R, G, B, A));
}

void VELT_PARTICLE_EMITTER_SetEndColour(std::int32_t ParticleEmitterHandle, std::int32_t R, std::int32_t G, std::int32_t B, std::int32_t A) {
    // Each channel of the end colour is drawn on its own and apart from the start colour, so a
    // particle near the top of one range may be near the bottom of the other.
    SetRangeBase(ParticleEmitterHandle, &ParticleEmitter::EndColour, LowBytes(R, G, B, A));
}

void VELT_PARTICLE_EMITTER_SetEndColour_Deviation(std::int32_t ParticleEmitterHandle, std::int32_t R, std::int32_t G, std::int32_t B, std::int32_t A) {
    SetRangeDeviation(ParticleEmitterHandle, &ParticleEmitter::EndColour, LowBytes(R, G, B, A));
}

}  // namespace pgfx::script
