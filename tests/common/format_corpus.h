// A corpus of small image files in every variant of BMP, TGA, PNG and JPG
// that a game's textures may come in, written by our own code so that the
// Linux stand-in and the real D3DX (under Wine) can be given the same bytes.
// Each file holds the same 5 x 3 picture (or a wide strip), so where a file
// loads its texels can be checked against what the generator put in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pgfx::testing {

struct CorpusFile {
    std::string name;                  // file name inside the corpus folder
    int width = 0, height = 0;         // the picture the file holds
    std::vector<std::uint32_t> argb;   // its texels as a reader should give them
    int tolerance = 0;                 // per channel: 0 but for lossy files
    // What D3DX does with the file, as Wine's d3dx9 was seen to do it (the
    // Wine check confirms it on every run): whether it reads the file, and
    // whether the texels it gives are wrong (Wine's decoders of 1- and
    // 4-bit palettes and of 24-bit TGA colour maps), so that only sizes
    // can be compared there.
    bool d3dxReads = true;
    bool d3dxTexelsWrong = false;
};

// The largest texture side D3DX makes: Wine's device, as the software
// device, takes no more, and D3DX scales a larger image down to it.
constexpr int kLargestTextureSide = 16384;

// The texels of a texture made from `file` by D3DX: the picture itself, or
// point samples of it (texel x takes picture texel x * width / side) when a
// side is beyond kLargestTextureSide.
std::vector<std::uint32_t> TextureTexelsOf(const CorpusFile& file, int& width, int& height);

// Writes every variant into `folder` (which must exist) and returns them in
// a fixed order.
std::vector<CorpusFile> WriteFormatCorpus(const std::string& folder);

}  // namespace pgfx::testing
