// The particles of one emitter in memory: blocks of four particles, each
// value of the four side by side, so that the particle step loads and
// stores four particles' values at once, and touches only the cache lines of
// the values it reads or changes. Slot s lies in block s / 4, lane s % 4.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pgfx {

struct ParticleEmitter;
struct Particle;

constexpr std::uint32_t kParticleLanes = 4;

// The values of a block, in memory order. The four that every step writes
// share the first cache line; the rest are drawn at birth and only read.
enum ParticleField : std::uint32_t {
    kTimeLeft,  // seconds; dead when not above 0
    kAngle,     // radians
    kPositionX,
    kPositionY,
    kLife,
    kRotationSpeed,
    kStartWidth,
    kEndWidth,
    kStartHeight,
    kEndHeight,
    kStartVelocityX,
    kStartVelocityY,
    kEndVelocityX,
    kEndVelocityY,
    kStartR,
    kStartG,
    kStartB,
    kStartA,
    kEndR,
    kEndG,
    kEndB,
    kEndA,
    kParticleFieldCount,
};

// Six cache lines; the last two rows are padding.
struct ParticleBlock {
    float Lane[kParticleFieldCount + 2][kParticleLanes];
};
static_assert(sizeof(ParticleBlock) == 384);

// Storage for `capacity` particles, zeroed and aligned to a cache line, or
// null. `memory` receives what FreeParticleBlocks needs.
ParticleBlock* AllocateParticleBlocks(std::uint32_t capacity, void*& memory);
void FreeParticleBlocks(void* memory);

inline float& ParticleValue(ParticleBlock* blocks, std::uint32_t slot, ParticleField field) {
    return blocks[slot / kParticleLanes].Lane[field][slot % kParticleLanes];
}

// One particle unpacked from its slot, and packed into one.
Particle ReadParticle(const ParticleEmitter* emitter, std::uint32_t slot);
void WriteParticle(ParticleEmitter* emitter, std::uint32_t slot, const Particle& particle);
// Copies every value of slot `from` into slot `to`.
void CopyParticle(ParticleBlock* blocks, std::uint32_t from, std::uint32_t to);

}  // namespace pgfx
