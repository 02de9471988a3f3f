// The render handshake with real threads: one thread plays the engine's
// events while another calls the guarded script functions as fast as it
// can. Built with ThreadSanitizer by scripts/lib/hardening.sh, which then
// reports any access of one side that the handshake does not order against
// the other's: the guarded work of the two sides must never overlap.
//
// Only the guarded functions run on the script thread (and the sprite
// setters, whose table the events never read): the unguarded setters and
// VELT_InitForNewGameLoop write records that the events read without any
// ordering, as designed, and the fades' steps run after the event side has
// lowered its flag, so no fade is started here.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "display/display.h"
#include "hardening/call_driver.h"
#include "hardening/plugin_session.h"
#include "plugin/handshake.h"
#include "render/renderer.h"
#include "textures/texture_cache.h"

namespace {

using namespace pgfx;
using namespace pgfx::hardening;

constexpr int kFrames = 20000;
constexpr int kSprites = 18;

// A texture handle that no load ever returns, marking the quads of one call.
constexpr std::int32_t kFirstMarker = 0x40000000;

class HandshakeThreads : public PluginSession {};

TEST_F(HandshakeThreads, GuardedWorkNeverOverlapsAndEveryQuadIsBuiltOnceOrNotAtAll) {
    Start(folders_.complete());
    ASSERT_FALSE(HasFatalFailure());

    std::vector<std::int32_t> sprites;
    for (int i = 0; i < kSprites; ++i) {
        const std::int32_t sprite = script::VELT_SPRITE_Create();
        script::VELT_SPRITE_SetChannelID(sprite, i % 9);
        script::VELT_SPRITE_SetWidth(sprite, Bits(6.0f));
        script::VELT_SPRITE_SetHeight(sprite, Bits(6.0f));
        script::VELT_SPRITE_SetColour_1(sprite, 255, 255, 255, 200);
        sprites.push_back(sprite);
    }

    std::atomic<bool> eventsDone{false};
    int framesPlayed = 0;
    int preScreenDrawsDropped = 0;
    std::thread events([&] {
        const auto device = reinterpret_cast<std::intptr_t>(static_cast<IDirect3DDevice9*>(device_));
        for (int frame = 0; frame < kFrames; ++frame) {
            const std::uint32_t ticks = 2000 + 25u * static_cast<std::uint32_t>(frame);
            win32::SetTickCount(ticks);
            AGS_EngineOnEvent(ags::AGSE_PRESCREENDRAW, device);
            // The clock is the event side's own: it ticks only when the event got through.
            if (gClock.LastTick != ticks) ++preScreenDrawsDropped;
            AGS_EngineOnEvent(ags::AGSE_PREGUIDRAW, 0);
            AGS_EngineOnEvent(ags::AGSE_POSTSCREENDRAW, 0);
            if (frame % 100 == 99) AGS_EngineOnEvent(ags::AGSE_ENTERROOM, frame);
            ++framesPlayed;
        }
        eventsDone = true;
    });

    // The script thread. Only it writes the channels (fades are idle), so
    // it can see exactly what each of its calls built.
    int built = 0, gaveUp = 0, loadsGaveUp = 0, calls = 0;
    std::string fault;
    std::vector<std::int32_t> textures, emitters;
    const char* const files[] = {"hardening\\valid32_rle.tga", "hardening\\valid.png", "hardening\\wide.tga"};
    for (std::int32_t i = 0; !eventsDone.load() && fault.empty(); ++i, ++calls) {
        switch (i % 8) {
            case 0: {
                // The cache's count is the script side's alone to change (the
                // preload is over), so a load that gave up must leave it as it was.
                const std::uint32_t before = LoadedTextureCount();
                const std::int32_t texture = script::VELT_TEXTURE_Load(files[(i / 8) % 3]);
                if (texture == 0 && LoadedTextureCount() != before)
                    fault = "a texture load that gave up changed the cache's count";
                if (texture == 0) ++loadsGaveUp;
                textures.push_back(texture);
                break;
            }
            case 1:
                if (!textures.empty()) {
                    script::VELT_TEXTURE_Release(textures.back());
                    textures.pop_back();
                }
                break;
            case 2: emitters.push_back(script::VELT_PARTICLE_EMITTER_Create(1 + i % 50)); break;
            case 3: emitters.push_back(script::VELT_PARTICLE_EMITTER_Clone(emitters.empty() ? 0 : emitters.back())); break;
            case 4:
                if (!emitters.empty()) {
                    script::VELT_PARTICLE_EMITTER_Release(emitters.front());
                    emitters.erase(emitters.begin());
                }
                if (i % 400 == 4) script::VELT_PARTICLE_EMITTER_ReleaseAll();
                break;
            default: {
                const std::int32_t sprite = sprites[static_cast<std::size_t>(i) % sprites.size()];
                const std::int32_t marker = kFirstMarker + i;
                script::VELT_SPRITE_SetTexture(sprite, marker);
                const QuadChannel& channel = gRenderer.Channels[static_cast<std::uint32_t>(sprite) % 9];
                const std::uint32_t before = channel.QuadCount;
                script::VELT_SPRITE_AddToDrawList(sprite);
                const std::uint32_t after = channel.QuadCount;
                int copies = 0;
                for (std::uint32_t s = 0; s < after; ++s) copies += channel.Slots[s].Texture == marker;
                if (copies > 1) {
                    fault = "call " + std::to_string(i) + " built its quad " + std::to_string(copies) + " times";
                } else if (copies == 0 && after != before) {
                    fault = "call " + std::to_string(i) + " gave up, yet its channel went from " +
                            std::to_string(before) + " to " + std::to_string(after) + " quads";
                } else if (copies == 1 && after != before + 1 && after != 1) {
                    fault = "call " + std::to_string(i) + " built its quad, and the channel went from " +
                            std::to_string(before) + " to " + std::to_string(after) + " quads";
                }
                // A full channel drops the quad without giving up: not counted either way.
                if (copies == 1) ++built;
                if (copies == 0 && before < kSlotsPerChannel) ++gaveUp;
                break;
            }
        }
    }
    events.join();

    EXPECT_EQ(fault, "");
    EXPECT_EQ(framesPlayed, kFrames);
    EXPECT_EQ(gHandshake.ScriptBusy.load(), 0);
    EXPECT_EQ(gHandshake.DrawingBusy.load(), 0);
    std::string why;
    EXPECT_TRUE(CheckPluginRecords(why)) << why;
    EXPECT_GT(built, 0) << "no guarded call ever got through";
    EXPECT_GT(gaveUp + preScreenDrawsDropped, 0) << "the two sides never met";
    std::printf("handshake: %d script calls, %d quads built, %d draw-list calls and %d texture loads gave up; "
                "%d of %d pre-screen draws dropped\n",
                calls, built, gaveUp, loadsGaveUp, preScreenDrawsDropped, kFrames);
}

}  // namespace
