#include "agsfx/output/png_encoder.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#ifdef PGFX_WITH_LIBDEFLATE
#include <libdeflate.h>

namespace {

// libdeflate's compressors are not shared between threads; each writer
// thread keeps its own. Level 1 is its fastest.
libdeflate_compressor* ThreadCompressor() {
    struct Owner {
        libdeflate_compressor* compressor = libdeflate_alloc_compressor(1);
        ~Owner() {
            if (compressor) libdeflate_free_compressor(compressor);
        }
    };
    thread_local Owner owner;
    return owner.compressor;
}

// stb_image_write's hook for its zlib stream: a malloc'ed buffer (stb frees
// it with STBIW_FREE, that is free), null on failure.
unsigned char* CompressForPng(unsigned char* data, int length, int* outLength, int /*quality*/) {
    libdeflate_compressor* compressor = ThreadCompressor();
    if (!compressor || length < 0) return nullptr;
    size_t bound = libdeflate_zlib_compress_bound(compressor, static_cast<size_t>(length));
    auto* out = static_cast<unsigned char*>(std::malloc(bound));
    if (!out) return nullptr;
    size_t size = libdeflate_zlib_compress(compressor, data, static_cast<size_t>(length), out, bound);
    if (size == 0 || size > 0x7FFFFFFF) {
        std::free(out);
        return nullptr;
    }
    *outLength = static_cast<int>(size);
    return out;
}

}  // namespace

#define STBIW_ZLIB_COMPRESS CompressForPng
#endif

// A private copy of stb_image_write (static functions only, so it does not
// clash with the platform library's), with the fast deflate behind it where
// the build has libdeflate (not the Windows build: there stb_image_write's
// own deflate does it, at a low level for speed).
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include "base/fail.h"

namespace agsfx {

namespace {

using pgfx::host::Fail;

constexpr int kMaxSide = 16384;
// PNG's Up filter: of the five, the one that gave the smallest frames at
// the fastest level on the examples, and the cheapest after None.
constexpr int kUpFilter = 2;
#ifndef PGFX_WITH_LIBDEFLATE
// stb_image_write's deflate searches fewer matches at lower levels (its
// default is 8): at 2 a campfire frame (640x480) takes about a quarter less
// time, for a file 2% larger; lower levels gain nothing more.
constexpr int kStbLevel = 2;
#endif

struct FilterSetting {
    FilterSetting() {
        stbi_write_force_png_filter = kUpFilter;
#ifndef PGFX_WITH_LIBDEFLATE
        stbi_write_png_compression_level = kStbLevel;
#endif
    }
} const kFilterSetting;

void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

namespace {

// RGB, or RGBA with the word's alpha, in PNG's byte order.
bool Encode(const std::uint32_t* argb, int width, int height, bool alpha, std::vector<std::uint8_t>& png,
            std::string* error) {
    if (!argb || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        return Fail(error, "the image has no pixels or is too large");
    const int channels = alpha ? 4 : 3;
    std::vector<std::uint8_t> bytes(static_cast<size_t>(width) * height * channels);
    std::uint8_t* out = bytes.data();
    for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i, out += channels) {
        std::uint32_t c = argb[i];
        out[0] = static_cast<std::uint8_t>(c >> 16);
        out[1] = static_cast<std::uint8_t>(c >> 8);
        out[2] = static_cast<std::uint8_t>(c);
        if (alpha) out[3] = static_cast<std::uint8_t>(c >> 24);
    }
    png.clear();
    if (!stbi_write_png_to_func(Append, &png, width, height, channels, bytes.data(), width * channels))
        return Fail(error, "PNG encoding failed");
    return true;
}

}  // namespace

bool EncodeOpaquePng(const std::uint32_t* argb, int width, int height, std::vector<std::uint8_t>& png,
                     std::string* error) {
    return Encode(argb, width, height, false, png, error);
}

bool EncodeAlphaPng(const std::uint32_t* argb, int width, int height, std::vector<std::uint8_t>& png,
                    std::string* error) {
    return Encode(argb, width, height, true, png, error);
}

bool WriteFileWhole(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error) {
    // Unique per process and call: several threads write at once.
    static std::atomic<unsigned> writes{0};
    const std::string temporary = path + ".tmp" + std::to_string(::getpid()) + "." + std::to_string(writes++);
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return Fail(error, "cannot create " + temporary + ": " + std::strerror(errno));
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::remove(temporary.c_str());
        return Fail(error, "cannot write " + temporary);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::string why = std::strerror(errno);
        std::remove(temporary.c_str());
        return Fail(error, "cannot rename " + temporary + " to " + path + ": " + why);
    }
    return true;
}

bool WriteOpaquePng(const std::string& path, const std::uint32_t* argb, int width, int height, std::string* error) {
    std::vector<std::uint8_t> png;
    std::string why;
    if (!EncodeOpaquePng(argb, width, height, png, &why)) return Fail(error, "cannot encode " + path + ": " + why);
    return WriteFileWhole(path, png, error);
}

bool WriteAlphaPng(const std::string& path, const std::uint32_t* argb, int width, int height, std::string* error) {
    std::vector<std::uint8_t> png;
    std::string why;
    if (!EncodeAlphaPng(argb, width, height, png, &why)) return Fail(error, "cannot encode " + path + ": " + why);
    return WriteFileWhole(path, png, error);
}

}  // namespace agsfx
