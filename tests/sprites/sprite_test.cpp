// The sprite table and its script functions: handles, stored values in
// back-buffer pixels, and the per-frame draw list.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "display/display.h"
#include "plugin/handshake.h"
#include "plugin/script_functions.h"
#include "render/render_fixture.h"
#include "render/renderer.h"
#include "sprites/sprite_table.h"
#include "support/float_bits.h"

namespace {

using namespace pgfx;
using namespace pgfx::script;
using pgfx::testing::RenderFixture;

// Script functions take floats as the bit pattern in a 32-bit integer, so a plain 8 would be read
// as a tiny denormal, not as 8.0.
std::int32_t F(float value) { return BitsFromFloat(value); }

// Tests drive the script functions, then read stored values straight from gSprites and queued
// quads through CountIn and Vertices. Several rely on starting with an empty table, where the
// first handle is 0.
class Sprites : public RenderFixture {
protected:
    // A visible 8x8 white sprite in a channel.
    std::int32_t Visible(std::int32_t channel) {
        const std::int32_t h = VELT_SPRITE_Create();
        VELT_SPRITE_SetWidth(h, F(8));
        VELT_SPRITE_SetHeight(h, F(8));
        // A new sprite's colours are all zero, alpha included, so it has to be given an opaque
        // one.
        VELT_SPRITE_SetColour_1(h, 255, 255, 255, 255);
        VELT_SPRITE_SetChannelID(h, channel);
        return h;
    }
    std::vector<std::uint32_t> Counts() const {
        std::vector<std::uint32_t> counts;
        for (std::uint32_t c = 0; c < kChannelCount; ++c) counts.push_back(CountIn(c));
        return counts;
    }
};

TEST_F(Sprites, TableHoldsTenTwentyFourSpritesAndReusesTheLowestFreeSlot) {
    // A handle is the slot's index. ASSERT stops at the first mismatch instead of repeating it for
    // the remaining slots.
    for (std::int32_t i = 0; i < 1024; ++i) ASSERT_EQ(VELT_SPRITE_Create(), i);
    EXPECT_EQ(VELT_SPRITE_Create(), kNoSprite);
    // The literal pins the value of kNoSprite itself: changing the constant would still pass the
    // line above, but not this one.
    EXPECT_EQ(VELT_SPRITE_Create(), -559026163);
    VELT_SPRITE_Release(5);
    EXPECT_EQ(VELT_SPRITE_Create(), 5);
    VELT_SPRITE_ResetForNewRoom();
    EXPECT_EQ(VELT_SPRITE_Create(), 0);
}

TEST_F(Sprites, CreationGivesTheWholeTextureAndOtherwiseZero) {
    const std::int32_t h = Visible(3);
    // Width, height, colour, channel and angle are now all non-default, so anything that survives
    // release and creation shows up in the comparison below.
    VELT_SPRITE_SetAngle(h, F(45));
    VELT_SPRITE_Release(h);
    ASSERT_EQ(VELT_SPRITE_Create(), h);
    const SpriteRecord& r = gSprites[h].Record;
    SpriteRecord expected;
    ResetSpriteRecord(expected);
    // A byte comparison covers the whole record, including fields this test does not name.
    EXPECT_EQ(std::memcmp(&r, &expected, sizeof r), 0);
    // Literal values are needed as well, because `expected` comes from ResetSpriteRecord and would
    // share any mistake made there.
    EXPECT_EQ(r.U[1], 1.0f);
    EXPECT_EQ(r.V[2], 1.0f);
    EXPECT_EQ(r.Colour[0], 0u);
}

TEST_F(Sprites, InvalidHandlesChangeNothing) {
    const std::int32_t live = Visible(0);
    const std::int32_t released = VELT_SPRITE_Create();
    VELT_SPRITE_Release(released);
    const std::vector<std::function<void(std::int32_t)>> calls = {
        [](std::int32_t h) { VELT_SPRITE_Release(h); },
        [](std::int32_t h) { VELT_SPRITE_SetChannelID(h, 5); },
        [](std::int32_t h) { VELT_SPRITE_SetPosition(h, F(1), F(2)); },
        [](std::int32_t h) { VELT_SPRITE_SetPivot(h, F(1), F(2)); },
        [](std::int32_t h) { VELT_SPRITE_SetTexture(h, 3); },
        [](std::int32_t h) { VELT_SPRITE_SetBlendMode(h, 2); },
        [](std::int32_t h) { VELT_SPRITE_SetWidth(h, F(3)); },
        [](std::int32_t h) { VELT_SPRITE_SetHeight(h, F(3)); },
        [](std::int32_t h) { VELT_SPRITE_SetAngle(h, F(3)); },
        [](std::int32_t h) { VELT_SPRITE_SetColour_1(h, 1, 2, 3, 4); },
        [](std::int32_t h) { VELT_SPRITE_SetColour_2(h, 1, 2, 3, 4); },
        [](std::int32_t h) { VELT_SPRITE_SetColour_3(h, 1, 2, 3, 4); },
        [](std::int32_t h) { VELT_SPRITE_SetColour_4(h, 1, 2, 3, 4); },
        [](std::int32_t h) { VELT_SPRITE_SetClipRectangle(h, F(1), F(2), F(3), F(4)); },
        [](std::int32_t h) { VELT_SPRITE_SetGourard(h, 1); },
        [](std::int32_t h) { VELT_SPRITE_SetFlipped_H(h, 1); },
        [](std::int32_t h) { VELT_SPRITE_SetFlipped_V(h, 1); },
    };
    // Taken after the release above, so that only the calls with bad handles can make a
    // difference. It holds every slot, which also catches a write that lands in the wrong sprite.
    std::vector<SpriteSlot> before(std::begin(gSprites), std::end(gSprites));
    // The failure value, a negative index, the first index past the end, a slot in range but free,
    // and the largest integer.
    for (std::int32_t bad : {kNoSprite, -1, 1024, released, 0x7FFFFFFF}) {
        for (const auto& call : calls) call(bad);
        VELT_SPRITE_AddToDrawList(bad);
    }
    EXPECT_EQ(std::memcmp(before.data(), gSprites, sizeof gSprites), 0);
    EXPECT_EQ(Counts(), std::vector<std::uint32_t>(kChannelCount, 0));
    EXPECT_NE(SpriteOf(live), nullptr);
}

TEST_F(Sprites, PositionsAndSizesAreStoredInBackBufferPixels) {
    // Unequal scales, so that each value shows which scale it took.
    gDisplay.ScaleX = 2.0f;
    gDisplay.ScaleY = 3.0f;
    gDisplay.LetterboxOffset = 40.0f;
    const std::int32_t h = VELT_SPRITE_Create();
    VELT_SPRITE_SetPosition(h, F(100), F(50));
    VELT_SPRITE_SetPivot(h, F(10), F(7));
    VELT_SPRITE_SetWidth(h, F(32));
    VELT_SPRITE_SetHeight(h, F(12.5f));
    VELT_SPRITE_SetAngle(h, F(90));
    // The arguments come as x, y, x2, y2, so the third one, 3, ends up in ClipX2.
    VELT_SPRITE_SetClipRectangle(h, F(1), F(2), F(3), F(4));
    const SpriteRecord& r = gSprites[h].Record;
    // X is 100 * 2 and Y is 50 * 3 + 40. The pivot and the size are distances, not places on
    // screen, so they take the scale but not the letterbox offset: 7 * 3 is 21.
    EXPECT_EQ(r.X, 200.0f);
    EXPECT_EQ(r.Y, 190.0f);
    EXPECT_EQ(r.PivotX, 20.0f);
    EXPECT_EQ(r.PivotY, 21.0f);
    EXPECT_EQ(r.Width, 64.0f);
    EXPECT_EQ(r.Height, 37.5f);
    EXPECT_EQ(r.Angle, 90.0f);
    // Unscaled, in the order x, x2, y, y2.
    EXPECT_EQ(r.ClipX, 1.0f);
    EXPECT_EQ(r.ClipX2, 3.0f);
    EXPECT_EQ(r.ClipY, 2.0f);
    EXPECT_EQ(r.ClipY2, 4.0f);

    // A later change of scale leaves stored values alone.
    gDisplay.ScaleX = 3.0f;
    EXPECT_EQ(r.X, 200.0f);
}

TEST_F(Sprites, VerticalPositionIsRoundedOnce) {
    // Values for which rounding y * ScaleY to single precision before adding
    // the letterbox offset would land one step lower.
    const float y = 0x1.fdc5fp+6f, scale = 0x1.00df72p+0f;
    gDisplay.ScaleY = scale;
    gDisplay.LetterboxOffset = 40.0f;
    const std::int32_t h = VELT_SPRITE_Create();
    VELT_SPRITE_SetPosition(h, F(0), F(y));
    // The comparison must be exact: EXPECT_FLOAT_EQ accepts a difference of four steps and would
    // let the one-step error through.
    EXPECT_EQ(gSprites[h].Record.Y, 0x1.4fc172p+7f);
}

TEST_F(Sprites, ColoursKeepTheLowEightBitsOfEachComponent) {
    const std::int32_t h = VELT_SPRITE_Create();
    VELT_SPRITE_SetColour_1(h, 300, -1, 0, 128);
    VELT_SPRITE_SetColour_2(h, 1, 2, 3, 4);
    VELT_SPRITE_SetColour_3(h, 0, 0, 0, -1);
    VELT_SPRITE_SetColour_4(h, 0x1FF, 0, 0x100, 0);
    const SpriteRecord& r = gSprites[h].Record;
    // Packed as alpha, red, green, blue. Components wrap and are not clamped: 300 is 0x12C and
    // leaves 0x2C, -1 leaves 0xFF, and 128 is the 0x80 in front.
    EXPECT_EQ(r.Colour[0], 0x802CFF00u);
    EXPECT_EQ(r.Colour[1], 0x04010203u);
    EXPECT_EQ(r.Colour[2], 0xFF000000u);
    EXPECT_EQ(r.Colour[3], 0x00FF0000u);
}

TEST_F(Sprites, FlagsAreSetByAnyNonzeroValueAndClearedByZero) {
    const std::int32_t h = VELT_SPRITE_Create();
    VELT_SPRITE_SetGourard(h, 7);
    VELT_SPRITE_SetFlipped_H(h, -1);
    VELT_SPRITE_SetFlipped_V(h, 1);
    EXPECT_EQ(gSprites[h].Record.Flags, FlagGourard | FlagFlippedH | FlagFlippedV);
    // Clearing one flag must leave its neighbours in the same word set.
    VELT_SPRITE_SetFlipped_H(h, 0);
    EXPECT_EQ(gSprites[h].Record.Flags, FlagGourard | FlagFlippedV);
}

TEST_F(Sprites, FirstAddOfAFrameEmptiesEveryChannelEvenForABadHandle) {
    for (std::int32_t c = 0; c < 9; ++c) VELT_SPRITE_AddToDrawList(Visible(c));
    EXPECT_EQ(Counts(), std::vector<std::uint32_t>(kChannelCount, 1));
    EXPECT_EQ(gDrawListBegun, 1);

    gDrawListBegun = 0;  // what the post-screen-draw event does
    // The emptying comes before the handle is looked at. Otherwise a frame that starts with a bad
    // handle would keep showing the previous frame's quads.
    VELT_SPRITE_AddToDrawList(kNoSprite);
    EXPECT_EQ(Counts(), std::vector<std::uint32_t>(kChannelCount, 0));
    EXPECT_EQ(gDrawListBegun, 1);

    // Later calls of the frame append; the same sprite twice is two quads.
    VELT_SPRITE_AddToDrawList(4);
    VELT_SPRITE_AddToDrawList(4);
    VELT_SPRITE_AddToDrawList(kNoSprite);
    // The loop above created handles 0 to 8 in channels of the same number, so handle 4 draws in
    // channel 4. The bad handle neither adds a quad nor empties the channel again.
    EXPECT_EQ(CountIn(4), 2u);
}

TEST_F(Sprites, NewGameLoopClearsWithoutTouchingTheDrawList) {
    const std::int32_t h = Visible(2);
    VELT_SPRITE_AddToDrawList(h);
    VELT_InitForNewGameLoop();
    EXPECT_EQ(CountIn(2), 0u);
    // The frame still counts as begun, so the next add appends without emptying first.
    EXPECT_EQ(gDrawListBegun, 1);
    VELT_SPRITE_AddToDrawList(h);
    EXPECT_EQ(CountIn(2), 1u);
}

TEST_F(Sprites, QuadsOutliveTheirSpriteAndLaterChanges) {
    const std::int32_t h = Visible(1);
    VELT_SPRITE_SetPosition(h, F(5), F(6));
    VELT_SPRITE_AddToDrawList(h);
    VELT_SPRITE_SetPosition(h, F(50), F(60));
    VELT_SPRITE_ResetForNewRoom();
    ASSERT_EQ(CountIn(1), 1u);
    // Adding copies the finished vertices into the channel, so neither the later move nor the loss
    // of the sprite reaches them.
    EXPECT_EQ(Vertices(1, 0)[0].x, 5.0f);
    EXPECT_EQ(Vertices(1, 0)[0].y, 6.0f);
    // The frame has already begun, so this call empties nothing, and the count stays at 1 only if
    // the stale handle is refused.
    VELT_SPRITE_AddToDrawList(h);  // no longer a sprite
    EXPECT_EQ(CountIn(1), 1u);
}

TEST_F(Sprites, OutOfRangeChannelIsKeptAndItsQuadsDropped) {
    // The valid channels are 0 to 8. The setter stores 12 as given, and the range matters only
    // when the quad is added.
    const std::int32_t h = Visible(12);
    EXPECT_EQ(gSprites[h].Record.ChannelID, 12);
    VELT_SPRITE_AddToDrawList(h);
    EXPECT_EQ(Counts(), std::vector<std::uint32_t>(kChannelCount, 0));
}

TEST_F(Sprites, AddGivesUpWhileDrawingAndEmptiesNothing) {
    const std::int32_t h = Visible(0);
    VELT_SPRITE_AddToDrawList(h);
    // With the flag down, the next add would normally empty the channels and start a new frame.
    gDrawListBegun = 0;
    gHandshake.DrawingBusy = 1;
    VELT_SPRITE_AddToDrawList(h);
    gHandshake.DrawingBusy = 0;
    EXPECT_EQ(CountIn(0), 1u);
    // This check is the decisive one: emptying and then appending would also leave a count of 1,
    // but would have raised the flag.
    EXPECT_EQ(gDrawListBegun, 0);
    // Giving up must not leave the script side marked as busy.
    EXPECT_EQ(gHandshake.ScriptBusy, 0);
}

TEST_F(Sprites, SpriteWithAReleasedTextureDrawsUntextured) {
    const TextureHandle texture = LoadSolid("t.tga", 4, 4, 0xFFFFFFFFu);
    const std::int32_t h = Visible(3);
    VELT_SPRITE_SetTexture(h, texture);
    // The sprite keeps the handle of a texture that is now gone.
    VELT_TEXTURE_Release(texture);
    ApplyFilterMode(0);
    VELT_SPRITE_AddToDrawList(h);
    EXPECT_EQ(Vertices(3, 0)[1].u, 1.0f);  // no half-texel shift from a size of 0
    std::vector<std::string> textures;
    for (const std::string& line : LogOf([] { DrawChannel(3); })) {
        // The trailing space in the prefix keeps SetTextureStageState lines out.
        if (line.rfind("SetTexture ", 0) == 0) textures.push_back(line);
    }
    EXPECT_EQ(textures, std::vector<std::string>{"SetTexture 0 null"});
}

}  // namespace

namespace {

// When the picture moves (the engine reset its device), the values sprites
// hold are moved with it: they equal those set for the new picture.
TEST_F(Sprites, StoredValuesFollowThePictureWhenItMoves) {
    const auto set = [](std::int32_t h) {
        VELT_SPRITE_SetPosition(h, F(10), F(20));
        VELT_SPRITE_SetWidth(h, F(16));
        VELT_SPRITE_SetHeight(h, F(6));
        VELT_SPRITE_SetPivot(h, F(8), F(4));
    };
    gDisplay.ScaleX = gDisplay.ScaleY = 2.0f;
    gDisplay.LetterboxOffset = 40.0f;
    const std::int32_t before = Visible(0);
    set(before);
    // The old map has to be taken before gDisplay changes, since rescaling needs it to undo the
    // old scale and offset.
    const PictureMap old = CurrentPictureMap();
    gDisplay.ScaleX = 2.5f;
    gDisplay.ScaleY = 3.0f;
    gDisplay.LetterboxOffset = 0.0f;
    gDisplay.PictureLeft = 96.0f;
    // For Y, the stored 20 * 2 + 40 = 80 goes back to 20 and becomes 20 * 3 + 0 = 60. The width
    // goes from 32 to 40, with no offset involved.
    RescaleSprites(old, CurrentPictureMap());
    // Created only after the rescale, so its values come from the setters under the new picture
    // alone.
    const std::int32_t after = Visible(0);
    set(after);
    const SpriteRecord& moved = gSprites[before].Record;
    const SpriteRecord& fresh = gSprites[after].Record;
    // Converted values may round differently from directly set ones, hence the tolerant
    // comparison.
    EXPECT_FLOAT_EQ(moved.X, fresh.X);
    EXPECT_FLOAT_EQ(moved.Y, fresh.Y);
    EXPECT_FLOAT_EQ(moved.Width, fresh.Width);
    EXPECT_FLOAT_EQ(moved.Height, fresh.Height);
    EXPECT_FLOAT_EQ(moved.PivotX, fresh.PivotX);
    EXPECT_FLOAT_EQ(moved.PivotY, fresh.PivotY);
    // An absolute check, 10 * 2.5 + 96, in case both sprites are wrong in the same way.
    EXPECT_EQ(moved.X, 121.0f);
}

}  // namespace
