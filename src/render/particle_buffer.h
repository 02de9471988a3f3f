// Particle buffers: one vertex buffer of quads per emitter, drawn in one
// indexed draw inside the pass of its channel.
#pragma once

#include <cstdint>

#include "pgfx_platform.h"
#include "render/placement.h"
#include "textures/texture_cache.h"

namespace pgfx {

struct ParticleBuffer {
    IDirect3DVertexBuffer9* VertexBuffer;  // Capacity quads of four QuadVertex
    TextureHandle Texture;
    std::int32_t BlendMode;
    std::uint32_t QuadCount;  // live quads from the start of the buffer
    std::uint32_t Capacity;
    std::uint32_t Channel;
    // Its quads moved elsewhere (see placement.h): made when first needed,
    // Capacity quads, managed; null until then.
    IDirect3DVertexBuffer9* PlacedVertexBuffer;
};

// The shared index buffer's 16-bit vertex numbers reach 16384 distinct quads,
// so a larger buffer is drawn in chunks of this many quads, each addressed
// through the base vertex index.
constexpr std::uint32_t kQuadsPerParticleDraw = 16384;

// The largest capacity whose vertex buffer size (capacity x 112 bytes) fits
// in the 32-bit length that CreateVertexBuffer takes.
constexpr std::uint32_t kMaxParticleBufferQuads = 0xFFFFFFFFu / 112u;

// Null before the renderer is initialised, for a capacity of 0 or above
// kMaxParticleBufferQuads, and when the vertex buffer or the record cannot be
// had; nothing is left behind then.
ParticleBuffer* CreateParticleBuffer(std::uint32_t capacity);
void FillParticleTexCoords(ParticleBuffer* buffer);
void SetParticleBufferChannel(ParticleBuffer* buffer, std::uint32_t channel);
void SetParticleBufferTexture(ParticleBuffer* buffer, TextureHandle texture);
void SetParticleBufferBlendMode(ParticleBuffer* buffer, std::int32_t blendMode);
void ReleaseParticleBuffer(ParticleBuffer* buffer);
// Releases the buffer's vertex buffers and makes its vertex buffer again on
// the renderer's device, with its texture coordinates and no quads.
void RemakeParticleBuffer(ParticleBuffer* buffer);
// Called only by DrawChannel, inside its saved device state; `placement`
// moves the quads (the identity draws the buffer itself).
void DrawParticleBuffer(ParticleBuffer* buffer, const PixelMap& placement = PixelMap{});

// Copies the first `quads` quads of `source` into `target` with their
// positions moved by `map`; false (and nothing drawn from `target`) when a
// lock fails. Both buffers hold QuadVertex records.
bool WritePlacedQuads(IDirect3DVertexBuffer9* source, IDirect3DVertexBuffer9* target, std::uint32_t quads,
                      const PixelMap& map);

}  // namespace pgfx
