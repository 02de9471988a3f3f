// Loads image files through the system's D3DX the way the plug-in's texture
// cache does, and writes what it got, one line per file, for the comparison
// with the Linux stand-in (tests/wine/format_corpus_test.cpp):
//   format_probe.exe LIST OUT
// LIST names one file a line. For each, OUT gets
//   <name> refused
// when the image information or the texture creation with the cache's
// arguments fails, else
//   <name> <width> <height> <info format> <texture format> <texture width>
//          <texture height> <ARGB texel>...
// the file's size and format as the image information gives them, the
// texture's format with the cache's arguments, and the texels of the same
// file loaded again as A8R8G8B8, row by row, as 8-digit hexadecimal numbers
// (D3DX makes a texture no larger than the device allows, so a very wide
// file gives fewer texels than it holds).
#include <windows.h>
#include <d3d9.h>
#include <d3dx9.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

IDirect3DDevice9* CreateHiddenDevice(IDirect3D9*& d3d) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "pgfx_format_probe";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowA("pgfx_format_probe", "pgfx_format_probe", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr,
                                nullptr, windowClass.hInstance, nullptr);
    if (!window) return nullptr;
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d) return nullptr;
    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = 64;
    params.BackBufferHeight = 64;
    params.BackBufferFormat = D3DFMT_A8R8G8B8;
    params.BackBufferCount = 1;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow = window;
    params.Windowed = TRUE;
    params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9* device = nullptr;
    if (FAILED(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                 &params, &device)))
        return nullptr;
    return device;
}

IDirect3DTexture9* Load(IDirect3DDevice9* device, const std::string& name, D3DFORMAT format) {
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(D3DXCreateTextureFromFileExA(device, name.c_str(), D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 1, 0,
                                            format, D3DPOOL_MANAGED, D3DX_FILTER_POINT, D3DX_FILTER_POINT, 0, nullptr,
                                            nullptr, &texture)))
        return nullptr;
    return texture;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: format_probe LIST OUT\n");
        return 2;
    }
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = CreateHiddenDevice(d3d);
    if (!device) {
        std::fprintf(stderr, "format_probe: no Direct3D 9 device\n");
        return 1;
    }
    std::ifstream list(argv[1]);
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!list || !out) {
        std::fprintf(stderr, "format_probe: cannot open the list or the output\n");
        return 1;
    }
    std::string name;
    while (std::getline(list, name)) {
        if (!name.empty() && name.back() == '\r') name.pop_back();
        if (name.empty()) continue;
        D3DXIMAGE_INFO info{};
        IDirect3DTexture9* cached = nullptr;
        if (SUCCEEDED(D3DXGetImageInfoFromFileA(name.c_str(), &info))) cached = Load(device, name, D3DFMT_UNKNOWN);
        IDirect3DTexture9* argb = cached ? Load(device, name, D3DFMT_A8R8G8B8) : nullptr;
        D3DSURFACE_DESC cachedDesc{}, desc{};
        D3DLOCKED_RECT locked{};
        const bool read = argb && SUCCEEDED(cached->GetLevelDesc(0, &cachedDesc)) &&
                          SUCCEEDED(argb->GetLevelDesc(0, &desc)) && SUCCEEDED(argb->LockRect(0, &locked, nullptr, D3DLOCK_READONLY));
        if (!read) {
            std::fprintf(out, "%s refused\n", name.c_str());
        } else {
            std::fprintf(out, "%s %u %u %d %d %u %u", name.c_str(), info.Width, info.Height,
                         static_cast<int>(info.Format), static_cast<int>(cachedDesc.Format), desc.Width, desc.Height);
            for (UINT y = 0; y < desc.Height; ++y) {
                const auto* row = reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch);
                for (UINT x = 0; x < desc.Width; ++x) std::fprintf(out, " %08lX", static_cast<unsigned long>(row[x]));
            }
            std::fprintf(out, "\n");
            argb->UnlockRect(0);
        }
        if (argb) argb->Release();
        if (cached) cached->Release();
    }
    std::fclose(out);
    device->Release();
    d3d->Release();
    return 0;
}
