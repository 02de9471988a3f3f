// Script functions of this subsystem (handlers registered with the engine).
#include "plugin/script_functions.h"

namespace pgfx::script {

void VELT_SPRITE_ResetForNewRoom() {
    // not built yet
}

std::int32_t VELT_SPRITE_Create() {
    // not built yet
    return 0;
}

void VELT_SPRITE_Release(std::int32_t /*SpriteHandle*/) {
    // not built yet
}

void VELT_SPRITE_SetChannelID(std::int32_t /*SpriteHandle*/, std::int32_t /*ChannelID*/) {
    // not built yet
}

void VELT_SPRITE_SetPosition(std::int32_t /*SpriteHandle*/, std::int32_t /*xBits*/, std::int32_t /*yBits*/) {
    // not built yet
}

void VELT_SPRITE_SetPivot(std::int32_t /*SpriteHandle*/, std::int32_t /*xBits*/, std::int32_t /*yBits*/) {
    // not built yet
}

void VELT_SPRITE_SetTexture(std::int32_t /*SpriteHandle*/, std::int32_t /*TextureHandle*/) {
    // not built yet
}

void VELT_SPRITE_SetBlendMode(std::int32_t /*SpriteHandle*/, std::int32_t /*BlendMode*/) {
    // not built yet
}

void VELT_SPRITE_SetWidth(std::int32_t /*SpriteHandle*/, std::int32_t /*WidthBits*/) {
    // not built yet
}

void VELT_SPRITE_SetHeight(std::int32_t /*SpriteHandle*/, std::int32_t /*HeightBits*/) {
    // not built yet
}

void VELT_SPRITE_SetAngle(std::int32_t /*SpriteHandle*/, std::int32_t /*AngleBits*/) {
    // not built yet
}

void VELT_SPRITE_SetColour_1(std::int32_t /*SpriteHandle*/, std::int32_t /*R*/, std::int32_t /*G*/, std::int32_t /*B*/, std::int32_t /*A*/) {
    // not built yet
}

void VELT_SPRITE_SetColour_2(std::int32_t /*SpriteHandle*/, std::int32_t /*R*/, std::int32_t /*G*/, std::int32_t /*B*/, std::int32_t /*A*/) {
    // not built yet
}

void VELT_SPRITE_SetColour_3(std::int32_t /*SpriteHandle*/, std::int32_t /*R*/, std::int32_t /*G*/, std::int32_t /*B*/, std::int32_t /*A*/) {
    // not built yet
}

void VELT_SPRITE_SetColour_4(std::int32_t /*SpriteHandle*/, std::int32_t /*R*/, std::int32_t /*G*/, std::int32_t /*B*/, std::int32_t /*A*/) {
    // not built yet
}

void VELT_SPRITE_SetClipRectangle(std::int32_t /*SpriteHandle*/, std::int32_t /*xBits*/, std::int32_t /*yBits*/, std::int32_t /*x2Bits*/, std::int32_t /*y2Bits*/) {
    // not built yet
}

void VELT_SPRITE_SetGourard(std::int32_t /*SpriteHandle*/, std::int32_t /*TrueFalse*/) {
    // not built yet
}

void VELT_SPRITE_SetFlipped_H(std::int32_t /*SpriteHandle*/, std::int32_t /*TrueFalse*/) {
    // not built yet
}

void VELT_SPRITE_SetFlipped_V(std::int32_t /*SpriteHandle*/, std::int32_t /*TrueFalse*/) {
    // not built yet
}

void VELT_SPRITE_AddToDrawList(std::int32_t /*SpriteHandle*/) {
    // not built yet
}

void VELT_InitForNewGameLoop() {
    // not built yet
}

}  // namespace pgfx::script
