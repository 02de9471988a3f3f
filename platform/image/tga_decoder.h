// Our own TGA reader: stb_image fills missing data with zeros instead of
// failing, so a truncated TGA would load as a partly black picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "image/image_decode.h"

namespace pgfx::image {

// Whether the bytes start with a TGA header this reader accepts (TGA has no
// signature, so the header fields themselves are checked).
bool LooksLikeTga(const std::uint8_t* data, std::size_t size);

// Uncompressed and run-length encoded true-colour (24 and 32 bit) and grey
// (8 bit) images, any origin corner. Colour-mapped and 15/16-bit images are
// refused.
bool DecodeTga(const std::uint8_t* data, std::size_t size, DecodedImage& out, std::string* error);

}  // namespace pgfx::image
