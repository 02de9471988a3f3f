/*
 * Blends a stage image over a picture with OpenGL ES 2, without a window and without linking to
 * the GL libraries. Open creates an EglCompositor and runs its Start, which loads the libraries,
 * finds their functions, opens a display, makes a context and builds the shader program, each step
 * resting on the one before. Composite can then be called repeatedly: it uploads both images as
 * textures, draws the stage as a quad into a framebuffer over the picture, and reads the pixels
 * back into the caller's memory. The context and one byte buffer are shared by all calls.
 */
#include "device/gl_composite.h"

#include <dlfcn.h>

#include <cstring>
#include <vector>

// Only the Khronos types and numbers: every function is looked up at run
// time, and nothing of a window system is wanted.
#define EGL_NO_X11
#define MESA_EGL_NO_X11_HEADERS
#define EGL_EGL_PROTOTYPES 0
#define GL_GLES_PROTOTYPES 0
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include "base/fail.h"

namespace pgfx::host {

namespace {

// The functions used, filled from the two libraries.
struct GlFunctions {
    // Every pointer is null until FindFunctions has run, so nothing may be called through this
    // table before that.
    PFNEGLGETPROCADDRESSPROC eglGetProcAddress = nullptr;
    PFNEGLGETDISPLAYPROC eglGetDisplay = nullptr;
    PFNEGLINITIALIZEPROC eglInitialize = nullptr;
    PFNEGLTERMINATEPROC eglTerminate = nullptr;
    PFNEGLBINDAPIPROC eglBindAPI = nullptr;
    PFNEGLCHOOSECONFIGPROC eglChooseConfig = nullptr;
    PFNEGLCREATECONTEXTPROC eglCreateContext = nullptr;
    PFNEGLDESTROYCONTEXTPROC eglDestroyContext = nullptr;
    PFNEGLMAKECURRENTPROC eglMakeCurrent = nullptr;
    PFNEGLQUERYSTRINGPROC eglQueryString = nullptr;
    PFNEGLGETERRORPROC eglGetError = nullptr;
    // An extension function, which the library need not export: OpenDisplay asks eglGetProcAddress
    // for it, and it stays null when the extension is not offered.
    PFNEGLGETPLATFORMDISPLAYEXTPROC eglGetPlatformDisplayEXT = nullptr;

    PFNGLACTIVETEXTUREPROC glActiveTexture = nullptr;
    PFNGLATTACHSHADERPROC glAttachShader = nullptr;
    PFNGLBINDATTRIBLOCATIONPROC glBindAttribLocation = nullptr;
    PFNGLBINDFRAMEBUFFERPROC glBindFramebuffer = nullptr;
    PFNGLBINDTEXTUREPROC glBindTexture = nullptr;
    PFNGLBLENDFUNCSEPARATEPROC glBlendFuncSeparate = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC glCheckFramebufferStatus = nullptr;
    PFNGLCOMPILESHADERPROC glCompileShader = nullptr;
    PFNGLCREATEPROGRAMPROC glCreateProgram = nullptr;
    PFNGLCREATESHADERPROC glCreateShader = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC glDeleteFramebuffers = nullptr;
    PFNGLDELETEPROGRAMPROC glDeleteProgram = nullptr;
    PFNGLDELETESHADERPROC glDeleteShader = nullptr;
    PFNGLDELETETEXTURESPROC glDeleteTextures = nullptr;
    PFNGLDISABLEPROC glDisable = nullptr;
    PFNGLDRAWARRAYSPROC glDrawArrays = nullptr;
    PFNGLENABLEPROC glEnable = nullptr;
    PFNGLENABLEVERTEXATTRIBARRAYPROC glEnableVertexAttribArray = nullptr;
    PFNGLFINISHPROC glFinish = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DPROC glFramebufferTexture2D = nullptr;
    PFNGLGENFRAMEBUFFERSPROC glGenFramebuffers = nullptr;
    PFNGLGENTEXTURESPROC glGenTextures = nullptr;
    PFNGLGETERRORPROC glGetError = nullptr;
    PFNGLGETINTEGERVPROC glGetIntegerv = nullptr;
    PFNGLGETPROGRAMIVPROC glGetProgramiv = nullptr;
    PFNGLGETSHADERIVPROC glGetShaderiv = nullptr;
    PFNGLGETSTRINGPROC glGetString = nullptr;
    PFNGLGETUNIFORMLOCATIONPROC glGetUniformLocation = nullptr;
    PFNGLLINKPROGRAMPROC glLinkProgram = nullptr;
    PFNGLPIXELSTOREIPROC glPixelStorei = nullptr;
    PFNGLREADPIXELSPROC glReadPixels = nullptr;
    PFNGLSHADERSOURCEPROC glShaderSource = nullptr;
    PFNGLTEXIMAGE2DPROC glTexImage2D = nullptr;
    PFNGLTEXPARAMETERIPROC glTexParameteri = nullptr;
    PFNGLUNIFORM1IPROC glUniform1i = nullptr;
    PFNGLUSEPROGRAMPROC glUseProgram = nullptr;
    PFNGLVERTEXATTRIBPOINTERPROC glVertexAttribPointer = nullptr;
    PFNGLVIEWPORTPROC glViewport = nullptr;
};

// The pointer type is deduced from the member passed in, so each lookup gets its cast from the
// table's own declaration. A missing symbol gives false and leaves the member null.
template <typename F>
bool Find(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}

// The engine's sprite: its texture as it is, no tint.
constexpr const char* kVertexShader =
    "attribute vec2 position;\n"
    "attribute vec2 texel;\n"
    "varying vec2 at;\n"
    "void main() { at = texel; gl_Position = vec4(position, 0.0, 1.0); }\n";
// GLSL ES has no default float precision in fragment shaders, so one has to be stated. The texel's
// alpha leaves unchanged, and the blend function set in Composite does the rest.
constexpr const char* kFragmentShader =
    "precision highp float;\n"
    "uniform sampler2D sprite;\n"
    "varying vec2 at;\n"
    "void main() { gl_FragColor = texture2D(sprite, at); }\n";

// ARGB words to GL's R, G, B, A bytes and back, row by row.
void ToRgba(const std::uint32_t* argb, int width, int height, std::size_t pitchWords, std::vector<std::uint8_t>& rgba) {
    // The output is tightly packed, without the padding that a pitch wider than the image has. The
    // cast comes first so that the whole product is computed in size_t.
    rgba.resize(static_cast<std::size_t>(width) * height * 4);
    std::uint8_t* out = rgba.data();
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = argb + static_cast<std::size_t>(y) * pitchWords;
        for (int x = 0; x < width; ++x, out += 4) {
            // 0x80FF4020 is stored as the bytes FF, 40, 20, 80. Shifting the word, rather than
            // copying its memory, makes this independent of the machine's byte order.
            const std::uint32_t p = row[x];
            out[0] = static_cast<std::uint8_t>(p >> 16);
            out[1] = static_cast<std::uint8_t>(p >> 8);
            out[2] = static_cast<std::uint8_t>(p);
            out[3] = static_cast<std::uint8_t>(p >> 24);
        }
    }
}

// The inverse of ToRgba: bytes FF, 40, 20, 80 become 0x80FF4020 again. Only the first `width`
// words of each row are written, so padding in the caller's rows keeps its contents.
void FromRgba(const std::vector<std::uint8_t>& rgba, int width, int height, std::uint32_t* argb,
              std::size_t pitchWords) {
    const std::uint8_t* in = rgba.data();
    for (int y = 0; y < height; ++y) {
        std::uint32_t* row = argb + static_cast<std::size_t>(y) * pitchWords;
        for (int x = 0; x < width; ++x, in += 4)
            row[x] = static_cast<std::uint32_t>(in[3]) << 24 | static_cast<std::uint32_t>(in[0]) << 16 |
                     static_cast<std::uint32_t>(in[1]) << 8 | in[2];
    }
}

// Owns the two library handles, the display, the context and the program. Each member starts at
// its empty value, which is how the destructor knows how far Start came.
class EglCompositor final : public GlCompositor {
public:
    // Undoes Start in reverse and copes with one that stopped halfway. The context is made current
    // because deleting the program needs it, then released so that destroying it takes effect at
    // once. The libraries are closed last, since every call before that goes through pointers into
    // them.
    ~EglCompositor() override {
        if (display_ != EGL_NO_DISPLAY) {
            if (context_ != EGL_NO_CONTEXT) {
                gl_.eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
                if (program_) gl_.glDeleteProgram(program_);
                gl_.eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
                gl_.eglDestroyContext(display_, context_);
            }
            gl_.eglTerminate(display_);
        }
        if (gles_) dlclose(gles_);
        if (egl_) dlclose(egl_);
    }

    // On failure, whatever was already acquired stays in the members for the destructor to give
    // back.
    bool Start(std::string* why) {
        // RTLD_NOW resolves the library's symbols here, so a broken installation fails at this
        // point with a reason and not later in the middle of a call.
        egl_ = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!egl_) return Fail(why, "no libEGL.so.1 (Debian's libegl1 with libegl-mesa0)");
        gles_ = dlopen("libGLESv2.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!gles_) return Fail(why, "no libGLESv2.so.2 (Debian's libgles2)");
        if (!FindFunctions()) return Fail(why, "libEGL or libGLESv2 lacks a function it should have");
        if (!OpenDisplay()) return Fail(why, "no EGL display without a window system");
        // The bound API is a per-thread setting that eglCreateContext follows, so it has to be set
        // before the context is made.
        gl_.eglBindAPI(EGL_OPENGL_ES_API);
        // No surface type is asked for, so EGL's default applies, which is window surfaces; a
        // display without a window system may therefore match no config.
        const EGLint wanted[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint configs = 0;
        // A failed call is treated like an empty match, so both go on to try a context without a
        // config.
        if (!gl_.eglChooseConfig(display_, wanted, &config, 1, &configs)) configs = 0;
        // Without a window nothing is drawn into a config's surface: a
        // display that has none still makes contexts (EGL_KHR_no_config_context).
        const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        context_ = gl_.eglCreateContext(display_, configs > 0 ? config : nullptr, EGL_NO_CONTEXT, attributes);
        if (context_ == EGL_NO_CONTEXT) return Fail(why, "EGL makes no OpenGL ES 2 context");
        // Drawing without a surface suffices because Composite renders into a framebuffer object
        // of its own. The shader and glGet calls below need this context to be current.
        if (!gl_.eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_))
            return Fail(why, "EGL's context cannot draw without a surface");
        if (!MakeProgram()) return Fail(why, "the GL does not build the sprite's shaders");
        // glGetString may return null, hence the substitutes used when the name is put together.
        const auto* renderer = reinterpret_cast<const char*>(gl_.glGetString(GL_RENDERER));
        const auto* version = reinterpret_cast<const char*>(gl_.glGetString(GL_VERSION));
        name_ = std::string(renderer ? renderer : "an unnamed GL") + ", " + (version ? version : "no version");
        // Composite checks sizes against this limit; while it is still 0, any size is refused.
        gl_.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largestTexture_);
        return true;
    }

    const std::string& Name() const override { return name_; }

    bool Composite(std::uint32_t* picture, int width, int height, int pitchWords, const std::uint32_t* stage,
                   int stageWidth, int stageHeight, std::string* why) override {
        // A pitch below the width would make the picture's rows overlap. The stage has no pitch
        // parameter: its rows must follow each other without gaps.
        if (!picture || !stage || width <= 0 || height <= 0 || stageWidth <= 0 || stageHeight <= 0 ||
            pitchWords < width)
            return Fail(why, "nothing to composite");
        if (width > largestTexture_ || height > largestTexture_ || stageWidth > largestTexture_ ||
            stageHeight > largestTexture_)
            return Fail(why, "larger than the GL's largest texture (" + std::to_string(largestTexture_) + ")");
        // Repeated for each call, because other code may have made another context current on this
        // thread since the last one.
        if (!gl_.eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_))
            return Fail(why, "the GL context cannot be made current");
        // GL keeps errors until they are read. Emptying them here means that the check after the
        // drawing reports only what this call caused.
        while (gl_.glGetError() != GL_NO_ERROR) {
        }
        // A row is width * 4 bytes, a multiple of 4 for any width, so this alignment adds no
        // padding and matches the packed buffer.
        gl_.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl_.glPixelStorei(GL_PACK_ALIGNMENT, 4);

        // The picture as the framebuffer's colour, the stage as the sprite.
        // Row 0 of both goes in first, at GL's bottom: the quad maps the
        // stage's row 0 onto the picture's, and the read-back keeps the order.
        GLuint textures[2] = {0, 0};
        gl_.glGenTextures(2, textures);
        // Both images pass through bytes_. glTexImage2D has copied the data by the time it
        // returns, so the second conversion may overwrite the first.
        ToRgba(picture, width, height, static_cast<std::size_t>(pitchWords), bytes_);
        Upload(textures[0], width, height);
        ToRgba(stage, stageWidth, stageHeight, static_cast<std::size_t>(stageWidth), bytes_);
        Upload(textures[1], stageWidth, stageHeight);
        GLuint framebuffer = 0;
        gl_.glGenFramebuffers(1, &framebuffer);
        gl_.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        // With the picture's texture as the colour attachment, the picture is the destination that
        // the stage is blended onto.
        gl_.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[0], 0);
        bool drawn = gl_.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (drawn) {
            // The quad fills the whole viewport, so a stage of another size is stretched to the
            // picture: a 320x200 stage on a 640x400 picture covers 2x2 pixels with each texel.
            gl_.glViewport(0, 0, width, height);
            gl_.glUseProgram(program_);
            gl_.glActiveTexture(GL_TEXTURE0);
            // The sampler must read the stage, not the picture: sampling a texture that is also
            // being drawn into gives undefined results.
            gl_.glBindTexture(GL_TEXTURE_2D, textures[1]);
            gl_.glUniform1i(gl_.glGetUniformLocation(program_, "sprite"), 0);
            // Four vertices of x, y, u, v in triangle-strip order; corner (-1, -1) carries texel
            // (0, 0). No vertex buffer is bound, so GL reads this array from memory during
            // glDrawArrays, and it must still exist then.
            static const GLfloat corners[] = {-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1};
            gl_.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat), corners);
            gl_.glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat), corners + 2);
            gl_.glEnableVertexAttribArray(0);
            gl_.glEnableVertexAttribArray(1);
            gl_.glEnable(GL_BLEND);
            // Colour is weighted by the stage's alpha, while alpha adds up with a source factor of
            // one. A stage texel of red 255 and alpha 128 over opaque black gives red 128, and
            // alpha 0.502 + 0.498 * 1 = 1, so an opaque picture stays opaque.
            gl_.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            gl_.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            gl_.glDisable(GL_BLEND);
            // The buffer still has the stage's size, which may be smaller than the picture, so it
            // is resized before GL writes into it.
            bytes_.assign(static_cast<std::size_t>(width) * height * 4, 0);
            gl_.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bytes_.data());
            gl_.glFinish();
            // Also catches errors left by the uploads, such as running out of memory, since
            // nothing has read the error state since the loop above.
            drawn = gl_.glGetError() == GL_NO_ERROR;
        }
        // The cleanup runs whether or not the drawing worked, so a failed call leaves no textures
        // or framebuffer behind in the shared context.
        gl_.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl_.glDeleteFramebuffers(1, &framebuffer);
        gl_.glDeleteTextures(2, textures);
        if (!drawn) return Fail(why, "the GL did not draw the composite");
        // Reached only after a successful read-back; on any failure the caller's picture is
        // unchanged.
        FromRgba(bytes_, width, height, picture, static_cast<std::size_t>(pitchWords));
        return true;
    }

private:
    bool FindFunctions() {
        GlFunctions& f = gl_;
        // The chain stops at the first missing name, which makes each function listed here a
        // requirement. A function added to GlFunctions needs its lookup here too, or its pointer
        // stays null.
        return Find(egl_, "eglGetProcAddress", f.eglGetProcAddress) && Find(egl_, "eglGetDisplay", f.eglGetDisplay) &&
               Find(egl_, "eglInitialize", f.eglInitialize) && Find(egl_, "eglTerminate", f.eglTerminate) &&
               Find(egl_, "eglBindAPI", f.eglBindAPI) && Find(egl_, "eglChooseConfig", f.eglChooseConfig) &&
               Find(egl_, "eglCreateContext", f.eglCreateContext) &&
               Find(egl_, "eglDestroyContext", f.eglDestroyContext) && Find(egl_, "eglMakeCurrent", f.eglMakeCurrent) &&
               Find(egl_, "eglQueryString", f.eglQueryString) && Find(egl_, "eglGetError", f.eglGetError) &&
               Find(gles_, "glActiveTexture", f.glActiveTexture) && Find(gles_, "glAttachShader", f.glAttachShader) &&
               Find(gles_, "glBindAttribLocation", f.glBindAttribLocation) &&
               Find(gles_, "glBindFramebuffer", f.glBindFramebuffer) && Find(gles_, "glBindTexture", f.glBindTexture) &&
               Find(gles_, "glBlendFuncSeparate", f.glBlendFuncSeparate) &&
               Find(gles_, "glCheckFramebufferStatus", f.glCheckFramebufferStatus) &&
               Find(gles_, "glCompileShader", f.glCompileShader) && Find(gles_, "glCreateProgram", f.glCreateProgram) &&
               Find(gles_, "glCreateShader", f.glCreateShader) &&
               Find(gles_, "glDeleteFramebuffers", f.glDeleteFramebuffers) &&
               Find(gles_, "glDeleteProgram", f.glDeleteProgram) && Find(gles_, "glDeleteShader", f.glDeleteShader) &&
               Find(gles_, "glDeleteTextures", f.glDeleteTextures) && Find(gles_, "glDisable", f.glDisable) &&
               Find(gles_, "glDrawArrays", f.glDrawArrays) && Find(gles_, "glEnable", f.glEnable) &&
               Find(gles_, "glEnableVertexAttribArray", f.glEnableVertexAttribArray) &&
               Find(gles_, "glFinish", f.glFinish) && Find(gles_, "glFramebufferTexture2D", f.glFramebufferTexture2D) &&
               Find(gles_, "glGenFramebuffers", f.glGenFramebuffers) && Find(gles_, "glGenTextures", f.glGenTextures) &&
               Find(gles_, "glGetError", f.glGetError) && Find(gles_, "glGetIntegerv", f.glGetIntegerv) &&
               Find(gles_, "glGetProgramiv", f.glGetProgramiv) && Find(gles_, "glGetShaderiv", f.glGetShaderiv) &&
               Find(gles_, "glGetString", f.glGetString) &&
               Find(gles_, "glGetUniformLocation", f.glGetUniformLocation) &&
               Find(gles_, "glLinkProgram", f.glLinkProgram) && Find(gles_, "glPixelStorei", f.glPixelStorei) &&
               Find(gles_, "glReadPixels", f.glReadPixels) && Find(gles_, "glShaderSource", f.glShaderSource) &&
               Find(gles_, "glTexImage2D", f.glTexImage2D) && Find(gles_, "glTexParameteri", f.glTexParameteri) &&
               Find(gles_, "glUniform1i", f.glUniform1i) && Find(gles_, "glUseProgram", f.glUseProgram) &&
               Find(gles_, "glVertexAttribPointer", f.glVertexAttribPointer) && Find(gles_, "glViewport", f.glViewport);
    }

    // Mesa's display without a window system first, then EGL's default one
    // (a GPU driver's, where one answers without a window system).
    bool OpenDisplay() {
        // Asked without a display, EGL lists its client extensions. An EGL that does not support
        // this query returns null, so the result is tested before it is searched.
        const char* extensions = gl_.eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        if (extensions && std::strstr(extensions, "EGL_MESA_platform_surfaceless"))
            gl_.eglGetPlatformDisplayEXT =
                reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(gl_.eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (gl_.eglGetPlatformDisplayEXT) {
            display_ = gl_.eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            if (display_ != EGL_NO_DISPLAY && gl_.eglInitialize(display_, nullptr, nullptr)) return true;
            // display_ is reset after a failed attempt, so that the destructor terminates only a
            // display that was initialized.
            display_ = EGL_NO_DISPLAY;
        }
        display_ = gl_.eglGetDisplay(EGL_DEFAULT_DISPLAY);
        if (display_ != EGL_NO_DISPLAY && gl_.eglInitialize(display_, nullptr, nullptr)) return true;
        display_ = EGL_NO_DISPLAY;
        return false;
    }

    // Returns 0 when the source does not compile; GL gives no shader that name, so callers can
    // test the result as a flag.
    GLuint Shader(GLenum kind, const char* source) {
        const GLuint shader = gl_.glCreateShader(kind);
        gl_.glShaderSource(shader, 1, &source, nullptr);
        gl_.glCompileShader(shader);
        GLint compiled = GL_FALSE;
        gl_.glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
        if (compiled == GL_TRUE) return shader;
        gl_.glDeleteShader(shader);
        return 0;
    }

    bool MakeProgram() {
        const GLuint vertex = Shader(GL_VERTEX_SHADER, kVertexShader);
        const GLuint fragment = Shader(GL_FRAGMENT_SHADER, kFragmentShader);
        if (vertex && fragment) {
            program_ = gl_.glCreateProgram();
            gl_.glAttachShader(program_, vertex);
            gl_.glAttachShader(program_, fragment);
            // Attribute locations take effect at linking, so they are bound before it. 0 and 1 are
            // the indices Composite passes to glVertexAttribPointer.
            gl_.glBindAttribLocation(program_, 0, "position");
            gl_.glBindAttribLocation(program_, 1, "texel");
            gl_.glLinkProgram(program_);
            GLint linked = GL_FALSE;
            gl_.glGetProgramiv(program_, GL_LINK_STATUS, &linked);
            if (linked != GL_TRUE) {
                gl_.glDeleteProgram(program_);
                program_ = 0;
            }
        }
        // A shader attached to a program is only marked for deletion and lives until the program
        // goes, so both can be given up here on success and on failure alike.
        if (vertex) gl_.glDeleteShader(vertex);
        if (fragment) gl_.glDeleteShader(fragment);
        return program_ != 0;
    }

    // bytes_ into `texture`, sampled nearest as the engine's OpenGL
    // renderer samples an unsmoothed sprite.
    void Upload(GLuint texture, int width, int height) {
        gl_.glBindTexture(GL_TEXTURE_2D, texture);
        // The default minifying filter expects mipmaps; with level 0 alone the texture would be
        // incomplete and sample as black.
        gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // OpenGL ES 2 requires clamping for textures whose sides are not powers of two, which
        // picture and stage sizes often are not.
        gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl_.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes_.data());
    }

    void* egl_ = nullptr;
    void* gles_ = nullptr;
    GlFunctions gl_;
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    GLuint program_ = 0;
    GLint largestTexture_ = 0;
    std::string name_;
    // Kept between calls to reuse its memory. It holds in turn the picture, the stage and the
    // result, so one compositor cannot serve two calls at once.
    std::vector<std::uint8_t> bytes_;
};

}  // namespace

// Null on failure, with the reason from Start; the half-started compositor is destroyed on return.
// On success its context stays current on the calling thread.
std::unique_ptr<GlCompositor> GlCompositor::Open(std::string* why) {
    auto compositor = std::make_unique<EglCompositor>();
    if (!compositor->Start(why)) return nullptr;
    return compositor;
}

}  // namespace pgfx::host
