// Placeholder until the software device is built.
#include "d3d9/software_device.h"

namespace pgfx::sw {
LiveObjects CountLiveObjects() { return {}; }
SoftwareDevice* SoftwareDevice::Create(UINT, UINT, D3DFORMAT) { return nullptr; }
}  // namespace pgfx::sw
