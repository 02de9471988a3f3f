// A real OpenGL for the OpenGL driver's composite: the stage screen a
// plug-in drew into drawn over the picture the way the engine's OpenGL
// renderer draws a sprite (a textured quad, nearest sampling, blended with
// GL_SRC_ALPHA / GL_ONE_MINUS_SRC_ALPHA), on whatever GL the machine has
// without a display: Mesa's surfaceless EGL platform (llvmpipe where there
// is no GPU), then EGL's default display. libEGL and libGLESv2 are opened at
// run time, so agsfx runs where they are missing and composites through its
// own device there instead. Windows' agsfx.exe composites through the
// system's Direct3D 9 and has no GL compositor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace pgfx::host {

class GlCompositor {
public:
    // A context of its own, or null with the reason in *why.
    static std::unique_ptr<GlCompositor> Open(std::string* why);
    virtual ~GlCompositor() = default;

    // The GL's renderer and version, as it names them.
    virtual const std::string& Name() const = 0;

    // `picture`: width x height ARGB words, rows `pitchWords` apart,
    // replaced by itself with `stage` (stageWidth x stageHeight ARGB words
    // with straight alpha, row by row) drawn over all of it, stretched to
    // its size. False with the reason when the GL cannot (a size beyond its
    // largest texture, a GL error); the picture is then left as it was.
    virtual bool Composite(std::uint32_t* picture, int width, int height, int pitchWords, const std::uint32_t* stage,
                           int stageWidth, int stageHeight, std::string* why) = 0;

protected:
    GlCompositor() = default;
};

}  // namespace pgfx::host
