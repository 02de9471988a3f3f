// The one place that decides where Windows, Direct3D 9 and D3DX come from:
// the toolchain's own headers on Windows, our stand-ins everywhere else.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <d3d9.h>
#include <d3dx9.h>
#else
#include "win32/win32_types.h"
#include "d3d9/d3d9_api.h"
#include "d3dx/d3dx_api.h"
#endif
