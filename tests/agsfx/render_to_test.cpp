// agsfx run --render-to: the back-buffer mode of a scene that gives its
// native size draws the plug-in's frames exactly as a scene without one
// always has, and the other modes put the same picture where the engine
// shows it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/agsfx_runner.h"
#include "common/image_checks.h"
#include "common/test_folders.h"

namespace pgfx::testing {
namespace {

// Sprites of every blend mode, turned and sheared by a rotation, and a
// particle stream: enough of the plug-in to show any change of geometry.
std::string Scene(const std::string& settings) {
    return settings +
           "function game_start() VELT_GRAPHICS_Initialise(320, 200) end\n"
           "local sprites, smoke = {}\n"
           "function repeatedly_execute()\n"
           "  if host.frame == 1 then\n"
           "    for i = 0, 2 do\n"
           "      local s = VELT_SPRITE_Create()\n"
           "      VELT_SPRITE_SetTexture(s, VELT_TEXTURE_Load('DATA\\\\TEXTURES\\\\TGA\\\\Smoke.tga'))\n"
           "      VELT_SPRITE_SetBlendMode(s, i)\n"
           "      VELT_SPRITE_SetPosition(s, 40.0 + 90 * i, 60.0)\n"
           "      VELT_SPRITE_SetWidth(s, 70.0) VELT_SPRITE_SetHeight(s, 50.0)\n"
           "      VELT_SPRITE_SetAngle(s, 20.0 * i)\n"
           "      VELT_SPRITE_SetChannelID(s, 3 + i)\n"
           "      VELT_SPRITE_SetColour_1(s, 255, 200, 120, 200)\n"
           "      sprites[#sprites + 1] = s\n"
           "    end\n"
           "    smoke = VELT_PARTICLE_EMITTER_Create(200)\n"
           "    VELT_PARTICLE_EMITTER_SetPosition1(smoke, 160.0, 150.0)\n"
           "    VELT_PARTICLE_EMITTER_SetLife(smoke, 100.0)\n"
           "    VELT_PARTICLE_EMITTER_SetEmittionRate(smoke, 0.05)\n"
           "    VELT_PARTICLE_EMITTER_SetStartVelocity(smoke, -20.0, -40.0)\n"
           "    VELT_PARTICLE_EMITTER_SetStartVelocity_Deviation(smoke, 40.0, 10.0)\n"
           "    VELT_PARTICLE_EMITTER_SetStartWidth(smoke, 12.0) VELT_PARTICLE_EMITTER_SetStartHeight(smoke, 12.0)\n"
           "    VELT_PARTICLE_EMITTER_SetStartColour(smoke, 200, 200, 255, 255)\n"
           "    VELT_PARTICLE_EMITTER_SetParticleLife(smoke, 3.0)\n"
           "    VELT_PARTICLE_EMITTER_Start(smoke)\n"
           "  end\n"
           "  for _, s in ipairs(sprites) do VELT_SPRITE_AddToDrawList(s) end\n"
           "end\n";
}

std::vector<image::Image> Play(const std::string& settings, const std::vector<std::string>& options) {
    const ScratchFolder folder = ScratchFolderForTest();
    CopyBuiltInTextures(folder);
    WriteFile(folder / "scene.lua", Scene(settings));
    return PlayScene(folder, 12, options, Warnings::Fail);
}

TEST(RenderTo, BackBufferModeDrawsTheFramesOfAHostWithoutNativeSize) {
    const std::vector<image::Image> before = Play("scene = { size = {640, 480} }\n", {});
    const std::vector<image::Image> now =
        Play("scene = { size = {640, 480}, native = {320, 200} }\n", {"--render-to", "backbuffer"});
    ASSERT_EQ(before.size(), now.size());
    for (size_t i = 0; i < now.size(); ++i) ExpectSameImage(before[i], now[i], "frame" + std::to_string(i), 0);
    int drawn = 0;
    for (std::uint32_t p : now.back().argb) drawn += (p & 0xFFFFFFu) != 0;
    EXPECT_GT(drawn, 10000) << "the scene drew next to nothing";
}

TEST(RenderTo, NativeAndScreenShowThePictureInTheGamesFrame) {
    // 320x200 in 640x480: both modes show the picture 2x at y 40, like the
    // back buffer's band; the native mode draws it at native resolution
    // first, so only its coarse shape is the same.
    const std::vector<image::Image> screen =
        Play("scene = { size = {640, 480}, native = {320, 200} }\n", {"--render-to", "screen"});
    const std::vector<image::Image> back =
        Play("scene = { size = {640, 480}, native = {320, 200} }\n", {"--render-to", "backbuffer"});
    const std::vector<image::Image> native = Play("scene = { size = {640, 480}, native = {320, 200} }\n", {});
    ASSERT_EQ(screen.size(), back.size());
    ASSERT_EQ(native.size(), back.size());
    const image::Image& last = back.back();
    // Screen mode: the same viewport as the band, so the same pixels.
    ExpectSameImage(last, screen.back(), "screen", 0);
    // Native mode: the bands stay black, and the picture differs from the
    // back buffer's only where a 2x magnified pixel rounds differently.
    std::vector<std::uint8_t> edges(last.argb.size(), 0);
    int differing = 0;
    for (size_t i = 0; i < last.argb.size(); ++i) {
        const int y = static_cast<int>(i) / last.width;
        if (y < 40 || y >= 440) {
            EXPECT_EQ(native.back().argb[i] & 0xFFFFFFu, 0u) << "band pixel " << i;
            continue;
        }
        if (native.back().argb[i] != last.argb[i]) ++differing;
    }
    EXPECT_LT(differing, static_cast<int>(last.argb.size() / 10));
}

}  // namespace
}  // namespace pgfx::testing
