// The sprite table: 1024 slots of sprite records with an in-use word each.
#include "sprites/sprite_table.h"

namespace pgfx {

// A handle is simply a slot's index: creation takes the first free slot, and lookup turns away an
// index out of range or a free slot.
SpriteSlot gSprites[kSpriteSlots];
std::int32_t gDrawListBegun = 0;

void ResetSpriteTable() {
    for (SpriteSlot& slot : gSprites) slot.InUse = 0;
}

std::int32_t CreateSprite() {
    for (std::uint32_t i = 0; i < kSpriteSlots; ++i) {
        if (gSprites[i].InUse != 0) continue;
        ResetSpriteRecord(gSprites[i].Record);
        gSprites[i].InUse = 1;
        return static_cast<std::int32_t>(i);
    }
    return kNoSprite;
}

SpriteRecord* SpriteOf(std::int32_t handle) {
    // A negative handle wraps to a large index, so one comparison rejects it: kNoSprite becomes
    // 0xDEADF00D, far above 1023.
    const auto index = static_cast<std::uint32_t>(handle);
    if (index >= kSpriteSlots || gSprites[index].InUse == 0) return nullptr;
    return &gSprites[index].Record;
}

}  // namespace pgfx
