// Placeholder until particle buffers are built.
#include "render/particle_buffer.h"

namespace pgfx {
ParticleBuffer* CreateParticleBuffer(std::uint32_t) { return nullptr; }
void FillParticleTexCoords(ParticleBuffer*) {}
void SetParticleBufferChannel(ParticleBuffer*, std::uint32_t) {}
void SetParticleBufferTexture(ParticleBuffer*, TextureHandle) {}
void SetParticleBufferBlendMode(ParticleBuffer*, std::int32_t) {}
void ReleaseParticleBuffer(ParticleBuffer*) {}
void DrawParticleBuffer(ParticleBuffer*) {}
}  // namespace pgfx
