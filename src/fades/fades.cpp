// The two full-screen fades' state machines and their per-frame steps.
#include "fades/fades.h"

#include <algorithm>

#include "display/display.h"
#include "render/renderer.h"

namespace pgfx {

PlainFade gPlainFade;
LayeredFade gLayeredFade;

void ResetFades() {
    gPlainFade = PlainFade{};
    gLayeredFade = LayeredFade{};
}

void StartFade(FadeRamp& fade, std::int32_t time, bool fadingOut) {
    fade.FadeTime = time;
    fade.FramesLeft = time;
    fade.FadingOut = fadingOut ? 1 : 0;
    fade.HoldCount = 0;
    fade.Active = 1;
}

std::int32_t RampAlpha(const FadeRamp& fade) {
    // The fraction of the ramp done, rounded to single precision; the fade-in's
    // 1 - f is rounded again, which is why FadeIn(3) gives 255, 169, 84.
    float f = 1.0f;
    if (fade.FadeTime != 0) {
        const double done = static_cast<double>(fade.FadeTime) - static_cast<double>(fade.FramesLeft);
        f = static_cast<float>(done / static_cast<double>(fade.FadeTime));
    }
    if (fade.FadingOut == 0) f = 1.0f - f;
    const double a = static_cast<double>(f) * 255.0;
    if (!(a > 0.0)) return 0;
    if (a > 255.0) return 255;
    return static_cast<std::int32_t>(a);
}

std::int32_t LayeredBackgroundAlpha(std::int32_t a) {
    if (a <= 127) return 0;
    return std::min(2 * a - 254, 255);
}

void CountDownFade(FadeRamp& fade) {
    if (fade.FramesLeft > 0) --fade.FramesLeft;
    if (fade.FramesLeft != 0) return;
    if (fade.FadingOut == 0) {
        fade.Active = 0;
        return;
    }
    ++fade.HoldCount;
    if (fade.HoldCount > kFadeHoldFrames) StartFade(fade, fade.FadeTime, false);
}

void HoldLayeredFadeTexture(TextureHandle loaded, const char* fileName) {
    LayeredFade& fade = gLayeredFade;
    // After the load, so that a fade of the same name keeps its texture
    // loaded instead of reading the file again.
    if (fade.HoldsTexture) ReleaseTexture(fade.FadeTexture);
    fade.FadeTexture = loaded;
    fade.HoldsTexture = loaded != 0 ? 1 : 0;
    fade.TextureName = loaded != 0 ? fileName : "";
}

void GiveBackFinishedFadeTexture() {
    LayeredFade& fade = gLayeredFade;
    if (fade.Active || !fade.HoldsTexture) return;
    ReleaseTexture(fade.FadeTexture);
    fade.HoldsTexture = 0;
}

float FadeCoverScale() {
    // A 480-line back buffer is stored as 400 lines; both are below 600, so
    // the stored height serves as well as the real one here.
    const float sx = static_cast<float>(gDisplay.BackBufferWidth) / 800.0f;
    const float sy = static_cast<float>(gDisplay.BackBufferHeight) / 600.0f;
    return std::max({1.0f, sx, sy});
}

namespace {

std::uint32_t Argb(std::int32_t alpha, const FadeColour& c) {
    return static_cast<std::uint32_t>(alpha) << 24 | static_cast<std::uint32_t>(c.R) << 16 |
           static_cast<std::uint32_t>(c.G) << 8 | c.B;
}

void FillFixedRecord(FadeRamp& fade) {
    if (fade.RecordBuilt) return;
    SpriteRecord& r = fade.FadeRecord;
    ResetSpriteRecord(r);
    r.Texture = 0;
    r.ChannelID = kFadeChannel;
    r.BlendMode = kBlendAlpha;
    fade.RecordBuilt = 1;
}

}  // namespace

void StepPlainFade(PlainFade& fade, FadeRecordSink sink) {
    if (!fade.Active) return;
    FillFixedRecord(fade);
    // The size follows the back buffer every frame: a fade may start before
    // the device, and so the back-buffer size, is known.
    SpriteRecord& r = fade.FadeRecord;
    const float s = FadeCoverScale();
    r.Width = 800.0f * s;
    r.Height = 600.0f * s;
    r.Colour[0] = static_cast<std::uint32_t>(RampAlpha(fade)) << 24;
    sink(r);
    CountDownFade(fade);
}

void StepLayeredFade(LayeredFade& fade, FadeRecordSink sink) {
    if (!fade.Active) return;
    FillFixedRecord(fade);
    // Squares of 1024 centred on the middle of the 800x600 area: their
    // inscribed circle (radius 512) contains that area's corners (500 away),
    // so every angle covers it.
    SpriteRecord& r = fade.FadeRecord;
    const float s = FadeCoverScale();
    r.Width = 1024.0f * s;
    r.Height = 1024.0f * s;
    r.X = 400.0f * s;
    r.Y = 300.0f * s;
    r.PivotX = 512.0f * s;
    r.PivotY = 512.0f * s;

    const std::int32_t a = RampAlpha(fade);
    const int n = std::clamp<int>(fade.NumLayers, 1, kMaxFadeLayers);

    r.TextureSequence = nullptr;
    r.Texture = 0;
    r.BlendMode = kBlendAlpha;
    r.Angle = 0.0f;
    r.Colour[0] = Argb(LayeredBackgroundAlpha(a), fade.BackgroundColour);
    sink(r);

    const double back = fade.BackSpeed;
    const double step = (static_cast<double>(fade.FrontSpeed) - back) / n;
    for (int i = 1; i <= n; ++i) {
        // Graded by 1/n, not 1/(n - 1): the front layer stops short of FrontSpeed.
        const float speed = static_cast<float>(back + step * (i - 1));
        fade.LayerAngles[i - 1] += speed;
        r.TextureSequence = nullptr;
        r.Texture = fade.FadeTexture;
        r.BlendMode = fade.FadeBlendMode;
        r.Angle = fade.LayerAngles[i - 1];
        r.Colour[0] = Argb(a / n, fade.LayerColour);
        sink(r);
    }
    CountDownFade(fade);
}

void RunPlainFade() { StepPlainFade(gPlainFade, BuildQuad); }
void RunLayeredFade() { StepLayeredFade(gLayeredFade, BuildQuad); }

}  // namespace pgfx
