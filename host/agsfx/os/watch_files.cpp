/*
 * Plays a scene again after each change to it or to a file it read, and holds the parts of the
 * watch shared by all systems. Each round forgets the last run's reads, runs, then takes a change
 * kept during the run or waits for one.
 */
#include "agsfx/os/watch_files.h"

#include <cctype>
#include <cstdio>

#include "agsfx/os/freed_memory.h"
#include "agsfx/os/watchdog.h"

namespace agsfx {

std::string FileWatch::Key(std::string path) {
    // tolower is undefined for negative values, which a plain char above 127 can be.
    for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return path;
}

bool FileWatch::AtFolderLimit(size_t folders) {
    // With 499 folders one more is still taken; with 500 none is.
    if (folders < kMaxFolders) return false;
    if (!limitWarned_)
        std::fprintf(stderr, "agsfx: warning: watching only the first %zu folders under the scene's folder\n",
                     kMaxFolders);
    limitWarned_ = true;
    return true;
}

int WatchRuns(const std::string& scenePath, std::vector<std::string> skip, const std::function<int(FileWatch&)>& run) {
    FileWatch watch(scenePath, std::move(skip));
    if (!watch.ok()) {
        std::fprintf(stderr, "agsfx: %s\n", watch.error().c_str());
        return 1;
    }
    for (;;) {
        watch.StartRun();
        int code = run(watch);
        ReturnFreedMemory();
        // Checked before the kept change, so that Ctrl-C wins over a save made during the same
        // run.
        if (StopWasSignalled()) return code;
        std::string kept;
        if (watch.TakeKeptChange(&kept)) {
            watch.Settle();
            std::fprintf(stderr, "agsfx: %s changed; playing the scene again\n", kept.c_str());
            continue;
        }
        std::fprintf(stderr, "agsfx: waiting for the scene or a file it loaded to change (Ctrl-C ends)\n");
        std::fflush(stderr);
        std::string what;
        {
            // No deadline, only stops; its scope ends it before the next run, since one watchdog
            // may exist at a time.
            Watchdog watchdog(scenePath, 0);
            for (;;) {
                if (watchdog.stopped()) return 0;
                // The short wait bounds how late a stop is noticed, about 200 ms.
                if (watch.WaitForChange(200, &what)) break;
            }
        }
        watch.Settle();
        std::fprintf(stderr, "agsfx: %s changed; playing the scene again\n", what.c_str());
    }
}

}  // namespace agsfx
