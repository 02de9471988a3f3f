// Script functions of the fades (handlers registered with the engine). They
// only write the fade records; the per-frame steps do the drawing.
#include <algorithm>

#include "fades/fades.h"
#include "plugin/handshake.h"
#include "plugin/script_functions.h"
#include "support/float_bits.h"
#include "support/random.h"
#include "textures/texture_cache.h"

namespace pgfx::script {

namespace {

std::uint8_t ClampColour(std::int32_t value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

FadeColour ClampedColour(std::int32_t r, std::int32_t g, std::int32_t b) {
    return FadeColour{ClampColour(r), ClampColour(g), ClampColour(b)};
}

}  // namespace

void VELT_GRAPHICS_FullScreenFadeOut(std::int32_t Time) { StartFade(gPlainFade, Time, true); }

void VELT_GRAPHICS_FullScreenFadeIn(std::int32_t Time) { StartFade(gPlainFade, Time, false); }

// Runs under the script side of the render handshake like the other guarded
// calls: its texture load changes the cache that the draw passes read, and
// its start angles draw from the random generator that the emitters' frame
// step draws from. When the wait gives up, no fade starts and nothing changes.
void VELT_GRAPHICS_FullScreenFadeOut_2(std::int32_t Time, std::int32_t BlendMode, std::int32_t R, std::int32_t G,
                                       std::int32_t B, std::int32_t NumLayers, std::int32_t BackSpeedBits,
                                       std::int32_t FrontSpeedBits, const char* TextureFilename) {
    RunGuarded([&] {
        LayeredFade& fade = gLayeredFade;
        StartFade(fade, Time, true);
        fade.LayerColour = ClampedColour(R, G, B);
        // The fade holds the one reference it takes until it is over.
        HoldLayeredFadeTexture(TextureFilename != nullptr ? LoadTexture(TextureFilename) : 0, TextureFilename);
        fade.NumLayers = static_cast<std::uint8_t>(std::clamp(NumLayers, 1, kMaxFadeLayers));
        fade.FrontSpeed = FloatFromBits(FrontSpeedBits);
        fade.BackSpeed = FloatFromBits(BackSpeedBits);

        // Start angles between -720 and 719.856 degrees in steps of 0.144; layers
        // beyond the new count keep their angles.
        for (int k = 0; k < fade.NumLayers; ++k) {
            const float fraction = NextRandomFraction();
            fade.LayerAngles[k] = static_cast<float>(static_cast<double>(fraction) * 1440.0 - 720.0);
        }
        fade.FadeBlendMode = static_cast<std::uint8_t>(BlendMode & 0xFF);
    });
}

void VELT_GRAPHICS_FullScreenFadeIn_2(std::int32_t Time) {
    LayeredFade& fade = gLayeredFade;
    StartFade(fade, Time, false);
    // A fade that was over gave its texture back: take the same one again
    // for the length of this fade-in, under the script side as FadeOut_2's
    // load is; when the wait gives up, the layers are drawn untextured.
    if (!fade.HoldsTexture && !fade.TextureName.empty()) {
        const std::string name = fade.TextureName;
        if (!RunGuarded([&] { HoldLayeredFadeTexture(LoadTexture(name.c_str()), name.c_str()); }))
            fade.FadeTexture = 0;
    }
}

void VELT_GRAPHICS_FullScreenFadeOut_2_SetBackgroundColour(std::int32_t Back_R, std::int32_t Back_G,
                                                           std::int32_t Back_B) {
    gLayeredFade.BackgroundColour = ClampedColour(Back_R, Back_G, Back_B);
}

}  // namespace pgfx::script
