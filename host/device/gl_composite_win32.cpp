// agsfx.exe draws on the system's Direct3D 9 and composites the OpenGL
// driver's stage screens through it.
#include "device/gl_composite.h"

namespace pgfx::host {

std::unique_ptr<GlCompositor> GlCompositor::Open(std::string* why) {
    if (why) *why = "agsfx.exe composites through the system's Direct3D 9";
    return nullptr;
}

}  // namespace pgfx::host
