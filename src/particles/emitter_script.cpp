// Script functions of this subsystem (handlers registered with the engine).
#include "plugin/script_functions.h"

namespace pgfx::script {

std::int32_t VELT_PARTICLE_EMITTER_Create(std::int32_t /*MaxParticlesForThisEmitter*/) {
    // not built yet
    return 0;
}

void VELT_PARTICLE_EMITTER_Release(std::int32_t /*ParticleEmitterHandle*/) {
    // not built yet
}

void VELT_PARTICLE_EMITTER_SetType(std::int32_t /*ParticleEmitterHandle*/, std::int32_t /*EmitterType*/) {
    // not built yet
}

void VELT_PARTICLE_EMITTER_SetLife(std::int32_t /*ParticleEmitterHandle*/, std::int32_t /*EmitterLifeBits*/) {
    // not built yet
}

void VELT_PARTICLE_EMITTER_SetEmittionRate(std::int32_t /*ParticleEmitterHandle*/, std::int32_t /*EmittionRateBits*/) {
    // not built yet
}

void VELT_PARTICLE_EMITTER_SetParticlesPerEmittion(std::int32_t /*ParticleEmitterHandle*/, std::int32_t /*ParticlesPerEmittion*/) {
    // not built yet
}

void VELT_PARTICLE_EMITTER_SetPosition1(std::int32_t /*ParticleEmitterHandle*/, std::int32_t /*PosXBits*/, std::int32_t /*PosYBits*/) {
    // not built yet
}

void VELT_PARTICLE_EMITTER_SetPosition2(std::int32_t /*ParticleEmitterHandle*/, std::int32_t /*PosXBits*/, std::int32_t /*PosYBits*/) {
    // not built yet
}

void VELT_PARTICLE_EMITTER_SetStartVelocity(std::int32_t /*ParticleEmitterHandle*/, std::int32_t /*VelocityXBits*/, std::int32_t /*VelocityYBits*/) {
    // not built yet
}

void VELT_PARTICLE_EMITTER_SetStartVelocity_Deviation(std::int32_t /*ParticleEmitterHandle*/, std::int32_t /*VelocityDeviationXBits*/, std::int32_t /*VelocityDeviationYBits*/) {
    // not built yet
}

void VELT_PARTICLE_EMITTER_SetEndVelocity(std::int32_t /*ParticleEmitterHandle*/, std::int32_t /*VelocityXBits*/, std::int32_t /*VelocityYBits*/) {
    // not built yet
}

void VELT_PARTICLE_EMITTER_SetEndVelocity_Deviation(std::int32_t /*ParticleEmitterHandle*/, std::int32_t /*VelocityDeviationXBits*/, std::int32_t /*VelocityDeviationYBits*/) {
    // not built yet
}

void VELT_PARTICLE_EMITTER_SetStartWidth(std::int32_t /*ParticleEmitterHandle*/, std::int32_t /*WidthBits*/) {
    // not built yet
}

void VELT_PARTICLE_EMITTER_SetStartWidth_Deviation(std::int32_t /*ParticleEmitterHandle*/, std::int32_t /*WidthDeviationBits*/) {
    // not built yet
}

void VELT_PARTICLE_EMITTER_SetEndWidth(std::int32_t /*ParticleEmitterHandle*/, std::int32_t /*WidthBits*/) {
    // not built yet
}

void VELT_PARTICLE_EMITTER_SetEndWidth_Deviation(std::int32_t /*ParticleEmitterHandle*/, std::int32_t /*WidthDeviationBits*/) {
    // not built yet
}

void VELT_PARTICLE_EMITTER_SetStartHeight(std::int32_t /*ParticleEmitterHandle*/, std::int32_t /*HeightBits*/) {
    // not built yet
}

void VELT_PARTICLE_EMITTER_SetStartHeight_Deviation(std::int32_t /*ParticleEmitterHandle*/, std::int32_t /*HeightDeviationBits*/) {
    // not built yet
}

void VELT_PARTICLE_EMITTER_SetEndHeight(std::int32_t /*ParticleEmitterHandle*/, std::int32_t /*HeightBits*/) {
    // not built yet
}

void VELT_PARTICLE_EMITTER_SetEndHeight_Deviation(std::int32_t /*ParticleEmitterHandle*/, std::int32_t /*HeightDeviationBits*/) {
    // not built yet
}

void VELT_PARTICLE_EMITTER_SetStartAngle(std::int32_t /*ParticleEmitterHandle*/, std::int32_t /*AngleBits*/) {
    // not built yet
}

void VELT_PARTICLE_EMITTER_SetStartAngle_Deviation(std::int32_t /*ParticleEmitterHandle*/, std::int32_t /*AngleDeviationBits*/) {
    // not built yet
}

void VELT_PARTICLE_EMITTER_SetRotation(std::int32_t /*ParticleEmitterHandle*/, std::int32_t /*RotationBits*/) {
    // not built yet
}

void VELT_PARTICLE_EMITTER_SetRotation_Deviation(std::int32_t /*ParticleEmitterHandle*/, std::int32_t /*RotationDeviationBits*/) {
    // not built yet
}

void VELT_PARTICLE_EMITTER_SetStartColour(std::int32_t /*ParticleEmitterHandle*/, std::int32_t /*R*/, std::int32_t /*G*/, std::int32_t /*B*/, std::int32_t /*A*/) {
    // not built yet
}

void VELT_PARTICLE_EMITTER_SetStartColour_Deviation(std::int32_t /*ParticleEmitterHandle*/, std::int32_t /*R*/, std::int32_t /*G*/, std::int32_t /*B*/, std::int32_t /*A*/) {
    // not built yet
}

void VELT_PARTICLE_EMITTER_SetEndColour(std::int32_t /*ParticleEmitterHandle*/, std::int32_t /*R*/, std::int32_t /*G*/, std::int32_t /*B*/, std::int32_t /*A*/) {
    // not built yet
}

void VELT_PARTICLE_EMITTER_SetEndColour_Deviation(std::int32_t /*ParticleEmitterHandle*/, std::int32_t /*R*/, std::int32_t /*G*/, std::int32_t /*B*/, std::int32_t /*A*/) {
    // not built yet
}

void VELT_PARTICLE_EMITTER_SetBlendMode(std::int32_t /*ParticleEmitterHandle*/, std::int32_t /*BlendMode*/) {
    // not built yet
}

void VELT_PARTICLE_EMITTER_SetTexture(std::int32_t /*ParticleEmitterHandle*/, std::int32_t /*TextureHandle*/) {
    // not built yet
}

void VELT_PARTICLE_EMITTER_SetForce(std::int32_t /*ParticleEmitterHandle*/, std::int32_t /*ForceXBits*/, std::int32_t /*ForceYBits*/) {
    // not built yet
}

void VELT_PARTICLE_EMITTER_SetParticleLife(std::int32_t /*ParticleEmitterHandle*/, std::int32_t /*LifeBits*/) {
    // not built yet
}

void VELT_PARTICLE_EMITTER_SetParticleLife_Deviation(std::int32_t /*ParticleEmitterHandle*/, std::int32_t /*LifeDeviationBits*/) {
    // not built yet
}

void VELT_PARTICLE_EMITTER_SetNoTimeOut(std::int32_t /*ParticleEmitterHandle*/, std::int32_t /*TrueFalse*/) {
    // not built yet
}

void VELT_PARTICLE_EMITTER_SetDrawOrderReversed(std::int32_t /*ParticleEmitterHandle*/, std::int32_t /*TrueFalse*/) {
    // not built yet
}

void VELT_PARTICLE_EMITTER_SetProcessWhenOffScreen(std::int32_t /*ParticleEmitterHandle*/, std::int32_t /*TrueFalse*/) {
    // not built yet
}

void VELT_PARTICLE_EMITTER_SetUseVelocityParticles(std::int32_t /*ParticleEmitterHandle*/, std::int32_t /*TrueFalse*/) {
    // not built yet
}

void VELT_PARTICLE_EMITTER_SetChannelID(std::int32_t /*ParticleEmitterHandle*/, std::int32_t /*ChannelID*/) {
    // not built yet
}

void VELT_PARTICLE_EMITTER_Start(std::int32_t /*ParticleEmitterHandle*/) {
    // not built yet
}

std::int32_t VELT_PARTICLE_EMITTER_Clone(std::int32_t /*SourceParticleEmitterHandle*/) {
    // not built yet
    return 0;
}

void VELT_PARTICLE_EMITTER_ReleaseAll() {
    // not built yet
}

void VELT_PARTICLE_EMITTER_Evolve(std::int32_t /*ParticleEmitterHandle*/, std::int32_t /*TimeToEvolveByBits*/) {
    // not built yet
}

}  // namespace pgfx::script
