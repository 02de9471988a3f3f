// The system's D3DX on Windows, looked up at run time: a DLL that imports
// d3dx9_43.dll does not load at all where the DirectX runtime is missing,
// and a game on the OpenGL or Software driver needs none of it.
#include <windows.h>

#include "d3dx/texture_files.h"

namespace pgfx::d3dx {

namespace {

// The game's own folder (where games ship the runtime's DLL beside their
// exe) and the system folders, never the current folder or PATH, where
// anyone could have put a d3dx9_43.dll of their own. Windows 7 without its
// loader update knows no search flags: it gets the plain search.
HMODULE LoadD3dx() {
    HMODULE module = LoadLibraryExA("d3dx9_43.dll", nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!module && GetLastError() == ERROR_INVALID_PARAMETER) module = LoadLibraryA("d3dx9_43.dll");
    return module;
}

template <typename F>
F Lookup(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

TextureFiles SystemTextureFiles() {
    // Looked up once; the module stays loaded for the rest of the run.
    static const TextureFiles files = [] {
        TextureFiles found;
        if (HMODULE module = LoadD3dx()) {
            found.imageInfo = Lookup<ImageInfoFunction>(module, "D3DXGetImageInfoFromFileA");
            found.createTexture = Lookup<CreateTextureFunction>(module, "D3DXCreateTextureFromFileExA");
        }
        return found.usable() ? found : TextureFiles{};
    }();
    return files;
}

}  // namespace pgfx::d3dx
