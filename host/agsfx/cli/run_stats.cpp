#include "agsfx/cli/run_stats.h"

#include <algorithm>

namespace agsfx {

namespace {

double Seconds(std::int64_t ns) { return static_cast<double>(ns) / 1e9; }

}  // namespace

void RunStats::Print(std::FILE* out) const {
    // Whatever ran on threads other than the scene's and the writers' is the
    // device's work (its own worker threads) or start-up: counted with the device.
    std::int64_t otherThreads = std::max<std::int64_t>(0, process - mainThread - encoding);
    std::int64_t scene = std::max<std::int64_t>(0, mainThread - plugin - mainOutput);
    std::int64_t device = plugin + otherThreads;
    std::int64_t output = encoding + mainOutput;
    double frameCount = frames > 0 ? frames : 1;
    std::fprintf(out, "agsfx: stats: %d frames in %.3f s wall, %.3f s processor time\n", frames, Seconds(wall),
                 Seconds(process));
    auto line = [&](const char* what, std::int64_t ns) {
        std::fprintf(out, "agsfx: stats:   %-22s %8.3f s  %7.2f ms/frame  %5.1f%%\n", what, Seconds(ns),
                     Seconds(ns) * 1000.0 / frameCount, process > 0 ? 100.0 * static_cast<double>(ns) / process : 0.0);
    };
    line("scene (Lua)", scene);
    line("plug-in and device", device);
    line("encoding and output", output);
}

}  // namespace agsfx
