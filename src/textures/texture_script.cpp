// Script functions of the texture cache. Load and Release change the table
// that the draw passes read, so they run under the render handshake; the two
// size queries only read an entry.
#include "plugin/handshake.h"
#include "plugin/script_functions.h"
#include "textures/texture_cache.h"

namespace pgfx::script {

std::int32_t VELT_TEXTURE_Load(const char* Filename) {
    TextureHandle handle = 0;
    RunGuarded([&] { handle = LoadTexture(Filename); });
    return handle;
}

void VELT_TEXTURE_Release(std::int32_t TextureHandle) {
    RunGuarded([&] {
        if (TextureHandle != 0) ReleaseTexture(TextureHandle);
    });
}

// The size stored in the file, not the power-of-two size.
std::int32_t VELT_TEXTURE_GetWidth(std::int32_t TextureHandle) {
    return static_cast<std::int32_t>(GetTextureEntry(TextureHandle).ImageWidth);
}

std::int32_t VELT_TEXTURE_GetHeight(std::int32_t TextureHandle) {
    return static_cast<std::int32_t>(GetTextureEntry(TextureHandle).ImageHeight);
}

}  // namespace pgfx::script
