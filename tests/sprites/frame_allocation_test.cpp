// Building a frame of sprites allocates nothing: every slot and its vertex
// buffer exist from initialisation on. Counted with a replaced global
// operator new, which only this test program has; sanitizer builds keep
// their own allocator and skip the count.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "plugin/script_functions.h"
#include "render/render_fixture.h"
#include "support/float_bits.h"

namespace {
std::atomic<long> gAllocations{0};
}

#ifndef __SANITIZE_ADDRESS__
void* operator new(std::size_t size) {
    ++gAllocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// GCC sees malloc behind new and free behind delete and, once both are
// inlined into the library's allocator, takes them for a mismatched pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
#endif

namespace {

using namespace pgfx;
using pgfx::testing::RenderFixture;

class FrameAllocation : public RenderFixture {};

TEST_F(FrameAllocation, AFullFrameOfTurnedSpritesAllocatesNothing) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizer's allocator is not counted";
#endif
    const TextureHandle texture = LoadSolid("t.tga", 8, 8, 0xFFFFFFFFu);
    std::vector<std::int32_t> sprites;
    for (std::int32_t i = 0; i < 450; ++i) {
        const std::int32_t h = script::VELT_SPRITE_Create();
        script::VELT_SPRITE_SetChannelID(h, i % 9);
        script::VELT_SPRITE_SetTexture(h, texture);
        script::VELT_SPRITE_SetWidth(h, BitsFromFloat(16));
        script::VELT_SPRITE_SetHeight(h, BitsFromFloat(16));
        script::VELT_SPRITE_SetAngle(h, BitsFromFloat(static_cast<float>(i)));
        script::VELT_SPRITE_SetBlendMode(h, i % 3);
        sprites.push_back(h);
    }
    ASSERT_GT(gAllocations, 0);  // the counter sees this program's allocations
    for (int frame = 0; frame < 2; ++frame) {
        const long before = gAllocations;
        gDrawListBegun = 0;
        for (std::int32_t h : sprites) script::VELT_SPRITE_AddToDrawList(h);
        EXPECT_EQ(gAllocations - before, 0) << "frame " << frame;
    }
    for (std::uint32_t c = 0; c < kChannelCount; ++c) EXPECT_EQ(CountIn(c), 50u);
}

}  // namespace
