// The sprite table: 1024 slots of sprite records with an in-use word each.
#include "sprites/sprite_table.h"

#include "render/placement.h"

namespace pgfx {

SpriteSlot gSprites[kSpriteSlots];
std::int32_t gDrawListBegun = 0;

void ResetSpriteTable() {
    for (SpriteSlot& slot : gSprites) slot.InUse = 0;
}

std::int32_t CreateSprite() {
    for (std::uint32_t i = 0; i < kSpriteSlots; ++i) {
        if (gSprites[i].InUse != 0) continue;
        // The reset happens on claiming because ResetSpriteTable clears only the in-use word and
        // leaves the old record behind.
        ResetSpriteRecord(gSprites[i].Record);
        gSprites[i].InUse = 1;
        return static_cast<std::int32_t>(i);
    }
    return kNoSprite;
}

void RescaleSprites(const PictureMap& from, const PictureMap& to) {
    const PixelMap map = MapBetween(from, to);
    if (map.IsIdentity()) return;
    for (SpriteSlot& slot : gSprites) {
        if (slot.InUse == 0) continue;
        SpriteRecord& r = slot.Record;
        map.Apply(r.X, r.Y);
        // Sizes and pivots are lengths, so they take the scale without the map's offset: at xx = 2
        // a width of 10 becomes 20.
        r.Width = static_cast<float>(r.Width * map.xx);
        r.PivotX = static_cast<float>(r.PivotX * map.xx);
        r.Height = static_cast<float>(r.Height * map.yy);
        r.PivotY = static_cast<float>(r.PivotY * map.yy);
    }
}

SpriteRecord* SpriteOf(std::int32_t handle) {
    // The cast folds the negative check into the upper bound: -1 becomes 4294967295, and kNoSprite
    // also lands above 1024, so both give null.
    const auto index = static_cast<std::uint32_t>(handle);
    if (index >= kSpriteSlots || gSprites[index].InUse == 0) return nullptr;
    return &gSprites[index].Record;
}

}  // namespace pgfx
