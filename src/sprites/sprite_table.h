// The table of script-controlled sprites.
#pragma once

#include <cstdint>

#include "render/quad_builder.h"

namespace pgfx {

constexpr std::uint32_t kSpriteSlots = 1024;
constexpr std::int32_t kNoSprite = static_cast<std::int32_t>(0xDEADF00Du);

struct SpriteSlot {
    SpriteRecord Record;
    std::int32_t InUse;
};

extern SpriteSlot gSprites[kSpriteSlots];

// Every sprite becomes free; records and channels are not touched.
void ResetSpriteTable();

}  // namespace pgfx
