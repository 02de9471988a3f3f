// Texture handles over many loads and releases: a handle whose texture was
// released never names a later texture in the same slot, and the cache's
// records stay those of the textures loaded now, however many cycles came
// before.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unordered_set>

#include "d3d9/software_device.h"
#include "plugin/script_functions.h"
#include "render/render_fixture.h"
#include "textures/texture_cache.h"

namespace {

using namespace pgfx;
using pgfx::testing::RenderFixture;
using pgfx::testing::WriteSolidTga;

class TextureHandles : public RenderFixture {};

TEST_F(TextureHandles, AReleasedHandleNeverNamesTheNextTextureOfItsSlot) {
    WriteSolidTga(File("a.tga"), 4, 2, 0xFFFF0000u);
    WriteSolidTga(File("b.tga"), 8, 6, 0xFF00FF00u);
    const TextureHandle a = LoadTexture(File("a.tga").c_str());
    ASSERT_NE(a, 0);
    ReleaseTexture(a);
    const TextureHandle b = LoadTexture(File("b.tga").c_str());
    ASSERT_NE(b, 0);
    EXPECT_NE(b, a) << "the freed slot is used again, under a new handle";

    // Everything done with the old handle reads or changes nothing of b.
    EXPECT_EQ(script::VELT_TEXTURE_GetWidth(a), 0);
    EXPECT_EQ(script::VELT_TEXTURE_GetHeight(a), 0);
    EXPECT_EQ(DeviceTextureOf(a), nullptr);
    ReleaseTexture(a);
    script::VELT_TEXTURE_Release(a);
    EXPECT_EQ(LoadedTextureCount(), 1u);
    EXPECT_EQ(script::VELT_TEXTURE_GetWidth(b), 8);
    ASSERT_NE(DeviceTextureOf(b), nullptr);

    // Loading a again gives a third handle; b's stays b's.
    const TextureHandle again = LoadTexture(File("a.tga").c_str());
    EXPECT_NE(again, 0);
    EXPECT_NE(again, a);
    EXPECT_NE(again, b);
    EXPECT_EQ(script::VELT_TEXTURE_GetWidth(again), 4);
    EXPECT_EQ(script::VELT_TEXTURE_GetWidth(b), 8);
}

// 100,000 load/release cycles of one name (with a folder in it, in Windows
// form), a hundred a frame: the cache keeps one record at most, every handle
// is new, and the device holds no more textures than one frame released.
TEST_F(TextureHandles, LoadReleaseCyclesKeepNoRecordOfReleasedTextures) {
    std::filesystem::create_directories(File("sub"));
    WriteSolidTga(File("sub/cycle.tga"), 2, 2, 0xFFFFFFFFu);
    const std::string name = dir.string() + "\\sub\\cycle.tga";
    const int texturesBefore = sw::CountLiveObjects().textures;
    std::unordered_set<TextureHandle> handles;
    bool repeated = false;
    int mostTextures = 0;
    for (int cycle = 0; cycle < 100000; ++cycle) {
        const TextureHandle h = script::VELT_TEXTURE_Load(name.c_str());
        ASSERT_NE(h, 0) << "cycle " << cycle;
        repeated = repeated || !handles.insert(h).second;
        ASSERT_EQ(TextureRecordCount(), 1u) << "cycle " << cycle;
        script::VELT_TEXTURE_Release(h);
        ASSERT_EQ(TextureRecordCount(), 0u) << "cycle " << cycle;
        if (cycle % 100 == 99) {
            mostTextures = std::max(mostTextures, sw::CountLiveObjects().textures - texturesBefore);
            ReleasePendingTextures();  // what each frame's pre-screen draw does
        }
    }
    EXPECT_FALSE(repeated) << "a handle was given twice";
    EXPECT_EQ(LoadedTextureCount(), 0u);
    EXPECT_LE(mostTextures, 100);
    EXPECT_EQ(sw::CountLiveObjects().textures, texturesBefore);
}

}  // namespace
