// The interfaces the software device's objects implement. Elsewhere they
// are the subset that d3d9_api.h declares; on Windows the toolchain's own
// <d3d9.h> declares the whole of each, so the objects derive from bases
// that answer every method the device does not model (com_stubs_win32.h),
// and their methods use COM's calling convention. Either way the plug-in's
// code reaches the device through the interface it was compiled with.
#pragma once

#include "pgfx_platform.h"

#ifdef _WIN32
#include "d3d9/com_stubs_win32.h"
// A method of a Direct3D 9 interface, in the calling convention of its
// interface table.
#define PGFX_D3DCALL STDMETHODCALLTYPE
#else
#define PGFX_D3DCALL
#endif

namespace pgfx::sw {

#ifdef _WIN32
using DeviceInterface = DeviceStubs;
using TextureInterface = TextureStubs;
using SurfaceInterface = SurfaceStubs;
using VertexBufferInterface = ResourceStubs<IDirect3DVertexBuffer9>;
using IndexBufferInterface = ResourceStubs<IDirect3DIndexBuffer9>;
#else
using DeviceInterface = IDirect3DDevice9;
using TextureInterface = IDirect3DTexture9;
using SurfaceInterface = IDirect3DSurface9;
using VertexBufferInterface = IDirect3DVertexBuffer9;
using IndexBufferInterface = IDirect3DIndexBuffer9;
#endif

}  // namespace pgfx::sw
