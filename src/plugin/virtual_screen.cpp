#include "plugin/virtual_screen.h"

#include "plugin/ags_interface.h"
#include "plugin/plugin_state.h"
#include "render/renderer.h"
#include "stage/stage_target.h"

namespace pgfx {

namespace {

// The interface versions that offer what the path calls: the virtual screen
// and its raw rows (3), a bitmap's size and depth (4), marking a region of
// it as redrawn (12).
constexpr std::int32_t kVirtualScreenVersion = 4;
constexpr std::int32_t kMarkRegionDirtyVersion = 12;

}  // namespace

void StagePass(std::uint32_t first, const PixelMap& placement) {
    if (gPlugin.Stage == StageKind::None || !gPlugin.Device || !ChannelsHoldQuads(first, 3)) return;
    IAGSEngine* engine = gPlugin.Engine;
    if (!engine || engine->version < kVirtualScreenVersion) return;
    void* screen = engine->GetVirtualScreen();
    if (!screen) return;
    std::int32_t width = 0, height = 0, depth = 0;
    engine->GetBitmapDimensions(screen, &width, &height, &depth);
    if (depth != 32 || width <= 0 || height <= 0 || width > kLargestStageSide || height > kLargestStageSide) return;
    unsigned char** rows = engine->GetRawBitmapSurface(screen);
    const D3DRECT drawn = DrawIntoBitmap(gPlugin.Device, gPlugin.Stage, rows, width, height, first, placement);
    if (drawn.x1 < drawn.x2 && drawn.y1 < drawn.y2 && engine->version >= kMarkRegionDirtyVersion)
        engine->MarkRegionDirty(drawn.x1, drawn.y1, drawn.x2, drawn.y2);
    engine->ReleaseBitmapSurface(screen);
}

}  // namespace pgfx
