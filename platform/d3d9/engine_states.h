// The render states the AGS engine's Direct3D 9 renderer sets when it
// creates its device; the plug-in draws on top of them. The hosts that give
// the plug-in a device (agsfx and agsfx.exe) set them on theirs, and the
// plug-in on the device it draws with when the engine has no Direct3D 9, so
// that every way of drawing starts from the same state.
#pragma once

#include "pgfx_platform.h"

namespace pgfx::sw {

inline void SetEngineRenderStates(IDirect3DDevice9* device) {
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    device->SetRenderState(D3DRS_ALPHAREF, 0);
}

}  // namespace pgfx::sw
