// Particle buffers: one vertex buffer of quads per emitter, drawn in one
// indexed draw inside the pass of its channel.
#pragma once

#include <cstdint>

#include "pgfx_platform.h"
#include "textures/texture_cache.h"

namespace pgfx {

struct ParticleBuffer {
    IDirect3DVertexBuffer9* VertexBuffer;  // Capacity quads of four QuadVertex
    TextureHandle Texture;
    std::int32_t BlendMode;
    std::uint32_t QuadCount;  // live quads from the start of the buffer
    std::uint32_t Capacity;
    std::uint32_t Channel;
};

// Null before the renderer is initialised or when the buffer cannot be made.
ParticleBuffer* CreateParticleBuffer(std::uint32_t capacity);
void FillParticleTexCoords(ParticleBuffer* buffer);
void SetParticleBufferChannel(ParticleBuffer* buffer, std::uint32_t channel);
void SetParticleBufferTexture(ParticleBuffer* buffer, TextureHandle texture);
void SetParticleBufferBlendMode(ParticleBuffer* buffer, std::int32_t blendMode);
void ReleaseParticleBuffer(ParticleBuffer* buffer);
// Called only by DrawChannel, inside its saved device state.
void DrawParticleBuffer(ParticleBuffer* buffer);

}  // namespace pgfx
