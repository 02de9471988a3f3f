// Script functions of this subsystem (handlers registered with the engine).
#include "plugin/script_functions.h"

namespace pgfx::script {

std::int32_t VELT_TEXTURE_Load(const char* /*Filename*/) {
    // not built yet
    return 0;
}

void VELT_TEXTURE_Release(std::int32_t /*TextureHandle*/) {
    // not built yet
}

std::int32_t VELT_TEXTURE_GetWidth(std::int32_t /*TextureHandle*/) {
    // not built yet
    return 0;
}

std::int32_t VELT_TEXTURE_GetHeight(std::int32_t /*TextureHandle*/) {
    // not built yet
    return 0;
}

}  // namespace pgfx::script
