/*
 * Moves images between files and memory and judges whether two of them match. Loading hands the
 * work to the decoder and passes on only the pixels; writing turns ARGB words into RGBA bytes,
 * encodes the PNG in memory and then replaces the target file. Comparison reduces each pixel pair
 * to one number, its largest channel difference, and the diff picture is drawn from that same
 * number. The writing and comparing code first checks that the pixel count fits the declared size,
 * since later indexing relies on it.
 */
#include "image/image.h"

#include <stb_image_write.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "image/image_decode.h"

namespace pgfx::image {
namespace {

bool Fail(std::string* error, std::string reason) {
    if (error) *error = std::move(reason);
    return false;
}

// The signs are tested before the casts, as a negative side would turn into a huge unsigned value.
bool WellFormed(const Image& image) {
    return image.width > 0 && image.height > 0 &&
           image.argb.size() == static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
}

// Takes the largest gap over all four bytes, alpha included, not their sum: 0xFF102030 against
// 0xFF122530 gives gaps of 2 and 5, so 5. The bytes become int first because an unsigned
// subtraction would wrap.
int ChannelDifference(std::uint32_t a, std::uint32_t b) {
    int largest = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int d = std::abs(static_cast<int>((a >> shift) & 0xFFu) - static_cast<int>((b >> shift) & 0xFFu));
        largest = std::max(largest, d);
    }
    return largest;
}

// Callback for the stb writer; it appends, so output arriving in several pieces still ends up in
// order.
void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

bool LoadImageFile(const std::string& path, Image& out, std::string* error) {
    // Decoding into a local leaves `out` untouched on failure.
    DecodedImage decoded;
    if (!LoadAndDecode(path, decoded, error)) return false;
    out = std::move(decoded.image);
    return true;
}

bool WritePng(const std::string& path, const Image& image, std::string* error) {
    if (!WellFormed(image)) return Fail(error, "cannot write " + path + ": the image has no pixels or a wrong pixel count");
    if (image.width > kMaxImageSide || image.height > kMaxImageSide)
        return Fail(error, "cannot write " + path + ": the image is too large");

    std::vector<std::uint8_t> rgba(image.argb.size() * 4);
    for (std::size_t i = 0; i < image.argb.size(); ++i) {
        const std::uint32_t c = image.argb[i];
        // stb expects the bytes in R, G, B, A order: 0x80FF4020 becomes FF 40 20 80.
        rgba[4 * i + 0] = static_cast<std::uint8_t>(c >> 16);
        rgba[4 * i + 1] = static_cast<std::uint8_t>(c >> 8);
        rgba[4 * i + 2] = static_cast<std::uint8_t>(c);
        rgba[4 * i + 3] = static_cast<std::uint8_t>(c >> 24);
    }
    std::vector<std::uint8_t> png;
    if (!stbi_write_png_to_func(AppendBytes, &png, image.width, image.height, 4, rgba.data(), image.width * 4))
        return Fail(error, "cannot encode " + path + " as PNG");

    // Written beside the target and renamed over it, so that a reader never
    // sees a half-written file and a failure leaves the old file in place.
    // The name is unique per process and call: tools write from several threads.
    static std::atomic<unsigned> writes{0};
    const std::string temporary = path + ".tmp" + std::to_string(::getpid()) + "." + std::to_string(writes++);
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return Fail(error, "cannot create " + temporary);
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    // Closed in its own statement so that it happens even after a short write; buffered bytes may
    // also fail to reach the disk only at this point.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::remove(temporary.c_str());
        return Fail(error, "cannot write " + temporary);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return Fail(error, "cannot rename " + temporary + " to " + path);
    }
    return true;
}

Comparison Compare(const Image& expected, const Image& actual, int tolerance, const std::vector<std::uint8_t>& ignore) {
    Comparison result;
    auto refuse = [&](std::string why) {
        result.same = false;
        result.problem = std::move(why);
        return result;
    };
    // Once both are well formed and equal in size, one index is valid for both pixel arrays.
    if (!WellFormed(expected) || !WellFormed(actual)) return refuse("an image has no pixels or a wrong pixel count");
    if (expected.width != actual.width || expected.height != actual.height) {
        return refuse("sizes differ: expected " + std::to_string(expected.width) + "x" + std::to_string(expected.height) +
                      ", actual " + std::to_string(actual.width) + "x" + std::to_string(actual.height));
    }
    if (!ignore.empty() && ignore.size() != expected.argb.size()) {
        return refuse("ignore mask has " + std::to_string(ignore.size()) + " entries for " +
                      std::to_string(expected.argb.size()) + " pixels");
    }
    for (std::size_t i = 0; i < expected.argb.size(); ++i) {
        if (!ignore.empty() && ignore[i]) continue;
        const int d = ChannelDifference(expected.argb[i], actual.argb[i]);
        // Recorded even within tolerance, so a matching result can still report a nonzero
        // difference; ignored pixels never count.
        result.largestDifference = std::max(result.largestDifference, d);
        if (d > tolerance) ++result.differingPixels;
    }
    result.same = result.differingPixels == 0;
    return result;
}

void WriteComparisonImages(const std::string& stem, const Image& expected, const Image& actual) {
    if (WellFormed(expected)) WritePng(stem + ".expected.png", expected);
    if (WellFormed(actual)) WritePng(stem + ".actual.png", actual);

    Image diff;
    // A malformed image counts as 0x0, and each axis takes the larger side: 4x2 and 2x3 give 4x3,
    // whose corner lies in neither image and turns yellow too.
    diff.width = std::max(WellFormed(expected) ? expected.width : 0, WellFormed(actual) ? actual.width : 0);
    diff.height = std::max(WellFormed(expected) ? expected.height : 0, WellFormed(actual) ? actual.height : 0);
    if (diff.width == 0 || diff.height == 0) return;
    diff.argb.resize(static_cast<std::size_t>(diff.width) * diff.height);
    auto inside = [](const Image& image, int x, int y) {
        return WellFormed(image) && x < image.width && y < image.height;
    };
    for (int y = 0; y < diff.height; ++y) {
        for (int x = 0; x < diff.width; ++x) {
            std::uint32_t& out = diff.argb[static_cast<std::size_t>(y) * diff.width + x];
            if (!inside(expected, x, y) || !inside(actual, x, y)) {
                out = 0xFFFFFF00u;
                continue;
            }
            const std::uint32_t e = expected.at(x, y);
            const int d = ChannelDifference(e, actual.at(x, y));
            // No tolerance or ignore mask applies here, so pixels that Compare accepted can still
            // show red.
            if (d == 0) {
                // The weights add up to 10, so luma stays within 255; white gives 255, then 63,
                // and the multiplication copies that into all three colour bytes.
                const std::uint32_t luma = (((e >> 16) & 0xFFu) * 3 + ((e >> 8) & 0xFFu) * 6 + (e & 0xFFu)) / 10;
                out = 0xFF000000u | (luma / 4) * 0x010101u;
            } else {
                // A difference of 1 already gives 144, and from 8 upwards red stays at 255.
                const std::uint32_t red = static_cast<std::uint32_t>(std::min(255, 128 + d * 16));
                out = 0xFF000000u | (red << 16);
            }
        }
    }
    WritePng(stem + ".diff.png", diff);
}

}  // namespace pgfx::image
