#include "plugin/virtual_screen.h"

#include <cmath>

#include "display/display.h"
#include "display/room_placement.h"
#include "plugin/ags_interface.h"
#include "plugin/frame_events.h"
#include "plugin/plugin_state.h"
#include "render/renderer.h"
#include "stage/stage_camera.h"
#include "stage/stage_target.h"

namespace pgfx {

namespace {

// The interface versions that offer what the path calls: the virtual screen
// and its raw rows (3), a bitmap's size and depth (4), marking a region of
// it as redrawn (12); and the first whose virtual screen at a room
// viewport's pre-screen draw is that viewport's camera's (AGS 3.6.0).
constexpr std::int32_t kVirtualScreenVersion = 4;
constexpr std::int32_t kMarkRegionDirtyVersion = 12;
constexpr std::int32_t kCameraScreenVersion = 26;

// The corner on the screen found for each room viewport of a frame, by its
// place in the frame's pre-screen draws, tried first at the next frame.
constexpr std::uint32_t kRememberedViewports = 8;
struct RememberedCorner {
    bool known = false;
    std::int32_t at[2] = {0, 0};
};
RememberedCorner gCorners[kRememberedViewports];

// Which room a room viewport's screen shows: its camera's top-left corner,
// and where the screen lies on the engine's whole screen when that is known
// (the Software driver's regions), which is where the engine marks what the
// plug-in redraws.
struct RoomScreen {
    std::int32_t cameraX = 0, cameraY = 0;
    bool placeKnown = false;
    std::int32_t placeX = 0, placeY = 0;
};

ScreenToRoom EngineScreenToRoom(IAGSEngine* engine) {
    return [engine](std::int32_t& x, std::int32_t& y) { engine->ViewportToRoom(&x, &y); };
}

// The primary camera: the viewport the plug-in read, where the engine has
// GetViewportX/Y (it reports that camera). Else (4.0) the camera of a
// primary viewport that lies as it does by default, over the screen from
// its corner: the room point ViewportToRoom puts there; or, for a turned
// camera (the room's top edge is not level on the screen), the one under the
// screen's centre less half the camera, `width` x `height`.
void PrimaryCamera(IAGSEngine* engine, std::int32_t width, std::int32_t height, RoomScreen& room) {
    if (gHostViewport.X && gHostViewport.Y) {
        room.cameraX = gDisplay.ViewportReadX;
        room.cameraY = gDisplay.ViewportReadY;
        return;
    }
    std::int32_t screenWidth = 0, screenHeight = 0, depth = 0;
    engine->GetScreenDimensions(&screenWidth, &screenHeight, &depth);
    std::int32_t x = 0, y = 0, rightX = screenWidth > 0 ? screenWidth - 1 : 0, rightY = 0;
    engine->ViewportToRoom(&x, &y);
    engine->ViewportToRoom(&rightX, &rightY);
    if (rightY == y) {
        room.cameraX = x, room.cameraY = y;
        return;
    }
    std::int32_t cx = screenWidth / 2, cy = screenHeight / 2;
    engine->ViewportToRoom(&cx, &cy);
    room.cameraX = static_cast<std::int32_t>(std::lround(cx - width / 2.0));
    room.cameraY = static_cast<std::int32_t>(std::lround(cy - height / 2.0));
}

// Under Software: whether the screen is a region of the engine's whole
// screen, and where. Its rows then lie inside the whole screen's, one whole
// screen's row apart.
bool RegionOfScreen(IAGSEngine* engine, unsigned char** rows, std::int32_t width, std::int32_t height,
                    std::int32_t& x, std::int32_t& y, std::int32_t& screenWidth, std::int32_t& screenHeight) {
    void* whole = engine->GetScreen();
    if (!whole || !rows || !rows[0]) return false;
    std::int32_t depth = 0;
    engine->GetBitmapDimensions(whole, &screenWidth, &screenHeight, &depth);
    unsigned char** wholeRows = depth == 32 && screenWidth > 0 && screenHeight > 1 ? engine->GetRawBitmapSurface(whole)
                                                                                  : nullptr;
    bool inside = false;
    if (wholeRows && wholeRows[0] && wholeRows[1]) {
        const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(wholeRows[0]);
        const std::uintptr_t pitch = reinterpret_cast<std::uintptr_t>(wholeRows[1]) - first;
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(rows[0]);
        if (pitch >= static_cast<std::uintptr_t>(screenWidth) * 4 && at >= first &&
            at < first + pitch * static_cast<std::uintptr_t>(screenHeight)) {
            const std::uintptr_t offset = at - first;
            x = static_cast<std::int32_t>(offset % pitch / 4);
            y = static_cast<std::int32_t>(offset / pitch);
            inside = offset % pitch % 4 == 0 && x + width <= screenWidth && y + height <= screenHeight &&
                     (height < 2 || reinterpret_cast<std::uintptr_t>(rows[1]) - at == pitch);
        }
    }
    if (wholeRows) engine->ReleaseBitmapSurface(whole);
    return inside;
}

// The camera of the room viewport whose pre-screen draw this is (the
// `index`-th of the frame, from 0), from what the engine tells of it
// (stage/stage_camera.h): under Software, a region of its screen; under
// the others, the batch's matrices with the viewport's corner, the whole
// screen's for a camera that covers it, else found through ViewportToRoom.
// The primary camera where nothing tells.
RoomScreen CameraOfScreen(IAGSEngine* engine, unsigned char** rows, std::int32_t width, std::int32_t height,
                          std::uint32_t index) {
    RoomScreen room;
    const ScreenToRoom toRoom = EngineScreenToRoom(engine);
    if (gPlugin.Stage == StageKind::Picture) {
        std::int32_t x = 0, y = 0, screenWidth = 0, screenHeight = 0;
        if (RegionOfScreen(engine, rows, width, height, x, y, screenWidth, screenHeight)) {
            room.placeKnown = true;
            room.placeX = x, room.placeY = y;
            if (CameraOfRegion(x, y, width, height, screenWidth, screenHeight, toRoom, room.cameraX, room.cameraY))
                return room;
        }
        PrimaryCamera(engine, width, height, room);
        return room;
    }
    if (engine->version >= ags::kRenderStageVersion) {
        ags::AGSRenderStageDesc desc{};
        desc.Version = ags::kRenderStageVersion;
        engine->GetRenderStageDesc(&desc);
        const StageMatrices matrices{desc.Matrixes.WorldMatrix, desc.Matrixes.ViewMatrix, desc.Matrixes.ProjMatrix};
        PixelMap map;
        double screenWidth = 0.0, screenHeight = 0.0;
        if (BatchRoomMap(matrices, map, screenWidth, screenHeight)) {
            const RoomToScreen primary = [engine](std::int32_t& x, std::int32_t& y) { engine->RoomToViewport(&x, &y); };
            const bool isPrimary = IsPrimaryMap(map, primary);
            // The primary camera is the one GetViewportX/Y report.
            if (isPrimary && gHostViewport.X && gHostViewport.Y) {
                PrimaryCamera(engine, width, height, room);
                return room;
            }
            RememberedCorner* remembered = index < kRememberedViewports ? &gCorners[index] : nullptr;
            std::int32_t corner[2] = {0, 0};
            // A camera that covers the screen has its viewport at the corner,
            // and so (its size unknown) has the primary one: ViewportToRoom
            // answers through it where no viewport is, so its edges cannot be
            // found and it is taken to lie there, as it does by default.
            bool found = isPrimary || CoversScreen(map, width, height, screenWidth, screenHeight);
            if (!found) {
                const std::int32_t* hint = remembered && remembered->known ? remembered->at : nullptr;
                found = FindViewport(map, width, height, static_cast<std::int32_t>(screenWidth + 0.5),
                                     static_cast<std::int32_t>(screenHeight + 0.5), toRoom, hint, corner[0], corner[1]);
                if (remembered) {
                    remembered->known = found;
                    remembered->at[0] = corner[0], remembered->at[1] = corner[1];
                }
            }
            if (found) {
                CameraOfViewport(map, width, height, corner[0], corner[1], room.cameraX, room.cameraY);
                // The engine's own answer at the corner is free of the shake
                // the matrices carry; it is the camera's where the two agree.
                if (map.xy == 0.0 && map.yx == 0.0) {
                    std::int32_t x = corner[0], y = corner[1];
                    toRoom(x, y);
                    if (SameCameraButTheShake(room.cameraX, room.cameraY, x, y, MapZoom(map)))
                        room.cameraX = x, room.cameraY = y;
                }
                return room;
            }
        }
    }
    PrimaryCamera(engine, width, height, room);
    return room;
}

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
    PixelMap moved = placement;
    // Where on the engine's whole screen what is drawn lies, which the
    // Software driver redraws from: the screen itself, but for a camera's
    // screen, which lies in its viewport where it lies at all.
    bool placeKnown = true;
    std::int32_t placeX = 0, placeY = 0;
    if (first == 0 && engine->version >= kCameraScreenVersion) {
        const std::uint32_t index = gFrameEvents.RoomViewports > 0 ? gFrameEvents.RoomViewports - 1 : 0;
        const RoomScreen room = CameraOfScreen(engine, rows, width, height, index);
        PixelMap toCamera;
        toCamera.x0 = static_cast<double>(gDisplay.ViewportReadX) - room.cameraX;
        toCamera.y0 = static_cast<double>(gDisplay.ViewportReadY) - room.cameraY;
        moved = placement.Then(toCamera);
        if (gPlugin.Stage == StageKind::Picture) {
            placeKnown = room.placeKnown;
            placeX = room.placeX, placeY = room.placeY;
        }
    }
    const D3DRECT drawn = DrawIntoBitmap(gPlugin.Device, gPlugin.Stage, rows, width, height, first, moved);
    // Unmarked, the engine redraws the whole screen next frame: right where
    // the plug-in cannot tell where its drawing went.
    if (drawn.x1 < drawn.x2 && drawn.y1 < drawn.y2 && engine->version >= kMarkRegionDirtyVersion && placeKnown)
        engine->MarkRegionDirty(placeX + drawn.x1, placeY + drawn.y1, placeX + drawn.x2, placeY + drawn.y2);
    engine->ReleaseBitmapSurface(screen);
}

void ResetVirtualScreen() {
    for (RememberedCorner& corner : gCorners) corner = RememberedCorner{};
}

}  // namespace pgfx
