// The one-time set-up of every subsystem on the device captured from the
// first pre-screen-draw event. The order matters: the emitter view needs the
// geometry, and the renderer and emitters must exist before scripts draw.
#include "display/display.h"
#include "particles/emitters.h"
#include "plugin/plugin_state.h"
#include "render/renderer.h"
#include "sprites/sprite_table.h"
#include "support/inspection_hooks.h"
#include "textures/texture_cache.h"

namespace pgfx {

void InitialiseDevice() {
    IDirect3DDevice9* device = gPlugin.Device;
    SetupDisplayGeometry(device);
    UseTextureFiles(gPlugin.Stage == StageKind::None ? TextureFileSource::System : TextureFileSource::Own);
    InitialiseTextureCache(device);
    InitialiseRenderer(device, kChannelCount, kSlotsPerChannel);
    {
        const ReleaseReasonScope reason(PGFX_RELEASED_DEVICE_INITIALISED);
        InitialiseEmitters();
    }
    SetupEmitterView();
    // A filter choice made before the device existed does not survive.
    gAnisotropicFilterFlag = 1;
    ResetSpriteTable();
    gPlugin.DeviceInitialised = 1;
}

void MoveToDevice(IDirect3DDevice9* device) {
    gPlugin.Device = device;
    MoveTextureCacheToDevice(device);
    MoveRendererToDevice(device);
    PictureMap before;
    if (RefreshDisplayGeometry(device, before)) RescaleSprites(before, CurrentPictureMap());
}

}  // namespace pgfx
