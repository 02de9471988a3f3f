// Builds without libwebp (the Windows build) have no animation encoder: the
// command line refuses --anim there, and this writer only says so.
#include "agsfx/output/anim_writer.h"

namespace agsfx {

AnimWriter::AnimWriter(std::string path, int width, int height) : path_(std::move(path)), width_(width), height_(height) {}
AnimWriter::~AnimWriter() = default;

void AnimWriter::Add(pgfx::image::Image, int) { ++added_; }

bool AnimWriter::Finish(int, std::string* error) {
    if (error) *error = "cannot write " + path_ + ": this build of agsfx has no WebP encoder";
    return added_ == 0;
}

std::int64_t AnimWriter::busyNanoseconds() { return 0; }

}  // namespace agsfx
