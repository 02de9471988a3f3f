// The stage pixel of a hardware driver's virtual screen, made from the
// picture over black and over white, against the Direct3D 9 picture over
// real backgrounds. Every picture here comes from the software device: the
// quads drawn with the plug-in's blend states, and the engine's composite of
// the stage drawn as the engine draws it (SRCALPHA / INVSRCALPHA).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "d3d9/engine_states.h"
#include "d3d9/software_device.h"
#include "stage/stage_pixels.h"

namespace pgfx {
namespace {

constexpr DWORD kFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct Vertex {
    float x, y, z, rhw;
    std::uint32_t diffuse;
    float u, v;
};

// A 2x1 device: each draw covers both pixels.
class Painter {
public:
    Painter() {
        device_ = sw::SoftwareDevice::Create(2, 1, D3DFMT_X8R8G8B8);
        sw::SetEngineRenderStates(device_);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        device_->CreateVertexBuffer(6 * sizeof(Vertex), D3DUSAGE_WRITEONLY, kFvf, D3DPOOL_MANAGED, &vertices_, nullptr);
        device_->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices_, nullptr);
        void* data = nullptr;
        indices_->Lock(0, 0, &data, 0);
        const std::uint16_t order[6] = {0, 1, 2, 2, 1, 3};
        std::copy(order, order + 6, static_cast<std::uint16_t*>(data));
        indices_->Unlock();
        device_->SetFVF(kFvf);
        device_->SetIndices(indices_);
        device_->SetStreamSource(0, vertices_, 0, sizeof(Vertex));
    }
    ~Painter() {
        vertices_->Release();
        indices_->Release();
        device_->Release();
    }
    void Quad(std::uint32_t colour, DWORD source, DWORD destination) {
        void* data = nullptr;
        vertices_->Lock(0, 0, &data, D3DLOCK_DISCARD);
        const Vertex corners[4] = {{0, 0, 0, 1, colour, 0, 0}, {2, 0, 0, 1, colour, 0, 0}, {0, 1, 0, 1, colour, 0, 0},
                                   {2, 1, 0, 1, colour, 0, 0}};
        std::copy(corners, corners + 4, static_cast<Vertex*>(data));
        vertices_->Unlock();
        device_->SetRenderState(D3DRS_SRCBLEND, source);
        device_->SetRenderState(D3DRS_DESTBLEND, destination);
        device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
    }
    sw::SoftwareDevice* device() { return device_; }

private:
    sw::SoftwareDevice* device_;
    IDirect3DVertexBuffer9* vertices_ = nullptr;
    IDirect3DIndexBuffer9* indices_ = nullptr;
};

struct Layer {
    std::uint32_t colour;  // as the plug-in's vertices carry it
    DWORD source, destination;
};
const Layer Alpha(std::uint32_t colour) { return {colour, D3DBLEND_BOTHSRCALPHA, D3DBLEND_INVSRCALPHA}; }
const Layer Additive(std::uint32_t colour) { return {colour, D3DBLEND_SRCALPHA, D3DBLEND_ONE}; }
const Layer Darken(std::uint32_t colour) { return {colour, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR}; }

// The layers drawn with the plug-in's blends over `below`.
std::uint32_t Drawn(Painter& painter, const std::vector<Layer>& layers, std::uint32_t below) {
    painter.device()->FillBackBuffer(below);
    for (const Layer& layer : layers) painter.Quad(layer.colour, layer.source, layer.destination);
    return painter.device()->Pixel(0, 0);
}

// What the player sees of the stage over `below` under a hardware driver.
std::uint32_t Shown(Painter& painter, const std::vector<Layer>& layers, std::uint32_t below) {
    const std::uint32_t stage = StagePixel(Drawn(painter, layers, 0xFF000000u), Drawn(painter, layers, 0xFFFFFFFFu));
    painter.device()->FillBackBuffer(below);
    painter.Quad(stage, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    return painter.device()->Pixel(0, 0);
}

int Channel(std::uint32_t pixel, int shift) { return int((pixel >> shift) & 0xFF); }

// How far the stage may fall from the Direct3D 9 picture over `below`, by
// what its layers do: exact where every channel lets the same part of the
// background through (up to a level of rounding per layer), else the part
// of the background that the one alpha cannot follow: half the spread of
// what the channels let through (a colour darkening), or all the light the
// particles add (additive: a = max(P)).
enum class Rule { Exact, HalfTheSpread, TheLight };

struct Case {
    const char* name;
    std::vector<Layer> layers;
    Rule rule;
};

int Bound(Painter& painter, const Case& c, std::uint32_t below, int shift) {
    const std::uint32_t overBlack = Drawn(painter, c.layers, 0xFF000000u);
    const std::uint32_t overWhite = Drawn(painter, c.layers, 0xFFFFFFFFu);
    const int background = Channel(below, shift);
    const int slack = static_cast<int>(c.layers.size());
    switch (c.rule) {
        case Rule::Exact: return slack;
        case Rule::HalfTheSpread: {
            int least = 255, most = 0;
            for (int s = 0; s < 24; s += 8) {
                const int through = Channel(overWhite, s) - Channel(overBlack, s);
                least = std::min(least, through), most = std::max(most, through);
            }
            return (background * (most - least) / 2 + 254) / 255 + slack;
        }
        case Rule::TheLight: {
            int light = 0;
            for (int s = 0; s < 24; s += 8) light = std::max(light, Channel(overBlack, s));
            return (background * light + 254) / 255 + slack;
        }
    }
    return 0;
}

TEST(StagePixel, ComesAsCloseToTheDirect3D9PictureAsEachBlendAllows) {
    const std::uint32_t backgrounds[] = {0xFF000000u, 0xFF202020u, 0xFF808080u, 0xFFE0E0E0u, 0xFFFFFFFFu,
                                         0xFF3060C0u, 0xFFC08020u};
    const Case cases[] = {
        {"alpha, half red", {Alpha(0x80FF0000u)}, Rule::Exact},
        {"alpha, faint grey", {Alpha(0x10808080u)}, Rule::Exact},
        {"alpha, opaque blue", {Alpha(0xFF0000FFu)}, Rule::Exact},
        {"alpha over alpha", {Alpha(0x60FF8000u), Alpha(0xA00040FFu)}, Rule::Exact},
        {"fade to black", {Alpha(0xAA000000u)}, Rule::Exact},
        {"darken by grey", {Darken(0xFF606060u)}, Rule::Exact},
        {"alpha then darken by grey", {Alpha(0x80FFFF00u), Darken(0xFF404040u)}, Rule::Exact},
        {"darken by red", {Darken(0xFFC00000u)}, Rule::HalfTheSpread},
        {"darken by orange", {Darken(0xFF804000u)}, Rule::HalfTheSpread},
        {"additive, dim orange", {Additive(0x80FF8000u)}, Rule::TheLight},
        {"additive, white", {Additive(0xFFFFFFFFu)}, Rule::TheLight},
        {"additive twice", {Additive(0x60FF4000u), Additive(0x60FF4000u)}, Rule::TheLight},
        {"additive over alpha", {Alpha(0x80204080u), Additive(0x90FFC060u)}, Rule::TheLight},
    };
    Painter painter;
    for (const Case& c : cases) {
        for (std::uint32_t below : backgrounds) {
            const std::uint32_t expected = Drawn(painter, c.layers, below);
            const std::uint32_t shown = Shown(painter, c.layers, below);
            for (int shift = 0; shift < 24; shift += 8)
                EXPECT_LE(std::abs(Channel(expected, shift) - Channel(shown, shift)), Bound(painter, c, below, shift))
                    << c.name << " over " << std::hex << below << ", channel at bit " << std::dec << shift;
        }
    }
}

int LargestDifference(std::uint32_t a, std::uint32_t b) {
    int most = 0;
    for (int shift = 0; shift < 24; shift += 8) most = std::max(most, std::abs(Channel(a, shift) - Channel(b, shift)));
    return most;
}

TEST(StagePixel, IsExactOverBlackForEveryBlend) {
    Painter painter;
    for (const std::vector<Layer>& layers : std::vector<std::vector<Layer>>{
             {Additive(0xC0FF8040u)}, {Darken(0xFFC04000u)}, {Alpha(0x40FFFFFFu), Additive(0x90FF2000u)}}) {
        EXPECT_LE(LargestDifference(Drawn(painter, layers, 0xFF000000u), Shown(painter, layers, 0xFF000000u)), 1);
    }
}

TEST(StagePixel, NothingDrawnShowsNothing) {
    EXPECT_EQ(StagePixel(0xFF000000u, 0xFFFFFFFFu) >> 24, 0u);
}

TEST(StraightOver, LeavesWhatIsBelowAloneWhereNothingIsOnTop) {
    EXPECT_EQ(StraightOver(0x00000000u, 0x00FF00FFu), 0x00FF00FFu);  // the engine's mask colour stays
    EXPECT_EQ(StraightOver(0x00123456u, 0x80654321u), 0x80654321u);
    EXPECT_EQ(StraightOver(0x80102030u, 0x00FF00FFu), 0x80102030u);  // over nothing: itself
    EXPECT_EQ(StraightOver(0xFF102030u, 0x80FFFFFFu), 0xFF102030u);  // opaque: itself
    // Half over half: three quarters covered, the colours weighted 2:1.
    EXPECT_EQ(StraightOver(0x80FF0000u, 0x800000FFu), 0xC0AA0055u);
}

TEST(ComposeStageRect, WritesOnlyWhereTheDrawsChangedSomethingAndStartsThePicturesAgain) {
    const int width = 3, height = 2;
    std::vector<std::uint32_t> black(width * height, 0xFF000000u), white(width * height, 0xFFFFFFFFu);
    std::vector<std::uint32_t> screen(width * height, 0x00FF00FFu);
    screen[5] = 0x80000080u;  // another plug-in's pixel
    unsigned char* rows[2] = {reinterpret_cast<unsigned char*>(screen.data()),
                              reinterpret_cast<unsigned char*>(screen.data() + width)};
    // Opaque red at (1, 0), half black over the other plug-in's pixel.
    black[1] = 0xFFFF0000u, white[1] = 0xFFFF0000u;
    black[5] = 0xFF000000u, white[5] = 0xFF7F7F7Fu;
    ComposeStageRect(black.data(), white.data(), width, rows, 0, 0, width, height);
    EXPECT_EQ(screen[0], 0x00FF00FFu);
    EXPECT_EQ(screen[1], 0xFFFF0000u);
    EXPECT_EQ(screen[5] >> 24, 0xC0u);
    EXPECT_LT(screen[5] & 0xFF, 0x80u);
    EXPECT_EQ(black, std::vector<std::uint32_t>(width * height, 0xFF000000u));
    EXPECT_EQ(white, std::vector<std::uint32_t>(width * height, 0xFFFFFFFFu));
}

}  // namespace
}  // namespace pgfx
