// The render handshake with real threads, built with ThreadSanitizer by
// scripts/lib/hardening.sh as well as in the main build.
//
// Two tests hold one side inside the plug-in at a gate in the device (a
// draw of the event side, a texture creation of the script side) and make
// the other side's calls meanwhile: they must find it busy and give up every
// time, and get through once the gate is open. Nothing there depends on how
// the threads are scheduled, so these tests fail only when the handshake
// lets both sides in, or keeps one out with the other gone.
//
// The third plays the engine's events on one thread while another calls the
// guarded script functions as fast as it can: every call must either do its
// whole work or none of it, and ThreadSanitizer reports any access of one
// side that the handshake does not order against the other's. How often the
// two sides meet there is up to the scheduler, so it is printed, not tested.
//
// Only the guarded functions run on the script thread (and the sprite
// setters, whose table the events never read): the unguarded setters and
// VELT_InitForNewGameLoop write records that the events read without any
// ordering, as designed, and so do the fades' functions other than the
// layered fade-out.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "display/display.h"
#include "fades/fades.h"
#include "hardening/call_driver.h"
#include "hardening/gated_device.h"
#include "hardening/plugin_session.h"
#include "particles/emitters.h"
#include "plugin/handshake.h"
#include "render/renderer.h"
#include "support/linked_list.h"
#include "sprites/sprite_table.h"
#include "textures/texture_cache.h"

namespace {

using namespace pgfx;
using namespace pgfx::hardening;

// A texture handle that no load ever returns, marking the quads of one call.
constexpr std::int32_t kFirstMarker = 0x40000000;

std::uint32_t EmitterCount() { return gEmitters.List ? static_cast<std::uint32_t>(gEmitters.List->Count) : 0; }

// How many quads of `channel` carry `marker` as their texture.
int QuadsMarked(std::uint32_t channel, std::int32_t marker) {
    const QuadChannel& c = gRenderer.Channels[channel];
    int copies = 0;
    for (std::uint32_t s = 0; s < c.QuadCount; ++s) copies += c.Slots[s].Texture == marker;
    return copies;
}

class HandshakeThreads : public PluginSession {
protected:
    // The gate takes a lock at every draw and texture creation, which would
    // order the two sides for ThreadSanitizer; the free-running test goes
    // without it.
    IDirect3DDevice9* InFrontOf(sw::SoftwareDevice* device) override {
        // The two sides under test are the script's and the engine's: the
        // device draws on the event side's own thread. Its bands of rows on
        // several threads are the tiled frames' test to check; here a pool
        // that meets at every frame made some runs of 20,000 frames under
        // ThreadSanitizer last minutes on a crowded machine.
        device->SetDrawThreads(1);
        if (!behindGate_) return device;
        gated_ = std::make_unique<GatedDevice>(device, gate_);
        return gated_.get();
    }

    // Runs `work` on a thread of its own, which the test expects to stop at
    // the armed gate; the gate is opened and the thread joined at the end of
    // the scope, whatever the test found.
    class HeldThread {
    public:
        HeldThread(CallGate& gate, GatedCall call, std::function<void()> work) : gate_(gate) {
            gate_.Arm(call);
            thread_ = std::thread(std::move(work));
        }
        ~HeldThread() { Release(); }
        bool Held() { return gate_.WaitUntilHeld(); }
        void Release() {
            if (!thread_.joinable()) return;
            gate_.Open();
            thread_.join();
        }

    private:
        CallGate& gate_;
        std::thread thread_;
    };

    bool behindGate_ = true;
    CallGate gate_;
    std::unique_ptr<GatedDevice> gated_;
};

// Every guarded script call, as a call that says whether it did its work.
// Made twice: once while the event side is busy (all must give up), once
// after (all must go ahead).
struct GuardedCall {
    const char* name;
    std::function<bool()> tookEffect;
};

TEST_F(HandshakeThreads, AScriptCallMadeWhileAnEventDrawsGivesUpAndGoesAheadOnceTheEventIsOver) {
    Start(folders_.complete());
    ASSERT_FALSE(HasFatalFailure());
    const std::int32_t texture = script::VELT_TEXTURE_Load("hardening\\valid.png");
    ASSERT_NE(texture, 0);
    const std::int32_t emitter = script::VELT_PARTICLE_EMITTER_Create(20);
    ASSERT_NE(emitter, 0);
    script::VELT_PARTICLE_EMITTER_SetLife(emitter, Bits(100.0f));  // not released by the frame step
    const std::int32_t sprite = script::VELT_SPRITE_Create();
    script::VELT_SPRITE_SetWidth(sprite, Bits(6.0f));
    script::VELT_SPRITE_SetHeight(sprite, Bits(6.0f));
    script::VELT_SPRITE_AddToDrawList(sprite);  // a quad in channel 0 for the event to draw
    ASSERT_EQ(gRenderer.Channels[0].QuadCount, 1u);

    std::int32_t marker = kFirstMarker;
    const std::vector<GuardedCall> calls = {
        {"VELT_TEXTURE_Load",
         [] {
             const std::uint32_t before = LoadedTextureCount();
             const std::int32_t loaded = script::VELT_TEXTURE_Load("hardening\\wide.tga");
             EXPECT_EQ(loaded != 0, LoadedTextureCount() == before + 1) << "a load did half its work";
             return loaded != 0;
         }},
        {"VELT_TEXTURE_Release",
         [&] {
             const std::uint32_t before = LoadedTextureCount();
             script::VELT_TEXTURE_Release(texture);
             return LoadedTextureCount() == before - 1;
         }},
        {"VELT_PARTICLE_EMITTER_Create",
         [] {
             const std::uint32_t before = EmitterCount();
             const std::int32_t created = script::VELT_PARTICLE_EMITTER_Create(5);
             EXPECT_EQ(created != 0, EmitterCount() == before + 1) << "a creation did half its work";
             return created != 0;
         }},
        {"VELT_PARTICLE_EMITTER_Clone",
         [&] {
             const std::uint32_t before = EmitterCount();
             const std::int32_t copy = script::VELT_PARTICLE_EMITTER_Clone(emitter);
             EXPECT_EQ(copy != 0, EmitterCount() == before + 1) << "a clone did half its work";
             return copy != 0;
         }},
        {"VELT_PARTICLE_EMITTER_Release",
         [&] {
             script::VELT_PARTICLE_EMITTER_Release(emitter);
             return FindEmitter(emitter) == nullptr;
         }},
        {"VELT_PARTICLE_EMITTER_ReleaseAll",
         [] {
             script::VELT_PARTICLE_EMITTER_ReleaseAll();
             return EmitterCount() == 0;
         }},
        {"VELT_SPRITE_AddToDrawList",
         [&] {
             script::VELT_SPRITE_SetTexture(sprite, ++marker);
             script::VELT_SPRITE_AddToDrawList(sprite);
             return QuadsMarked(0, marker) == 1;
         }},
        {"VELT_GRAPHICS_FullScreenFadeOut_2",
         [] {
             const std::uint32_t before = LoadedTextureCount();
             script::VELT_GRAPHICS_FullScreenFadeOut_2(10, 0, 255, 255, 255, 3, Bits(1.0f), Bits(2.0f),
                                                       "hardening\\valid32_rle.tga");
             const bool started = gLayeredFade.Active != 0;
             EXPECT_EQ(started, LoadedTextureCount() == before + 1) << "a layered fade-out did half its work";
             return started;
         }},
    };

    {
        HeldThread events(gate_, GatedCall::DrawIndexedPrimitive, [this] { Frame(); });
        ASSERT_TRUE(events.Held()) << "the frame never drew channel 0";
        ASSERT_EQ(gHandshake.DrawingBusy.load(), 1);
        for (const GuardedCall& call : calls)
            EXPECT_FALSE(call.tookEffect()) << call.name << " went ahead while an event was drawing";
        EXPECT_EQ(gHandshake.ScriptBusy.load(), 0) << "a call that gave up left its flag raised";
    }
    EXPECT_EQ(gHandshake.DrawingBusy.load(), 0);
    for (const GuardedCall& call : calls)
        EXPECT_TRUE(call.tookEffect()) << call.name << " gave up with no event drawing";
    std::string why;
    EXPECT_TRUE(CheckPluginRecords(why)) << why;
}

TEST_F(HandshakeThreads, AnEventThatComesWhileAScriptCallLoadsATextureIsDroppedWholeAndTheNextOneDraws) {
    struct Case {
        const char* name;
        const char* file;  // not loaded before, so that the load creates a texture
        std::function<bool(const char*)> load;  // true when the texture was loaded
    };
    const Case cases[] = {
        {"VELT_TEXTURE_Load", "hardening\\valid.png",
         [](const char* file) { return script::VELT_TEXTURE_Load(file) != 0; }},
        {"VELT_GRAPHICS_FullScreenFadeOut_2", "hardening\\wide.tga",
         [](const char* file) {
             script::VELT_GRAPHICS_FullScreenFadeOut_2(10, 0, 255, 255, 255, 3, Bits(1.0f), Bits(2.0f), file);
             return gLayeredFade.FadeTexture != 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(folders_.complete());
        ASSERT_FALSE(HasFatalFailure());
        const std::int32_t sprite = script::VELT_SPRITE_Create();
        script::VELT_SPRITE_SetWidth(sprite, Bits(6.0f));
        script::VELT_SPRITE_SetHeight(sprite, Bits(6.0f));
        script::VELT_SPRITE_AddToDrawList(sprite);
        device_->SetCallLogging(true);

        bool loaded = false;
        {
            HeldThread script(gate_, GatedCall::CreateTexture, [&] { loaded = c.load(c.file); });
            ASSERT_TRUE(script.Held()) << "the call never created its texture";
            ASSERT_EQ(gHandshake.ScriptBusy.load(), 1);
            const std::uint32_t tick = gClock.LastTick;
            const std::size_t deviceCalls = device_->CallLog().size();
            Frame();
            AGS_EngineOnEvent(ags::AGSE_ENTERROOM, 2);
            EXPECT_EQ(gClock.LastTick, tick) << "the clock ticked";
            EXPECT_EQ(device_->CallLog().size(), deviceCalls) << "an event used the device: "
                                                              << device_->CallLog().back();
            EXPECT_EQ(gDrawListBegun, 1) << "the post-screen draw closed the draw list";
            EXPECT_EQ(gHandshake.DrawingBusy.load(), 0) << "an event that gave up left its flag raised";
        }
        EXPECT_TRUE(loaded);
        EXPECT_EQ(gHandshake.ScriptBusy.load(), 0);

        const std::uint32_t tick = gClock.LastTick;
        const std::size_t deviceCalls = device_->CallLog().size();
        Frame();
        EXPECT_NE(gClock.LastTick, tick) << "the frame after the load was dropped too";
        EXPECT_GT(device_->CallLog().size(), deviceCalls);
        EXPECT_EQ(gDrawListBegun, 0);
        TearDown();
    }
}

TEST_F(HandshakeThreads, GuardedWorkNeverOverlapsAndEveryQuadIsBuiltOnceOrNotAtAll) {
    constexpr int kFrames = 20000;
    constexpr int kMinimumCalls = 20000;
    constexpr int kSprites = 16;
    behindGate_ = false;
    Start(folders_.complete());
    ASSERT_FALSE(HasFatalFailure());

    // Channels 0 to 7: channel 8 is the fades', which the event side writes.
    std::vector<std::int32_t> sprites;
    for (int i = 0; i < kSprites; ++i) {
        const std::int32_t sprite = script::VELT_SPRITE_Create();
        script::VELT_SPRITE_SetChannelID(sprite, i % 8);
        script::VELT_SPRITE_SetWidth(sprite, Bits(6.0f));
        script::VELT_SPRITE_SetHeight(sprite, Bits(6.0f));
        script::VELT_SPRITE_SetColour_1(sprite, 255, 255, 255, 200);
        sprites.push_back(sprite);
    }

    const char* const files[] = {"hardening\\valid32_rle.tga", "hardening\\valid.png", "hardening\\wide.tga"};
    // The layered fade gives its reference on its texture back on the event
    // side once it is over. Held here for the whole test, the fade's file
    // stays loaded, so that giving it back never changes how many textures
    // the cache holds: only the script side's loads and releases do.
    const char* const fadeFile = files[0];
    const std::int32_t heldForTheFade = script::VELT_TEXTURE_Load(fadeFile);
    ASSERT_NE(heldForTheFade, 0);

    // Each side keeps going until the other has done its share as well, so
    // that their work overlaps in time however late either thread starts.
    std::atomic<int> scriptCalls{0};
    std::atomic<bool> eventsDone{false};
    // Set when the script side stops, on a fault too, so that the event
    // side never waits for calls that will not come.
    std::atomic<bool> scriptDone{false};
    int framesPlayed = 0;
    int preScreenDrawsDropped = 0;
    std::thread events([&] {
        const auto device = reinterpret_cast<std::intptr_t>(handed_);
        for (int frame = 0; (frame < kFrames || scriptCalls.load() < kMinimumCalls) && !scriptDone.load(); ++frame) {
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

    // The script thread. Only it writes channels 0 to 7, so it can see
    // exactly what each of its calls built.
    int built = 0, gaveUp = 0, loadsGaveUp = 0;
    std::string fault;
    std::vector<std::int32_t> textures, emitters;
    for (std::int32_t i = 0; (!eventsDone.load() || scriptCalls.load() < kMinimumCalls) && fault.empty();
         ++i, ++scriptCalls) {
        switch (i % 8) {
            case 0: {
                // The cache's count is the script side's alone to change (the
                // preload is over and the fade's file is held), so a load
                // that gave up must leave it as it was.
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
                // A layered fade now and then, so that the event side's fade
                // step reads what the fade-out wrote and draws into channel 8.
                if (i % 4000 == 204)
                    script::VELT_GRAPHICS_FullScreenFadeOut_2(3, i % 3, 200, 180, 160, 1 + i % 3, Bits(2.0f),
                                                              Bits(-3.0f), fadeFile);
                break;
            default: {
                const std::int32_t sprite = sprites[static_cast<std::size_t>(i) % sprites.size()];
                const std::int32_t marker = kFirstMarker + i;
                script::VELT_SPRITE_SetTexture(sprite, marker);
                const std::uint32_t channel = static_cast<std::uint32_t>(i % kSprites) % 8;
                const std::uint32_t before = gRenderer.Channels[channel].QuadCount;
                script::VELT_SPRITE_AddToDrawList(sprite);
                const std::uint32_t after = gRenderer.Channels[channel].QuadCount;
                const int copies = QuadsMarked(channel, marker);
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
    scriptDone = true;
    events.join();

    EXPECT_EQ(fault, "");
    EXPECT_GE(framesPlayed, kFrames);
    EXPECT_EQ(gHandshake.ScriptBusy.load(), 0);
    EXPECT_EQ(gHandshake.DrawingBusy.load(), 0);
    std::string why;
    EXPECT_TRUE(CheckPluginRecords(why)) << why;
    std::printf("handshake: %d script calls, %d quads built, %d draw-list calls and %d texture loads gave up; "
                "%d of %d pre-screen draws dropped\n",
                scriptCalls.load(), built, gaveUp, loadsGaveUp, preScreenDrawsDropped, framesPlayed);
}

}  // namespace
