// The texture cache: loading, sharing by exact name, releasing, the full
// table, and what handles that name no loaded texture read as.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "d3d9/software_device.h"
#include "plugin/handshake.h"
#include "plugin/script_functions.h"
#include "render/render_fixture.h"
#include "support/random.h"
#include "textures/texture_cache.h"

namespace {

using namespace pgfx;
using pgfx::testing::RenderFixture;
using pgfx::testing::WriteSolidTga;

// Tests call the cache both directly and through the script functions, against the device the
// fixture sets up. Expectations of handle 1 and of exact counts hold only if the cache is empty
// when a test begins.
class TextureCache : public RenderFixture {};

// Zero gives 1 and an exact power stays as it is. Above 0x80000000 no larger power fits in 32
// bits, so 0xFFFFFFFF gives 0x80000000: the result can be smaller than the input.
TEST(NextPowerOfTwo, RoundsUpAndStopsAtTheTopBit) {
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {0, 1}, {1, 1}, {2, 2}, {5, 8}, {8, 8}, {100, 128}, {0x80000000u, 0x80000000u}, {0xFFFFFFFFu, 0x80000000u}};
    for (auto [n, expected] : cases) EXPECT_EQ(NextPowerOfTwo(n), expected) << n;
}

// A plain test without the fixture, so there is no device. The globals are reset by hand because
// an earlier test in the same process may have left one. The file itself is a good one, so the 0
// comes from the missing device.
TEST(TextureCacheBeforeDevice, LoadsNothing) {
    pgfx::testing::ResetRenderGlobals();
    pgfx::testing::WriteSolidTga(::testing::TempDir() + "pgfx_early.tga", 2, 2, 0xFFFFFFFFu);
    EXPECT_EQ(script::VELT_TEXTURE_Load((::testing::TempDir() + "pgfx_early.tga").c_str()), 0);
    EXPECT_EQ(LoadedTextureCount(), 0u);
    InitialiseTextureCache(nullptr);  // a null device enables nothing
    EXPECT_EQ(LoadTexture((::testing::TempDir() + "pgfx_early.tga").c_str()), 0);
}

// The entry keeps the file's size beside the size rounded up to powers of two, and the scales are
// the ratio of the two: 100 / 128 = 0.78125 and 60 / 64 = 0.9375. Both are exact in a float, so
// they can be compared for equality.
TEST_F(TextureCache, LoadReadsTheFileSizeAndLevelPitch) {
    const TextureHandle h = LoadSolid("t.tga", 100, 60, 0xFF102030u);
    ASSERT_EQ(h, 1);
    const TextureEntry& e = GetTextureEntry(h);
    EXPECT_EQ(e.ImageWidth, 100u);
    EXPECT_EQ(e.ImageHeight, 60u);
    EXPECT_EQ(e.PowerOfTwoWidth, 128u);
    EXPECT_EQ(e.PowerOfTwoHeight, 64u);
    EXPECT_EQ(e.UScale, 100.0f / 128.0f);
    EXPECT_EQ(e.VScale, 60.0f / 64.0f);
    // 100 pixels of 4 bytes take 400 bytes; a device may pad its rows, so this is only a lower
    // bound.
    EXPECT_GE(e.Pitch, 400);
    ASSERT_NE(e.DeviceTexture, nullptr);
    EXPECT_EQ(DeviceTextureOf(h), e.DeviceTexture);
    EXPECT_EQ(script::VELT_TEXTURE_GetWidth(h), 100);
    EXPECT_EQ(script::VELT_TEXTURE_GetHeight(h), 60);
    EXPECT_EQ(LoadedTextureCount(), 1u);

    // The device texture has the file's own size, not a power of two.
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(e.DeviceTexture->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 100u);
    EXPECT_EQ(desc.Height, 60u);
}

TEST_F(TextureCache, SameNameSharesAndTheLastReleaseParksTheTexture) {
    const TextureHandle a = LoadSolid("t.tga", 4, 4, 0xFFFFFFFFu);
    const TextureHandle b = LoadTexture(File("t.tga").c_str());
    ASSERT_NE(a, 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(LoadedTextureCount(), 1u);
    // Taken while the texture is loaded, so the later checks are relative and do not depend on
    // what else is alive on the device.
    const int liveTextures = sw::CountLiveObjects().textures;

    // Gives back the first of two references: the entry and its device texture stay, and nothing
    // is queued.
    script::VELT_TEXTURE_Release(a);
    EXPECT_EQ(script::VELT_TEXTURE_GetWidth(a), 4);
    EXPECT_NE(DeviceTextureOf(a), nullptr);
    EXPECT_EQ(PendingTextureCount(), 0u);

    // The last reference empties the entry at once, but the device texture moves to the pending
    // list and lives until ReleasePendingTextures.
    script::VELT_TEXTURE_Release(a);
    EXPECT_EQ(script::VELT_TEXTURE_GetWidth(a), 0);
    EXPECT_EQ(script::VELT_TEXTURE_GetHeight(a), 0);
    EXPECT_EQ(DeviceTextureOf(a), nullptr);
    EXPECT_EQ(LoadedTextureCount(), 0u);
    EXPECT_EQ(PendingTextureCount(), 1u);
    EXPECT_EQ(sw::CountLiveObjects().textures, liveTextures);  // parked, still alive

    script::VELT_TEXTURE_Release(a);  // released already: nothing more
    EXPECT_EQ(PendingTextureCount(), 1u);

    ReleasePendingTextures();
    EXPECT_EQ(PendingTextureCount(), 0u);
    EXPECT_EQ(sw::CountLiveObjects().textures, liveTextures - 1);

    // Loading the name again makes a new entry; the old handle stays empty.
    const TextureHandle c = LoadTexture(File("t.tga").c_str());
    EXPECT_NE(c, 0);
    // With a new number, a script that kept the old handle cannot reach the new texture through
    // it.
    EXPECT_NE(c, a);
    EXPECT_EQ(GetTextureEntry(a).ImageWidth, 0u);
}

// A texture at the most references a count can hold refuses one more, as a
// full table does; the count never wraps to 0 (which read as a free slot,
// and handed the handle's slot to the next file with references still out),
// and each release still gives back exactly one.
TEST_F(TextureCache, ALoadBeyondTheMostReferencesFailsAndTheCountNeverWraps) {
    const TextureHandle a = LoadSolid("t.tga", 4, 4, 0xFFFFFFFFu);
    ASSERT_NE(a, 0);
    // Sets the count one below the limit, so a single load reaches it without making all the
    // others.
    SetTextureReferenceCount(a, kMaxTextureReferences - 1);

    EXPECT_EQ(script::VELT_TEXTURE_Load(File("t.tga").c_str()), a);
    EXPECT_EQ(TextureReferenceCount(a), kMaxTextureReferences);
    // The refused load returns 0 and adds no reference, so its caller has nothing to release.
    EXPECT_EQ(script::VELT_TEXTURE_Load(File("t.tga").c_str()), 0);
    EXPECT_EQ(TextureReferenceCount(a), kMaxTextureReferences);
    EXPECT_EQ(LoadedTextureCount(), 1u);

    // Another file does not take the slot of the texture still in use.
    WriteSolidTga(File("other.tga"), 2, 2, 0xFF00FF00u);
    const TextureHandle other = LoadTexture(File("other.tga").c_str());
    EXPECT_NE(other, 0);
    EXPECT_NE(other, a);
    EXPECT_EQ(script::VELT_TEXTURE_GetWidth(a), 4);

    script::VELT_TEXTURE_Release(a);
    EXPECT_EQ(TextureReferenceCount(a), kMaxTextureReferences - 1);
    EXPECT_EQ(script::VELT_TEXTURE_Load(File("t.tga").c_str()), a);
}

TEST_F(TextureCache, NamesAreComparedExactly) {
    WriteSolidTga(File("Smoke.tga"), 2, 2, 0xFFFFFFFFu);
    const std::string names[] = {File("Smoke.tga"), File("SMOKE.tga"), dir.string() + "\\Smoke.tga",
                                 dir.string() + "//Smoke.tga"};
    std::vector<TextureHandle> handles;
    for (const std::string& name : names) {
        // Only Smoke.tga was written, so a load that succeeds under another spelling has found
        // that same file, yet still takes an entry of its own.
        handles.push_back(LoadTexture(name.c_str()));
        ASSERT_NE(handles.back(), 0) << name;
    }
    for (size_t i = 0; i < handles.size(); ++i) {
        for (size_t j = i + 1; j < handles.size(); ++j) EXPECT_NE(handles[i], handles[j]) << names[i] << " " << names[j];
    }
    EXPECT_EQ(LoadedTextureCount(), 4u);
}

TEST_F(TextureCache, LongNamesAreComparedWhole) {
    // Two names that share far more than 255 characters.
    const std::filesystem::path deep = dir / std::string(120, 'a') / std::string(120, 'b');
    std::filesystem::create_directories(deep);
    const std::string one = (deep / "one.tga").string();
    const std::string two = (deep / "two.tga").string();
    // The paths differ only in their last 7 characters. At 271 or more in length they agree for at
    // least 264, so a comparison cut off at 255 would take them for one name.
    ASSERT_GT(one.size(), 270u);
    WriteSolidTga(one, 2, 2, 0xFFFFFFFFu);
    WriteSolidTga(two, 3, 3, 0xFFFFFFFFu);

    const TextureHandle a = LoadTexture(one.c_str());
    const TextureHandle b = LoadTexture(two.c_str());
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(GetTextureEntry(b).ImageWidth, 3u);
    EXPECT_EQ(LoadTexture(two.c_str()), b);
}

TEST_F(TextureCache, FailedLoadsReturnZeroAndChangeNothing) {
    WriteSolidTga(File("good.tga"), 2, 2, 0xFFFFFFFFu);
    {
        std::FILE* f = std::fopen(File("junk.tga").c_str(), "wb");
        std::fputs("not an image", f);
        std::fclose(f);
    }
    for (const char* name : {"missing.tga", "junk.tga", ""}) {
        EXPECT_EQ(LoadTexture(File(name).c_str()), 0) << name;
    }
    EXPECT_EQ(LoadTexture(""), 0);
    EXPECT_EQ(LoadTexture(nullptr), 0);
    EXPECT_EQ(script::VELT_TEXTURE_Load(nullptr), 0);
    EXPECT_EQ(LoadedTextureCount(), 0u);
    // No entry was used up by the failures.
    EXPECT_EQ(LoadTexture(File("good.tga").c_str()), 1);
}

TEST_F(TextureCache, HandlesNeverReturnedReadAsEmptyEntries) {
    const TextureHandle h = LoadSolid("t.tga", 2, 2, 0xFFFFFFFFu);
    // Zero, negative values, the number just after the one handed out and the largest int.
    // Releasing them must leave the loaded texture alone, which the counts after the loop check.
    for (TextureHandle bogus : {0, -1, -559026163, h + 1, 0x7FFFFFFF}) {
        EXPECT_EQ(GetTextureEntry(bogus).ImageWidth, 0u) << bogus;
        EXPECT_EQ(DeviceTextureOf(bogus), nullptr) << bogus;
        EXPECT_EQ(script::VELT_TEXTURE_GetWidth(bogus), 0) << bogus;
        script::VELT_TEXTURE_Release(bogus);
    }
    EXPECT_EQ(LoadedTextureCount(), 1u);
    EXPECT_EQ(PendingTextureCount(), 0u);
}

TEST_F(TextureCache, FullTableRefusesNewNamesUntilASlotIsFreed) {
    WriteSolidTga(File("a.tga"), 1, 1, 0xFFFFFFFFu);
    // 4097 spellings of one file: ("./" x i) then ("/" x j) in front of its name.
    auto name = [&](int k) {
        // Quotient and remainder by 64 make the spelling unique for each k: 1000 gives 15 "./" and
        // 40 extra slashes, 4095 gives 63 of both, 4096 gives 64 "./" and no extra slash.
        std::string s = dir.string() + "/";
        for (int i = 0; i < k / 64; ++i) s += "./";
        s += std::string(static_cast<size_t>(k % 64), '/');
        return s + "a.tga";
    };
    std::vector<TextureHandle> handles;
    for (int k = 0; k < 4096; ++k) {
        handles.push_back(LoadTexture(name(k).c_str()));
        ASSERT_NE(handles.back(), 0) << name(k);
    }
    EXPECT_EQ(LoadedTextureCount(), 4096u);
    EXPECT_EQ(LoadTexture(name(4096).c_str()), 0);
    EXPECT_EQ(LoadTexture(name(4095).c_str()), handles[4095]);  // a known name still shares

    // This was the only reference, so its slot becomes free; the next release leaves its texture
    // loaded, hence 4095 and not 4094.
    ReleaseTexture(handles[1000]);
    ReleaseTexture(handles[4095]);  // one of two references
    EXPECT_EQ(LoadedTextureCount(), 4095u);
    const TextureHandle fresh = LoadTexture(name(4096).c_str());
    EXPECT_NE(fresh, 0);
    EXPECT_EQ(LoadedTextureCount(), 4096u);
    // The freed slot went to name 4096, so name 1000 is now a new name facing a full table.
    EXPECT_EQ(LoadTexture(name(1000).c_str()), 0);
}

TEST_F(TextureCache, PendingListReleasesAtOnceWhenFull) {
    std::vector<std::string> names;
    // One name more than the pending list can hold.
    for (std::uint32_t k = 0; k <= kPendingTextureReleases; ++k) names.push_back(File(std::to_string(k) + ".tga"));
    for (const std::string& n : names) WriteSolidTga(n, 1, 1, 0xFFFFFFFFu);
    const int before = sw::CountLiveObjects().textures;
    // Each texture is released right after its load, so that release is the last one and parks it.
    for (std::uint32_t k = 0; k < kPendingTextureReleases; ++k) ReleaseTexture(LoadTexture(names[k].c_str()));
    EXPECT_EQ(PendingTextureCount(), kPendingTextureReleases);
    // With the list full, one device texture has to go at once: neither the list nor the number of
    // live textures may grow.
    ReleaseTexture(LoadTexture(names.back().c_str()));
    EXPECT_EQ(PendingTextureCount(), kPendingTextureReleases);
    EXPECT_EQ(sw::CountLiveObjects().textures, before + static_cast<int>(kPendingTextureReleases));
}

TEST_F(TextureCache, FreeSlotNamesDrawTenValuesFromTheSharedGenerator) {
    ResetRandom();
    std::vector<int> expected;
    // Releasing should use up values 0 to 9, so the next one drawn is expected[10], the eleventh.
    // The generator is shared, so a different number of draws here would shift the values its
    // other users get.
    for (int i = 0; i < 11; ++i) expected.push_back(NextRandom());

    const TextureHandle h = LoadSolid("t.tga", 2, 2, 0xFFFFFFFFu);
    ResetRandom();
    ReleaseTexture(h);
    EXPECT_EQ(NextRandom(), expected[10]);

    // Initialisation names every one of the 4096 slots.
    ResetRandom();
    // 4096 slots at ten values make 40960 draws; the value after them must also be the one that
    // follows initialisation.
    for (std::uint32_t i = 0; i < kTextureSlots * 10; ++i) NextRandom();
    const int afterInit = NextRandom();
    ResetRandom();
    InitialiseTextureCache(device);
    EXPECT_EQ(NextRandom(), afterInit);
}

TEST_F(TextureCache, GuardedCallsGiveUpWhileDrawing) {
    WriteSolidTga(File("t.tga"), 2, 2, 0xFFFFFFFFu);
    const TextureHandle h = LoadTexture(File("t.tga").c_str());
    // Set by hand to stand for a draw in progress.
    gHandshake.DrawingBusy = 1;
    EXPECT_EQ(script::VELT_TEXTURE_Load(File("t.tga").c_str()), 0);
    script::VELT_TEXTURE_Release(h);
    gHandshake.DrawingBusy = 0;
    // The release was ignored, not put off: the texture keeps its reference after the flag is
    // cleared.
    EXPECT_EQ(LoadedTextureCount(), 1u);
    EXPECT_EQ(GetTextureEntry(h).ImageWidth, 2u);
    // A call that gives up must not leave its own flag set.
    EXPECT_EQ(gHandshake.ScriptBusy, 0);

    EXPECT_EQ(script::VELT_TEXTURE_Load(File("t.tga").c_str()), h);
}

}  // namespace
