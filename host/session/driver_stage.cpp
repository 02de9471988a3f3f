/*
 * Converts driver and GL choices to and from their text, and composes 32-bit pictures on the
 * processor. One table answers the driver lookups in both directions. Copying and blending share
 * one clipped walk over the image and differ only in the function applied per pixel, while camera
 * placement walks the destination and maps each pixel back to its source. No state is kept between
 * calls; results go straight into the caller's screen.
 */
#include "session/driver_stage.h"

#include <algorithm>
#include <cmath>

namespace pgfx::host {

namespace {

struct DriverNames {
    Driver driver;
    const char* option;
    const char* id;
};

// A driver without a row here cannot be parsed and is reported under the Direct3D 9 names.
constexpr DriverNames kDrivers[] = {
    {Driver::Direct3D9, "d3d9", "D3D9"}, {Driver::OpenGL, "ogl", "OGL"}, {Driver::Software, "software", "Software"}};

// Product of two 0 to 255 values divided by 255, rounded without a division: 200 and 128 give t =
// 25728, then (25728 + 100) >> 8 = 100.
std::uint32_t Mul255(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

// The rows and columns of the image that land on the picture.
template <typename PerPixel>
void EachPixel(StageScreen& picture, const image::Image& image, int x, int y, PerPixel perPixel) {
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    // Widened so that a large x plus the width cannot overflow before the clamp.
    const int x1 = std::min<long long>(static_cast<long long>(x) + image.width, picture.width());
    const int y1 = std::min<long long>(static_cast<long long>(y) + image.height, picture.height());
    for (int py = y0; py < y1; ++py) {
        std::uint32_t* row = picture.Row(py);
        // With x = -3 the walk starts at picture column 0 and reads image column 3.
        for (int px = x0; px < x1; ++px) row[px] = perPixel(image.at(px - x, py - y), row[px]);
    }
}

}  // namespace

// Matches exactly, case included; on failure `use` keeps its value.
bool ParseGlUse(std::string_view text, GlUse& use) {
    if (text == "auto") use = GlUse::Auto;
    else if (text == "on") use = GlUse::Gl;
    else if (text == "off") use = GlUse::Device;
    else return false;
    return true;
}

const char* DriverName(Driver driver) {
    for (const DriverNames& d : kDrivers)
        if (d.driver == driver) return d.option;
    return "d3d9";
}

const char* DriverIdOf(Driver driver) {
    for (const DriverNames& d : kDrivers)
        if (d.driver == driver) return d.id;
    return "D3D9";
}

bool ParseDriver(std::string_view text, Driver& driver) {
    for (const DriverNames& d : kDrivers)
        if (text == d.option) {
            driver = d.driver;
            return true;
        }
    return false;
}

void CopyImage(StageScreen& picture, const image::Image& image, int x, int y) {
    EachPixel(picture, image, x, y, [](std::uint32_t source, std::uint32_t) { return source | 0xFF000000u; });
}

void BlendImage(StageScreen& picture, const image::Image& image, int x, int y) {
    EachPixel(picture, image, x, y, [](std::uint32_t source, std::uint32_t below) {
        const std::uint32_t alpha = source >> 24;
        if (alpha == 0) return below;
        std::uint32_t out = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            const std::uint32_t s = (source >> shift) & 0xFFu, d = (below >> shift) & 0xFFu;
            // 200 at alpha 128 over 100 gives 100 + 50 = 150.
            out |= std::min<std::uint32_t>(Mul255(s, alpha) + Mul255(d, 255 - alpha), 255) << shift;
        }
        return out;
    });
}

void PlaceCamera(const StageScreen& camera, const layout::Rect& cameraRect, const NativeMap& roomToScreen,
                 const layout::Rect& clip, StageScreen& screen) {
    // Going from screen to camera leaves no holes when the picture is enlarged or turned.
    const NativeMap back = Inverse(roomToScreen);
    const int left = std::max(clip.x, 0), top = std::max(clip.y, 0);
    const int right = std::min(clip.x + clip.width, screen.width());
    const int bottom = std::min(clip.y + clip.height, screen.height());
    for (int y = top; y < bottom; ++y) {
        std::uint32_t* row = screen.Row(y);
        for (int x = left; x < right; ++x) {
            const double cx = x + 0.5, cy = y + 0.5;
            const double rx = back.xx * cx + back.xy * cy + back.x0 - cameraRect.x;
            const double ry = back.yx * cx + back.yy * cy + back.y0 - cameraRect.y;
            // Floor, since a cast would turn -0.3 into 0 and smear the camera's edge outward. At
            // double size, screen column 3 gives 3.5 / 2 = 1.75, so column 1.
            const double fx = std::floor(rx), fy = std::floor(ry);
            if (fx < 0 || fy < 0 || fx >= camera.width() || fy >= camera.height()) continue;
            row[x] = camera.At(static_cast<int>(fx), static_cast<int>(fy));
        }
    }
}

}  // namespace pgfx::host
