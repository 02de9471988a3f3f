// Where the plug-in's textures are read from files: the two D3DX calls it
// makes, as a pair of functions that can be chosen at run time.
//
//   OwnTextureFiles()     the project's own decoders (d3dx_loader.cpp), on
//                         every system, for any device that creates and
//                         locks textures: what D3DX does, for the files the
//                         plug-in loads.
//   SystemTextureFiles()  the system's D3DX. On Windows d3dx9_43.dll (the
//                         DirectX End-User Runtime), looked up the first time
//                         it is asked for, from the game's folder or the
//                         system's, never the current folder; null functions
//                         when it is not there. Elsewhere our own.
//
// The plug-in asks for the system's only when it draws on the engine's
// Direct3D 9 device, so that a game on any other driver loads without the
// DirectX runtime.
#pragma once

#include "pgfx_platform.h"

namespace pgfx::d3dx {

using ImageInfoFunction = HRESULT(WINAPI*)(LPCSTR, D3DXIMAGE_INFO*);
using CreateTextureFunction = HRESULT(WINAPI*)(IDirect3DDevice9*, LPCSTR, UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
                                               DWORD, DWORD, D3DCOLOR, D3DXIMAGE_INFO*, PALETTEENTRY*,
                                               IDirect3DTexture9**);

struct TextureFiles {
    ImageInfoFunction imageInfo = nullptr;
    CreateTextureFunction createTexture = nullptr;
    bool usable() const { return imageInfo && createTexture; }
};

TextureFiles OwnTextureFiles();
TextureFiles SystemTextureFiles();

// Our decoders behind the two calls, with D3DX's arguments and results.
HRESULT WINAPI GetImageInfoFromFile(LPCSTR srcfile, D3DXIMAGE_INFO* info);
HRESULT WINAPI CreateTextureFromFileEx(IDirect3DDevice9* device, LPCSTR srcfile, UINT width, UINT height,
                                       UINT miplevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                       DWORD mipfilter, D3DCOLOR colorkey, D3DXIMAGE_INFO* srcinfo,
                                       PALETTEENTRY* palette, IDirect3DTexture9** texture);

}  // namespace pgfx::d3dx
