// Placeholder until the sprite table is built.
#include "sprites/sprite_table.h"

namespace pgfx {
SpriteSlot gSprites[kSpriteSlots];
void ResetSpriteTable() {}
}  // namespace pgfx
