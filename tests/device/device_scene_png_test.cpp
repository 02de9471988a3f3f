// Draws one scene with every blend mode of the plug-in (alpha, additive,
// darken) over a gradient, in quads that are plain, turned and flipped, and
// writes it as a PNG for a person to look at (device_scene.png in the build
// folder). The checks here only guard the broad picture.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "device/device_fixture.h"
#include "image/image.h"
#include "render/renderer.h"

namespace pgfx::sw::testing {
namespace {

class DeviceScene : public DeviceTest {
protected:
    DeviceScene() {
        width_ = 320;
        height_ = 240;
    }

    // A quad of size w x h centred at (cx, cy), turned by `degrees`, mirrored
    // in x and/or y by swapping its texture coordinates.
    void Quad(std::vector<TestVertex>& out, float cx, float cy, float w, float h, float degrees, bool flipX,
              bool flipY, std::uint32_t diffuse) {
        float c = std::cos(degrees * 3.14159265f / 180), s = std::sin(degrees * 3.14159265f / 180);
        const float sx[] = {-0.5f, 0.5f, -0.5f, 0.5f}, sy[] = {-0.5f, -0.5f, 0.5f, 0.5f};
        for (int k = 0; k < 4; ++k) {
            float x = sx[k] * w, y = sy[k] * h;
            float u = sx[k] + 0.5f, v = sy[k] + 0.5f;
            out.push_back(V(cx + x * c - y * s, cy + x * s + y * c, diffuse, flipX ? 1 - u : u, flipY ? 1 - v : v));
        }
    }
};

TEST_F(DeviceScene, EveryBlendModeOverAGradient) {
    std::vector<std::uint32_t> gradient(320 * 240);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            gradient[y * 320 + x] = 0xFF000000u | std::uint32_t(x * 255 / 319) << 16 | std::uint32_t(y * 255 / 239) << 8 | 0x60;
    device->DrawImage(gradient.data(), 320, 240, 0, 0);

    // A disc fading out to its rim, its quarters red, green, blue and white
    // so that turns and flips show.
    std::vector<std::uint32_t> texels(32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            double r = std::hypot(x - 15.5, y - 15.5) / 16;
            std::uint32_t alpha = r >= 1 ? 0 : std::uint32_t(255 * (1 - r * r));
            std::uint32_t rgb = y < 16 ? (x < 16 ? 0xFF4040u : 0x40FF40u) : (x < 16 ? 0x4040FFu : 0xFFFFFFu);
            texels[y * 32 + x] = alpha << 24 | rgb;
        }
    device->SetTexture(0, MakeTexture(32, 32, texels));

    // The plug-in's pass state, with the engine's cull mode and alpha test.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    SetPassStageStates(device);
    for (D3DSAMPLERSTATETYPE s : {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER})
        device->SetSamplerState(0, s, D3DTEXF_ANISOTROPIC);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);

    std::uint32_t before[3];
    for (int mode = 0; mode < 3; ++mode) {
        float y = 45.0f + mode * 75.0f;
        before[mode] = device->Pixel(50, static_cast<UINT>(y));
        std::vector<TestVertex> quads;
        Quad(quads, 50, y, 64, 64, 0, false, false, 0xFFFFFFFFu);
        Quad(quads, 125, y, 64, 48, 30, false, false, 0xFFFFFFFFu);
        Quad(quads, 200, y, 64, 64, 0, true, false, 0x80FFFFFFu);
        Quad(quads, 275, y, 56, 56, 45, false, true, 0xFFFFC080u);
        std::vector<std::uint16_t> indices;
        for (std::uint16_t q = 0; q < 4; ++q)
            for (std::uint16_t k : {0, 1, 2, 2, 1, 3}) indices.push_back(static_cast<std::uint16_t>(q * 4 + k));
        const BlendFactors blend = BlendFactorsFor(mode);
        device->SetRenderState(D3DRS_SRCBLEND, blend.source);
        device->SetRenderState(D3DRS_DESTBLEND, blend.destination);
        Bind(quads, indices);
        ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 16, 0, 8), D3D_OK);
    }

    // Shown as the screen shows it: the target's alpha (darkening leaves 0
    // there) is not displayed.
    image::Image picture{320, 240, device->ReadBackBuffer()};
    for (std::uint32_t& p : picture.argb) p |= 0xFF000000u;
    std::string path = std::string(PGFX_BINARY_DIR) + "/device_scene.png";
    std::string error;
    ASSERT_TRUE(image::WritePng(path, picture, &error)) << error;

    // Just inside the disc's top-left (red) quarter of each plain quad.
    auto red = [](std::uint32_t p) { return int((p >> 16) & 0xFF); };
    auto blue = [](std::uint32_t p) { return int(p & 0xFF); };
    std::uint32_t alpha = device->Pixel(42, 37), additive = device->Pixel(42, 112), darken = device->Pixel(42, 187);
    EXPECT_GT(red(alpha), 200) << std::hex << alpha;      // nearly the texel's red
    EXPECT_GT(blue(additive), blue(before[1])) << std::hex << additive;  // added light
    EXPECT_LT(red(darken), red(before[2])) << std::hex << darken;        // less of every colour
    // Outside every quad the gradient is untouched.
    EXPECT_EQ(device->Pixel(5, 5), gradient[5 * 320 + 5]);
}

}  // namespace
}  // namespace pgfx::sw::testing
