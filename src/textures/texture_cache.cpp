// Placeholder until the texture cache is built.
#include "textures/texture_cache.h"

namespace pgfx {
namespace {
const TextureEntry kEmptyEntry{};
}
void InitialiseTextureCache(IDirect3DDevice9*) {}
TextureHandle LoadTexture(const char*) { return 0; }
void ReleaseTexture(TextureHandle) {}
const TextureEntry& GetTextureEntry(TextureHandle) { return kEmptyEntry; }
IDirect3DTexture9* DeviceTextureOf(TextureHandle) { return nullptr; }
void ReleasePendingTextures() {}
std::uint32_t NextPowerOfTwo(std::uint32_t n) {
    std::uint32_t p = 1;
    while (p < n && p != 0x80000000u) p <<= 1;
    return p;
}
std::uint32_t LoadedTextureCount() { return 0; }
}  // namespace pgfx
