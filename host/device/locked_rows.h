// What a successful lock must still be checked for before it is written or
// read: a driver may report success with no pointer, or with rows shorter
// than the surface, under memory pressure.
#pragma once

#include "pgfx_platform.h"

namespace pgfx::host {

// True when `locked` gives rows of at least `width` 32-bit pixels to touch.
inline bool LockedRowsFit(const D3DLOCKED_RECT& locked, int width) {
    return locked.pBits != nullptr && width >= 0 && locked.Pitch >= width * 4;
}

}  // namespace pgfx::host
