// The stb_image_write PNG encoder, compiled once for the whole platform library.
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace {
// stb_image_write tries all five PNG row filters on every row by default,
// which makes up most of its time. The Sub filter alone writes frames of
// the preview (smooth backgrounds, small sprites) 2-3 times faster and
// about as small. Set once when the library loads, before any thread runs.
struct PngWriterSettings {
    PngWriterSettings() { stbi_write_force_png_filter = 1; }
} const kPngWriterSettings;
}  // namespace
