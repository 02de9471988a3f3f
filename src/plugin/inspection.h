// A read-only look at the plug-in's own records, for hosts that explain what
// a scene does (agsfx's warnings, a preview window's title): live emitters,
// particles, sprites and textures, the quads each channel drew and dropped in
// the last frame, whether the device is there, and why emitters went away.
//
// Only the Linux build exports the entry points below; the Windows DLL
// keeps exactly the ten AGS_* exports a game ships with. Nothing here changes
// what the plug-in does: the entry points only copy counts out. The record's
// layout is support/inspection_record.h, the hooks the subsystems count
// through support/inspection_hooks.h.
#pragma once

#include <cstdint>

#include "support/inspection_record.h"

#ifdef PGFX_INSPECTION_EXPORTED
#define PGFX_INSPECTION_API extern "C" __attribute__((visibility("default")))
// Fills *out (`size` bytes, at least sizeof(PgfxInspection)); 1, or 0 for a
// null pointer or a record too small.
PGFX_INSPECTION_API int PGFX_Inspect(PgfxInspection* out, std::uint32_t size);
// Fills *out about `handle` of `kind`; 1, or 0 for a null pointer, a record
// too small or an unknown kind.
PGFX_INSPECTION_API int PGFX_InspectHandle(std::int32_t kind, std::int32_t handle, PgfxHandleState* out,
                                           std::uint32_t size);
// For a host about to unload this copy of the library (agsfx starting a
// scene again on a fresh copy): gives back every device object the plug-in
// holds, while the device is still alive, and the memory of its records, so
// that nothing of this copy stays behind once it is unloaded. The plug-in is
// not usable afterwards. An engine never calls it: a game's plug-in keeps
// everything until the process ends.
PGFX_INSPECTION_API void PGFX_ReleaseForUnload(void);
#endif
