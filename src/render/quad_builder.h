// The quad builder: one textured, tinted, turnable rectangle description
// (back-buffer pixels) becomes four vertices in the next slot of its channel.
#pragma once

#include <cstdint>

#include "textures/texture_cache.h"

namespace pgfx {

constexpr std::uint32_t FlagGourard = 1;
constexpr std::uint32_t FlagFlippedH = 2;
constexpr std::uint32_t FlagFlippedV = 4;

struct SpriteRecord {
    TextureHandle Texture;
    void* TextureSequence;  // reserved; always null
    std::int32_t ChannelID;
    std::int32_t BlendMode;
    std::int32_t SequenceFrame;  // reserved; always 0
    float X;       // pivot point on the back buffer
    float Y;
    float Width;   // before turning
    float Height;
    float PivotX;  // from the quad's top-left corner
    float PivotY;
    float Angle;   // degrees, clockwise on screen
    std::uint32_t Flags;
    std::uint32_t Colour[4];  // Colour[1] to Colour[4] of the design, ARGB
    float ClipX;
    float ClipX2;
    float ClipY;
    float ClipY2;
    float U[4];  // top-left, top-right, bottom-left, bottom-right
    float V[4];
};

// Zero, then the whole texture upright: U 0,1,0,1 and V 0,0,1,1.
void ResetSpriteRecord(SpriteRecord& record);

// Appends the record's quad to its channel; drops it silently when the
// renderer is not initialised, the channel is out of range or full.
void BuildQuad(const SpriteRecord& record);

// The turn of an angle in degrees: false (with sine 0 and cosine 1) when it
// rounds to no turn in radians, else true with the sine and cosine of the
// angle in radians. Safe to call from two threads at once (sprites on the
// script's, fades on the engine's).
bool TurnFor(float angleDegrees, float& sine, float& cosine);

// 0xFF000000 | the colour's components times alpha / 255.
std::uint32_t PremultiplyColour(std::uint32_t argb);

}  // namespace pgfx
