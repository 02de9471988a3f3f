// Frames of sprites and particles drawn by a software device on several
// threads give the pixels of one thread. Built with ThreadSanitizer by
// scripts/lib/hardening.sh, which then reports any access of the drawing
// threads that the device's queue does not order against the others' and
// the caller's.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "hardening/plugin_session.h"

namespace {

using namespace pgfx;
using namespace pgfx::hardening;

class TiledFrames : public PluginSession {
protected:
    // 24 frames of turned, blended sprites and two emitters on `threads`
    // threads; the back buffer after each. With faults, the device refuses
    // vertex buffer locks for a few frames, then texture creation and a
    // texture load in the middle of the frames.
    std::vector<std::vector<std::uint32_t>> Play(int threads, bool faults) {
        Start(folders_.complete());
        if (HasFatalFailure()) return {};
        device_->SetDrawThreads(threads);
        EXPECT_EQ(device_->DrawThreads(), threads);
        const std::int32_t texture = script::VELT_TEXTURE_Load("hardening\\valid.png");
        std::vector<std::int32_t> sprites;
        for (int i = 0; i < 12; ++i) {
            const std::int32_t s = script::VELT_SPRITE_Create();
            script::VELT_SPRITE_SetChannelID(s, i % 9);
            script::VELT_SPRITE_SetTexture(s, texture);
            script::VELT_SPRITE_SetPosition(s, Bits(20.0f * i), Bits(10.0f + 12.0f * (i % 5)));
            script::VELT_SPRITE_SetWidth(s, Bits(40.0f + 8.0f * i));
            script::VELT_SPRITE_SetHeight(s, Bits(30.0f));
            script::VELT_SPRITE_SetAngle(s, Bits(17.0f * i));
            script::VELT_SPRITE_SetBlendMode(s, i % 3);
            script::VELT_SPRITE_SetColour_1(s, 255, 200, 150, 180);
            sprites.push_back(s);
        }
        for (int e = 0; e < 2; ++e) {
            const std::int32_t emitter = script::VELT_PARTICLE_EMITTER_Create(300);
            script::VELT_PARTICLE_EMITTER_SetPosition1(emitter, Bits(80.0f + 100.0f * e), Bits(150.0f));
            script::VELT_PARTICLE_EMITTER_SetLife(emitter, Bits(100.0f));
            script::VELT_PARTICLE_EMITTER_SetEmittionRate(emitter, Bits(200.0f));
            script::VELT_PARTICLE_EMITTER_SetParticleLife(emitter, Bits(1.0f));
            script::VELT_PARTICLE_EMITTER_SetStartVelocity(emitter, Bits(-30.0f), Bits(-60.0f));
            script::VELT_PARTICLE_EMITTER_SetStartWidth(emitter, Bits(12.0f));
            script::VELT_PARTICLE_EMITTER_SetStartHeight(emitter, Bits(12.0f));
            script::VELT_PARTICLE_EMITTER_SetRotation(emitter, Bits(90.0f));
            script::VELT_PARTICLE_EMITTER_SetBlendMode(emitter, e);
            script::VELT_PARTICLE_EMITTER_SetStartColour(emitter, 255, 160, 60, 200);
            script::VELT_PARTICLE_EMITTER_SetEndColour(emitter, 80, 80, 80, 0);
            script::VELT_PARTICLE_EMITTER_Start(emitter);
        }
        std::vector<std::vector<std::uint32_t>> frames;
        for (int frame = 0; frame < 24; ++frame) {
            if (faults && frame == 6) device_->Faults().failVertexBufferLocks = 3;
            if (faults && frame == 12) {
                device_->Faults().failCreateTexture = 1;
                EXPECT_EQ(script::VELT_TEXTURE_Load("hardening\\wide.tga"), 0);
            }
            device_->FillBackBuffer(0xFF203040u);
            for (std::int32_t s : sprites) script::VELT_SPRITE_AddToDrawList(s);
            Frame();
            frames.push_back(device_->ReadBackBuffer());
        }
        return frames;
    }
};

// Also with device faults in the middle of the frames: refused locks and a
// refused texture give what they give on one thread.
TEST_F(TiledFrames, FramesOnSeveralThreadsGiveThePixelsOfOne) {
    for (bool faults : {false, true}) {
        SCOPED_TRACE(faults ? "with faults" : "without faults");
        const auto one = Play(1, faults);
        ASSERT_FALSE(HasFatalFailure());
        ResetPluginState();
        device_->Release();
        device_ = nullptr;
        const auto four = Play(4, faults);
        ASSERT_FALSE(HasFatalFailure());
        ResetPluginState();
        device_->Release();
        device_ = nullptr;
        ASSERT_EQ(one.size(), four.size());
        bool drawn = false;
        for (std::size_t f = 0; f < one.size(); ++f) {
            EXPECT_TRUE(one[f] == four[f]) << "frame " << f;
            for (std::uint32_t p : one[f]) drawn = drawn || p != 0xFF203040u;
        }
        EXPECT_TRUE(drawn) << "the frames show nothing drawn";
    }
}

}  // namespace
