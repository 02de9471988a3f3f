// Placeholder until image files are built.
#include "image/image.h"

namespace pgfx::image {
bool LoadImageFile(const std::string&, Image&, std::string*) { return false; }
bool WritePng(const std::string&, const Image&, std::string*) { return false; }
Comparison Compare(const Image&, const Image&, int, const std::vector<std::uint8_t>&) { return {}; }
void WriteComparisonImages(const std::string&, const Image&, const Image&) {}
}  // namespace pgfx::image
