// Particle buffers: creation with their fixed texture coordinates, the
// setters, release, and the draw inside a channel's pass.
#include "render/particle_buffer.h"

#include <algorithm>

#include "render/buffer_lock.h"
#include "render/renderer.h"
#include "support/inspection_hooks.h"
#include "support/linked_list.h"

namespace pgfx {

// Keeps each emitter's quads in a managed vertex buffer and draws them through the renderer's
// shared index buffer. CreateParticleBuffer enters the record in gRenderer.ParticleBuffers, the
// setters store its state, and DrawParticleBuffer reads that state with QuadCount, which is only
// ever set to 0 here. A placement other than the identity sends the draw through PlacedQuadsOf and
// WritePlacedQuads to a moved second copy, so the source vertices stay as built.
// ReleaseParticleBuffer and RemakeParticleBuffer drop both device buffers, but only the latter
// keeps the record.
static_assert(kQuadBytes == 112);

ParticleBuffer* CreateParticleBuffer(std::uint32_t capacity) {
    if (!gRenderer.Initialised || !gRenderer.Device || !gRenderer.ParticleBuffers) return nullptr;
    // The upper bound keeps the 32-bit byte size from wrapping: 38347922 quads take 4294967264
    // bytes, while one more would wrap round to 80.
    if (capacity == 0 || capacity > kMaxParticleBufferQuads) return nullptr;

    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    const HRESULT created = gRenderer.Device->CreateVertexBuffer(
        capacity * kQuadBytes, D3DUSAGE_WRITEONLY, kQuadFVF, D3DPOOL_MANAGED, &vertexBuffer, nullptr);
    if (FAILED(created) || !vertexBuffer) return nullptr;

    // The record is asked for after the vertex buffer, so a failed creation leaves nothing in the
    // list; if the record fails instead, the new vertex buffer has no owner and is released.
    auto* buffer = static_cast<ParticleBuffer*>(ListAdd(gRenderer.ParticleBuffers));
    if (!buffer) {
        vertexBuffer->Release();
        return nullptr;
    }
    *buffer = ParticleBuffer{vertexBuffer, 0, 0, 0, capacity, 0, nullptr};
    return buffer;
}

void FillParticleTexCoords(ParticleBuffer* buffer) {
    if (!gRenderer.Initialised || !buffer || !buffer->VertexBuffer) return;
    const VertexBufferLock lock(buffer->VertexBuffer, 0, 0, D3DLOCK_DISCARD);
    if (!lock.Data()) return;
    // Only u and v: the rest is the per-frame fill's, which writes these same
    // values again with every quad it draws, so a buffer that loses its
    // contents across a discarding lock still draws right.
    constexpr float kU[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    constexpr float kV[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    auto* vertices = static_cast<QuadVertex*>(lock.Data());
    for (std::uint32_t quad = 0; quad < buffer->Capacity; ++quad) {
        for (int corner = 0; corner < 4; ++corner) {
            // Corners run top-left, top-right, bottom-left, bottom-right: quad 2 owns vertices 8
            // to 11, and vertex 10 gets u 0 and v 1.
            vertices[4 * quad + corner].u = kU[corner];
            vertices[4 * quad + corner].v = kV[corner];
        }
    }
}

void SetParticleBufferChannel(ParticleBuffer* buffer, std::uint32_t channel) {
    if (buffer) buffer->Channel = channel;
}

void SetParticleBufferTexture(ParticleBuffer* buffer, TextureHandle texture) {
    if (buffer && gRenderer.Initialised) buffer->Texture = texture;
}

void SetParticleBufferBlendMode(ParticleBuffer* buffer, std::int32_t blendMode) {
    if (buffer && gRenderer.Initialised) buffer->BlendMode = blendMode;
}

void ReleaseParticleBuffer(ParticleBuffer* buffer) {
    if (!buffer) return;
    if (buffer->VertexBuffer) buffer->VertexBuffer->Release();
    buffer->VertexBuffer = nullptr;
    if (buffer->PlacedVertexBuffer) buffer->PlacedVertexBuffer->Release();
    buffer->PlacedVertexBuffer = nullptr;
    if (gRenderer.ParticleBuffers) ListRemove(gRenderer.ParticleBuffers, buffer);
}

bool WritePlacedQuads(IDirect3DVertexBuffer9* source, IDirect3DVertexBuffer9* target, std::uint32_t quads,
                      const PixelMap& map) {
    // `quads` must be at least 1 and fit both buffers, since Direct3D takes a size of 0 as the
    // whole buffer. DrawParticleBuffer sees to this by clamping to Capacity and returning early on
    // none.
    const UINT bytes = quads * kQuadBytes;
    const VertexBufferLock from(source, 0, bytes, D3DLOCK_READONLY);
    const VertexBufferLock to(target, 0, bytes, 0);
    if (!from.Data() || !to.Data()) return false;
    const auto* in = static_cast<const QuadVertex*>(from.Data());
    auto* out = static_cast<QuadVertex*>(to.Data());
    for (std::uint32_t v = 0; v < 4 * quads; ++v) {
        // The whole vertex is copied before x and y are moved in place, so depth, colour and
        // texture coordinates stay those of the source.
        out[v] = in[v];
        map.Apply(out[v].x, out[v].y);
    }
    return true;
}

namespace {

// The buffer's quads moved by `placement`, in its placed-vertex buffer
// (made the first time); null when that cannot be had.
IDirect3DVertexBuffer9* PlacedQuadsOf(ParticleBuffer* buffer, std::uint32_t quads, const PixelMap& placement) {
    // Sized for Capacity rather than `quads`, so the copy made once still fits when more quads are
    // live later; its contents are rewritten on each call.
    if (!buffer->PlacedVertexBuffer) {
        IDirect3DVertexBuffer9* placed = nullptr;
        if (FAILED(gRenderer.Device->CreateVertexBuffer(buffer->Capacity * kQuadBytes, D3DUSAGE_WRITEONLY, kQuadFVF,
                                                        D3DPOOL_MANAGED, &placed, nullptr)))
            return nullptr;
        buffer->PlacedVertexBuffer = placed;
    }
    if (!WritePlacedQuads(buffer->VertexBuffer, buffer->PlacedVertexBuffer, quads, placement)) return nullptr;
    return buffer->PlacedVertexBuffer;
}

}  // namespace

void RemakeParticleBuffer(ParticleBuffer* buffer) {
    if (!buffer) return;
    if (buffer->VertexBuffer) buffer->VertexBuffer->Release();
    if (buffer->PlacedVertexBuffer) buffer->PlacedVertexBuffer->Release();
    buffer->VertexBuffer = nullptr;
    buffer->PlacedVertexBuffer = nullptr;
    // No quad has been written to the new buffer yet, so nothing may be drawn from it. If creation
    // fails, VertexBuffer stays null and both the fill below and later draws return early.
    buffer->QuadCount = 0;
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    if (gRenderer.Device && SUCCEEDED(gRenderer.Device->CreateVertexBuffer(buffer->Capacity * kQuadBytes,
                                                                           D3DUSAGE_WRITEONLY, kQuadFVF,
                                                                           D3DPOOL_MANAGED, &vertexBuffer, nullptr)))
        buffer->VertexBuffer = vertexBuffer;
    FillParticleTexCoords(buffer);
}

void DrawParticleBuffer(ParticleBuffer* buffer, const PixelMap& placement) {
    if (!gRenderer.Initialised || !gRenderer.Device || !buffer || !buffer->VertexBuffer) return;
    const std::uint32_t quads = std::min(buffer->QuadCount, buffer->Capacity);
    if (quads == 0) return;
    // Quads that cannot be moved where they belong are not drawn elsewhere.
    IDirect3DVertexBuffer9* vertices =
        placement.IsIdentity() ? buffer->VertexBuffer : PlacedQuadsOf(buffer, quads, placement);
    if (!vertices) return;
    // Noted only once there are vertices to draw, so quads that could not be placed are not
    // counted.
    NoteQuadsDrawn(buffer->Channel, quads);

    IDirect3DDevice9* device = gRenderer.Device;
    device->SetFVF(kQuadFVF);
    device->SetPixelShader(nullptr);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    SetPassStageStates(device);
    SetPassBlend(device, buffer->BlendMode);
    device->SetTexture(0, buffer->Texture ? DeviceTextureOf(buffer->Texture) : nullptr);
    device->SetIndices(gRenderer.IndexBuffer);
    device->SetStreamSource(0, vertices, 0, sizeof(QuadVertex));
    // One draw for up to 16384 quads; beyond that, chunks that each start the
    // index pattern again from their own base vertex.
    for (std::uint32_t first = 0; first < quads; first += kQuadsPerParticleDraw) {
        // For 40000 quads the counts are 16384, 16384 and 7232, with base vertices 0, 65536 and
        // 131072; the last draw spans 28928 vertices and 14464 triangles.
        const std::uint32_t count = std::min(kQuadsPerParticleDraw, quads - first);
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, static_cast<INT>(4 * first), 0, 4 * count, 0, 2 * count);
    }
}

}  // namespace pgfx
