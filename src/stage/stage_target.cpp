#include "stage/stage_target.h"

#include <cstring>
#include <new>
#include <vector>

#include "d3d9/engine_states.h"
#include "d3d9/software_device.h"
#include "render/renderer.h"
#include "stage/stage_pixels.h"

namespace pgfx {

namespace {

constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

struct StageState {
    // The two pictures of an overlay screen, of its size; black and white
    // everywhere between events.
    std::vector<std::uint32_t> overBlack;
    std::vector<std::uint32_t> overWhite;
    int width = 0;
    int height = 0;
    // A picture whose rows are not evenly spaced, copied for the draw.
    std::vector<std::uint32_t> copy;
};

StageState gStage;

// The screen's rows, evenly spaced and aligned for 32-bit pixels: the pitch
// in words, or 0 when they are not (a bitmap made of separate rows).
std::size_t EvenPitch(unsigned char** rows, int width, int height) {
    if (reinterpret_cast<std::uintptr_t>(rows[0]) % 4 != 0) return 0;
    if (height == 1) return static_cast<std::size_t>(width);
    const std::ptrdiff_t bytes = rows[1] - rows[0];
    if (bytes < static_cast<std::ptrdiff_t>(width) * 4 || bytes % 4 != 0) return 0;
    for (int y = 2; y < height; ++y)
        if (rows[y] != rows[0] + static_cast<std::ptrdiff_t>(y) * bytes) return 0;
    return static_cast<std::size_t>(bytes / 4);
}

// The group's three channels as a pass on the engine's device draws them;
// returns the rectangle of the target they touched.
D3DRECT DrawGroup(sw::SoftwareDevice* device, std::uint32_t first, const PixelMap& placement) {
    ApplyFilterMode(gAnisotropicFilterFlag);
    for (std::uint32_t channel = first; channel < first + 3; ++channel) DrawChannel(channel, placement);
    return device->TakeTouchedRect();
}

// The Software driver: straight into the engine's rows where they are one
// block, else through a copy of them.
D3DRECT DrawIntoPicture(sw::SoftwareDevice* device, unsigned char** rows, int width, int height,
                        std::uint32_t first, const PixelMap& placement) {
    D3DRECT drawn{0, 0, 0, 0};
    if (const std::size_t pitch = EvenPitch(rows, width, height)) {
        if (!device->BindMemoryTarget(reinterpret_cast<std::uint32_t*>(rows[0]), static_cast<UINT>(width),
                                      static_cast<UINT>(height), static_cast<UINT>(pitch), D3DFMT_X8R8G8B8))
            return drawn;
        drawn = DrawGroup(device, first, placement);
        device->UnbindMemoryTarget();
        return drawn;
    }
    std::vector<std::uint32_t>& copy = gStage.copy;
    copy.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        std::memcpy(copy.data() + static_cast<std::size_t>(y) * width, rows[y], static_cast<std::size_t>(width) * 4);
    if (!device->BindMemoryTarget(copy.data(), static_cast<UINT>(width), static_cast<UINT>(height),
                                  static_cast<UINT>(width), D3DFMT_X8R8G8B8))
        return drawn;
    drawn = DrawGroup(device, first, placement);
    device->UnbindMemoryTarget();
    for (LONG y = drawn.y1; y < drawn.y2; ++y)
        std::memcpy(rows[y] + static_cast<std::size_t>(drawn.x1) * 4,
                    copy.data() + static_cast<std::size_t>(y) * width + drawn.x1,
                    static_cast<std::size_t>(drawn.x2 - drawn.x1) * 4);
    return drawn;
}

// An overlay screen: the group over black and over white at once, then the
// stage pixels of what it touched over what the screen held there.
D3DRECT DrawIntoOverlay(sw::SoftwareDevice* device, unsigned char** rows, int width, int height,
                        std::uint32_t first, const PixelMap& placement) {
    D3DRECT drawn{0, 0, 0, 0};
    if (gStage.width != width || gStage.height != height) {
        const std::size_t pixels = static_cast<std::size_t>(width) * height;
        gStage.overBlack.assign(pixels, kBlack);
        gStage.overWhite.assign(pixels, kWhite);
        gStage.width = width;
        gStage.height = height;
    }
    if (!device->BindMemoryTarget(gStage.overBlack.data(), static_cast<UINT>(width), static_cast<UINT>(height),
                                  static_cast<UINT>(width), D3DFMT_X8R8G8B8, gStage.overWhite.data()))
        return drawn;
    drawn = DrawGroup(device, first, placement);
    device->UnbindMemoryTarget();
    if (drawn.x1 < drawn.x2 && drawn.y1 < drawn.y2)
        ComposeStageRect(gStage.overBlack.data(), gStage.overWhite.data(), width, rows, drawn.x1, drawn.y1, drawn.x2,
                         drawn.y2);
    return drawn;
}

}  // namespace

IDirect3DDevice9* CreateStageDevice(std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0 || width > kLargestStageSide || height > kLargestStageSide) return nullptr;
    sw::SoftwareDevice* device =
        sw::SoftwareDevice::Create(static_cast<UINT>(width), static_cast<UINT>(height), D3DFMT_X8R8G8B8);
    if (!device) return nullptr;
    // Worker threads would outlive the plug-in when the engine unloads it:
    // the device draws on the engine's thread.
    device->SetDrawThreads(1);
    sw::SetEngineRenderStates(device);
    return device;
}

D3DRECT DrawIntoBitmap(IDirect3DDevice9* stageDevice, StageKind kind, unsigned char** rows, int width, int height,
                       std::uint32_t first, const PixelMap& placement) {
    auto* device = static_cast<sw::SoftwareDevice*>(stageDevice);
    if (!device || kind == StageKind::None || !rows || !rows[0] || width <= 0 || height <= 0 ||
        width > kLargestStageSide || height > kLargestStageSide)
        return D3DRECT{0, 0, 0, 0};
    try {
        return kind == StageKind::Picture ? DrawIntoPicture(device, rows, width, height, first, placement)
                                          : DrawIntoOverlay(device, rows, width, height, first, placement);
    } catch (const std::bad_alloc&) {
        // A bitmap too big for this process's memory draws nothing; the
        // stage starts over with the next one.
        device->UnbindMemoryTarget();
        ResetStage();
        return D3DRECT{0, 0, 0, 0};
    }
}

void ResetStage() { gStage = StageState{}; }

}  // namespace pgfx
