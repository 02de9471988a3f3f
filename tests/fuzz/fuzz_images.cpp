// Feeds arbitrary bytes to the image decoder: it must fail cleanly or give
// an image whose size and pixel count agree, never crash or overrun.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "image/image_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pgfx::image::DecodedImage decoded;
    std::string error;
    if (pgfx::image::DecodeImage(data, size, decoded, &error)) {
        const auto& image = decoded.image;
        if (!pgfx::image::ImageSizeAllowed(image.width, image.height) ||
            image.argb.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
            std::abort();
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}
