// The two D3DX texture-loading functions the plug-in calls, with the real
// API's names, signatures and values. On Windows <d3dx9.h> provides them.
#pragma once

#include "d3d9/d3d9_api.h"

constexpr UINT D3DX_DEFAULT = static_cast<UINT>(-1);
constexpr UINT D3DX_DEFAULT_NONPOW2 = static_cast<UINT>(-2);
constexpr DWORD D3DX_FILTER_NONE = 1u;
constexpr DWORD D3DX_FILTER_POINT = 2u;
constexpr DWORD D3DX_FILTER_LINEAR = 3u;

// The top bit makes this negative as an HRESULT, so FAILED catches it.
constexpr HRESULT D3DXERR_INVALIDDATA = static_cast<HRESULT>(0x88760B59u);

enum D3DXIMAGE_FILEFORMAT : DWORD {
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_TGA = 2,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4,
};

// Describes the file, not the texture made from it: a 100 by 50 grey file loaded at 256 by 256
// still reports 100, 50 and D3DFMT_L8.
struct D3DXIMAGE_INFO {
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    D3DFORMAT Format;
    D3DRESOURCETYPE ResourceType;
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

extern "C" HRESULT D3DXGetImageInfoFromFileA(const char* srcfile, D3DXIMAGE_INFO* info);

// A failing call leaves *texture null, provided texture itself is not; on success the caller owns
// the one reference. srcinfo may be null and is written only on success.
extern "C" HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice9* device, const char* srcfile, UINT width,
                                                UINT height, UINT miplevels, DWORD usage, D3DFORMAT format,
                                                D3DPOOL pool, DWORD filter, DWORD mipfilter,
                                                D3DCOLOR colorkey, D3DXIMAGE_INFO* srcinfo,
                                                PALETTEENTRY* palette, IDirect3DTexture9** texture);
