// agsfx replay: plays a recording of `agsfx run --record` through the
// Windows DLL on the system's Direct3D 9 and writes its frames. Only the
// Windows build has a Direct3D 9 of the system's to play it on; the others
// say so.
#pragma once

namespace agsfx {

// The command's own arguments, argv[0] being "replay". Returns the exit
// code: 0, 1 when the replay fails, 2 for a bad command line (and always 2
// outside Windows).
int Replay(int argc, char** argv);

}  // namespace agsfx
