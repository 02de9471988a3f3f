// The quad renderer: nine render channels of prepared single quads, the
// shared index buffer, the draw pass of a channel with its blend modes, and
// the texture filter modes.
#pragma once

#include <cstdint>

#include "pgfx_platform.h"
#include "render/placement.h"
#include "textures/texture_cache.h"

namespace pgfx {

struct LinkedList;

// One pre-transformed vertex, FVF 0x144 (XYZRHW | DIFFUSE | TEX1), 28 bytes.
struct QuadVertex {
    float x;  // back-buffer pixels
    float y;
    float z;    // always 0
    float rhw;  // always 1
    std::uint32_t diffuse;  // A8R8G8B8
    float u;
    float v;
};
static_assert(sizeof(QuadVertex) == 28);

constexpr DWORD kQuadFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr UINT kQuadBytes = 4 * sizeof(QuadVertex);   // 112
constexpr UINT kIndexBufferBytes = 240000;            // 120000 16-bit indices

// The blend modes that scripts give sprites, emitters and fades. Any other
// value blends as kBlendAlpha does.
constexpr std::int32_t kBlendAlpha = 0;
constexpr std::int32_t kBlendAdditive = 1;
// Darkening: the colour scaled by its alpha, drawn opaque, multiplies what
// lies beneath by its inverse.
constexpr std::int32_t kBlendDarken = 2;

struct QuadSlot {
    IDirect3DVertexBuffer9* VertexBuffer = nullptr;  // one quad
    TextureHandle Texture = 0;
    std::int32_t BlendMode = kBlendAlpha;
    // The picture the quad was built for, and its vertices as written to the
    // buffer, for drawing it elsewhere (see placement.h).
    PictureMap BuiltFor;
    QuadVertex Built[4] = {};
};

struct QuadChannel {
    std::uint32_t QuadCount = 0;
    QuadSlot* Slots = nullptr;
};

struct Renderer {
    std::int32_t Initialised = 0;
    IDirect3DDevice9* Device = nullptr;
    std::uint32_t ChannelCount = 0;
    std::uint32_t SlotsPerChannel = 0;
    QuadChannel* Channels = nullptr;
    IDirect3DIndexBuffer9* IndexBuffer = nullptr;
    // One channel's quads moved elsewhere: made when first needed, managed
    // (so that it survives the engine's device resets, which it does not
    // announce), refilled for each pass that moves quads.
    IDirect3DVertexBuffer9* PlacedQuads = nullptr;
    LinkedList* ParticleBuffers = nullptr;  // ParticleBuffer records, newest first
    // The picture as the display geometry places it now; quads remember the
    // one they were built for.
    PictureMap Picture;
    DWORD SavedFVF = 0;
    DWORD SavedSrcBlend = 0;
    DWORD SavedDestBlend = 0;
    // The device's separate-alpha states as the pass found them, read at the
    // pass's first darkening quad; and whether ours are set at the moment.
    std::int32_t SeparateAlphaSaved = 0;
    std::int32_t SeparateAlphaOurs = 0;
    DWORD SavedSeparateAlpha[4] = {};
    std::int32_t FilterMode = 1;  // the mode applied last; 0 = point sampling
};

extern Renderer gRenderer;
extern std::int32_t gAnisotropicFilterFlag;  // 1 at load

constexpr std::uint32_t kChannelCount = 9;
constexpr std::uint32_t kSlotsPerChannel = 50;

void InitialiseRenderer(IDirect3DDevice9* device, std::uint32_t channelCount, std::uint32_t slotsPerChannel);
void ClearChannels();
// Draws the channel; `placement` moves everything it draws (the identity:
// where it was built). A quad built for a picture that has moved since is
// drawn where that picture now is.
void DrawChannel(std::uint32_t channel, const PixelMap& placement = PixelMap{});
void ApplyFilterMode(std::int32_t mode);
// Whether DrawChannel of any of the `count` channels from `first` on would
// draw something: a single quad, or a particle buffer with live quads.
bool ChannelsHoldQuads(std::uint32_t first, std::uint32_t count);

struct BlendFactors {
    DWORD source;
    DWORD destination;
};
BlendFactors BlendFactorsFor(std::int32_t blendMode);
// Sets the blend of one quad or particle buffer inside a pass: its two
// factors, and for darkening an alpha channel that keeps the target's alpha
// (the pass gives the device's own separate-alpha states back for the
// other modes and at its end).
void SetPassBlend(IDirect3DDevice9* device, std::int32_t blendMode);
// The six stage-0 states of a pass: colour = texture x diffuse,
// alpha = 2 x texture alpha x diffuse alpha.
void SetPassStageStates(IDirect3DDevice9* device);

// Takes the renderer to another device: the buffers made on the old one are
// released (through themselves: nothing is called through the old device)
// and made again on `device`, the channels' quads written again as they
// were built, the particle buffers empty until the emitters' next step.
void MoveRendererToDevice(IDirect3DDevice9* device);

// Back to the state at load: uninitialised, FilterMode 1, the filter flag 1.
// Releases the slot vertex buffers, the index buffer and the vertex buffers
// of the particle buffers still listed, and destroys the list, so whatever
// still points at a particle buffer must be reset first. For tests and hosts
// that start over; call it while the device is alive.
void ResetRenderer();

}  // namespace pgfx
