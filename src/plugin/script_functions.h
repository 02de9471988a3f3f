// The handlers of the 78 script functions, one per registered name, with the
// argument types the engine really passes: every int, bool and float arrives
// as a 32-bit integer (a float as its bit pattern, see support/float_bits.h),
// a String as a pointer to text that is valid only during the call. Results
// are ints; a bool result is 0 or 1. Each subsystem defines its own group.
#pragma once

#include <cstdint>

namespace pgfx::script {

// display/display_script.cpp
void VELT_GRAPHICS_Initialise(std::int32_t GameNativeScreenWidth, std::int32_t GameNativeScreenHeight);
// The argument is a float's bit pattern: 1.0 arrives as 0x3F800000 (1065353216), so it has to be
// reinterpreted, not converted. VELT_GRAPHICS_Initialise puts the clock's TimeScalar back to 1.0.
void VELT_GRAPHICS_SetTimeScalar(std::int32_t TimeScalarBits);
std::int32_t VELT_HasGameRoomChanged(std::int32_t CurrentGameRoom);
std::int32_t VELT_HasGameRoomChanged_SecondTest(std::int32_t CurrentGameRoom);

// plugin/plugin_script.cpp
void VELT_GRAPHICS_Enable(std::int32_t OnOff);

// fades/fade_script.cpp
void VELT_GRAPHICS_FullScreenFadeOut(std::int32_t Time);
// Time is a plain integer. The fades are stepped in the pre-GUI event and their quads are drawn in
// the post-screen-draw pass, so with VELT_GRAPHICS_Enable off they advance unseen.
void VELT_GRAPHICS_FullScreenFadeIn(std::int32_t Time);
// Only the two speeds are float patterns; the time, blend mode, colour and layer count are plain
// integers. TextureFilename dies with the call, so any use of the name in a later fade step needs
// a copy of the text.
void VELT_GRAPHICS_FullScreenFadeOut_2(std::int32_t Time, std::int32_t BlendMode, std::int32_t R, std::int32_t G, std::int32_t B, std::int32_t NumLayers, std::int32_t BackSpeedBits, std::int32_t FrontSpeedBits, const char* TextureFilename);
void VELT_GRAPHICS_FullScreenFadeIn_2(std::int32_t Time);
// Plain integers without an alpha, unlike the emitter and sprite colours, which take a fourth
// component.
void VELT_GRAPHICS_FullScreenFadeOut_2_SetBackgroundColour(std::int32_t Back_R, std::int32_t Back_G, std::int32_t Back_B);

// render/render_script.cpp
void VELT_GRAPHICS_SetAnisotropicFilter(std::int32_t TrueFalse);

// textures/texture_script.cpp
std::int32_t VELT_TEXTURE_Load(const char* Filename);
// Released textures are let go at the next pre-screen-draw event, before any pass of that frame.
// The preload holds references of its own, so a script that pairs each load with one release
// leaves the built-in textures loaded.
void VELT_TEXTURE_Release(std::int32_t TextureHandle);
// Sizes come back as plain integers, while the width and height setters take float patterns. A
// width of 64 has to reach VELT_SPRITE_SetWidth as 64.0, which is 0x42800000.
std::int32_t VELT_TEXTURE_GetWidth(std::int32_t TextureHandle);
std::int32_t VELT_TEXTURE_GetHeight(std::int32_t TextureHandle);

// particles/emitter_script.cpp
std::int32_t VELT_PARTICLE_EMITTER_Create(std::int32_t MaxParticlesForThisEmitter);
// Emitter handles count up from 1, so 0 names no emitter.
void VELT_PARTICLE_EMITTER_Release(std::int32_t ParticleEmitterHandle);
void VELT_PARTICLE_EMITTER_SetType(std::int32_t ParticleEmitterHandle, std::int32_t EmitterType);
void VELT_PARTICLE_EMITTER_SetLife(std::int32_t ParticleEmitterHandle, std::int32_t EmitterLifeBits);
void VELT_PARTICLE_EMITTER_SetEmittionRate(std::int32_t ParticleEmitterHandle, std::int32_t EmittionRateBits);
// A count, not a float pattern: the bits of 5.0 (0x40A00000) would be read here as 1084227584
// particles.
void VELT_PARTICLE_EMITTER_SetParticlesPerEmittion(std::int32_t ParticleEmitterHandle, std::int32_t ParticlesPerEmittion);
void VELT_PARTICLE_EMITTER_SetPosition1(std::int32_t ParticleEmitterHandle, std::int32_t PosXBits, std::int32_t PosYBits);
void VELT_PARTICLE_EMITTER_SetPosition2(std::int32_t ParticleEmitterHandle, std::int32_t PosXBits, std::int32_t PosYBits);
// Negative floats have the sign bit set, so -1.0 arrives as the integer -1082130432. Range checks
// belong after the bits are turned back into a float.
void VELT_PARTICLE_EMITTER_SetStartVelocity(std::int32_t ParticleEmitterHandle, std::int32_t VelocityXBits, std::int32_t VelocityYBits);
void VELT_PARTICLE_EMITTER_SetStartVelocity_Deviation(std::int32_t ParticleEmitterHandle, std::int32_t VelocityDeviationXBits, std::int32_t VelocityDeviationYBits);
void VELT_PARTICLE_EMITTER_SetEndVelocity(std::int32_t ParticleEmitterHandle, std::int32_t VelocityXBits, std::int32_t VelocityYBits);
void VELT_PARTICLE_EMITTER_SetEndVelocity_Deviation(std::int32_t ParticleEmitterHandle, std::int32_t VelocityDeviationXBits, std::int32_t VelocityDeviationYBits);
void VELT_PARTICLE_EMITTER_SetStartWidth(std::int32_t ParticleEmitterHandle, std::int32_t WidthBits);
void VELT_PARTICLE_EMITTER_SetStartWidth_Deviation(std::int32_t ParticleEmitterHandle, std::int32_t WidthDeviationBits);
void VELT_PARTICLE_EMITTER_SetEndWidth(std::int32_t ParticleEmitterHandle, std::int32_t WidthBits);
void VELT_PARTICLE_EMITTER_SetEndWidth_Deviation(std::int32_t ParticleEmitterHandle, std::int32_t WidthDeviationBits);
void VELT_PARTICLE_EMITTER_SetStartHeight(std::int32_t ParticleEmitterHandle, std::int32_t HeightBits);
void VELT_PARTICLE_EMITTER_SetStartHeight_Deviation(std::int32_t ParticleEmitterHandle, std::int32_t HeightDeviationBits);
void VELT_PARTICLE_EMITTER_SetEndHeight(std::int32_t ParticleEmitterHandle, std::int32_t HeightBits);
void VELT_PARTICLE_EMITTER_SetEndHeight_Deviation(std::int32_t ParticleEmitterHandle, std::int32_t HeightDeviationBits);
void VELT_PARTICLE_EMITTER_SetStartAngle(std::int32_t ParticleEmitterHandle, std::int32_t AngleBits);
void VELT_PARTICLE_EMITTER_SetStartAngle_Deviation(std::int32_t ParticleEmitterHandle, std::int32_t AngleDeviationBits);
void VELT_PARTICLE_EMITTER_SetRotation(std::int32_t ParticleEmitterHandle, std::int32_t RotationBits);
void VELT_PARTICLE_EMITTER_SetRotation_Deviation(std::int32_t ParticleEmitterHandle, std::int32_t RotationDeviationBits);
// The components are plain integers, as are their deviations, although the emitter's sizes, angles
// and velocities travel as float patterns.
void VELT_PARTICLE_EMITTER_SetStartColour(std::int32_t ParticleEmitterHandle, std::int32_t R, std::int32_t G, std::int32_t B, std::int32_t A);
void VELT_PARTICLE_EMITTER_SetStartColour_Deviation(std::int32_t ParticleEmitterHandle, std::int32_t R, std::int32_t G, std::int32_t B, std::int32_t A);
void VELT_PARTICLE_EMITTER_SetEndColour(std::int32_t ParticleEmitterHandle, std::int32_t R, std::int32_t G, std::int32_t B, std::int32_t A);
void VELT_PARTICLE_EMITTER_SetEndColour_Deviation(std::int32_t ParticleEmitterHandle, std::int32_t R, std::int32_t G, std::int32_t B, std::int32_t A);
void VELT_PARTICLE_EMITTER_SetBlendMode(std::int32_t ParticleEmitterHandle, std::int32_t BlendMode);
void VELT_PARTICLE_EMITTER_SetTexture(std::int32_t ParticleEmitterHandle, std::int32_t TextureHandle);
void VELT_PARTICLE_EMITTER_SetForce(std::int32_t ParticleEmitterHandle, std::int32_t ForceXBits, std::int32_t ForceYBits);
void VELT_PARTICLE_EMITTER_SetParticleLife(std::int32_t ParticleEmitterHandle, std::int32_t LifeBits);
void VELT_PARTICLE_EMITTER_SetParticleLife_Deviation(std::int32_t ParticleEmitterHandle, std::int32_t LifeDeviationBits);
void VELT_PARTICLE_EMITTER_SetNoTimeOut(std::int32_t ParticleEmitterHandle, std::int32_t TrueFalse);
void VELT_PARTICLE_EMITTER_SetDrawOrderReversed(std::int32_t ParticleEmitterHandle, std::int32_t TrueFalse);
void VELT_PARTICLE_EMITTER_SetProcessWhenOffScreen(std::int32_t ParticleEmitterHandle, std::int32_t TrueFalse);
void VELT_PARTICLE_EMITTER_SetUseVelocityParticles(std::int32_t ParticleEmitterHandle, std::int32_t TrueFalse);
// The channel decides when the particles are drawn: 0 to 2 in the pre-screen-draw pass, 3 to 5
// before the GUI, 6 to 8 at post-screen-draw. Channel 4, for example, belongs to the pass that
// starts at 3.
void VELT_PARTICLE_EMITTER_SetChannelID(std::int32_t ParticleEmitterHandle, std::int32_t ChannelID);
void VELT_PARTICLE_EMITTER_Start(std::int32_t ParticleEmitterHandle);
std::int32_t VELT_PARTICLE_EMITTER_Clone(std::int32_t SourceParticleEmitterHandle);
// The plug-in also releases all emitters by itself: after a failed preload every pre-screen-draw
// event does so, and emitters a script creates last only until the next one.
void VELT_PARTICLE_EMITTER_ReleaseAll();
// The time is a float pattern. Emitters are otherwise updated by the engine's events, at
// pre-screen-draw and on entering a room.
void VELT_PARTICLE_EMITTER_Evolve(std::int32_t ParticleEmitterHandle, std::int32_t TimeToEvolveByBits);

// sprites/sprite_script.cpp
void VELT_SPRITE_ResetForNewRoom();
// InitialiseDevice resets the sprite table when the device is captured, so a handle obtained
// before that should not be relied on afterwards.
std::int32_t VELT_SPRITE_Create();
void VELT_SPRITE_Release(std::int32_t SpriteHandle);
// Uses the same nine channels and three passes as VELT_PARTICLE_EMITTER_SetChannelID.
void VELT_SPRITE_SetChannelID(std::int32_t SpriteHandle, std::int32_t ChannelID);
void VELT_SPRITE_SetPosition(std::int32_t SpriteHandle, std::int32_t xBits, std::int32_t yBits);
void VELT_SPRITE_SetPivot(std::int32_t SpriteHandle, std::int32_t xBits, std::int32_t yBits);
void VELT_SPRITE_SetTexture(std::int32_t SpriteHandle, std::int32_t TextureHandle);
void VELT_SPRITE_SetBlendMode(std::int32_t SpriteHandle, std::int32_t BlendMode);
void VELT_SPRITE_SetWidth(std::int32_t SpriteHandle, std::int32_t WidthBits);
void VELT_SPRITE_SetHeight(std::int32_t SpriteHandle, std::int32_t HeightBits);
void VELT_SPRITE_SetAngle(std::int32_t SpriteHandle, std::int32_t AngleBits);
void VELT_SPRITE_SetColour_1(std::int32_t SpriteHandle, std::int32_t R, std::int32_t G, std::int32_t B, std::int32_t A);
void VELT_SPRITE_SetColour_2(std::int32_t SpriteHandle, std::int32_t R, std::int32_t G, std::int32_t B, std::int32_t A);
void VELT_SPRITE_SetColour_3(std::int32_t SpriteHandle, std::int32_t R, std::int32_t G, std::int32_t B, std::int32_t A);
void VELT_SPRITE_SetColour_4(std::int32_t SpriteHandle, std::int32_t R, std::int32_t G, std::int32_t B, std::int32_t A);
// All four values are float patterns, each decoded on its own.
void VELT_SPRITE_SetClipRectangle(std::int32_t SpriteHandle, std::int32_t xBits, std::int32_t yBits, std::int32_t x2Bits, std::int32_t y2Bits);
void VELT_SPRITE_SetGourard(std::int32_t SpriteHandle, std::int32_t TrueFalse);
void VELT_SPRITE_SetFlipped_H(std::int32_t SpriteHandle, std::int32_t TrueFalse);
void VELT_SPRITE_SetFlipped_V(std::int32_t SpriteHandle, std::int32_t TrueFalse);
// The post-screen-draw event clears gDrawListBegun, even with drawing switched off, and the first
// sprite added after that starts a fresh frame. If the handshake wait gives up, that event is
// dropped and the flag stays as it was.
void VELT_SPRITE_AddToDrawList(std::int32_t SpriteHandle);
void VELT_InitForNewGameLoop();

}  // namespace pgfx::script
