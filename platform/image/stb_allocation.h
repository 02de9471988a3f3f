// The allocation cap that the stb_image decoder runs under (see stb_image_impl.cpp).
#pragma once

#include <cstddef>

namespace pgfx::image {

// Used until a decode sets its own cap.
constexpr std::size_t kDefaultDecodeAllocationCap = std::size_t{64} << 20;

// Every allocation stb_image makes after this call fails when it asks for
// more than `bytes`; the decode then fails cleanly with "outofmem".
void SetDecodeAllocationCap(std::size_t bytes);

}  // namespace pgfx::image
