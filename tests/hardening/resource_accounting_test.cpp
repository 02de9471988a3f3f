// Resource accounting: over 10,000 frames of textures, emitters, clones and
// sprites made and let go, the device objects and the plug-in's own records
// follow what scripts hold exactly, and come back to the baseline at the
// end. What the plug-in keeps on purpose is counted exactly too: the
// preloaded textures, the 450 one-quad vertex buffers of the nine channels
// and the shared index buffer, and the texture reference that each layered
// fade-out takes and never gives back.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hardening/call_driver.h"
#include "hardening/plugin_session.h"
#include "fades/fades.h"
#include "particles/emitters.h"
#include "render/renderer.h"
#include "sprites/sprite_table.h"
#include "support/linked_list.h"
#include "textures/builtin_textures.h"
#include "textures/texture_cache.h"

namespace {

using namespace pgfx;
using namespace pgfx::hardening;

constexpr int kChannelSlotBuffers = 9 * 50;

int SpritesInUse() {
    int count = 0;
    for (const SpriteSlot& slot : gSprites) count += slot.InUse != 0;
    return count;
}

int EmitterCount() { return gEmitters.List ? gEmitters.List->Count : 0; }
int ParticleBufferCount() { return gRenderer.ParticleBuffers ? gRenderer.ParticleBuffers->Count : 0; }

class ResourceAccounting : public PluginSession {};

TEST_F(ResourceAccounting, EverythingMadeAndLetGoOver10000FramesComesBack) {
    Start(folders_.complete());
    ASSERT_FALSE(HasFatalFailure());
    {
        const sw::LiveObjects held = Held();
        EXPECT_EQ(held.textures, 6) << "the six preloaded textures";
        EXPECT_EQ(held.vertexBuffers, kChannelSlotBuffers);
        EXPECT_EQ(held.indexBuffers, 1);
        EXPECT_EQ(held.surfaces, 0);
        EXPECT_EQ(LoadedTextureCount(), 6u);
    }

    const std::vector<const char*> files = {"hardening\\valid32_rle.tga", "hardening\\valid24.tga",
                                            "hardening\\grey8.tga",       "hardening\\valid.png",
                                            "hardening\\valid.bmp",       "hardening\\valid.jpg",
                                            "hardening\\wide.tga",        kPreloadTextureFiles[2]};
    std::deque<std::int32_t> textures, emitters, sprites;
    std::uint32_t fadeOuts = 0;
    for (int frame = 0; frame < 10000; ++frame) {
        // Textures: one load a frame, each released five frames later, so
        // that names are shared, dropped to their last reference and loaded
        // again as new entries.
        const std::int32_t texture = script::VELT_TEXTURE_Load(files[frame % files.size()]);
        ASSERT_NE(texture, 0) << "frame " << frame;
        textures.push_back(texture);
        if (textures.size() > 5) {
            script::VELT_TEXTURE_Release(textures.front());
            textures.pop_front();
        }

        // Emitters: short-lived ones that run out by themselves, some
        // released by the script, some cloned, all of them now and then.
        const std::int32_t emitter = script::VELT_PARTICLE_EMITTER_Create(1 + frame % 200);
        ASSERT_NE(emitter, 0) << "frame " << frame;
        script::VELT_PARTICLE_EMITTER_SetTexture(emitter, texture);
        script::VELT_PARTICLE_EMITTER_SetPosition1(emitter, Bits(100.0f), Bits(60.0f));
        script::VELT_PARTICLE_EMITTER_SetLife(emitter, Bits(0.1f + 0.01f * static_cast<float>(frame % 20)));
        script::VELT_PARTICLE_EMITTER_SetEmittionRate(emitter, Bits(200.0f));
        script::VELT_PARTICLE_EMITTER_SetParticlesPerEmittion(emitter, frame % 4);
        script::VELT_PARTICLE_EMITTER_SetParticleLife(emitter, Bits(0.05f * static_cast<float>(frame % 5)));
        script::VELT_PARTICLE_EMITTER_SetStartWidth(emitter, Bits(3.0f));
        script::VELT_PARTICLE_EMITTER_SetStartHeight(emitter, Bits(3.0f));
        script::VELT_PARTICLE_EMITTER_SetChannelID(emitter, frame % 9);
        script::VELT_PARTICLE_EMITTER_Start(emitter);
        emitters.push_back(emitter);
        if (frame % 7 == 0) {
            // A clone does not run until started, and its life only counts down while it runs.
            const std::int32_t clone = script::VELT_PARTICLE_EMITTER_Clone(emitter);
            ASSERT_NE(clone, 0) << "frame " << frame;
            script::VELT_PARTICLE_EMITTER_Start(clone);
            emitters.push_back(clone);
        }
        if (frame % 3 == 0) {
            script::VELT_PARTICLE_EMITTER_Release(emitters.front());  // may have run out already
            emitters.pop_front();
        }
        while (emitters.size() > 40) emitters.pop_front();
        if (frame % 1000 == 999) script::VELT_PARTICLE_EMITTER_ReleaseAll();

        // Sprites: three a frame on the draw list, each released ten frames
        // later; a room change empties the table.
        for (int k = 0; k < 3; ++k) {
            const std::int32_t sprite = script::VELT_SPRITE_Create();
            ASSERT_NE(sprite, kNoSprite) << "frame " << frame;
            script::VELT_SPRITE_SetTexture(sprite, texture);
            script::VELT_SPRITE_SetChannelID(sprite, (frame + k) % 9);
            script::VELT_SPRITE_SetWidth(sprite, Bits(8.0f));
            script::VELT_SPRITE_SetHeight(sprite, Bits(8.0f));
            script::VELT_SPRITE_SetColour_1(sprite, 255, 255, 255, 255);
            script::VELT_SPRITE_AddToDrawList(sprite);
            sprites.push_back(sprite);
        }
        while (sprites.size() > 30) {
            script::VELT_SPRITE_Release(sprites.front());
            sprites.pop_front();
        }
        if (frame % 500 == 499) {
            script::VELT_SPRITE_ResetForNewRoom();
            sprites.clear();
            AGS_EngineOnEvent(ags::AGSE_ENTERROOM, frame / 500);
        }

        // Each layered fade-out holds a reference to its texture until it is over.
        if (frame % 2000 == 0) {
            script::VELT_GRAPHICS_FullScreenFadeOut_2(10, 0, 255, 255, 255, 3, Bits(1.0f), Bits(5.0f),
                                                      "hardening\\wide.tga");
            ++fadeOuts;
        }

        Frame();

        // Every frame, exactly: one device texture per texture in use plus
        // those parked until the next pre-screen draw, one vertex buffer per
        // emitter beside the channels' own, one particle buffer per emitter.
        const sw::LiveObjects held = Held();
        ASSERT_EQ(held.textures, static_cast<int>(LoadedTextureCount() + PendingTextureCount())) << "frame " << frame;
        ASSERT_EQ(held.vertexBuffers, kChannelSlotBuffers + EmitterCount()) << "frame " << frame;
        ASSERT_EQ(held.indexBuffers, 1) << "frame " << frame;
        ASSERT_EQ(ParticleBufferCount(), EmitterCount()) << "frame " << frame;
        ASSERT_LE(EmitterCount(), 60) << "emitters pile up, frame " << frame;
        ASSERT_EQ(SpritesInUse(), static_cast<int>(sprites.size())) << "frame " << frame;
        ASSERT_LE(LoadedTextureCount(), 6u + files.size() + 1u) << "frame " << frame;
        std::string why;
        ASSERT_TRUE(CheckPluginRecords(why)) << why << ", frame " << frame;
    }

    for (std::int32_t texture : textures) script::VELT_TEXTURE_Release(texture);
    for (std::int32_t sprite : sprites) script::VELT_SPRITE_Release(sprite);
    script::VELT_PARTICLE_EMITTER_ReleaseAll();
    Frame();  // lets go of the textures parked by the last releases
    Frame();

    // Left: the preload's six textures; the fades gave theirs back when each
    // was over, so the last release of the scripts' own loads let it go.
    const sw::LiveObjects held = Held();
    EXPECT_EQ(held.textures, 6);
    EXPECT_EQ(held.vertexBuffers, kChannelSlotBuffers);
    EXPECT_EQ(held.indexBuffers, 1);
    EXPECT_EQ(held.surfaces, 0);
    EXPECT_EQ(LoadedTextureCount(), 6u);
    EXPECT_EQ(PendingTextureCount(), 0u);
    EXPECT_EQ(EmitterCount(), 0);
    EXPECT_EQ(ParticleBufferCount(), 0);
    EXPECT_EQ(SpritesInUse(), 0);
    EXPECT_EQ(fadeOuts, 5u);
    EXPECT_EQ(TextureReferenceCount(gLayeredFade.FadeTexture), 0u);
}

TEST_F(ResourceAccounting, AFailedPreloadKeepsTheFiveThatLoadedAndLetsNoEmitterLive) {
    Start(folders_.withoutSmoke());
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Held().textures, 5);
    EXPECT_EQ(LoadedTextureCount(), 5u);
    for (int frame = 0; frame < 200; ++frame) {
        for (int k = 0; k < 5; ++k) {
            const std::int32_t emitter = script::VELT_PARTICLE_EMITTER_Create(50);
            ASSERT_NE(emitter, 0);
            script::VELT_PARTICLE_EMITTER_SetLife(emitter, Bits(100.0f));
            script::VELT_PARTICLE_EMITTER_Start(emitter);
        }
        Frame();
        ASSERT_EQ(EmitterCount(), 0) << "frame " << frame;
        ASSERT_EQ(Held().vertexBuffers, kChannelSlotBuffers) << "frame " << frame;
    }
    EXPECT_EQ(Held().textures, 5);
}

TEST_F(ResourceAccounting, AFullTableAndAFullListOfParkedTexturesLoseNothing) {
    Start(folders_.complete());
    ASSERT_FALSE(HasFatalFailure());
    // 4100 distinct tiny files: more than the 4090 slots the preload leaves.
    const std::vector<std::uint8_t> tiny = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 32, 8, 1, 2, 3, 4};
    std::vector<std::string> names;
    std::filesystem::create_directories("many");
    for (int i = 0; i < 4100; ++i) {
        names.push_back("many\\t" + std::to_string(i) + ".tga");
        std::ofstream("many/t" + std::to_string(i) + ".tga", std::ios::binary)
            .write(reinterpret_cast<const char*>(tiny.data()), static_cast<std::streamsize>(tiny.size()));
    }

    std::vector<std::int32_t> handles;
    for (int i = 0; i < 4090; ++i) {
        handles.push_back(script::VELT_TEXTURE_Load(names[static_cast<std::size_t>(i)].c_str()));
        ASSERT_NE(handles.back(), 0) << names[static_cast<std::size_t>(i)];
    }
    EXPECT_EQ(script::VELT_TEXTURE_Load(names[4090].c_str()), 0) << "all 4096 slots are in use";
    EXPECT_EQ(LoadedTextureCount(), 4096u);
    EXPECT_EQ(Held().textures, 4096);

    // Released within one frame, they are all parked; the list holds 4096,
    // and what comes after it is released at once rather than lost.
    for (std::int32_t handle : handles) script::VELT_TEXTURE_Release(handle);
    for (int i = 4090; i < 4100; ++i) {
        const std::int32_t handle = script::VELT_TEXTURE_Load(names[static_cast<std::size_t>(i)].c_str());
        ASSERT_NE(handle, 0) << "a released slot is free again";
        script::VELT_TEXTURE_Release(handle);
    }
    EXPECT_EQ(PendingTextureCount(), 4096u);
    EXPECT_EQ(Held().textures, 6 + 4096);
    EXPECT_EQ(LoadedTextureCount(), 6u);

    Frame();
    EXPECT_EQ(PendingTextureCount(), 0u);
    EXPECT_EQ(Held().textures, 6);
}

}  // namespace
