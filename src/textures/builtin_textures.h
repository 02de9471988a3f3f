// The six texture files the plug-in loads once, right after it captures the
// device. A game ships them under its data folder; a host that previews the
// game reads this list to say which of them are missing. Header-only, so that
// such a host needs nothing else of the plug-in.
#pragma once

namespace pgfx {

constexpr int kPreloadTextureCount = 6;
inline constexpr const char* kPreloadTextureFiles[kPreloadTextureCount] = {
    "DATA\\TEXTURES\\TGA\\WarehouseHoleOverlay.tga",
    "DATA\\TEXTURES\\TGA\\Smoke.tga",
    "DATA\\TEXTURES\\TGA\\RainParticle.tga",
    "DATA\\TEXTURES\\TGA\\gradient.tga",
    "DATA\\TEXTURES\\TGA\\gradient2.tga",
    "DATA\\TEXTURES\\TGA\\Dust.tga",
};

}  // namespace pgfx
