// Handing the memory a finished start of the scene freed back to the
// system: glibc keeps freed memory in its arenas, so a process that starts a
// scene again and again (run --watch, play) would otherwise show the size of
// its busiest start rather than of what it holds. Nothing elsewhere.
#pragma once

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace agsfx {

inline void ReturnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace agsfx
