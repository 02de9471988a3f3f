// The plain and the layered full-screen fade: per-frame steps run at each
// pre-GUI-draw event, after channels 3 to 5, with the drawing side still held.
//
// Each fade is a frame-counted ramp: a fade-out rises to full cover, holds it
// for kFadeHoldFrames frames and then turns by itself into a fade-in of the
// same length. Every active frame appends the fade's quads to channel 8
// through BuildQuad.
#pragma once

#include <cstdint>
#include <string>

#include "render/quad_builder.h"
#include "render/renderer.h"
#include "textures/texture_cache.h"

namespace pgfx {

constexpr std::int32_t kFadeChannel = 8;
constexpr std::int32_t kFadeHoldFrames = 15;  // full-cover frames before the fade-in
constexpr int kMaxFadeLayers = 20;

// The counting state and the record that both fades keep.
struct FadeRamp {
    std::int32_t FadeTime = 0;    // frames of the ramp, as the starting call gave it
    std::int32_t FramesLeft = 0;  // frames left in the current ramp
    std::int32_t FadingOut = 0;   // 1 while fading out or holding, 0 while fading in
    std::int32_t HoldCount = 0;   // frames counted since a fade-out reached its end
    std::uint8_t Active = 0;      // the step draws and counts
    std::uint8_t RecordBuilt = 0; // FadeRecord holds its fixed values
    SpriteRecord FadeRecord{};
};

struct PlainFade : FadeRamp {};

struct FadeColour {
    std::uint8_t R = 255;
    std::uint8_t G = 255;
    std::uint8_t B = 255;
};

struct LayeredFade : FadeRamp {
    std::uint8_t NumLayers = 2;  // 1 to 20 after any layered fade-out call
    FadeColour LayerColour;
    FadeColour BackgroundColour;
    float BackSpeed = 0.0f;   // degrees per frame of the rearmost layer
    float FrontSpeed = 0.0f;  // degrees per frame the layer speeds are graded toward
    TextureHandle FadeTexture = 0;
    // The fade holds one reference on FadeTexture from the call that loads
    // it until the fade is over, and gives it back then, so that the texture
    // goes once the game lets go of it too. The name is kept so that a later
    // fade-in on its own loads the same texture again.
    std::uint8_t HoldsTexture = 0;
    std::string TextureName;
    std::uint8_t FadeBlendMode = kBlendAlpha;
    float LayerAngles[kMaxFadeLayers] = {};  // degrees, never wrapped
};

extern PlainFade gPlainFade;
extern LayeredFade gLayeredFade;

// Puts both fades back in their load state (tests, and nothing else).
void ResetFades();

// (Re)starts a ramp of `time` frames, out or in, from whatever state it is in.
void StartFade(FadeRamp& fade, std::int32_t time, bool fadingOut);

// The alpha of the ramp's current frame, 0 to 255. A ramp of 0 frames counts
// as complete: 255 fading out, 0 fading in.
std::int32_t RampAlpha(const FadeRamp& fade);

// Background alpha of the layered fade: 0 up to a = 127, then 2a - 254 up to 255.
std::int32_t LayeredBackgroundAlpha(std::int32_t a);

// Counts one frame down after the frame's quads are built; a finished
// fade-out holds, then restarts as a fade-in of the same FadeTime.
void CountDownFade(FadeRamp& fade);

// How much the fades grow so that they cover back buffers beyond 800x600:
// max(1, width / 800, height / 600). 1 until the device is initialised.
float FadeCoverScale();

// Where a step's records go: BuildQuad in the plug-in, a recorder in tests.
using FadeRecordSink = void (*)(const SpriteRecord& record);

// One frame of each fade: hands this frame's records to `sink`, in drawing
// order, then counts down. An inactive fade does nothing.
void StepPlainFade(PlainFade& fade, FadeRecordSink sink);
void StepLayeredFade(LayeredFade& fade, FadeRecordSink sink);

// The layered fade's texture: `loaded` (0 when the load failed) becomes the
// texture it draws and holds a reference on, and the reference it held before
// is given back. Runs where the texture cache may change (the script side).
void HoldLayeredFadeTexture(TextureHandle loaded, const char* fileName);
// Gives back the reference of a layered fade that is over. Runs where the
// texture cache may change: the drawing side of a pre-screen-draw event.
void GiveBackFinishedFadeTexture();

// The per-frame steps on the global fades, appending to channel 8.
void RunPlainFade();
void RunLayeredFade();

}  // namespace pgfx
