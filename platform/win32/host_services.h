// What a host of ours hands the Linux plug-in library so that the plug-in's
// GetTickCount and MessageBoxA are the host's: the library carries its own
// (the monotonic clock, stderr), since the engines that load it offer
// neither, and agsfx and the tests drive time and read the about box
// through these. On Windows agsfx.exe points the DLL's imports at its own
// instead; the engine never calls PGFX_UseHostServices.
#pragma once

#include <cstdint>

#include "win32/win32_types.h"

struct PgfxHostServices {
    std::uint32_t size;  // sizeof(PgfxHostServices): later hosts may hand more
    DWORD (*tickCount)();
    int (*messageBox)(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
};

// The plug-in library's export; null or a short record changes nothing.
using PgfxUseHostServicesFunction = void (*)(const PgfxHostServices* services);
constexpr const char* kUseHostServicesExport = "PGFX_UseHostServices";
