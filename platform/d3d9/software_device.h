// A Direct3D 9 device that draws in software, for systems without Direct3D.
// It implements the interface subset of d3d9_api.h (on Windows the same
// methods of <d3d9.h>'s interfaces: sw_interfaces.h) with real state: buffers
// and textures own their memory and keep it across locks (D3DLOCK_DISCARD
// included), getters return what setters set, reference counts work, and
// DrawIndexedPrimitive rasterises into the back buffer the way Direct3D 9
// does for the states the plug-in uses. Beyond the interface it offers what a
// host and the tests need: the back buffer's pixels, clearing, drawing an
// image underneath, a log of calls, live-object counts and fault injection.
//
// What it does and does not do:
// - Every object counts its own references; its memory lives until its own
//   count reaches 0 (resources do not hold the device, and an object may
//   outlive its device). The device holds no reference on what is bound to
//   it; a bound object that dies is unbound.
// - Textures: A8R8G8B8 or X8R8G8B8, sides 1 to 16384, always one level; rows
//   are padded to a multiple of 4 texels, so use the pitch LockRect reports.
//   A buffer or texture above 256 MiB fails with D3DERR_OUTOFVIDEOMEMORY.
// - DrawIndexedPrimitive draws D3DPT_TRIANGLELIST with FVF 0x144 from
//   stream 0 and 16- or 32-bit indices; anything else, a missing buffer, or
//   any index or vertex (after BaseVertexIndex) outside its buffer gives
//   D3DERR_INVALIDCALL and draws nothing. MinVertexIndex and NumVertices are
//   not used. BeginScene/EndScene are tracked but not required for drawing.
// - StretchRect copies between the back buffer and render-target levels,
//   scaled with POINT (the texel under each pixel's centre) or LINEAR
//   sampling; an X8R8G8B8 source reads alpha 255.
// - DrawPrimitive draws triangle lists, strips and fans, pre-transformed
//   (FVF 0x144) or through world, view and projection (D3DFVF_XYZ with
//   optional normal, diffuse, specular and one texture coordinate set; no
//   lighting: a vertex without a diffuse colour is white).
// - Render targets: the back buffer, or level 0 of a texture created with
//   D3DUSAGE_RENDERTARGET in D3DPOOL_DEFAULT (which cannot be locked).
//   SetRenderTarget holds a reference on the surface and sets the viewport
//   and the scissor rectangle to the whole target; getters add a reference.
// - Draws and clears touch only the bound target inside the viewport and,
//   with D3DRS_SCISSORTESTENABLE, inside the scissor rectangle;
//   pre-transformed vertices are clipped to the viewport too (as Wine's
//   Direct3D 9 does).
// - Pixel rules, arithmetic and limits: see sw_setup.h and sw_shade.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "d3d9/sw_interfaces.h"

namespace pgfx::sw {

// Which rasteriser DrawIndexedPrimitive uses. Both give identical pixels;
// Reference is the plain bounding-box and edge-function loop, Fast steps
// edges incrementally and fills axis-aligned quads as spans.
enum class RasterPath { Reference, Fast };

// Counts of objects created by any software device that are still alive
// (reference count above 0), for leak checks.
struct LiveObjects {
    int devices = 0;
    int textures = 0;
    int vertexBuffers = 0;
    int indexBuffers = 0;
    int surfaces = 0;
    int total() const { return devices + textures + vertexBuffers + indexBuffers + surfaces; }
};
LiveObjects CountLiveObjects();

// Faults a test can ask for. Each counter, when above 0, makes that many of
// the next matching calls fail (and counts down); -1 makes every call fail.
struct FaultInjection {
    int failVertexBufferLocks = 0;
    int failIndexBufferLocks = 0;
    int failCreateVertexBuffer = 0;
    int failCreateIndexBuffer = 0;
    int failCreateTexture = 0;
    int failGetBackBuffer = 0;
    int failTextureLocks = 0;
    // Buffer locks that succeed but hand out no memory: still locks, which
    // the caller has to give back.
    int emptyVertexBufferLocks = 0;
    int emptyIndexBufferLocks = 0;
};

class SoftwareDevice : public DeviceInterface {
public:
    // A device with one back buffer of the given size, A8R8G8B8 or X8R8G8B8,
    // cleared to 0, every state at Direct3D 9's default. Reference count 1:
    // the creator calls Release when done. Returns null for a zero size or a
    // format other than the two.
    static SoftwareDevice* Create(UINT width, UINT height, D3DFORMAT format = D3DFMT_A8R8G8B8);

    // Host side: fill the whole back buffer with one colour, and draw an
    // image (ARGB words, row-major, `width` words per row) with its top-left
    // corner at (x, y), copied opaquely and clipped to the back buffer.
    virtual void FillBackBuffer(D3DCOLOR argb) = 0;
    virtual void DrawImage(const std::uint32_t* argb, int width, int height, int x, int y) = 0;
    // What a Reset with a back buffer of another size does: the back buffer
    // made again at that size and cleared, the back buffer bound, every
    // state and binding back at its default. Objects the device made live
    // on. False (nothing changed) for a size of 0 or above 16384 a side.
    virtual bool ResizeBackBuffer(UINT width, UINT height) = 0;

    // The back buffer: width, height, and the pixels as ARGB words, row by
    // row with no padding. On an X8R8G8B8 target alpha reads as 255.
    virtual UINT BackBufferWidth() const = 0;
    virtual UINT BackBufferHeight() const = 0;
    virtual D3DFORMAT BackBufferFormat() const = 0;
    virtual std::vector<std::uint32_t> ReadBackBuffer() const = 0;
    virtual std::uint32_t Pixel(UINT x, UINT y) const = 0;
    // A texture of this device (a render target included) as ARGB words,
    // row by row with no padding; empty for anything else.
    virtual std::vector<std::uint32_t> ReadTexture(IDirect3DTexture9* texture) const = 0;

    virtual void SetRasterPath(RasterPath path) = 0;
    // The threads the device draws on. Above 1, draws wait in a queue and
    // are drawn, in bands of rows spread over that many threads, once their
    // pixels are needed: when the host reads, fills or draws into the back
    // buffer, a surface or texture is locked or freed, the target changes,
    // or the device dies. The pixels are those of drawing each call at once
    // on one thread, which is what 1 does, with no other thread at all. At
    // creation: PGFX_THREADS, else one per processor (sw_tiles.h).
    virtual void SetDrawThreads(int threads) = 0;
    virtual int DrawThreads() const = 0;
    virtual FaultInjection& Faults() = 0;

    // The call log. While logging is on (off at creation) every Direct3D 9
    // method of the device and of the objects it created appends one line
    // (the host-side methods of this class do not):
    //   the method name, then its arguments separated by single spaces.
    // Integers are written in decimal; a device object is written as @N,
    // N being its creation number (1 for the first object the device made,
    // the device itself is @0); a null pointer as "null"; out-pointers are
    // left out. Methods of buffers, textures and surfaces are prefixed with
    // their object: "@5.Lock 0 0 8192", "@5.Unlock". Examples:
    //   "SetRenderState 19 12", "GetFVF", "SetTexture 0 null",
    //   "SetStreamSource 0 @7 0 28", "DrawIndexedPrimitive 4 0 0 4 0 2",
    //   "CreateVertexBuffer 112 8 324 1", "AddRef", "@3.Release"
    // A float is written with printf's %g ("Clear 0 null 1 4278190080 1 0"),
    // a RECT as left,top,right,bottom ("@2.LockRect 0 null 0",
    // "@2.LockRect 0 0,0,4,4 0"), Clear's rectangles as x1,y1,x2,y2 joined by
    // ';', an interface id as {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}. Calls
    // are logged whether they succeed or not.
    virtual void SetCallLogging(bool on) = 0;
    virtual const std::vector<std::string>& CallLog() const = 0;
    virtual void ClearCallLog() = 0;
    // The creation number that the log uses for an object of this device
    // (0 for the device itself, -1 for anything else or an object that died).
    virtual int ObjectNumber(const void* object) const = 0;

    // Pixels drawn (written or blended) by DrawIndexedPrimitive since creation
    // (draws still waiting are drawn first).
    virtual std::uint64_t PixelsDrawn() const = 0;

    // Host side: draws and clears go to the caller's memory instead of a
    // surface of the device: width x height ARGB words, pitchWords (at least
    // width) from one row to the next, A8R8G8B8 or X8R8G8B8 (which keeps
    // alpha 255). With a twin (same size and pitch), every draw and clear is
    // made in the twin as well, with the same states: the same picture over
    // what the twin holds. Binding sets the viewport and the scissor
    // rectangle to the whole target, as SetRenderTarget does, and lasts
    // until UnbindMemoryTarget or SetRenderTarget; the memory must stay
    // valid until then. False (nothing changed) for a null pointer, a zero
    // size, a side above 16384, a short pitch or another format.
    virtual bool BindMemoryTarget(std::uint32_t* pixels, UINT width, UINT height, UINT pitchWords, D3DFORMAT format,
                                  std::uint32_t* twin = nullptr) = 0;
    // Back to the surface bound before (draws still waiting are drawn first).
    virtual void UnbindMemoryTarget() = 0;
    // The rectangle of the bound target's pixels that draws and clears may
    // have changed since the last call (a little more, never less: the
    // vertices' bounding box inside the viewport and scissor), and starts
    // again with none. Empty (x1 >= x2) when nothing was drawn.
    virtual D3DRECT TakeTouchedRect() = 0;

    // What the device holds, for tests; these neither log nor add references.
    // Out-of-range stages or types give 0 (null for the bindings).
    virtual DWORD TextureStageStateValue(DWORD stage, D3DTEXTURESTAGESTATETYPE type) const = 0;
    virtual DWORD SamplerStateValue(DWORD sampler, D3DSAMPLERSTATETYPE type) const = 0;
    virtual IDirect3DBaseTexture9* BoundTexture(DWORD stage) const = 0;
    virtual IDirect3DVertexBuffer9* BoundStreamSource(UINT* offset = nullptr, UINT* stride = nullptr) const = 0;
    virtual IDirect3DIndexBuffer9* BoundIndices() const = 0;

protected:
    ~SoftwareDevice() = default;
};

}  // namespace pgfx::sw
