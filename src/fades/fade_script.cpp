// Script functions of this subsystem (handlers registered with the engine).
#include "plugin/script_functions.h"

namespace pgfx::script {

void VELT_GRAPHICS_FullScreenFadeOut(std::int32_t /*Time*/) {
    // not built yet
}

void VELT_GRAPHICS_FullScreenFadeIn(std::int32_t /*Time*/) {
    // not built yet
}

void VELT_GRAPHICS_FullScreenFadeOut_2(std::int32_t /*Time*/, std::int32_t /*BlendMode*/, std::int32_t /*R*/, std::int32_t /*G*/, std::int32_t /*B*/, std::int32_t /*NumLayers*/, std::int32_t /*BackSpeedBits*/, std::int32_t /*FrontSpeedBits*/, const char* /*TextureFilename*/) {
    // not built yet
}

void VELT_GRAPHICS_FullScreenFadeIn_2(std::int32_t /*Time*/) {
    // not built yet
}

void VELT_GRAPHICS_FullScreenFadeOut_2_SetBackgroundColour(std::int32_t /*Back_R*/, std::int32_t /*Back_G*/, std::int32_t /*Back_B*/) {
    // not built yet
}

}  // namespace pgfx::script
