// The stb_image decoder, compiled once for the whole platform library. Only
// the four formats the loader accepts are built in. Every allocation goes
// through a cap that the caller sets from the image's declared size, because
// stb_image trusts chunk lengths and lets zlib output grow without bound: a
// tiny hostile PNG could otherwise ask for gigabytes. Allocations are also
// zeroed: the JPG decoder keeps its Huffman tables in a block it never
// clears, and a scan naming a table the file never defined would otherwise
// index with whatever the memory held.
#include <cstddef>
#include <cstdlib>

#include "image/stb_allocation.h"

namespace {
// Per thread, so that tools decoding on several threads do not share it.
thread_local std::size_t g_allocationCap = pgfx::image::kDefaultDecodeAllocationCap;

void* CappedMalloc(std::size_t size) { return size > g_allocationCap ? nullptr : std::calloc(1, size); }
void* CappedRealloc(void* block, std::size_t size) {
    return size > g_allocationCap ? nullptr : std::realloc(block, size);
}
}  // namespace

namespace pgfx::image {
void SetDecodeAllocationCap(std::size_t bytes) { g_allocationCap = bytes; }
}  // namespace pgfx::image

#define STBI_MALLOC(size) CappedMalloc(size)
#define STBI_REALLOC(block, size) CappedRealloc(block, size)
#define STBI_FREE(block) std::free(block)
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 65535
#define STB_IMAGE_IMPLEMENTATION

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wtype-limits"
#include <stb_image.h>
#pragma GCC diagnostic pop
