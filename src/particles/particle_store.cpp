// Allocation of an emitter's particle blocks and the unpacking and packing
// of one particle.
#include "particles/particle_store.h"

#include <cstdint>
#include <cstdlib>

#include "particles/emitters.h"

namespace pgfx {

namespace {

constexpr std::size_t kCacheLine = 64;

}  // namespace

ParticleBlock* AllocateParticleBlocks(std::uint32_t capacity, void*& memory) {
    memory = nullptr;
    const std::size_t blocks = (static_cast<std::size_t>(capacity) + kParticleLanes - 1) / kParticleLanes;
    if (blocks > (SIZE_MAX - kCacheLine) / sizeof(ParticleBlock)) return nullptr;
    const std::size_t bytes = blocks * sizeof(ParticleBlock);
    // Zeroed, so that the unused lanes of the last block hold plain numbers;
    // calloc rather than a fill, so that a large emitter's pages are only
    // touched as its particles arrive. It aligns to 8 or 16 bytes only; the
    // blocks start on a cache line so that the values a step writes share
    // one line.
    void* raw = std::calloc(bytes + kCacheLine, 1);
    if (!raw) return nullptr;
    const auto address = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (address + kCacheLine - 1) & ~static_cast<std::uintptr_t>(kCacheLine - 1);
    memory = raw;
    return reinterpret_cast<ParticleBlock*>(aligned);
}

void FreeParticleBlocks(void* memory) { std::free(memory); }

Particle ReadParticle(const ParticleEmitter* emitter, std::uint32_t slot) {
    ParticleBlock* b = emitter->Particles;
    auto v = [&](ParticleField f) { return ParticleValue(b, slot, f); };
    Particle p;
    p.Life = v(kLife);
    p.StartWidth = v(kStartWidth);
    p.StartHeight = v(kStartHeight);
    p.StartColour = {v(kStartR), v(kStartG), v(kStartB), v(kStartA)};
    p.StartVelocity = {v(kStartVelocityX), v(kStartVelocityY)};
    p.EndWidth = v(kEndWidth);
    p.EndHeight = v(kEndHeight);
    p.EndColour = {v(kEndR), v(kEndG), v(kEndB), v(kEndA)};
    p.EndVelocity = {v(kEndVelocityX), v(kEndVelocityY)};
    p.TimeLeft = v(kTimeLeft);
    p.Angle = v(kAngle);
    p.Position = {v(kPositionX), v(kPositionY)};
    p.RotationSpeed = v(kRotationSpeed);
    return p;
}

void WriteParticle(ParticleEmitter* emitter, std::uint32_t slot, const Particle& p) {
    ParticleBlock* b = emitter->Particles;
    auto set = [&](ParticleField f, float value) { ParticleValue(b, slot, f) = value; };
    set(kLife, p.Life);
    set(kStartWidth, p.StartWidth);
    set(kStartHeight, p.StartHeight);
    set(kStartR, p.StartColour.R);
    set(kStartG, p.StartColour.G);
    set(kStartB, p.StartColour.B);
    set(kStartA, p.StartColour.A);
    set(kStartVelocityX, p.StartVelocity.x);
    set(kStartVelocityY, p.StartVelocity.y);
    set(kEndWidth, p.EndWidth);
    set(kEndHeight, p.EndHeight);
    set(kEndR, p.EndColour.R);
    set(kEndG, p.EndColour.G);
    set(kEndB, p.EndColour.B);
    set(kEndA, p.EndColour.A);
    set(kEndVelocityX, p.EndVelocity.x);
    set(kEndVelocityY, p.EndVelocity.y);
    set(kTimeLeft, p.TimeLeft);
    set(kAngle, p.Angle);
    set(kPositionX, p.Position.x);
    set(kPositionY, p.Position.y);
    set(kRotationSpeed, p.RotationSpeed);
}

void CopyParticle(ParticleBlock* blocks, std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t f = 0; f < kParticleFieldCount; ++f) {
        const auto field = static_cast<ParticleField>(f);
        ParticleValue(blocks, to, field) = ParticleValue(blocks, from, field);
    }
}

}  // namespace pgfx
