// Image files: writing a preview frame as PNG (agsfx writes one per frame)
// and decoding textures of the sizes games ship.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

#include "image/image.h"
#include "image/image_decode.h"
#include "agsfx/output/png_encoder.h"
#include "../tests/image/image_fixtures.h"

namespace {

// A 640x480 frame like the preview's: a smooth background with a few
// hundred small soft sprites over it.
pgfx::image::Image PreviewFrame() {
    pgfx::image::Image frame;
    frame.width = 640;
    frame.height = 480;
    frame.argb.resize(640 * 480);
    // Integer scaling reaches both ends of a channel: x = 0 gives red 0 and x = 639 gives 639 *
    // 255 / 639 = 255, and likewise for green over the 480 rows. Blue stays at 0x40 and alpha at
    // 0xFF.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            frame.argb[y * 640 + x] = 0xFF000000u | ((x * 255 / 639) << 16) | ((y * 255 / 479) << 8) | 0x40u;
    // A fixed seed gives the same sprites in every run, so timings and file sizes can be compared.
    // The multiplication is unsigned and wraps.
    std::uint32_t seed = 1;
    for (int i = 0; i < 300; ++i) {
        seed = seed * 214013u + 2531011u;
        // The corner is at most (619, 459), so a 16x16 sprite ends by column 634 and row 474, and
        // the writes below need no clipping.
        const int cx = (seed >> 16) % 620, cy = (seed >> 8) % 460;
        // The shift of 0 to 3 ORs 0x80, 0x40, 0x20 or 0x10 into each colour channel. OR cannot
        // carry into the next channel, and alpha stays 0xFF, so the frame remains opaque.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) frame.argb[(cy + y) * 640 + cx + x] |= 0x00808080u >> ((x + y) & 3);
    }
    return frame;
}

void BM_WritePngPreviewFrame(benchmark::State& state) {
    const pgfx::image::Image frame = PreviewFrame();
    pgfx::testing::TempDir dir;
    const std::string path = dir.file("frame.png");
    for (auto _ : state) {
        if (!pgfx::image::WritePng(path, frame)) state.SkipWithError("WritePng failed");
    }
    // Items are pixels, so the reported rate is pixels per second.
    state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_WritePngPreviewFrame)->Unit(benchmark::kMillisecond);

// The encoder agsfx writes its frames with (opaque RGB, the Up filter,
// libdeflate's fastest level), encoding only.
void BM_AgsfxEncodePreviewFrame(benchmark::State& state) {
    const pgfx::image::Image frame = PreviewFrame();
    // Lives outside the loop because its size is read after the last iteration for the bytes
    // counter.
    std::vector<std::uint8_t> png;
    for (auto _ : state) {
        if (!agsfx::EncodeOpaquePng(frame.argb.data(), frame.width, frame.height, png, nullptr))
            state.SkipWithError("EncodeOpaquePng failed");
        benchmark::DoNotOptimize(png.data());
    }
    state.SetItemsProcessed(state.iterations() * 640 * 480);
    state.counters["bytes"] = static_cast<double>(png.size());
}
BENCHMARK(BM_AgsfxEncodePreviewFrame)->Unit(benchmark::kMillisecond);

// The caller builds the file before the loop, so only decoding is timed; pixels serves the rate
// alone and must match the picture in the file.
void DecodeLoop(benchmark::State& state, const pgfx::testing::Bytes& file, int pixels) {
    pgfx::image::DecodedImage decoded;
    for (auto _ : state) {
        if (!pgfx::image::DecodeImage(file.data(), file.size(), decoded, nullptr)) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(decoded.image.argb.data());
    }
    state.SetItemsProcessed(state.iterations() * pixels);
}

pgfx::image::Image Texture512() {
    pgfx::image::Image texture = PreviewFrame();
    texture.width = 512;
    texture.height = 480;
    // Keeps the first 245760 pixels in memory order, not a crop of each row: texture row 1 starts
    // at column 512 of frame row 0.
    texture.argb.resize(512 * 480);
    return texture;
}

void BM_DecodeTgaRle512(benchmark::State& state) {
    DecodeLoop(state, pgfx::testing::MakeTga(Texture512(), {32, true, false, false}), 512 * 480);
}
BENCHMARK(BM_DecodeTgaRle512)->Unit(benchmark::kMicrosecond);

void BM_DecodePng512(benchmark::State& state) {
    DecodeLoop(state, pgfx::testing::MakeWithStb(Texture512(), pgfx::testing::StbFormat::Png, 4), 512 * 480);
}
BENCHMARK(BM_DecodePng512)->Unit(benchmark::kMicrosecond);

}  // namespace
