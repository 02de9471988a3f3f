// The pixels the software device draws: coverage and the top-left rule,
// culling, the stage 0 operations, blending (the values Wine's Direct3D 9
// gives), sampling, the alpha test, Gouraud colour and degenerate input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "device/device_fixture.h"
#include "render/renderer.h"

namespace pgfx::sw::testing {
namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kBlack = 0xFF000000u;

// Both rasterisers must pass every test here.
class DevicePixels : public DeviceTest, public ::testing::WithParamInterface<RasterPath> {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        device->SetRasterPath(GetParam());
    }

    // The stage setup the plug-in's draw passes use: colour = texture x
    // diffuse, alpha = 2 x texture alpha x diffuse alpha, blending on.
    void PluginStages() {
        SetPassStageStates(device);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    }

    // Additive ONE/ONE drawing with colour 1: each pixel counts how often it was drawn.
    void CountingStages() {
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    }
    int Count(int x, int y) { return static_cast<int>(device->Pixel(x, y) & 0xFF); }

    HRESULT DrawTriangle(TestVertex a, TestVertex b, TestVertex c) {
        Bind({a, b, c}, {0, 1, 2});
        return device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1);
    }
};

INSTANTIATE_TEST_SUITE_P(BothPaths, DevicePixels, ::testing::Values(RasterPath::Reference, RasterPath::Fast),
                         [](const auto& info) { return info.param == RasterPath::Fast ? "Fast" : "Reference"; });

TEST_P(DevicePixels, QuadFromOriginToFiveCoversTwentyFivePixels) {
    ASSERT_EQ(DrawQuad(0, 0, 5, 5), D3D_OK);
    EXPECT_EQ(device->PixelsDrawn(), 25u);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_EQ(device->Pixel(x, y) == kWhite, x < 5 && y < 5) << x << "," << y;
}

TEST_P(DevicePixels, TrianglesSharingADiagonalDrawEachPixelOnce) {
    CountingStages();
    device->FillBackBuffer(0);
    // The diagonal of this quad runs through pixel centres; its outer edges
    // lie between them.
    ASSERT_EQ(DrawQuad(0.5f, 0.5f, 8.5f, 8.5f, 0x01010101u), D3D_OK);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(Count(x, y), (x >= 1 && x <= 8 && y >= 1 && y <= 8) ? 1 : 0) << x << "," << y;

    // A diamond split along a diagonal through centres, with outer edges
    // through centres too: every centre strictly inside is drawn once,
    // none is drawn twice.
    device->FillBackBuffer(0);
    Bind({V(8, 2, 0x01010101u), V(14, 8, 0x01010101u), V(2, 8, 0x01010101u), V(8, 14, 0x01010101u)},
         {0, 1, 2, 2, 1, 3});
    ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            EXPECT_LE(Count(x, y), 1) << x << "," << y;
            int distance = std::abs(x - 8) + std::abs(y - 8);
            if (distance != 6) {
                EXPECT_EQ(Count(x, y), distance < 6 ? 1 : 0) << x << "," << y;
            }
        }
}

TEST_P(DevicePixels, TopLeftRuleDecidesCentresOnEdges) {
    CountingStages();
    device->FillBackBuffer(0);
    // Top edge y=0 and left edge x=0 are in, the hypotenuse x+y=4 is out.
    ASSERT_EQ(DrawTriangle(V(0, 0, 0x01010101u), V(4, 0, 0x01010101u), V(0, 4, 0x01010101u)), D3D_OK);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(Count(x, y), x + y < 4 ? 1 : 0) << x << "," << y;
    // The same with the hypotenuse on the left: x=4 (right) and y=4
    // (bottom) are out, the hypotenuse x+y=4 (a left edge) is in.
    device->FillBackBuffer(0);
    ASSERT_EQ(DrawTriangle(V(4, 0, 0x01010101u), V(4, 4, 0x01010101u), V(0, 4, 0x01010101u)), D3D_OK);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(Count(x, y), (x + y >= 4 && x < 4 && y < 4) ? 1 : 0) << x << "," << y;
}

TEST_P(DevicePixels, CullModeKeepsTheWindingsItShould) {
    struct Case {
        DWORD cull;
        bool mirrored;
        bool drawn;
    } cases[] = {{0, false, true},  {0, true, false},  // device default: CCW culls the mirrored quad
                 {D3DCULL_CCW, false, true}, {D3DCULL_CCW, true, false}, {D3DCULL_CW, false, false},
                 {D3DCULL_CW, true, true},   {D3DCULL_NONE, false, true}, {D3DCULL_NONE, true, true}};
    for (const Case& c : cases) {
        device->FillBackBuffer(kBlack);
        if (c.cull) device->SetRenderState(D3DRS_CULLMODE, c.cull);
        // A quad drawn with x1 < x0 turns both triangles over.
        ASSERT_EQ(c.mirrored ? DrawQuad(6, 0, 0, 6) : DrawQuad(0, 0, 6, 6), D3D_OK);
        EXPECT_EQ(device->Pixel(2, 2) == kWhite, c.drawn) << "cull " << c.cull << " mirrored " << c.mirrored;
    }
}

TEST_P(DevicePixels, BlendModesGiveWinesValues) {
    struct Case {
        const char* what;
        std::uint32_t diffuse, background;
        DWORD src, dst;
        std::uint32_t expected;
    } cases[] = {
        {"alpha, black at half", 0x80000000u, kWhite, D3DBLEND_BOTHSRCALPHA, D3DBLEND_INVSRCALPHA, 0xBF7F7F7Fu},
        {"alpha, red at a quarter", 0x40FF0000u, kWhite, D3DBLEND_BOTHSRCALPHA, D3DBLEND_INVSRCALPHA, 0xCFFFBFBFu},
        {"BOTHSRCALPHA ignores DESTBLEND", 0x80000000u, kWhite, D3DBLEND_BOTHSRCALPHA, D3DBLEND_ZERO, 0xBF7F7F7Fu},
        {"additive", 0x80FF0000u, kBlack, D3DBLEND_SRCALPHA, D3DBLEND_ONE, 0xFF800000u},
        {"darken", 0xFF800000u, kWhite, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, 0x007FFFFFu},
        {"alpha blended over alpha 0", 0x80FFFFFFu, 0x00000000u, D3DBLEND_BOTHSRCALPHA, D3DBLEND_INVSRCALPHA,
         0x40808080u},
        {"SRCALPHA / INVSRCALPHA", 0x80FF0000u, kWhite, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0xBFFF7F7Fu},
    };
    PluginStages();  // no texture bound: colour and alpha are the diffuse ones
    for (const Case& c : cases) {
        device->FillBackBuffer(c.background);
        device->SetRenderState(D3DRS_SRCBLEND, c.src);
        device->SetRenderState(D3DRS_DESTBLEND, c.dst);
        ASSERT_EQ(DrawQuad(0, 0, 4, 4, c.diffuse), D3D_OK);
        EXPECT_EQ(device->Pixel(1, 1), c.expected) << c.what;
    }
    // Without blending the source is stored, alpha included.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    ASSERT_EQ(DrawQuad(0, 0, 4, 4, 0x40FF0000u), D3D_OK);
    EXPECT_EQ(device->Pixel(1, 1), 0x40FF0000u);
}

TEST_P(DevicePixels, StageOperationsOnKnownColours) {
    // Texel 0x80402010 and diffuse 0xFF808080, blending off.
    struct Case {
        DWORD colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
        std::uint32_t expected;
    } cases[] = {
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0x80201008u},
        {D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_CURRENT,
         0xFF402010u},
        {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE,
         0xFF402010u},
        {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE,
         0x80808080u},
        {D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_TEXTURE,
         0xFF808080u},
        // DISABLE at stage 0 passes the diffuse colour, alpha included.
        {D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE,
         0xFF808080u},
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFF201008u},
    };
    device->SetTexture(0, MakeTexture(1, 1, {0x80402010u}));
    for (const auto& c : cases) {
        device->SetTextureStageState(0, D3DTSS_COLOROP, c.colorOp);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, c.colorArg1);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, c.colorArg2);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, c.alphaOp);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, c.alphaArg1);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, c.alphaArg2);
        ASSERT_EQ(DrawQuad(0, 0, 4, 4, 0xFF808080u), D3D_OK);
        EXPECT_EQ(device->Pixel(1, 1), c.expected) << "colour op " << c.colorOp << " alpha op " << c.alphaOp;
    }
}

TEST_P(DevicePixels, TexturedQuadsAtOneToOne) {
    PluginStages();
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_BOTHSRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    std::vector<std::uint32_t> texels(16);
    for (int i = 0; i < 16; ++i) texels[i] = 0xFF000000u | (i * 0x10u) << 16 | (i * 0x0Fu);
    texels[5] = 0x40FFFF00u;
    device->SetTexture(0, MakeTexture(4, 4, texels));
    // POINT with the half-texel offset: every pixel is its own texel.
    device->FillBackBuffer(kBlack);
    ASSERT_EQ(DrawQuad(3, 2, 7, 6, kWhite, 0.125f, 0.125f, 1.125f, 1.125f), D3D_OK);
    for (int i = 0; i < 16; ++i) {
        if (i == 5) continue;
        EXPECT_EQ(device->Pixel(3 + i % 4, 2 + i / 4), texels[i]) << "texel " << i;
    }
    // 0x40FFFF00 with alpha doubled to 0x80, over black.
    EXPECT_EQ(device->Pixel(4, 3), 0xBF808000u);

    // Vertex alpha 128 times texel alpha 255, doubled, saturates at 255.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    ASSERT_EQ(DrawQuad(3, 2, 7, 6, 0x80FFFFFFu, 0.125f, 0.125f, 1.125f, 1.125f), D3D_OK);
    EXPECT_EQ(device->Pixel(3, 2) >> 24, 0xFFu);
}

TEST_P(DevicePixels, Modulate2XRoundsTheDoubledProductAsWineDoes) {
    // Wine rounds 2 x texel alpha x vertex alpha / 255 once; doubling the
    // rounded product is off by one for about half the texel alphas
    // (vertex alpha 77: texel 9 gives 5, not 6; texel 18 gives 11, not 10).
    PluginStages();
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    // All 256 texel alphas on a 16x16 texture drawn 1:1 with the half-texel offset.
    std::vector<std::uint32_t> texels(256);
    for (std::uint32_t t = 0; t < 256; ++t) texels[t] = t << 24 | 0xFFFFFFu;
    device->SetTexture(0, MakeTexture(16, 16, texels));
    const float half = 0.5f / 16;
    for (std::uint32_t vertexAlpha : {77u, 128u, 200u}) {
        ASSERT_EQ(DrawQuad(0, 0, 16, 16, vertexAlpha << 24 | 0xFFFFFFu, half, half, 1 + half, 1 + half), D3D_OK);
        for (std::uint32_t t = 0; t < 256; ++t) {
            const std::uint32_t expected = std::min<std::uint32_t>((4 * t * vertexAlpha + 255) / 510, 255);
            EXPECT_EQ(device->Pixel(t % 16, t / 16) >> 24, expected)
                << "texel alpha " << t << ", vertex alpha " << vertexAlpha;
        }
    }
}

TEST_P(DevicePixels, PointAndLinearOnATwoByTwoTexture) {
    // Red 0 on the left column, 255 on the right; drawn 2x magnified from
    // (0,0) to (4,4), so the pixel centres fall on texel positions 0, 0.5,
    // 1 and 1.5 (or half a texel further with the offset).
    struct Case {
        DWORD filter, address;
        bool halfTexel;
        std::uint32_t red[4];
    } cases[] = {
        {D3DTEXF_POINT, D3DTADDRESS_CLAMP, false, {0, 0, 255, 255}},
        {D3DTEXF_POINT, D3DTADDRESS_CLAMP, true, {0, 255, 255, 255}},
        {D3DTEXF_POINT, D3DTADDRESS_WRAP, true, {0, 255, 255, 0}},
        {D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, false, {0, 0, 128, 255}},
        {D3DTEXF_LINEAR, D3DTADDRESS_WRAP, false, {128, 0, 128, 255}},
        {D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, true, {0, 128, 255, 255}},
        {D3DTEXF_LINEAR, D3DTADDRESS_WRAP, true, {0, 128, 255, 128}},
        {D3DTEXF_ANISOTROPIC, D3DTADDRESS_WRAP, true, {0, 128, 255, 128}},
    };
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTexture(0, MakeTexture(2, 2, {0xFF000000u, 0xFFFF0000u, 0xFF000000u, 0xFFFF0000u}));
    for (const Case& c : cases) {
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, c.filter);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, c.filter);
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, c.address);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, c.address);
        float offset = c.halfTexel ? 0.25f : 0.0f;
        ASSERT_EQ(DrawQuad(0, 0, 4, 4, kWhite, offset, offset, 1 + offset, 1 + offset), D3D_OK);
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ((device->Pixel(x, 1) >> 16) & 0xFF, c.red[x])
                << "filter " << c.filter << " address " << c.address << " offset " << c.halfTexel << " x " << x;
    }
}

TEST_P(DevicePixels, MinifiedTexturesUseTheMinFilter) {
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    // Columns 0, 255, 0, 255 squeezed into two pixels: POINT would give
    // pure texels, LINEAR blends neighbours.
    std::vector<std::uint32_t> texels;
    for (int i = 0; i < 16; ++i) texels.push_back(i % 2 ? 0xFFFF0000u : 0xFF000000u);
    device->SetTexture(0, MakeTexture(4, 4, texels));
    ASSERT_EQ(DrawQuad(0, 0, 2, 2), D3D_OK);
    EXPECT_EQ((device->Pixel(0, 0) >> 16) & 0xFF, 128u);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    ASSERT_EQ(DrawQuad(0, 0, 2, 2), D3D_OK);
    EXPECT_EQ((device->Pixel(0, 0) >> 16) & 0xFF, 0u);
}

TEST_P(DevicePixels, TexturesWithoutAlphaReadOpaque) {
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTexture(0, MakeTexture(1, 1, {0x00336699u}, D3DFMT_X8R8G8B8));
    ASSERT_EQ(DrawQuad(0, 0, 2, 2), D3D_OK);
    EXPECT_EQ(device->Pixel(0, 0), 0xFF336699u);
}

TEST_P(DevicePixels, AlphaTestComparesWithTheReference) {
    struct Case {
        DWORD func;
        std::uint32_t alpha;
        bool written;
    } cases[] = {{D3DCMP_GREATER, 0x80, false}, {D3DCMP_GREATER, 0x81, true},    {D3DCMP_GREATEREQUAL, 0x80, true},
                 {D3DCMP_LESS, 0x7F, true},     {D3DCMP_LESS, 0x80, false},      {D3DCMP_EQUAL, 0x80, true},
                 {D3DCMP_NOTEQUAL, 0x80, false}, {D3DCMP_LESSEQUAL, 0x81, false}, {D3DCMP_NEVER, 0xFF, false},
                 {D3DCMP_ALWAYS, 0x00, true}};
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAREF, 0x80);
    for (const Case& c : cases) {
        device->FillBackBuffer(kBlack);
        device->SetRenderState(D3DRS_ALPHAFUNC, c.func);
        std::uint64_t before = device->PixelsDrawn();
        ASSERT_EQ(DrawQuad(0, 0, 2, 2, c.alpha << 24 | 0x00FFFFFFu), D3D_OK);
        EXPECT_EQ(device->Pixel(0, 0) != kBlack, c.written) << "func " << c.func << " alpha " << c.alpha;
        EXPECT_EQ(device->PixelsDrawn() - before, c.written ? 4u : 0u);
    }
}

TEST_P(DevicePixels, GouraudColourIsLinearInScreenSpace) {
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    Bind({V(0, 0, 0xFF000000u), V(4, 0, 0xFFFF0000u), V(0, 4, 0xFF000000u), V(4, 4, 0xFFFF0000u)},
         {0, 1, 2, 2, 1, 3});
    ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    // 255 * x / 4 rounded: 0, 63.75, 127.5, 191.25.
    std::uint32_t expected[] = {0, 64, 128, 191};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ((device->Pixel(x, y) >> 16) & 0xFF, expected[x]) << x << "," << y;
}

TEST_P(DevicePixels, AnX8R8G8B8TargetKeepsAlphaOpaque) {
    SoftwareDevice* x8 = SoftwareDevice::Create(4, 4, D3DFMT_X8R8G8B8);
    std::swap(device, x8);
    device->SetRasterPath(GetParam());
    device->FillBackBuffer(kWhite);
    PluginStages();
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_BOTHSRCALPHA);
    ASSERT_EQ(DrawQuad(0, 0, 4, 4, 0x80000000u), D3D_OK);
    EXPECT_EQ(device->Pixel(1, 1), 0xFF7F7F7Fu);
    std::swap(device, x8);
    x8->Release();
}

TEST_P(DevicePixels, HugeAndNonFiniteTrianglesAreClippedOrDropped) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    struct Case {
        const char* what;
        TestVertex a, b, c;
        bool coversAll;
    } cases[] = {
        {"NaN vertex", V(nan, 0), V(16, 0), V(0, 16), false},
        {"infinite vertex", V(0, 0), V(inf, 0), V(0, 16), false},
        {"minus infinity", V(-inf, -inf), V(16, 0), V(0, 16), false},
        {"covering everything", V(-1e30f, -1e30f), V(3e30f, -1e30f), V(-1e30f, 3e30f), true},
        {"largest floats", V(-3e38f, -3e38f), V(3e38f, -3e38f), V(0, 3e38f), true},
        {"far away", V(1e20f, 1e20f), V(2e20f, 1e20f), V(1e20f, 2e20f), false},
        {"huge but in reach", V(-4e6f, -4e6f), V(4e6f, -4e6f), V(0, 4e6f), true},
        {"degenerate", V(0, 0), V(8, 8), V(16, 16), false},
    };
    for (const Case& c : cases) {
        device->FillBackBuffer(kBlack);
        EXPECT_EQ(DrawTriangle(c.a, c.b, c.c), D3D_OK) << c.what;
        int wrong = 0;
        for (std::uint32_t pixel : device->ReadBackBuffer()) wrong += pixel != (c.coversAll ? kWhite : kBlack);
        EXPECT_EQ(wrong, 0) << c.what;
    }
    // A huge triangle whose edge crosses the target: below the diagonal
    // y = x is drawn, above it is not.
    device->FillBackBuffer(kBlack);
    ASSERT_EQ(DrawTriangle(V(-1e9f, -1e9f), V(1e9f, 1e9f), V(-1e9f, 1e9f)), D3D_OK);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            if (y > x + 1 || y < x - 1) {
                EXPECT_EQ(device->Pixel(x, y), y > x ? kWhite : kBlack) << x << "," << y;
            }
        }
}

}  // namespace
}  // namespace pgfx::sw::testing
