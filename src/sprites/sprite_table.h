// The table of script-controlled sprites.
#pragma once

#include <cstdint>

#include "display/display.h"
#include "render/quad_builder.h"

namespace pgfx {

constexpr std::uint32_t kSpriteSlots = 1024;
constexpr std::int32_t kNoSprite = static_cast<std::int32_t>(0xDEADF00Du);

struct SpriteSlot {
    SpriteRecord Record;
    std::int32_t InUse;
};

extern SpriteSlot gSprites[kSpriteSlots];

// A sprite was added to the draw list since the last post-screen draw; the
// first add of a frame empties the channels first.
extern std::int32_t gDrawListBegun;

// Every sprite becomes free; records and channels are not touched.
void ResetSpriteTable();

// The lowest free slot, its record reset to the whole texture upright, or
// kNoSprite when all 1024 are in use.
std::int32_t CreateSprite();

// Moves every live sprite's position, size and pivot, set for a picture
// placed as `from`, to the same native values for one placed as `to` (the
// picture moved: see RefreshDisplayGeometry).
void RescaleSprites(const PictureMap& from, const PictureMap& to);

// The record of a live sprite, or null: a handle is valid when, taken as an
// unsigned number, it is below 1024 and its slot is in use.
SpriteRecord* SpriteOf(std::int32_t handle);

}  // namespace pgfx
