// The device's state tables, their Direct3D 9 defaults, and the step that
// turns them into the Pipeline a draw runs with.
#pragma once

#include "d3d9/sw_core.h"
#include "d3d9/sw_raster.h"

namespace pgfx::sw {

constexpr DWORD kRenderStateCount = 256;
constexpr DWORD kStageStateCount = 33;
constexpr DWORD kSamplerStateCount = 14;

struct DeviceStates {
    DWORD render[kRenderStateCount];
    DWORD stage[kTextureStages][kStageStateCount];
    DWORD sampler[kSamplers][kSamplerStateCount];
    DWORD fvf;
};

// Every state at the value a freshly created Direct3D 9 device reports.
void SetDefaultStates(DeviceStates& states);

// The pipeline of a draw with these states and this texture on stage 0.
Pipeline ResolvePipeline(const DeviceStates& states, const SwTexture* texture);

}  // namespace pgfx::sw
