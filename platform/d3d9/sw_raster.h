// What a draw call hands the rasteriser: the render target, the pipeline
// state resolved from the device's states, and the triangles' vertices.
#pragma once

#include <cstddef>
#include <cstdint>

#include "d3d9/software_device.h"

namespace pgfx::sw {

// One vertex of FVF 0x144 (D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1).
struct Vertex {
    float x, y, z, rhw;
    std::uint32_t diffuse;
    float u, v;
};
static_assert(sizeof(Vertex) == 28);

struct RenderTarget {
    std::uint32_t* pixels;  // row-major, Pitch() words from one row to the next
    int width;
    int height;
    bool hasAlpha;  // A8R8G8B8; an X8R8G8B8 target keeps alpha 255
    // Pixels outside [clipLeft, clipRight) x [clipTop, clipBottom) are never
    // written: the viewport and the scissor rectangle. Triangle setup
    // narrows every triangle's box to it, so both rasterisers honour it.
    int clipLeft = 0;
    int clipTop = 0;
    int clipRight = 1 << 30;
    int clipBottom = 1 << 30;
    // Words from one row to the next; 0 means rows follow each other with
    // no padding (width words). A target in someone else's memory (the
    // engine's bitmap of a sub-region, say) has a longer one.
    int pitch = 0;
    std::size_t Pitch() const { return static_cast<std::size_t>(pitch > 0 ? pitch : width); }
};

// A texture as the sampler sees it. alphaOr is 0xFF000000 for X8R8G8B8
// textures, whose alpha byte means nothing and reads as 255.
struct TextureView {
    const std::uint32_t* texels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;  // in texels
    std::uint32_t alphaOr = 0;
};

enum class StageArg : std::uint8_t { Diffuse, Texture, Factor };
enum class StageOp : std::uint8_t { SelectArg1, SelectArg2, Modulate, Modulate2X, Modulate4X, Add };
enum class Filter : std::uint8_t { Point, Linear };
enum class Address : std::uint8_t { Wrap, Clamp };

// The device's states boiled down to what the pixel pipeline does. The
// rules of Direct3D 9 (stage 0 CURRENT is DIFFUSE, an operation that reads
// a texture with none bound passes CURRENT, DISABLE passes CURRENT,
// BOTHSRCALPHA overrides DESTBLEND) are applied when this is built, so the
// rasterisers only read it.
struct Pipeline {
    StageOp colorOp = StageOp::SelectArg1;
    StageArg colorArg1 = StageArg::Diffuse;
    StageArg colorArg2 = StageArg::Diffuse;
    StageOp alphaOp = StageOp::SelectArg1;
    StageArg alphaArg1 = StageArg::Diffuse;
    StageArg alphaArg2 = StageArg::Diffuse;
    std::uint32_t factor = 0xFFFFFFFFu;  // D3DRS_TEXTUREFACTOR

    bool textured = false;  // some argument in use reads the texture
    TextureView texture;
    Filter magFilter = Filter::Point;
    Filter minFilter = Filter::Point;
    Address addressU = Address::Wrap;
    Address addressV = Address::Wrap;

    bool blend = false;
    std::uint8_t srcBlend = 2;  // D3DBLEND values
    std::uint8_t dstBlend = 1;
    std::uint8_t blendOp = 1;   // D3DBLENDOP values (1 add .. 5 max)
    // D3DRS_SEPARATEALPHABLENDENABLE: a target's alpha blended with factors
    // and an operation of its own.
    bool separateAlpha = false;
    std::uint8_t srcBlendAlpha = 2;
    std::uint8_t dstBlendAlpha = 1;
    std::uint8_t blendOpAlpha = 1;

    bool alphaTest = false;
    std::uint8_t alphaFunc = 8;  // D3DCMPFUNC values
    std::uint8_t alphaRef = 0;

    DWORD cullMode = 3;  // D3DCULL values
};

// Draws triangleCount triangles, vertices 3i, 3i+1, 3i+2, into the target
// and returns the number of pixels written or blended.
std::uint64_t DrawTrianglesReference(const RenderTarget& target, const Pipeline& pipeline, const Vertex* vertices,
                                     std::size_t triangleCount);
std::uint64_t DrawTrianglesFast(const RenderTarget& target, const Pipeline& pipeline, const Vertex* vertices,
                                std::size_t triangleCount);

}  // namespace pgfx::sw
