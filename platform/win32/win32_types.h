// The handful of Windows types, constants and services that the plug-in
// names, for builds on other systems. On Windows the toolchain's own
// <windows.h> provides them instead (see platform/pgfx_platform.h).
#pragma once

#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using INT = int;
using BOOL = int;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using HRESULT = std::int32_t;
using HANDLE = void*;
using HWND = void*;
using HINSTANCE = void*;
using LPCSTR = const char*;
using LPVOID = void*;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// The calling convention of the Windows API's functions; these systems have one.
#define WINAPI

#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using REFIID = const GUID&;

constexpr UINT MB_OK = 0x00000000u;
constexpr UINT MB_ICONINFORMATION = 0x00000040u;
constexpr int IDOK = 1;

// Milliseconds since an arbitrary start; on these systems the value comes
// from a tick source that the host sets (pgfx::win32::SetTickCount).
extern "C" DWORD GetTickCount();

// Writes caption and text to stderr (there is no desktop) and answers IDOK.
extern "C" int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

namespace pgfx::win32 {
// The host drives the clock so that a scene played twice gives the same frames.
void SetTickCount(DWORD ticks);
// Captions and texts of every message box shown so far, for tests.
struct MessageBoxRecord {
    const void* owner;
    const char* text;     // points into storage kept until ClearMessageBoxes
    const char* caption;
    UINT type;
};
int MessageBoxCount();
MessageBoxRecord GetMessageBox(int index);
void ClearMessageBoxes();
}  // namespace pgfx::win32
