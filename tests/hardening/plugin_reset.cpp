#include "hardening/plugin_reset.h"

#include "fades/fades.h"
#include "particles/emitters.h"
#include "plugin/frame_state.h"
#include "render/renderer.h"
#include "sprites/sprite_table.h"
#include "support/random.h"
#include "textures/texture_cache.h"

namespace pgfx::hardening {

void ResetPluginState() {
    // Emitters first: they own particle buffers that the renderer lists.
    ShutdownEmitters();
    gEmitters = EmitterSystem{};
    ResetRenderer();
    ResetTextureCache();
    ResetFades();
    for (SpriteSlot& slot : gSprites) slot = SpriteSlot{};
    ResetRandom();
    testing::ResetFrameState();
}

}  // namespace pgfx::hardening
