/*
 * Refuses every replay with a message on stderr, whatever the arguments.
 */
#include <cstdio>

#include "replay/replay.h"

namespace agsfx {

int Replay(int, char**) {
    std::fputs("agsfx: replay is only available in the Windows build (agsfx.exe): it plays a recording of "
               "`agsfx run SCENE --record FILE` through ags_Pellborn_GFX.dll on Windows' own Direct3D 9\n",
               stderr);
    // The Windows build also returns 2 for a command line it rejects.
    return 2;
}

}  // namespace agsfx
