// Script functions of the sprites. Positions and sizes arrive in native game
// pixels and are stored in back-buffer pixels, converted once when set, so a
// later change of the display scale leaves stored values alone. Every
// per-sprite function ignores a handle that names no live sprite.
#include "display/display.h"
#include "plugin/handshake.h"
#include "plugin/script_functions.h"
#include "render/renderer.h"
#include "sprites/sprite_table.h"
#include "support/float_bits.h"

namespace pgfx::script {
namespace {

// Only the low 8 bits of each component count; nothing is clamped.
std::uint32_t PackColour(std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a) {
    return (static_cast<std::uint32_t>(a) & 0xFFu) << 24 | (static_cast<std::uint32_t>(r) & 0xFFu) << 16 |
           (static_cast<std::uint32_t>(g) & 0xFFu) << 8 | (static_cast<std::uint32_t>(b) & 0xFFu);
}

void SetColour(std::int32_t handle, int index, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a) {
    if (SpriteRecord* sprite = SpriteOf(handle)) sprite->Colour[index] = PackColour(r, g, b, a);
}

void SetFlag(std::int32_t handle, std::uint32_t flag, std::int32_t on) {
    SpriteRecord* sprite = SpriteOf(handle);
    if (sprite == nullptr) return;
    if (on != 0) {
        sprite->Flags |= flag;
    } else {
        sprite->Flags &= ~flag;
    }
}

}  // namespace

void VELT_SPRITE_ResetForNewRoom() { ResetSpriteTable(); }

std::int32_t VELT_SPRITE_Create() { return CreateSprite(); }

void VELT_SPRITE_Release(std::int32_t SpriteHandle) {
    if (SpriteOf(SpriteHandle) != nullptr) gSprites[static_cast<std::uint32_t>(SpriteHandle)].InUse = 0;
}

// Any value is kept; the quad builder drops quads of a channel out of range.
void VELT_SPRITE_SetChannelID(std::int32_t SpriteHandle, std::int32_t ChannelID) {
    if (SpriteRecord* sprite = SpriteOf(SpriteHandle)) sprite->ChannelID = ChannelID;
}

void VELT_SPRITE_SetPosition(std::int32_t SpriteHandle, std::int32_t xBits, std::int32_t yBits) {
    SpriteRecord* sprite = SpriteOf(SpriteHandle);
    if (sprite == nullptr) return;
    sprite->X = FloatFromBits(xBits) * gDisplay.ScaleX;
    // Beside the picture's left edge when it does not start at the target's.
    if (gDisplay.PictureLeft != 0.0f)
        sprite->X = static_cast<float>(static_cast<double>(FloatFromBits(xBits)) * gDisplay.ScaleX +
                                       gDisplay.PictureLeft);
    // Product and sum in double, rounded to single once.
    sprite->Y = static_cast<float>(static_cast<double>(FloatFromBits(yBits)) * gDisplay.ScaleY +
                                   gDisplay.LetterboxOffset);
}

// The pivot is measured from the quad's corner, so no letterbox offset.
void VELT_SPRITE_SetPivot(std::int32_t SpriteHandle, std::int32_t xBits, std::int32_t yBits) {
    SpriteRecord* sprite = SpriteOf(SpriteHandle);
    if (sprite == nullptr) return;
    sprite->PivotX = FloatFromBits(xBits) * gDisplay.ScaleX;
    sprite->PivotY = FloatFromBits(yBits) * gDisplay.ScaleY;
}

// Kept without a reference on the texture and without validation.
void VELT_SPRITE_SetTexture(std::int32_t SpriteHandle, std::int32_t TextureHandle) {
    if (SpriteRecord* sprite = SpriteOf(SpriteHandle)) sprite->Texture = TextureHandle;
}

void VELT_SPRITE_SetBlendMode(std::int32_t SpriteHandle, std::int32_t BlendMode) {
    if (SpriteRecord* sprite = SpriteOf(SpriteHandle)) sprite->BlendMode = BlendMode;
}

void VELT_SPRITE_SetWidth(std::int32_t SpriteHandle, std::int32_t WidthBits) {
    if (SpriteRecord* sprite = SpriteOf(SpriteHandle)) sprite->Width = FloatFromBits(WidthBits) * gDisplay.ScaleX;
}

void VELT_SPRITE_SetHeight(std::int32_t SpriteHandle, std::int32_t HeightBits) {
    if (SpriteRecord* sprite = SpriteOf(SpriteHandle)) sprite->Height = FloatFromBits(HeightBits) * gDisplay.ScaleY;
}

// Degrees, clockwise on screen; converted when the quad is built.
void VELT_SPRITE_SetAngle(std::int32_t SpriteHandle, std::int32_t AngleBits) {
    if (SpriteRecord* sprite = SpriteOf(SpriteHandle)) sprite->Angle = FloatFromBits(AngleBits);
}

void VELT_SPRITE_SetColour_1(std::int32_t SpriteHandle, std::int32_t R, std::int32_t G, std::int32_t B, std::int32_t A) {
    SetColour(SpriteHandle, 0, R, G, B, A);
}

void VELT_SPRITE_SetColour_2(std::int32_t SpriteHandle, std::int32_t R, std::int32_t G, std::int32_t B, std::int32_t A) {
    SetColour(SpriteHandle, 1, R, G, B, A);
}

void VELT_SPRITE_SetColour_3(std::int32_t SpriteHandle, std::int32_t R, std::int32_t G, std::int32_t B, std::int32_t A) {
    SetColour(SpriteHandle, 2, R, G, B, A);
}

void VELT_SPRITE_SetColour_4(std::int32_t SpriteHandle, std::int32_t R, std::int32_t G, std::int32_t B, std::int32_t A) {
    SetColour(SpriteHandle, 3, R, G, B, A);
}

// Texture pixels, stored unscaled; the quad builder maps them onto the
// corners' texture coordinates.
void VELT_SPRITE_SetClipRectangle(std::int32_t SpriteHandle, std::int32_t xBits, std::int32_t yBits,
                                  std::int32_t x2Bits, std::int32_t y2Bits) {
    SpriteRecord* sprite = SpriteOf(SpriteHandle);
    if (sprite == nullptr) return;
    sprite->ClipX = FloatFromBits(xBits);
    sprite->ClipX2 = FloatFromBits(x2Bits);
    sprite->ClipY = FloatFromBits(yBits);
    sprite->ClipY2 = FloatFromBits(y2Bits);
}

void VELT_SPRITE_SetGourard(std::int32_t SpriteHandle, std::int32_t TrueFalse) {
    SetFlag(SpriteHandle, FlagGourard, TrueFalse);
}

void VELT_SPRITE_SetFlipped_H(std::int32_t SpriteHandle, std::int32_t TrueFalse) {
    SetFlag(SpriteHandle, FlagFlippedH, TrueFalse);
}

void VELT_SPRITE_SetFlipped_V(std::int32_t SpriteHandle, std::int32_t TrueFalse) {
    SetFlag(SpriteHandle, FlagFlippedV, TrueFalse);
}

// The first call of a frame throws away last frame's quads, fades included,
// even when its handle names no sprite; the record is read now, so later
// changes show only when the sprite is added again.
void VELT_SPRITE_AddToDrawList(std::int32_t SpriteHandle) {
    RunGuarded([&] {
        if (!gDrawListBegun) {
            ClearChannels();
            gDrawListBegun = 1;
        }
        if (const SpriteRecord* sprite = SpriteOf(SpriteHandle)) BuildQuad(*sprite);
    });
}

// Empties the channels at once, outside the handshake; the draw list's
// begun flag is left alone.
void VELT_InitForNewGameLoop() { ClearChannels(); }

}  // namespace pgfx::script
