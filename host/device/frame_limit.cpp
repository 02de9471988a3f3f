/*
 * Refuses frame sizes whose pixel count exceeds what this process can hold, with a reason that
 * gives the size, the count and the limit.
 */
#include "device/host_device.h"

#include "base/fail.h"

namespace pgfx::host {

namespace {

bool Fits(const char* what, int width, int height, std::string* why) {
    // Widened before multiplying, so that a large width times height does not overflow int.
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (pixels <= kMaxFramePixels) return true;
    return Fail(why, std::string("the ") + std::to_string(width) + "x" + std::to_string(height) + " " + what + " has " +
                         std::to_string(pixels) + " pixels, more than this " + (sizeof(void*) < 8 ? "32" : "64") +
                         "-bit agsfx can hold in memory (" + std::to_string(kMaxFramePixels) +
                         (sizeof(void*) < 8 ? ", 4096x4096 for instance; the 64-bit agsfx takes up to 16384x16384)"
                                            : ", 16384x16384)"));
}

}  // namespace

bool FrameFitsProcess(int width, int height, int nativeWidth, int nativeHeight, std::string* why) {
    // The back buffer is checked first, and its failure is the one reported. A 0x0 native frame
    // counts 0 pixels and passes.
    return Fits("back buffer", width, height, why) && Fits("native frame", nativeWidth, nativeHeight, why);
}

}  // namespace pgfx::host
