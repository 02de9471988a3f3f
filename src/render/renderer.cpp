// The quad renderer: channel batches, the shared index buffer, the draw pass
// of a channel and the sampler states of the filter modes.
#include "render/renderer.h"

#include <cstring>

#include "render/buffer_lock.h"
#include "render/particle_buffer.h"
#include "support/inspection_hooks.h"
#include "support/linked_list.h"

namespace pgfx {

Renderer gRenderer;
std::int32_t gAnisotropicFilterFlag = 1;

namespace {

// 20000 quads of six indices; vertex numbers keep their low 16 bits, so only
// the first 16384 quads address distinct vertices.
void WriteQuadIndices(IDirect3DIndexBuffer9* buffer) {
    const IndexBufferLock lock(buffer, 0, kIndexBufferBytes, 0);
    if (lock.Data() == nullptr) return;
    auto* index = static_cast<std::uint16_t*>(lock.Data());
    for (std::uint32_t v = 0; v < 80000; v += 4) {
        *index++ = static_cast<std::uint16_t>(v);
        *index++ = static_cast<std::uint16_t>(v + 1);
        *index++ = static_cast<std::uint16_t>(v + 2);
        *index++ = static_cast<std::uint16_t>(v + 2);
        *index++ = static_cast<std::uint16_t>(v + 1);
        *index++ = static_cast<std::uint16_t>(v + 3);
    }
}

// The index buffer every channel's quads draw with, filled; null when the
// device cannot make one.
IDirect3DIndexBuffer9* CreateQuadIndices(IDirect3DDevice9* device) {
    IDirect3DIndexBuffer9* indices = nullptr;
    if (FAILED(device->CreateIndexBuffer(kIndexBufferBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                         &indices, nullptr)))
        return nullptr;
    if (indices != nullptr) WriteQuadIndices(indices);
    return indices;
}

void DrawChannelParticleBuffers(std::uint32_t channel, const PixelMap& placement) {
    LinkedList* list = gRenderer.ParticleBuffers;
    if (list == nullptr) return;
    ListFirst(list);
    while (auto* buffer = static_cast<ParticleBuffer*>(ListCurrent(list))) {
        if (buffer->Channel == channel) DrawParticleBuffer(buffer, placement);
        ListNext(list);
    }
}

// Where the slot's quad is drawn from where it was built: moved with the
// picture if it has moved since, then by the pass's placement.
PixelMap SlotMap(const QuadSlot& slot, const PictureMap& now, const PixelMap& placement) {
    return MapBetween(slot.BuiltFor, now).Then(placement);
}

// The quads of the batch that are drawn elsewhere than built, moved into
// the placed-quad buffer at their own slot's place; false when that buffer
// cannot be had, and those quads are then not drawn.
bool WritePlacedSlots(const QuadChannel& batch, const PictureMap& now, const PixelMap& placement) {
    if (!gRenderer.PlacedQuads &&
        FAILED(gRenderer.Device->CreateVertexBuffer(gRenderer.SlotsPerChannel * kQuadBytes, D3DUSAGE_WRITEONLY,
                                                    kQuadFVF, D3DPOOL_MANAGED, &gRenderer.PlacedQuads, nullptr))) {
        gRenderer.PlacedQuads = nullptr;
        return false;
    }
    const VertexBufferLock lock(gRenderer.PlacedQuads, 0, batch.QuadCount * kQuadBytes, 0);
    if (!lock.Data()) return false;
    auto* out = static_cast<QuadVertex*>(lock.Data());
    for (std::uint32_t s = 0; s < batch.QuadCount; ++s) {
        const QuadSlot& slot = batch.Slots[s];
        const PixelMap map = SlotMap(slot, now, placement);
        if (map.IsIdentity()) continue;
        for (int k = 0; k < 4; ++k) {
            out[4 * s + k] = slot.Built[k];
            map.Apply(out[4 * s + k].x, out[4 * s + k].y);
        }
    }
    return true;
}

}  // namespace

void InitialiseRenderer(IDirect3DDevice9* device, std::uint32_t channelCount, std::uint32_t slotsPerChannel) {
    if (gRenderer.Initialised || device == nullptr) return;
    gRenderer.ParticleBuffers = ListCreate(static_cast<std::int32_t>(sizeof(ParticleBuffer)));

    gRenderer.Device = device;
    gRenderer.ChannelCount = channelCount;
    gRenderer.SlotsPerChannel = slotsPerChannel;
    gRenderer.Channels = new QuadChannel[channelCount];

    gRenderer.IndexBuffer = CreateQuadIndices(device);

    ApplyFilterMode(1);

    for (std::uint32_t c = 0; c < channelCount; ++c) {
        QuadChannel& channel = gRenderer.Channels[c];
        channel.Slots = new QuadSlot[slotsPerChannel];
        for (std::uint32_t s = 0; s < slotsPerChannel; ++s) {
            QuadSlot& slot = channel.Slots[s];
            IDirect3DVertexBuffer9* vertices = nullptr;
            if (FAILED(device->CreateVertexBuffer(kQuadBytes, D3DUSAGE_WRITEONLY, kQuadFVF, D3DPOOL_MANAGED,
                                                  &vertices, nullptr))) {
                vertices = nullptr;  // the quad builder skips a slot without a buffer
            }
            slot.VertexBuffer = vertices;
            slot.Texture = 0;
        }
        channel.QuadCount = 0;
    }

    // The device initialisation has set the texture cache up just before,
    // so for the plug-in this second set-up changes nothing that shows but
    // the shared random sequence: renaming the 4096 free slots draws 40,960
    // numbers, and every particle born afterwards draws from where that
    // leaves the sequence. Without it every emitter's particles would come
    // out differently; keep it.
    InitialiseTextureCache(device);
    gRenderer.Initialised = 1;
}

void ClearChannels() {
    if (!gRenderer.Initialised) return;
    for (std::uint32_t c = 0; c < gRenderer.ChannelCount; ++c) gRenderer.Channels[c].QuadCount = 0;
}

BlendFactors BlendFactorsFor(std::int32_t blendMode) {
    switch (blendMode) {
        case kBlendAdditive: return {D3DBLEND_SRCALPHA, D3DBLEND_ONE};
        case kBlendDarken: return {D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR};
        default: return {D3DBLEND_BOTHSRCALPHA, D3DBLEND_INVSRCALPHA};
    }
}

namespace {

// The separate-alpha states, in the order they are saved and put back.
constexpr D3DRENDERSTATETYPE kSeparateAlphaStates[4] = {D3DRS_SEPARATEALPHABLENDENABLE, D3DRS_SRCBLENDALPHA,
                                                        D3DRS_DESTBLENDALPHA, D3DRS_BLENDOPALPHA};

void RestoreSeparateAlpha(IDirect3DDevice9* device) {
    if (!gRenderer.SeparateAlphaOurs) return;
    for (int i = 0; i < 4; ++i) device->SetRenderState(kSeparateAlphaStates[i], gRenderer.SavedSeparateAlpha[i]);
    gRenderer.SeparateAlphaOurs = 0;
}

}  // namespace

// Darkening (ZERO, INVSRCCOLOR) would also scale the target's alpha by one
// minus the quad's alpha, which is 1: on a target with alpha (4.0's native
// target) the darkened pixels would keep alpha 0, and the engine's stretch
// of that target, alpha test on, would drop them and show black. So while a
// darkening quad draws, alpha is blended on its own as ZERO, ONE: it stays
// as it was. Alpha and additive quads blend alpha as before, with whatever
// separate-alpha states the engine left, which are read once per pass and
// put back; a pass without darkening touches none of them.
void SetPassBlend(IDirect3DDevice9* device, std::int32_t blendMode) {
    const BlendFactors blend = BlendFactorsFor(blendMode);
    device->SetRenderState(D3DRS_SRCBLEND, blend.source);
    device->SetRenderState(D3DRS_DESTBLEND, blend.destination);
    if (blendMode != kBlendDarken) {
        RestoreSeparateAlpha(device);
        return;
    }
    if (gRenderer.SeparateAlphaOurs) return;
    if (!gRenderer.SeparateAlphaSaved) {
        for (int i = 0; i < 4; ++i) device->GetRenderState(kSeparateAlphaStates[i], &gRenderer.SavedSeparateAlpha[i]);
        gRenderer.SeparateAlphaSaved = 1;
    }
    device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLENDALPHA, D3DBLEND_ZERO);
    device->SetRenderState(D3DRS_DESTBLENDALPHA, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_BLENDOPALPHA, D3DBLENDOP_ADD);
    gRenderer.SeparateAlphaOurs = 1;
}

void SetPassStageStates(IDirect3DDevice9* device) {
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE2X);
}

// Draws the channel's single quads in the order they were added, then its
// particle buffers, newest first. Only the FVF, the two blend factors and
// (after darkening) the separate-alpha states are given back to the host;
// the other states keep what the pass set last.
// That is all today's engine needs: its renderer sets its vertex format
// once, and its blend factors only after each sprite, so those two it would
// inherit; everything else the pass touches it sets again for each sprite
// (pixel shader, texture, stream, stage 0 operations and arguments, the
// sampler's filters), leaves as the pass leaves it (blending on, clamped
// addressing, no mip filter), or never uses (the index buffer, stages 1 to 7).
// The engine saves and restores nothing around a plug-in.
void DrawChannel(std::uint32_t channel, const PixelMap& placement) {
    if (!gRenderer.Initialised || channel >= gRenderer.ChannelCount) return;
    IDirect3DDevice9* device = gRenderer.Device;
    const QuadChannel& batch = gRenderer.Channels[channel];
    const PictureMap now = gRenderer.Picture;
    bool anyMoved = false;
    for (std::uint32_t s = 0; s < batch.QuadCount && !anyMoved; ++s)
        anyMoved = !SlotMap(batch.Slots[s], now, placement).IsIdentity();
    const bool placed = anyMoved && WritePlacedSlots(batch, now, placement);

    device->GetFVF(&gRenderer.SavedFVF);
    device->GetRenderState(D3DRS_SRCBLEND, &gRenderer.SavedSrcBlend);
    device->GetRenderState(D3DRS_DESTBLEND, &gRenderer.SavedDestBlend);

    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    SetPassStageStates(device);
    device->SetIndices(gRenderer.IndexBuffer);
    device->SetFVF(kQuadFVF);
    device->SetPixelShader(nullptr);

    NoteQuadsDrawn(channel, batch.QuadCount);
    for (std::uint32_t s = 0; s < batch.QuadCount; ++s) {
        const QuadSlot& slot = batch.Slots[s];
        const bool moved = anyMoved && !SlotMap(slot, now, placement).IsIdentity();
        if (moved && !placed) continue;  // not drawn where it does not belong
        SetPassBlend(device, slot.BlendMode);
        device->SetTexture(0, DeviceTextureOf(slot.Texture));
        if (moved) {
            device->SetStreamSource(0, gRenderer.PlacedQuads, 0, sizeof(QuadVertex));
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, static_cast<INT>(4 * s), 0, 4, 0, 2);
        } else {
            device->SetStreamSource(0, slot.VertexBuffer, 0, sizeof(QuadVertex));
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
        }
    }

    DrawChannelParticleBuffers(channel, placement);

    RestoreSeparateAlpha(device);
    gRenderer.SeparateAlphaSaved = 0;
    device->SetFVF(gRenderer.SavedFVF);
    device->SetRenderState(D3DRS_SRCBLEND, gRenderer.SavedSrcBlend);
    device->SetRenderState(D3DRS_DESTBLEND, gRenderer.SavedDestBlend);
}

bool ChannelsHoldQuads(std::uint32_t first, std::uint32_t count) {
    if (!gRenderer.Initialised) return false;
    auto inRange = [&](std::uint32_t channel) {
        return channel >= first && channel - first < count && channel < gRenderer.ChannelCount;
    };
    for (std::uint32_t c = first; inRange(c); ++c)
        if (gRenderer.Channels[c].QuadCount > 0) return true;
    // Walked by hand: the list's own cursor belongs to the draw passes.
    for (const ListNode* node = gRenderer.ParticleBuffers ? gRenderer.ParticleBuffers->Head : nullptr; node;
         node = node->Next) {
        const auto* buffer = static_cast<const ParticleBuffer*>(node->Element);
        if (inRange(buffer->Channel) && buffer->VertexBuffer && buffer->QuadCount > 0) return true;
    }
    return false;
}

void ApplyFilterMode(std::int32_t mode) {
    IDirect3DDevice9* device = gRenderer.Device;
    if (device == nullptr) return;
    gRenderer.FilterMode = mode;
    const DWORD filter = mode != 0 ? D3DTEXF_ANISOTROPIC : D3DTEXF_POINT;
    for (DWORD stage = 0; stage < 8; ++stage) {
        device->SetSamplerState(stage, D3DSAMP_MINFILTER, filter);
        device->SetSamplerState(stage, D3DSAMP_MAGFILTER, filter);
        device->SetSamplerState(stage, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        device->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }
}

void MoveRendererToDevice(IDirect3DDevice9* device) {
    if (!gRenderer.Initialised || device == nullptr) return;
    if (gRenderer.IndexBuffer != nullptr) gRenderer.IndexBuffer->Release();
    if (gRenderer.PlacedQuads != nullptr) gRenderer.PlacedQuads->Release();
    gRenderer.IndexBuffer = nullptr;
    gRenderer.PlacedQuads = nullptr;
    gRenderer.Device = device;

    gRenderer.IndexBuffer = CreateQuadIndices(device);
    for (std::uint32_t c = 0; c < gRenderer.ChannelCount; ++c) {
        QuadChannel& channel = gRenderer.Channels[c];
        for (std::uint32_t s = 0; s < gRenderer.SlotsPerChannel; ++s) {
            QuadSlot& slot = channel.Slots[s];
            if (slot.VertexBuffer != nullptr) slot.VertexBuffer->Release();
            slot.VertexBuffer = nullptr;
            IDirect3DVertexBuffer9* vertices = nullptr;
            if (FAILED(device->CreateVertexBuffer(kQuadBytes, D3DUSAGE_WRITEONLY, kQuadFVF, D3DPOOL_MANAGED, &vertices,
                                                  nullptr)))
                continue;
            slot.VertexBuffer = vertices;
            const VertexBufferLock lock(vertices, 0, 0, 0);
            if (lock.Data() != nullptr) std::memcpy(lock.Data(), slot.Built, sizeof slot.Built);
        }
    }
    if (LinkedList* list = gRenderer.ParticleBuffers) {
        ListFirst(list);
        while (auto* buffer = static_cast<ParticleBuffer*>(ListCurrent(list))) {
            RemakeParticleBuffer(buffer);
            ListNext(list);
        }
    }
    ApplyFilterMode(gRenderer.FilterMode);
}

void ResetRenderer() {
    if (LinkedList* list = gRenderer.ParticleBuffers) {
        ListFirst(list);
        while (auto* buffer = static_cast<ParticleBuffer*>(ListCurrent(list))) {
            if (buffer->VertexBuffer != nullptr) buffer->VertexBuffer->Release();
            buffer->VertexBuffer = nullptr;
            if (buffer->PlacedVertexBuffer != nullptr) buffer->PlacedVertexBuffer->Release();
            buffer->PlacedVertexBuffer = nullptr;
            ListNext(list);
        }
        ListDestroy(list);
    }
    for (std::uint32_t c = 0; gRenderer.Channels != nullptr && c < gRenderer.ChannelCount; ++c) {
        QuadChannel& channel = gRenderer.Channels[c];
        for (std::uint32_t s = 0; s < gRenderer.SlotsPerChannel; ++s) {
            if (channel.Slots[s].VertexBuffer != nullptr) channel.Slots[s].VertexBuffer->Release();
        }
        delete[] channel.Slots;
    }
    delete[] gRenderer.Channels;
    if (gRenderer.IndexBuffer != nullptr) gRenderer.IndexBuffer->Release();
    if (gRenderer.PlacedQuads != nullptr) gRenderer.PlacedQuads->Release();
    gRenderer = Renderer{};
    gAnisotropicFilterFlag = 1;
}

}  // namespace pgfx
