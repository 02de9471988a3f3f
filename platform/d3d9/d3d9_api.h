// The subset of Direct3D 9 that the plug-in and the hosts use, declared with
// the names, signatures and values of the real API so that the same plug-in
// source compiles against the toolchain's <d3d9.h> on Windows. Only the
// methods used here are declared; the software device implements them.
#pragma once

#include "win32/win32_types.h"

using D3DCOLOR = DWORD;

// Each channel is cut to its low 8 bits before it is shifted, so a value out of range wraps and
// cannot spill into its neighbour: a red of 256 becomes 0. D3DCOLOR_ARGB(0x80, 0x10, 0x20, 0x30)
// gives 0x80102030.
#define D3DCOLOR_ARGB(a, r, g, b) \
    ((D3DCOLOR)((((a) & 0xff) << 24) | (((r) & 0xff) << 16) | (((g) & 0xff) << 8) | ((b) & 0xff)))

// Success is zero, and a failure is a negative HRESULT, which is what FAILED tests.
constexpr HRESULT D3D_OK = 0;
// The failure codes have the top bit set, so they are written as unsigned literals and cast to the
// signed HRESULT, where they turn negative. The low 16 bits hold the Direct3D code: 0x086C is
// 2156.
constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8876086Cu);
constexpr HRESULT D3DERR_NOTAVAILABLE = static_cast<HRESULT>(0x8876086Au);
// Used for creation that fails for want of memory, as opposed to wrong arguments; the software
// device also returns it for an injected creation fault.
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = static_cast<HRESULT>(0x8876017Cu);

// The underlying type is fixed to DWORD, so the values convert to and from the DWORD arguments of
// the API without a change of size or sign.
enum D3DFORMAT : DWORD {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    // This and D3DFMT_X8R8G8B8 are the two formats the software device takes for its back buffer
    // and for memory bound as a target.
    D3DFMT_A8R8G8B8 = 21,
    // The top byte carries no alpha. The software device stores or reports it as 0xFF, so that
    // such pixels read as opaque.
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_L8 = 50,
    D3DFMT_INDEX16 = 101,
    // Indices of 4 bytes; an index buffer of another format is read as 2 bytes per index by the
    // software device.
    D3DFMT_INDEX32 = 102,
    D3DFMT_VERTEXDATA = 100,
};

enum D3DPOOL : DWORD {
    D3DPOOL_DEFAULT = 0,
    D3DPOOL_MANAGED = 1,
    D3DPOOL_SYSTEMMEM = 2,
    D3DPOOL_SCRATCH = 3,
};

enum D3DRESOURCETYPE : DWORD {
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_VOLUME = 2,
    D3DRTYPE_TEXTURE = 3,
    D3DRTYPE_VOLUMETEXTURE = 4,
    D3DRTYPE_CUBETEXTURE = 5,
    D3DRTYPE_VERTEXBUFFER = 6,
    D3DRTYPE_INDEXBUFFER = 7,
};

enum D3DMULTISAMPLE_TYPE : DWORD {
    D3DMULTISAMPLE_NONE = 0,
};

enum D3DBACKBUFFER_TYPE : DWORD {
    D3DBACKBUFFER_TYPE_MONO = 0,
    D3DBACKBUFFER_TYPE_LEFT = 1,
    D3DBACKBUFFER_TYPE_RIGHT = 2,
};

// The software device draws triangle lists, strips and fans with DrawPrimitive and lists alone
// with DrawIndexedPrimitive. Points and lines are refused.
enum D3DPRIMITIVETYPE : DWORD {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

// The numbers are the real API's and have gaps. The software device uses them directly as an index
// into its state array after a range check, so they must not be renumbered.
enum D3DRENDERSTATETYPE : DWORD {
    D3DRS_ZENABLE = 7,
    D3DRS_FILLMODE = 8,
    D3DRS_SHADEMODE = 9,
    D3DRS_ZWRITEENABLE = 14,
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ZFUNC = 23,
    D3DRS_ALPHAREF = 24,
    D3DRS_ALPHAFUNC = 25,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_TEXTUREFACTOR = 60,
    D3DRS_LIGHTING = 137,
    D3DRS_BLENDOP = 171,
    D3DRS_SCISSORTESTENABLE = 174,
    D3DRS_BLENDFACTOR = 193,
    D3DRS_SEPARATEALPHABLENDENABLE = 206,
    D3DRS_SRCBLENDALPHA = 207,
    D3DRS_DESTBLENDALPHA = 208,
    D3DRS_BLENDOPALPHA = 209,
};

// Counting starts at 1, so a zeroed state is not a valid blend factor and the defaults have to be
// set explicitly.
enum D3DBLEND : DWORD {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
    D3DBLEND_SRCALPHASAT = 11,
    D3DBLEND_BOTHSRCALPHA = 12,
    D3DBLEND_BOTHINVSRCALPHA = 13,
    D3DBLEND_BLENDFACTOR = 14,
};

enum D3DBLENDOP : DWORD {
    D3DBLENDOP_ADD = 1,
};

// D3DCULL_NONE is 1, not 0: passing FALSE to switch culling off would store a value outside this
// enum.
enum D3DCULL : DWORD {
    D3DCULL_NONE = 1,
    D3DCULL_CW = 2,
    D3DCULL_CCW = 3,
};

// Less one, a value is a set of bits: 1 for less, 2 for equal and 4 for greater. D3DCMP_LESSEQUAL
// is 4, and 4 - 1 = 3 = 1 + 2; D3DCMP_NOTEQUAL is 6, and 6 - 1 = 5 = 1 + 4.
enum D3DCMPFUNC : DWORD {
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};

enum D3DTEXTURESTAGESTATETYPE : DWORD {
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
};

enum D3DTEXTUREOP : DWORD {
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
    D3DTOP_MODULATE2X = 5,
    D3DTOP_MODULATE4X = 6,
};

// D3DTA_DIFFUSE is 0, so a stage argument that was zeroed selects the diffuse colour.
constexpr DWORD D3DTA_DIFFUSE = 0x00000000u;
constexpr DWORD D3DTA_CURRENT = 0x00000001u;
constexpr DWORD D3DTA_TEXTURE = 0x00000002u;
constexpr DWORD D3DTA_TFACTOR = 0x00000003u;

// The numbering jumps from 7 to 10, so an array indexed by these values needs at least 11 entries.
enum D3DSAMPLERSTATETYPE : DWORD {
    D3DSAMP_ADDRESSU = 1,
    D3DSAMP_ADDRESSV = 2,
    D3DSAMP_ADDRESSW = 3,
    D3DSAMP_BORDERCOLOR = 4,
    D3DSAMP_MAGFILTER = 5,
    D3DSAMP_MINFILTER = 6,
    D3DSAMP_MIPFILTER = 7,
    D3DSAMP_MAXANISOTROPY = 10,
};

enum D3DTEXTUREFILTERTYPE : DWORD {
    D3DTEXF_NONE = 0,
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
    D3DTEXF_ANISOTROPIC = 3,
};

enum D3DTEXTUREADDRESS : DWORD {
    D3DTADDRESS_WRAP = 1,
    D3DTADDRESS_MIRROR = 2,
    D3DTADDRESS_CLAMP = 3,
    D3DTADDRESS_BORDER = 4,
};

// The position types share one field in the bits 0x00E and exclude each other: test them with that
// mask and not as single flags.
constexpr DWORD D3DFVF_XYZ = 0x002u;
constexpr DWORD D3DFVF_XYZRHW = 0x004u;
constexpr DWORD D3DFVF_NORMAL = 0x010u;
constexpr DWORD D3DFVF_DIFFUSE = 0x040u;
// This is the value 1 in a field that counts sets of texture coordinates, which starts at bit 8.
// D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1 is 0x144.
constexpr DWORD D3DFVF_TEX1 = 0x100u;

constexpr DWORD D3DLOCK_READONLY = 0x00000010u;
constexpr DWORD D3DLOCK_DISCARD = 0x00002000u;
constexpr DWORD D3DLOCK_NOOVERWRITE = 0x00001000u;

constexpr DWORD D3DUSAGE_RENDERTARGET = 0x00000001u;
constexpr DWORD D3DUSAGE_WRITEONLY = 0x00000008u;
constexpr DWORD D3DUSAGE_DYNAMIC = 0x00000200u;

// The other clear flags of the API are not declared; the software device accepts a Clear without
// this one and changes nothing.
constexpr DWORD D3DCLEAR_TARGET = 0x00000001u;

struct D3DSURFACE_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    UINT Width;
    UINT Height;
};

// The origin and size are unsigned, so a viewport cannot start left of or above its target, and X
// + Width may exceed 32 bits.
struct D3DVIEWPORT9 {
    DWORD X;
    DWORD Y;
    DWORD Width;
    DWORD Height;
    float MinZ;
    float MaxZ;
};

// Row-major, applied to row vectors: v' = v * M.
struct D3DMATRIX {
    // Both members name the same 16 floats: _12 is m[0][1], and the translation in _41, _42 and
    // _43 is m[3][0] to m[3][2].
    union {
        struct {
            float _11, _12, _13, _14;
            float _21, _22, _23, _24;
            float _31, _32, _33, _34;
            float _41, _42, _43, _44;
        };
        float m[4][4];
    };
};

enum D3DTRANSFORMSTATETYPE : DWORD {
    D3DTS_VIEW = 2,
    D3DTS_PROJECTION = 3,
    D3DTS_WORLD = 256,
};

// Pitch is the distance in bytes from one row to the next, which may be more than the row's pixels
// take, so step through pBits by Pitch and not by the width.
struct D3DLOCKED_RECT {
    INT Pitch;
    void* pBits;
};

// The right and bottom edges are exclusive: x from 2 to 5 covers the pixels 2, 3 and 4.
struct D3DRECT {
    LONG x1;
    LONG y1;
    LONG x2;
    LONG y2;
};

// The interfaces below list a subset of the real methods, so their vtables differ from the
// system's. Objects and callers have to be built against the same header.
struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    // Protected and not virtual, here and in the interfaces below, so that deleting through an
    // interface pointer does not compile. An object ends its own life in Release.
    ~IUnknown() = default;
};

// Declared early because resources name their device in GetDevice, while the device names the
// resources in turn.
struct IDirect3DDevice9;

struct IDirect3DResource9 : IUnknown {
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    virtual D3DRESOURCETYPE GetType() = 0;

protected:
    ~IDirect3DResource9() = default;
};

struct IDirect3DSurface9 : IDirect3DResource9 {
    virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT LockRect(D3DLOCKED_RECT* locked_rect, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect() = 0;

protected:
    ~IDirect3DSurface9() = default;
};

struct IDirect3DBaseTexture9 : IDirect3DResource9 {
    virtual DWORD GetLevelCount() = 0;

protected:
    ~IDirect3DBaseTexture9() = default;
};

struct IDirect3DTexture9 : IDirect3DBaseTexture9 {
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked_rect, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect(UINT level) = 0;
    // Not every device of this layer has surfaces of its textures; test
    // doubles that need none keep this answer.
    virtual HRESULT GetSurfaceLevel(UINT, IDirect3DSurface9** surface) {
        // Cleared before the failure is returned, so that a caller looking at the pointer alone
        // does not take it for a surface.
        if (surface) *surface = nullptr;
        return D3DERR_INVALIDCALL;
    }

protected:
    ~IDirect3DTexture9() = default;
};

struct D3DVERTEXBUFFER_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Size;
    DWORD FVF;
};

struct D3DINDEXBUFFER_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Size;
};

struct IDirect3DVertexBuffer9 : IDirect3DResource9 {
    virtual HRESULT Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData, DWORD Flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;

protected:
    ~IDirect3DVertexBuffer9() = default;
};

struct IDirect3DIndexBuffer9 : IDirect3DResource9 {
    virtual HRESULT Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData, DWORD Flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) = 0;

protected:
    ~IDirect3DIndexBuffer9() = default;
};

// Never created here; SetPixelShader is only ever called with null.
struct IDirect3DPixelShader9 : IUnknown {
protected:
    ~IDirect3DPixelShader9() = default;
};

struct IDirect3DDevice9 : IUnknown {
    // Like the other methods that hand out an object, this gives the caller a reference that it
    // must release.
    virtual HRESULT GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                                  IDirect3DSurface9** ppBackBuffer) = 0;
    virtual HRESULT CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format,
                                  D3DPOOL Pool, IDirect3DTexture9** ppTexture, HANDLE* pSharedHandle) = 0;
    virtual HRESULT CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                                       IDirect3DVertexBuffer9** ppVertexBuffer, HANDLE* pSharedHandle) = 0;
    virtual HRESULT CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                      IDirect3DIndexBuffer9** ppIndexBuffer, HANDLE* pSharedHandle) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z,
                          DWORD Stencil) = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) = 0;
    virtual HRESULT SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture) = 0;
    virtual HRESULT SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) = 0;
    virtual HRESULT SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) = 0;
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType, INT BaseVertexIndex,
                                         UINT MinVertexIndex, UINT NumVertices, UINT startIndex,
                                         UINT primCount) = 0;
    virtual HRESULT SetFVF(DWORD FVF) = 0;
    virtual HRESULT GetFVF(DWORD* pFVF) = 0;
    virtual HRESULT SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData,
                                    UINT OffsetInBytes, UINT Stride) = 0;
    virtual HRESULT SetIndices(IDirect3DIndexBuffer9* pIndexData) = 0;
    virtual HRESULT SetPixelShader(IDirect3DPixelShader9* pShader) = 0;
    // Render targets, viewport, scissor, transforms and untransformed
    // drawing. A device that has none of them (a test double) keeps these
    // answers: nothing is set, getters fail.
    virtual HRESULT SetRenderTarget(DWORD, IDirect3DSurface9*) { return D3DERR_INVALIDCALL; }
    virtual HRESULT GetRenderTarget(DWORD, IDirect3DSurface9** ppRenderTarget) {
        // The setters below this have no out parameter, but this getter hands out an interface and
        // so clears it, as GetSurfaceLevel does.
        if (ppRenderTarget) *ppRenderTarget = nullptr;
        return D3DERR_INVALIDCALL;
    }
    virtual HRESULT SetViewport(const D3DVIEWPORT9*) { return D3DERR_INVALIDCALL; }
    // The getters for plain structures leave them unwritten on failure, so the result has to be
    // tested before the values are used.
    virtual HRESULT GetViewport(D3DVIEWPORT9*) { return D3DERR_INVALIDCALL; }
    virtual HRESULT SetScissorRect(const RECT*) { return D3DERR_INVALIDCALL; }
    virtual HRESULT GetScissorRect(RECT*) { return D3DERR_INVALIDCALL; }
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) { return D3DERR_INVALIDCALL; }
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) { return D3DERR_INVALIDCALL; }
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT) { return D3DERR_INVALIDCALL; }
    virtual HRESULT StretchRect(IDirect3DSurface9*, const RECT*, IDirect3DSurface9*, const RECT*, D3DTEXTUREFILTERTYPE) {
        return D3DERR_INVALIDCALL;
    }

protected:
    ~IDirect3DDevice9() = default;
};

using LPDIRECT3DDEVICE9 = IDirect3DDevice9*;
using LPDIRECT3DTEXTURE9 = IDirect3DTexture9*;
using LPDIRECT3DSURFACE9 = IDirect3DSurface9*;
using LPDIRECT3DVERTEXBUFFER9 = IDirect3DVertexBuffer9*;
using LPDIRECT3DINDEXBUFFER9 = IDirect3DIndexBuffer9*;
