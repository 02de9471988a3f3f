// The live window and run --watch are not in this Windows build yet: both
// say so and exit as for a bad command line.
#include <cstdio>

#include "play.h"
#include "watch_files.h"

namespace agsfx {

int Play(const Options&, const std::string&) {
    std::fprintf(stderr, "agsfx: play is not available in this build yet\n");
    return 2;
}

int WatchRuns(const std::string&, std::vector<std::string>, const std::function<int()>&) {
    std::fprintf(stderr, "agsfx: run --watch is not available in this build yet\n");
    return 2;
}

}  // namespace agsfx
