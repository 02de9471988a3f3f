// Where a run's time went, for --stats: the scene's own Lua code, the
// plug-in and the device (script calls, drawing events, clearing and the
// background, and any threads the device runs), and the output (reading
// frames back, shaping them for the sheet and animation, encoding and
// writing files), as processor time measured by agsfx/os/clocks.h.
#pragma once

#include <cstdint>
#include <cstdio>

namespace agsfx {

struct RunStats {
    int frames = 0;                  // frames played
    std::int64_t wall = 0;           // the whole run, start-up to the last file
    std::int64_t process = 0;        // processor time of every thread
    std::int64_t mainThread = 0;     // processor time of the thread playing the scene
    std::int64_t plugin = 0;         // of that, inside the plug-in and the device
    std::int64_t mainOutput = 0;     // of that, reading back and shaping frames
    std::int64_t encoding = 0;       // the writer threads: PNG frames, sheet, animation

    // Prints the split as a few lines on `out`.
    void Print(std::FILE* out) const;
};

}  // namespace agsfx
