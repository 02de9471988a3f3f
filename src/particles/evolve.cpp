// Evolve: an emitter run ahead in fixed steps of 0.1 s without building
// quads, and the plain particle step (no sizes, colours or vertices) that it
// takes.
#include <algorithm>
#include <cstdint>

#include "particles/emitters.h"
#include "particles/particle_store.h"
#include "render/particle_buffer.h"

namespace pgfx {

void AdvanceParticles(ParticleEmitter* emitter, float dt) {
    if (!gEmitters.Ready || !emitter) return;
    if (emitter->Buffer) emitter->Buffer->QuadCount = 0;
    const bool alignToVelocity = (emitter->EmitterFlags & kUseVelocityParticles) != 0;
    ParticleBlock* blocks = emitter->Particles;
    for (std::uint32_t i = 0; i < emitter->LiveCount; ++i) {
        auto value = [&](ParticleField f) -> float& { return ParticleValue(blocks, i, f); };
        float& timeLeft = value(kTimeLeft);
        timeLeft -= dt;
        if (!(timeLeft > 0.0f)) continue;
        const float t = (value(kLife) - timeLeft) / value(kLife);
        const float velocityX = Lerp(value(kStartVelocityX), value(kEndVelocityX), t);
        const float velocityY = Lerp(value(kStartVelocityY), value(kEndVelocityY), t);
        if (!alignToVelocity) value(kAngle) += value(kRotationSpeed) * dt;
        value(kPositionX) += (velocityX + emitter->ForceX) * dt;
        value(kPositionY) += (velocityY + emitter->ForceY) * dt;
    }
}

namespace {

constexpr float kEvolveStep = 0.1f;  // seconds

// Today's Evolve: whole steps of 0.1 s while time is left, the emissions
// due over the whole time spread evenly over the steps.
void EvolveInSteps(ParticleEmitter* emitter, float seconds) {
    float timeLeft = seconds;
    const std::uint32_t steps = TruncatedCount(timeLeft / kEvolveStep);
    const std::uint32_t total = TruncatedCount(emitter->EmittionRate * timeLeft);
    // With no whole step (0 < time < 0.1) nothing is emitted.
    const float share = steps != 0 ? static_cast<float>(total) / static_cast<float>(steps) : 0.0f;
    float carry = 0.0f;
    while (timeLeft > 0.0f) {
        const float next = timeLeft - kEvolveStep;
        // A time so large that a step no longer changes it would never run out.
        if (next == timeLeft) break;
        timeLeft = next;
        carry += share;
        std::uint32_t emissions = 0;
        if (carry > 1.0f) {
            emissions = TruncatedCount(carry);
            carry -= static_cast<float>(emissions);
        }
        EmitRepeatedly(emitter, emissions);
        RemoveDeadParticles(emitter);
        AdvanceParticles(emitter, kEvolveStep);
    }
}

// Moves the particles still alive to the front, in their order, and drops
// the rest: all of them at once, where the removal of a frame step leaves a
// dead particle moved into a slot for the next one.
void KeepLiveParticles(ParticleEmitter* emitter) {
    std::uint32_t kept = 0;
    for (std::uint32_t slot = 0; slot < emitter->LiveCount; ++slot) {
        if (!(ParticleValue(emitter->Particles, slot, kTimeLeft) > 0.0f)) continue;
        if (slot != kept) CopyParticle(emitter->Particles, slot, kept);
        ++kept;
    }
    emitter->LiveCount = kept;
}

}  // namespace

float EvolveHorizon(const ParticleEmitter* emitter) {
    // The longest life a new particle can draw: the larger end of the range
    // (a negative deviation puts the base on top); NaN and lives of 0 or
    // less count as nothing.
    float longest = 0.0f;
    for (float life : {emitter->ParticleLife.Base, emitter->ParticleLife.Max}) {
        if (life > longest) longest = life;
    }
    return std::clamp(longest, kEvolveShortestHorizon, kEvolveLongestHorizon);
}

namespace {

// Particles made by one emission: a negative count fills the emitter.
std::uint64_t ParticlesPerEmission(const ParticleEmitter* emitter) {
    return emitter->ParticlesPerEmittion < 0 ? emitter->Capacity
                                             : static_cast<std::uint64_t>(emitter->ParticlesPerEmittion);
}

}  // namespace

std::uint64_t EvolveStepWork(const ParticleEmitter* emitter, float seconds) {
    const float stepped = std::min(seconds, EvolveHorizon(emitter));
    const std::uint64_t perEmission = ParticlesPerEmission(emitter);
    const std::uint64_t emitted = std::uint64_t{TruncatedCount(emitter->EmittionRate * stepped)} * perEmission;
    const std::uint64_t held = std::min<std::uint64_t>(emitter->Capacity, std::uint64_t{emitter->LiveCount} + emitted);
    const std::uint64_t born =
        std::min<std::uint64_t>(held, std::uint64_t{TruncatedCount(emitter->EmittionRate * kEvolveStep)} * perEmission);
    return held + kEvolveBirthWork * born;
}

float EvolveWorkHorizon(const ParticleEmitter* emitter, float seconds) {
    const float horizon = EvolveHorizon(emitter);
    const std::uint64_t work = EvolveStepWork(emitter, seconds);
    if (work == 0) return horizon;
    const std::uint64_t steps = std::max<std::uint64_t>(1, kEvolveWork / work);
    return std::min(horizon, static_cast<float>(steps) * kEvolveStep);
}

void EvolveEmitter(ParticleEmitter* emitter, float seconds) {
    if (!gEmitters.Ready || !emitter) return;
    if (!(emitter->EmitterFlags & kProcessWhenOffScreen) && IsEmitterOffScreen(emitter, false)) return;

    // A particle born more than its emitter's longest life before the end of
    // the time is gone by then, so only the last stretch of a long time can
    // leave a particle that shows: the start of a time beyond the horizon is
    // skipped. The particles already there age (and move) through the
    // skipped part at once, nothing is emitted and no random number is
    // taken; then the last horizon's worth runs step by step, exactly as a
    // time of the horizon itself does. Times up to the horizon run as they
    // always have.
    //
    // Each step walks every particle, so the horizon is also kept to the
    // steps that a bounded amount of work allows: an emitter that may hold
    // many particles during the call runs fewer steps, the last ones, and
    // shows the part of its effect that they make. Emitters of ordinary
    // size are never shortened.
    const float horizon = EvolveWorkHorizon(emitter, seconds);
    if (seconds > horizon) {
        AdvanceParticles(emitter, seconds - horizon);
        KeepLiveParticles(emitter);
        seconds = horizon;
    }
    EvolveInSteps(emitter, seconds);
}

}  // namespace pgfx
