// The software device's objects: creation, reference counts, locks, states,
// the call log, fault injection and the host-side back-buffer access.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device/device_fixture.h"

namespace pgfx::sw::testing {
namespace {

// Drives a software Direct3D 9 device through its public interface and checks result codes, out
// pointers, live-object counts, states, the call log, injected faults and pixels. Apart from the
// two tests that pick their own target format, the tests run on the fixture's 16x16 A8R8G8B8
// device. The fixture compares the live-object total before and after, so an object made here must
// be either released in the test or handed to Keep, not both. A test that releases the device
// itself must also null the pointer, because TearDown releases whatever device is left.
TEST(SoftwareDeviceCreate, RejectsZeroSizesAndOtherFormats) {
    struct Case {
        UINT w, h;
        D3DFORMAT format;
        bool ok;
    } cases[] = {{0, 10, D3DFMT_A8R8G8B8, false}, {10, 0, D3DFMT_A8R8G8B8, false},
                 {10, 10, D3DFMT_R8G8B8, false},  {10, 10, D3DFMT_UNKNOWN, false},
                 {10, 10, D3DFMT_A8R8G8B8, true}, {3, 7, D3DFMT_X8R8G8B8, true}};
    for (const Case& c : cases) {
        SoftwareDevice* device = SoftwareDevice::Create(c.w, c.h, c.format);
        // Creation reports failure by a null pointer alone, so the table's flag is compared with
        // the pointer. The 3x7 row shows that sizes need not be even, square or powers of two.
        EXPECT_EQ(device != nullptr, c.ok) << c.w << "x" << c.h << " format " << c.format;
        if (!device) continue;
        EXPECT_EQ(device->BackBufferWidth(), c.w);
        EXPECT_EQ(device->BackBufferHeight(), c.h);
        EXPECT_EQ(device->BackBufferFormat(), c.format);
        // Cleared to 0; an X8R8G8B8 target has no alpha and reads 255.
        std::uint32_t cleared = c.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u;
        EXPECT_EQ(device->ReadBackBuffer(), std::vector<std::uint32_t>(c.w * c.h, cleared));
        // A return of 0 shows that Create hands out exactly one reference and that reading the
        // back buffer keeps none.
        EXPECT_EQ(device->Release(), 0u);
    }
}

using DeviceObjects = DeviceTest;

// The starting counts are taken after the fixture has made its device, so the checks below work on
// differences from that point and not on absolute numbers.
TEST_F(DeviceObjects, ReferenceCountsAndLiveObjects) {
    LiveObjects start = CountLiveObjects();
    // Create leaves the count at 1, so AddRef returns 2 and the matching Release returns 1. The
    // device stays alive for the fixture to release.
    EXPECT_EQ(device->AddRef(), 2u);
    EXPECT_EQ(device->Release(), 1u);

    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    IDirect3DVertexBuffer9* vb = nullptr;
    // 112 bytes are four vertices of 28 bytes: four position floats, one diffuse word and two
    // texture floats, seven 4-byte fields in all. The 12 bytes of the index buffer hold six 16-bit
    // indices, enough for one quad.
    ASSERT_EQ(device->CreateVertexBuffer(112, D3DUSAGE_WRITEONLY, kFvf, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr),
              D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    // The back-buffer surface enters the live count once it has been asked for, which is why the
    // total below rises by four and not by three.
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface), D3D_OK);

    LiveObjects now = CountLiveObjects();
    EXPECT_EQ(now.textures, start.textures + 1);
    EXPECT_EQ(now.vertexBuffers, start.vertexBuffers + 1);
    EXPECT_EQ(now.indexBuffers, start.indexBuffers + 1);
    EXPECT_EQ(now.surfaces, start.surfaces + 1);
    EXPECT_EQ(now.total(), start.total() + 4);

    // An object counts as live until its last reference goes: the Release that returns 1 leaves
    // the texture count raised, and the one that returns 0 lowers it again.
    EXPECT_EQ(texture->AddRef(), 2u);
    EXPECT_EQ(texture->Release(), 1u);
    EXPECT_EQ(CountLiveObjects().textures, start.textures + 1);
    EXPECT_EQ(texture->Release(), 0u);
    EXPECT_EQ(CountLiveObjects().textures, start.textures);
    EXPECT_EQ(vb->Release(), 0u);
    EXPECT_EQ(ib->Release(), 0u);
    EXPECT_EQ(surface->Release(), 0u);
    EXPECT_EQ(CountLiveObjects().total(), start.total());
}

// The vertex buffer is bound and the surface is held when the device goes, yet the device's
// Release returns 0. Neither a child object nor a binding may therefore add to the device's own
// reference count.
TEST_F(DeviceObjects, ObjectsOutliveTheirDevice) {
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(28, 0, kFvf, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface), D3D_OK);
    device->SetStreamSource(0, vb, 0, 28);
    // With logging on, the buffer and surface calls further down run after the device that kept
    // the log is gone, so they must not reach back into it.
    device->SetCallLogging(true);
    EXPECT_EQ(device->Release(), 0u);
    // TearDown skips its own Release when this is null. Leaving the old pointer here would release
    // a destroyed device a second time.
    device = nullptr;

    void* data = nullptr;
    EXPECT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    // Writing the full 28 bytes needs storage that belongs to the buffer and did not go away with
    // the device.
    std::memset(data, 0xAB, 28);
    EXPECT_EQ(vb->Unlock(), D3D_OK);
    D3DSURFACE_DESC desc{};
    EXPECT_EQ(surface->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 16u);
    // The pointer starts at a dummy non-null value, so the null check below passes only if
    // GetDevice writes the null itself when it fails.
    IDirect3DDevice9* owner = reinterpret_cast<IDirect3DDevice9*>(1);
    EXPECT_EQ(vb->GetDevice(&owner), D3DERR_INVALIDCALL);
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(vb->Release(), 0u);
    EXPECT_EQ(surface->Release(), 0u);
}

TEST_F(DeviceObjects, BackBufferSurfaceDescribesTheTarget) {
    IDirect3DSurface9* first = nullptr;
    IDirect3DSurface9* second = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &first), D3D_OK);
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &second), D3D_OK);
    EXPECT_EQ(first, second);  // one surface, two references
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(first->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 16u);
    EXPECT_EQ(desc.Height, 16u);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(desc.Type, D3DRTYPE_SURFACE);

    // Writes through a lock land in the back buffer.
    D3DLOCKED_RECT locked{};
    // A RECT lists left, top, right and bottom, so this locks columns 2 to 3 of rows 3 to 4. The
    // returned pointer addresses pixel (2,3), while the pitch remains that of a whole row: 16
    // pixels of 4 bytes, or 64.
    RECT rect{2, 3, 4, 5};
    ASSERT_EQ(first->LockRect(&locked, &rect, 0), D3D_OK);
    EXPECT_EQ(locked.Pitch, 16 * 4);
    static_cast<std::uint32_t*>(locked.pBits)[0] = 0x12345678u;
    EXPECT_EQ(first->UnlockRect(), D3D_OK);
    EXPECT_EQ(device->Pixel(2, 3), 0x12345678u);

    // Both pointers name the same surface, so the first Release leaves one reference and the
    // second destroys it. No Keep is used, since the counts themselves are under test.
    EXPECT_EQ(first->Release(), 1u);
    EXPECT_EQ(second->Release(), 0u);

    IDirect3DSurface9* none = nullptr;
    // The first argument selects the swap chain and the second the back buffer. The device has one
    // of each, so index 1 is refused in either place and the out pointer is left null.
    EXPECT_EQ(device->GetBackBuffer(1, 0, D3DBACKBUFFER_TYPE_MONO, &none), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetBackBuffer(0, 1, D3DBACKBUFFER_TYPE_MONO, &none), D3DERR_INVALIDCALL);
    EXPECT_EQ(none, nullptr);
}

TEST_F(DeviceObjects, TexturesTakeTwoFormatsAndReportTheirPitch) {
    struct Case {
        UINT w, h;
        D3DFORMAT format;
        HRESULT result;
    } cases[] = {{5, 3, D3DFMT_A8R8G8B8, D3D_OK},
                 {64, 64, D3DFMT_X8R8G8B8, D3D_OK},
                 {5, 3, D3DFMT_L8, D3DERR_INVALIDCALL},
                 {5, 3, D3DFMT_R8G8B8, D3DERR_INVALIDCALL},
                 {5, 3, D3DFMT_UNKNOWN, D3DERR_INVALIDCALL},
                 {0, 3, D3DFMT_A8R8G8B8, D3DERR_INVALIDCALL},
                 {5, 0, D3DFMT_A8R8G8B8, D3DERR_INVALIDCALL}};
    for (const Case& c : cases) {
        // Starting from a dummy non-null pointer proves that a refused creation clears the out
        // parameter. A caller can then test the pointer as well as the result.
        IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(1);
        EXPECT_EQ(device->CreateTexture(c.w, c.h, 1, 0, c.format, D3DPOOL_MANAGED, &texture, nullptr), c.result)
            << c.w << "x" << c.h << " format " << c.format;
        if (c.result != D3D_OK) {
            EXPECT_EQ(texture, nullptr);
            continue;
        }
        // Kept before the assertions that follow, so an early return from a failed ASSERT does not
        // leak the texture into the fixture's final count.
        Keep(texture);
        EXPECT_EQ(texture->GetLevelCount(), 1u);
        D3DSURFACE_DESC desc{};
        ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
        EXPECT_EQ(desc.Width, c.w);
        EXPECT_EQ(desc.Height, c.h);
        EXPECT_EQ(desc.Format, c.format);
        // With a single level, index 0 is the last valid one and level 1 must be refused.
        EXPECT_EQ(texture->GetLevelDesc(1, &desc), D3DERR_INVALIDCALL);

        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // The pitch may exceed the row's own bytes, for instance 20 for the 5-texel row. Code that
        // fills a texture must therefore step by Pitch and not by width times 4.
        EXPECT_GE(locked.Pitch, static_cast<INT>(c.w * 4));
        EXPECT_EQ(locked.Pitch % 4, 0);
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
        EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
        // The first unlock ended the lock, so a second has nothing to end and reports an error.
        // Locks and unlocks have to pair one to one.
        EXPECT_EQ(texture->UnlockRect(0), D3DERR_INVALIDCALL);
    }
}

TEST_F(DeviceObjects, TextureLockRectanglesAddressTheirCorner) {
    IDirect3DTexture9* texture = MakeTexture(5, 3, std::vector<std::uint32_t>(15, 0));
    D3DLOCKED_RECT whole{}, part{};
    // This lock only fetches the base address. It is ended at once because a texture that is
    // already locked refuses another lock. The comparison below relies on the storage staying in
    // place between the two locks.
    ASSERT_EQ(texture->LockRect(0, &whole, nullptr, 0), D3D_OK);
    texture->UnlockRect(0);
    // Right and bottom are exclusive, so 5 and 3 reach exactly to the edges of the 5x3 texture and
    // are still valid.
    RECT rect{1, 2, 5, 3};
    ASSERT_EQ(texture->LockRect(0, &part, &rect, 0), D3D_OK);
    texture->UnlockRect(0);
    // Left 1 and top 2 put the corner two full rows plus one 4-byte texel after the base, hence 2
    // * Pitch + 4.
    EXPECT_EQ(static_cast<std::uint8_t*>(part.pBits) - static_cast<std::uint8_t*>(whole.pBits), 2 * whole.Pitch + 4);

    // In order: one column too wide, one row too tall, a negative left edge, an empty width from 2
    // to 2, and a bottom of 1 above a top of 2.
    RECT bad[] = {{0, 0, 6, 3}, {0, 0, 5, 4}, {-1, 0, 2, 2}, {2, 0, 2, 2}, {0, 2, 3, 1}};
    for (const RECT& r : bad) EXPECT_EQ(texture->LockRect(0, &part, &r, 0), D3DERR_INVALIDCALL);
}

// In Direct3D a discard lock lets the driver drop the old contents. This device promises more:
// bytes that are not rewritten keep their values.
TEST_F(DeviceObjects, BufferContentsSurviveDiscardLocks) {
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(112, D3DUSAGE_WRITEONLY, kFvf, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    Keep(vb);
    std::uint8_t* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, reinterpret_cast<void**>(&data), D3DLOCK_DISCARD), D3D_OK);
    // Each byte holds its own offset. The highest is 111, which fits in a byte, so a shifted or
    // lost byte shows up as a wrong value.
    for (int i = 0; i < 112; ++i) data[i] = static_cast<std::uint8_t>(i);
    vb->Unlock();
    // Only part of the buffer is rewritten; the rest must still be there.
    ASSERT_EQ(vb->Lock(0, 0, reinterpret_cast<void**>(&data), D3DLOCK_DISCARD), D3D_OK);
    data[0] = 200;
    vb->Unlock();
    ASSERT_EQ(vb->Lock(0, 0, reinterpret_cast<void**>(&data), D3DLOCK_DISCARD), D3D_OK);
    EXPECT_EQ(data[0], 200);
    // ASSERT stops at the first wrong byte, so lost contents give one message and not up to 111.
    for (int i = 1; i < 112; ++i) ASSERT_EQ(data[i], i);
    vb->Unlock();

    D3DVERTEXBUFFER_DESC desc{};
    ASSERT_EQ(vb->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Size, 112u);
    EXPECT_EQ(desc.FVF, kFvf);
    EXPECT_EQ(desc.Usage, D3DUSAGE_WRITEONLY);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
}

TEST_F(DeviceObjects, BufferLockRanges) {
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(112, 0, kFvf, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    Keep(vb);
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(112, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
    Keep(ib);
    void* whole = nullptr;
    // The base address is remembered so that each accepted lock can be checked to start exactly at
    // its offset.
    ASSERT_EQ(vb->Lock(0, 0, &whole, 0), D3D_OK);
    vb->Unlock();

    // A size of 0 is accepted at offsets up to and including 112, the very end. Otherwise offset
    // plus size may reach 112 but not pass it: 100+12 fits and 100+13 does not. In the last row
    // 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits, so a bounds check that simply adds the two would
    // wrongly let it through.
    struct Case {
        UINT offset, size;
        bool ok;
    } cases[] = {{0, 0, true},   {0, 112, true},   {16, 0, true},  {100, 12, true}, {112, 0, true},
                 {100, 13, false}, {0, 113, false}, {113, 0, false}, {0xFFFFFFF0u, 0x20, false}};
    for (const Case& c : cases) {
        // Reset for each case, so that a null after a refused lock must come from that very call.
        void* data = reinterpret_cast<void*>(1);
        HRESULT hr = vb->Lock(c.offset, c.size, &data, 0);
        EXPECT_EQ(hr == D3D_OK, c.ok) << "vertex buffer " << c.offset << "+" << c.size;
        if (c.ok) {
            EXPECT_EQ(static_cast<std::uint8_t*>(data) - static_cast<std::uint8_t*>(whole), c.offset);
            vb->Unlock();
        } else {
            EXPECT_EQ(data, nullptr);
        }
        // The index buffer has the same 112 bytes and must follow the same range rules. Only its
        // result is compared, not the address it returns.
        hr = ib->Lock(c.offset, c.size, &data, 0);
        EXPECT_EQ(hr == D3D_OK, c.ok) << "index buffer " << c.offset << "+" << c.size;
        if (c.ok) ib->Unlock();
    }
    EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);  // not locked
}

TEST_F(DeviceObjects, BufferCreationArguments) {
    // Starts non-null to show that a zero-length request clears the out pointer as well as
    // failing.
    IDirect3DVertexBuffer9* vb = reinterpret_cast<IDirect3DVertexBuffer9*>(1);
    EXPECT_EQ(device->CreateVertexBuffer(0, 0, kFvf, D3DPOOL_MANAGED, &vb, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(vb, nullptr);
    // More than the device has memory for fails cleanly.
    EXPECT_EQ(device->CreateVertexBuffer(0xFFFFFFF0u, 0, kFvf, D3DPOOL_MANAGED, &vb, nullptr),
              D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(vb, nullptr);

    struct Case {
        D3DFORMAT format;
        HRESULT result;
    } cases[] = {{D3DFMT_INDEX16, D3D_OK}, {D3DFMT_INDEX32, D3D_OK}, {D3DFMT_A8R8G8B8, D3DERR_INVALIDCALL}};
    for (const Case& c : cases) {
        IDirect3DIndexBuffer9* ib = nullptr;
        EXPECT_EQ(device->CreateIndexBuffer(240000, D3DUSAGE_WRITEONLY, c.format, D3DPOOL_MANAGED, &ib, nullptr),
                  c.result);
        // A refused format leaves nothing to describe or release. Accepted buffers are released
        // inside the loop, so Keep is not needed.
        if (!ib) continue;
        D3DINDEXBUFFER_DESC desc{};
        ASSERT_EQ(ib->GetDesc(&desc), D3D_OK);
        EXPECT_EQ(desc.Size, 240000u);
        EXPECT_EQ(desc.Format, c.format);
        ib->Release();
    }
}

TEST_F(DeviceObjects, StatesStartAtDirect3DDefaults) {
    struct Case {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } cases[] = {{D3DRS_ZENABLE, 0},          {D3DRS_ALPHATESTENABLE, 0}, {D3DRS_SRCBLEND, D3DBLEND_ONE},
                 {D3DRS_DESTBLEND, D3DBLEND_ZERO}, {D3DRS_CULLMODE, D3DCULL_CCW}, {D3DRS_ALPHAREF, 0},
                 {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS}, {D3DRS_ALPHABLENDENABLE, 0}, {D3DRS_LIGHTING, 1},
                 {D3DRS_BLENDOP, D3DBLENDOP_ADD}, {D3DRS_SHADEMODE, 2},        {D3DRS_FILLMODE, 3}};
    for (const Case& c : cases) {
        // This filler matches none of the expected values, so a getter that returned D3D_OK
        // without writing would be caught.
        DWORD value = 0xDEADu;
        EXPECT_EQ(device->GetRenderState(c.state, &value), D3D_OK);
        EXPECT_EQ(value, c.value) << "render state " << c.state;
    }
    // Stage 0 starts out multiplying texture and current colour while stage 1 starts disabled, so
    // a program that sets no stage states gets single-texture output.
    EXPECT_EQ(device->TextureStageStateValue(0, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
    EXPECT_EQ(device->TextureStageStateValue(0, D3DTSS_COLORARG1), D3DTA_TEXTURE);
    EXPECT_EQ(device->TextureStageStateValue(0, D3DTSS_COLORARG2), D3DTA_CURRENT);
    EXPECT_EQ(device->TextureStageStateValue(0, D3DTSS_ALPHAOP), DWORD(D3DTOP_SELECTARG1));
    EXPECT_EQ(device->TextureStageStateValue(0, D3DTSS_ALPHAARG1), D3DTA_TEXTURE);
    EXPECT_EQ(device->TextureStageStateValue(1, D3DTSS_COLOROP), DWORD(D3DTOP_DISABLE));
    EXPECT_EQ(device->SamplerStateValue(0, D3DSAMP_MINFILTER), DWORD(D3DTEXF_POINT));
    EXPECT_EQ(device->SamplerStateValue(0, D3DSAMP_MAGFILTER), DWORD(D3DTEXF_POINT));
    EXPECT_EQ(device->SamplerStateValue(0, D3DSAMP_MIPFILTER), DWORD(D3DTEXF_NONE));
    // Sampler 7 stands in for the higher samplers, showing that the defaults are not applied to
    // sampler 0 alone.
    EXPECT_EQ(device->SamplerStateValue(7, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_WRAP));
    EXPECT_EQ(device->SamplerStateValue(7, D3DSAMP_ADDRESSV), DWORD(D3DTADDRESS_WRAP));
    // Starts at 1 so that the 0 checked below has to come from the device.
    DWORD fvf = 1;
    EXPECT_EQ(device->GetFVF(&fvf), D3D_OK);
    EXPECT_EQ(fvf, 0u);
    EXPECT_EQ(device->BoundTexture(0), nullptr);
    EXPECT_EQ(device->BoundStreamSource(), nullptr);
    EXPECT_EQ(device->BoundIndices(), nullptr);
}

TEST_F(DeviceObjects, SettersStoreAndRejectOutOfRange) {
    // The setters are read back through the matching getters. What is checked here is storage
    // alone; nothing is drawn with these values.
    EXPECT_EQ(device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_BOTHSRCALPHA), D3D_OK);
    DWORD value = 0;
    device->GetRenderState(D3DRS_SRCBLEND, &value);
    EXPECT_EQ(value, DWORD(D3DBLEND_BOTHSRCALPHA));
    EXPECT_EQ(device->SetFVF(kFvf), D3D_OK);
    device->GetFVF(&value);
    EXPECT_EQ(value, kFvf);
    EXPECT_EQ(device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE2X), D3D_OK);
    EXPECT_EQ(device->TextureStageStateValue(0, D3DTSS_ALPHAOP), DWORD(D3DTOP_MODULATE2X));
    EXPECT_EQ(device->SetSamplerState(3, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC), D3D_OK);
    EXPECT_EQ(device->SamplerStateValue(3, D3DSAMP_MINFILTER), DWORD(D3DTEXF_ANISOTROPIC));

    EXPECT_EQ(device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(100000), 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(100000), &value), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetRenderState(D3DRS_SRCBLEND, nullptr), D3DERR_INVALIDCALL);
    // Texture stage 8, sampler 16 and stream 16 are refused even though the other arguments are
    // plain, so the index check comes before the value is stored. Clearing a slot with null is
    // held to the same range.
    EXPECT_EQ(device->SetTextureStageState(8, D3DTSS_COLOROP, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetSamplerState(16, D3DSAMP_MINFILTER, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetTexture(8, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetStreamSource(16, nullptr, 0, 28), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetPixelShader(nullptr), D3D_OK);
    // Scenes do not nest: a second BeginScene fails until EndScene closes the first, and an
    // EndScene without an open scene fails too.
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
}

TEST_F(DeviceObjects, BindingsOfAnotherDeviceAreRefusedAndDeadObjectsUnbind) {
    SoftwareDevice* other = SoftwareDevice::Create(4, 4);
    IDirect3DVertexBuffer9* foreign = nullptr;
    ASSERT_EQ(other->CreateVertexBuffer(28, 0, kFvf, D3DPOOL_MANAGED, &foreign, nullptr), D3D_OK);
    // The buffer is valid but belongs to the other device, and a device accepts only resources it
    // created itself.
    EXPECT_EQ(device->SetStreamSource(0, foreign, 0, 28), D3DERR_INVALIDCALL);
    foreign->Release();
    other->Release();

    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(112, 0, kFvf, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    device->SetTexture(0, texture);
    device->SetStreamSource(0, vb, 0, 28);
    EXPECT_EQ(device->BoundTexture(0), texture);
    UINT stride = 0;
    EXPECT_EQ(device->BoundStreamSource(nullptr, &stride), vb);
    EXPECT_EQ(stride, 28u);
    // The test held the sole reference, so this destroys the texture although it is still bound.
    // Bindings do not keep objects alive. The device has to clear the slot when the object dies,
    // or a later draw would follow a dangling pointer.
    texture->Release();
    vb->Release();
    EXPECT_EQ(device->BoundTexture(0), nullptr);
    EXPECT_EQ(device->BoundStreamSource(), nullptr);
}

TEST_F(DeviceObjects, CallLogNamesObjectsByCreationNumber) {
    // Switching logging on is not itself logged: the expected list opens with the buffer creation.
    // Objects are numbered in creation order with the device as 0, so the vertex buffer becomes @1
    // and the texture @2.
    device->SetCallLogging(true);
    IDirect3DVertexBuffer9* vb = nullptr;
    device->CreateVertexBuffer(112, D3DUSAGE_WRITEONLY, kFvf, D3DPOOL_MANAGED, &vb, nullptr);
    IDirect3DTexture9* texture = nullptr;
    device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
    void* data = nullptr;
    vb->Lock(0, 0, &data, D3DLOCK_DISCARD);
    vb->Unlock();
    device->SetStreamSource(0, vb, 0, 28);
    device->SetTexture(0, nullptr);
    device->SetTexture(0, texture);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_BOTHSRCALPHA);
    DWORD fvf;
    device->GetFVF(&fvf);
    device->AddRef();
    device->Release();
    D3DLOCKED_RECT locked;
    RECT rect{0, 0, 4, 4};
    texture->LockRect(0, &locked, &rect, 0);
    texture->UnlockRect(0);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    // No index buffer is bound and the result is ignored, since only the log entry matters. The
    // call must be recorded whatever its outcome.
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
    texture->Release();
    vb->Release();

    // Device calls appear bare and object calls carry an @number prefix. Out pointers are left out
    // and numbers are decimal: 324 is kFvf (0x144), 8192 is D3DLOCK_DISCARD (0x2000) and
    // 4278190080 is the clear colour 0xFF000000. Changing this format breaks the comparison, as
    // the strings must match exactly.
    std::vector<std::string> expected = {"CreateVertexBuffer 112 8 324 1",
                                         "CreateTexture 4 4 1 0 21 1",
                                         "@1.Lock 0 0 8192",
                                         "@1.Unlock",
                                         "SetStreamSource 0 @1 0 28",
                                         "SetTexture 0 null",
                                         "SetTexture 0 @2",
                                         "SetRenderState 19 12",
                                         "GetFVF",
                                         "AddRef",
                                         "Release",
                                         "@2.LockRect 0 0,0,4,4 0",
                                         "@2.UnlockRect 0",
                                         "Clear 0 null 1 4278190080 1 0",
                                         "DrawIndexedPrimitive 4 0 0 4 0 2",
                                         "@2.Release",
                                         "@1.Release"};
    EXPECT_EQ(device->CallLog(), expected);
    EXPECT_EQ(device->ObjectNumber(device), 0);
    EXPECT_EQ(device->ObjectNumber(vb), -1);  // released
    device->ClearCallLog();
    EXPECT_TRUE(device->CallLog().empty());
    // Switching logging off stops new entries, so the GetFVF that was recorded earlier now leaves
    // the cleared log empty.
    device->SetCallLogging(false);
    device->GetFVF(&fvf);
    EXPECT_TRUE(device->CallLog().empty());
}

TEST_F(DeviceObjects, FaultInjectionFailsTheNextCalls) {
    FaultInjection& faults = device->Faults();
    // A positive counter makes that many of the next calls fail and drops by one for each. The
    // methods have separate counters, so a fault set for one does not disturb the others.
    faults.failCreateVertexBuffer = 1;
    IDirect3DVertexBuffer9* vb = nullptr;
    EXPECT_TRUE(FAILED(device->CreateVertexBuffer(112, 0, kFvf, D3DPOOL_MANAGED, &vb, nullptr)));
    EXPECT_EQ(vb, nullptr);
    EXPECT_EQ(device->CreateVertexBuffer(112, 0, kFvf, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    Keep(vb);
    // The failed call used up the 1, and the successful call after it must leave 0 alone. Counting
    // on to -1 would turn the fault permanent.
    EXPECT_EQ(faults.failCreateVertexBuffer, 0);

    faults.failVertexBufferLocks = -1;  // every call
    void* data = nullptr;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(FAILED(vb->Lock(0, 0, &data, 0)));
    // A negative counter does not run out by itself, so it has to be set back to 0 by hand before
    // locks work again.
    faults.failVertexBufferLocks = 0;
    EXPECT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    vb->Unlock();

    faults.failCreateIndexBuffer = 2;
    IDirect3DIndexBuffer9* ib = nullptr;
    EXPECT_TRUE(FAILED(device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr)));
    EXPECT_TRUE(FAILED(device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr)));
    EXPECT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
    Keep(ib);
    faults.failIndexBufferLocks = 1;
    EXPECT_TRUE(FAILED(ib->Lock(0, 0, &data, 0)));
    EXPECT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
    ib->Unlock();

    faults.failCreateTexture = 1;
    IDirect3DTexture9* texture = nullptr;
    EXPECT_TRUE(FAILED(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr)));
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    Keep(texture);
    faults.failTextureLocks = 1;
    D3DLOCKED_RECT locked{};
    // An injected failure must leave the texture unlocked. Were it marked as locked, the next
    // LockRect would be refused as a second lock.
    EXPECT_TRUE(FAILED(texture->LockRect(0, &locked, nullptr, 0)));
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    texture->UnlockRect(0);

    faults.failGetBackBuffer = 1;
    IDirect3DSurface9* surface = nullptr;
    EXPECT_TRUE(FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface)));
    EXPECT_EQ(surface, nullptr);
    EXPECT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface), D3D_OK);
    Keep(surface);
}

TEST_F(DeviceObjects, HostFillsAndDrawsImagesClipped) {
    device->FillBackBuffer(0xFF102030u);
    EXPECT_EQ(device->Pixel(0, 0), 0xFF102030u);
    EXPECT_EQ(device->Pixel(15, 15), 0xFF102030u);
    EXPECT_EQ(device->Pixel(16, 0), 0u);  // outside

    // A 3x2 image placed partly off the left and top edges, and one off the
    // bottom-right corner: only the parts inside are copied.
    std::vector<std::uint32_t> image = {1, 2, 3, 4, 5, 6};
    device->DrawImage(image.data(), 3, 2, -1, -1);
    // At offset (-1,-1) the image's first row and first column fall outside. Its second row is 4,
    // 5, 6, so 5 lands on (0,0) and 6 on (1,0), and the neighbouring pixels keep the fill colour.
    EXPECT_EQ(device->Pixel(0, 0), 5u);
    EXPECT_EQ(device->Pixel(1, 0), 6u);
    EXPECT_EQ(device->Pixel(2, 0), 0xFF102030u);
    EXPECT_EQ(device->Pixel(0, 1), 0xFF102030u);
    device->DrawImage(image.data(), 3, 2, 14, 15);
    // From (14,15) only the first row fits, and only its first two texels: columns 14 and 15
    // receive 1 and 2.
    EXPECT_EQ(device->Pixel(14, 15), 1u);
    EXPECT_EQ(device->Pixel(15, 15), 2u);
    device->DrawImage(image.data(), 3, 2, 1000000, -1000000);  // wholly outside
    device->DrawImage(image.data(), 3, 2, 20, 0);               // off the right edge only
    device->DrawImage(image.data(), 3, 2, -5, 0);               // off the left edge only
    device->DrawImage(nullptr, 3, 2, 0, 0);
    device->DrawImage(image.data(), -3, 2, 0, 0);
    // A null image and a negative width are ignored, as are the placements outside, so the 5 from
    // the first image is still there.
    EXPECT_EQ(device->Pixel(0, 0), 5u);
}

TEST(SoftwareDeviceX8, TargetAlphaAlwaysReadsOpaque) {
    SoftwareDevice* device = SoftwareDevice::Create(4, 4, D3DFMT_X8R8G8B8);
    // Three ways of writing are tried in turn, a fill, an image and a clear, each with an alpha of
    // 0. All must read back with alpha 255, because the format stores none.
    device->FillBackBuffer(0x00123456u);
    EXPECT_EQ(device->Pixel(1, 1), 0xFF123456u);
    std::uint32_t clear = 0x00ABCDEFu;
    device->DrawImage(&clear, 1, 1, 0, 0);
    EXPECT_EQ(device->Pixel(0, 0), 0xFFABCDEFu);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00010203u, 1.0f, 0);
    EXPECT_EQ(device->Pixel(3, 3), 0xFF010203u);
    device->Release();
}

TEST_F(DeviceObjects, ClearFillsItsRectanglesClipped) {
    // The far corner is exclusive, so the first rectangle covers just (1,1) and (2,1). The second
    // runs past the 16x16 target and is cut down to columns and rows 14 and 15.
    D3DRECT rects[] = {{1, 1, 3, 2}, {14, 14, 40, 40}};
    EXPECT_EQ(device->Clear(2, rects, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0), D3D_OK);
    EXPECT_EQ(device->Pixel(1, 1), 0xFFFF0000u);
    EXPECT_EQ(device->Pixel(2, 1), 0xFFFF0000u);
    EXPECT_EQ(device->Pixel(3, 1), 0u);
    EXPECT_EQ(device->Pixel(1, 2), 0u);
    EXPECT_EQ(device->Pixel(15, 15), 0xFFFF0000u);
    // A count of 1 promises a rectangle, so a null list is an error. Clearing the whole target
    // takes a count of 0 with null.
    EXPECT_EQ(device->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
}

}  // namespace
}  // namespace pgfx::sw::testing
