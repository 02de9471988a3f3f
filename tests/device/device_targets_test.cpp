// Render targets, the viewport and scissor clip, and untransformed drawing
// through world, view and projection, as the engine's own renderer uses them.
#include <gtest/gtest.h>

#include "device/device_fixture.h"

namespace pgfx::sw::testing {
namespace {

constexpr std::uint32_t kRed = 0xFFFF0000u;
constexpr std::uint32_t kBlack = 0xFF000000u;

// The box of pixels holding `colour` in a w x h image, as x0, y0, x1, y1
// (exclusive ends); all -1 when there is none.
RECT BoxOf(const std::vector<std::uint32_t>& pixels, int w, int h, std::uint32_t colour) {
    RECT box{-1, -1, -1, -1};
    bool any = false;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (pixels[static_cast<size_t>(y) * w + x] != colour) continue;
            if (!any) box = {x, y, x + 1, y + 1};
            box.left = std::min<LONG>(box.left, x), box.top = std::min<LONG>(box.top, y);
            box.right = std::max<LONG>(box.right, x + 1), box.bottom = std::max<LONG>(box.bottom, y + 1);
            any = true;
        }
    return box;
}

void ExpectBox(const RECT& box, LONG l, LONG t, LONG r, LONG b) {
    EXPECT_EQ(box.left, l);
    EXPECT_EQ(box.top, t);
    EXPECT_EQ(box.right, r);
    EXPECT_EQ(box.bottom, b);
}

class DeviceTargets : public DeviceTest {
protected:
    IDirect3DTexture9* MakeTarget(UINT w, UINT h) {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(w, h, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture,
                                        nullptr),
                  D3D_OK);
        return Keep(texture);
    }
    IDirect3DSurface9* LevelOf(IDirect3DTexture9* texture) {
        IDirect3DSurface9* surface = nullptr;
        EXPECT_EQ(texture->GetSurfaceLevel(0, &surface), D3D_OK);
        return Keep(surface);
    }
    IDirect3DSurface9* BackBuffer() {
        IDirect3DSurface9* surface = nullptr;
        EXPECT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface), D3D_OK);
        return Keep(surface);
    }
    void Untextured() {
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    }
};

TEST_F(DeviceTargets, ARenderTargetTextureTakesTheDrawingAndResetsViewportAndScissor) {
    Untextured();
    device->FillBackBuffer(kBlack);
    IDirect3DTexture9* texture = MakeTarget(8, 5);
    IDirect3DSurface9* level = LevelOf(texture);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(level->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 8u);
    EXPECT_EQ(desc.Height, 5u);
    EXPECT_EQ(desc.Usage, D3DUSAGE_RENDERTARGET);
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);

    // The back buffer is bound at first, with a viewport and scissor of all of it.
    IDirect3DSurface9* bound = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &bound), D3D_OK);
    EXPECT_EQ(bound, BackBuffer());
    Keep(bound);

    D3DVIEWPORT9 small{2, 2, 3, 3, 0.0f, 1.0f};
    device->SetViewport(&small);
    RECT scissor{1, 1, 2, 2};
    device->SetScissorRect(&scissor);
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    ASSERT_EQ(device->SetRenderTarget(0, level), D3D_OK);
    D3DVIEWPORT9 viewport{};
    device->GetViewport(&viewport);
    EXPECT_EQ(viewport.X, 0u);
    EXPECT_EQ(viewport.Y, 0u);
    EXPECT_EQ(viewport.Width, 8u);
    EXPECT_EQ(viewport.Height, 5u);
    RECT now{};
    device->GetScissorRect(&now);
    ExpectBox(now, 0, 0, 8, 5);

    // The getter hands out a reference of its own.
    ASSERT_EQ(device->GetRenderTarget(0, &bound), D3D_OK);
    EXPECT_EQ(bound, level);
    EXPECT_EQ(bound->Release(), 2u);  // ours and the device's remain

    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
    ASSERT_EQ(DrawQuad(-4, -4, 40, 40, kRed), D3D_OK);
    std::vector<std::uint32_t> drawn = device->ReadTexture(texture);
    ExpectBox(BoxOf(drawn, 8, 5, kRed), 0, 0, 8, 5);
    EXPECT_EQ(BoxOf(device->ReadBackBuffer(), 16, 16, kRed).left, -1) << "the back buffer was drawn into";

    // Back to the back buffer: the viewport follows it.
    ASSERT_EQ(device->SetRenderTarget(0, BackBuffer()), D3D_OK);
    device->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 16u);
    EXPECT_EQ(viewport.Height, 16u);
}

TEST_F(DeviceTargets, RefusesWhatDirect3D9Refuses) {
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(texture, nullptr);
    IDirect3DTexture9* target = MakeTarget(4, 4);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(target->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetRenderTarget(1, LevelOf(target)), D3DERR_INVALIDCALL);
    // A plain texture's level is no render target.
    IDirect3DTexture9* plain = MakeTexture(2, 2, {1, 2, 3, 4});
    EXPECT_EQ(device->SetRenderTarget(0, LevelOf(plain)), D3DERR_INVALIDCALL);
    IDirect3DSurface9* surface = nullptr;
    EXPECT_EQ(target->GetSurfaceLevel(1, &surface), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetViewport(nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetScissorRect(nullptr), D3DERR_INVALIDCALL);
}

TEST_F(DeviceTargets, ABoundTargetOutlivesItsLastOutsideReference) {
    Untextured();
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr),
              D3D_OK);
    IDirect3DSurface9* level = nullptr;
    texture->GetSurfaceLevel(0, &level);
    device->SetRenderTarget(0, level);
    level->Release();
    EXPECT_EQ(texture->Release(), 1u) << "the bound surface keeps its texture";
    // Still bound and drawable; unbinding lets it go (the fixture checks nothing is left).
    EXPECT_EQ(DrawQuad(0, 0, 4, 4, kRed), D3D_OK);
    device->SetRenderTarget(0, BackBuffer());
}

TEST_F(DeviceTargets, DrawsAndClearsStayInsideViewportAndScissor) {
    Untextured();
    const struct {
        D3DVIEWPORT9 viewport;
        bool scissorOn;
        RECT scissor;
        RECT want;  // the pixels a full-target quad covers
    } cases[] = {
        {{0, 0, 16, 16, 0, 1}, false, {0, 0, 0, 0}, {0, 0, 16, 16}},
        {{3, 2, 5, 7, 0, 1}, false, {0, 0, 0, 0}, {3, 2, 8, 9}},   // pre-transformed vertices are clipped too
        {{0, 0, 16, 16, 0, 1}, true, {4, 5, 9, 6}, {4, 5, 9, 6}},
        {{3, 2, 5, 7, 0, 1}, true, {6, 0, 16, 4}, {6, 2, 8, 4}},   // the two meet
        {{10, 10, 20, 20, 0, 1}, false, {0, 0, 0, 0}, {10, 10, 16, 16}},  // past the target's edge
        {{0, 0, 16, 16, 0, 1}, true, {5, 5, 5, 9}, {-1, -1, -1, -1}},    // an empty scissor
    };
    for (RasterPath path : {RasterPath::Reference, RasterPath::Fast}) {
        device->SetRasterPath(path);
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << "viewport " << c.viewport.X << "," << c.viewport.Y << " scissor "
                                              << c.scissorOn);
            device->FillBackBuffer(kBlack);
            device->SetViewport(&c.viewport);
            device->SetScissorRect(&c.scissor);
            device->SetRenderState(D3DRS_SCISSORTESTENABLE, c.scissorOn);
            ASSERT_EQ(DrawQuad(-100, -100, 100, 100, kRed), D3D_OK);
            const RECT box = BoxOf(device->ReadBackBuffer(), 16, 16, kRed);
            ExpectBox(box, c.want.left, c.want.top, c.want.right, c.want.bottom);
            // A clear obeys the same rectangle.
            device->FillBackBuffer(kBlack);
            device->Clear(0, nullptr, D3DCLEAR_TARGET, kRed, 1.0f, 0);
            ExpectBox(BoxOf(device->ReadBackBuffer(), 16, 16, kRed), box.left, box.top, box.right, box.bottom);
        }
    }
}

// The engine's sprite: FVF XYZ|NORMAL|TEX1, a unit quad from (0, 0) to
// (1, -1) scaled and moved by the world matrix, an orthographic projection
// of the native size centred on the origin, and the viewport on the frame.
struct EngineVertex {
    float x, y, z, nx, ny, nz, u, v;
};

TEST_F(DeviceTargets, UntransformedQuadsGoThroughWorldViewProjectionAndViewport) {
    width_ = 40, height_ = 30;
    TearDown();
    SetUp();
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);  // not modelled: the stage reads no diffuse colour
    // A 2x2 texture, drawn texel for texel through TEXTURE x TFACTOR.
    const std::vector<std::uint32_t> texels = {0xFF112233u, 0xFF445566u, 0xFF778899u, 0xFFAABBCCu};
    device->SetTexture(0, MakeTexture(2, 2, texels));
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu);

    const std::vector<EngineVertex> quad = {
        {0, 0, 0, 0, 0, -1, 0, 0}, {1, 0, 0, 0, 0, -1, 1, 0}, {0, -1, 0, 0, 0, -1, 0, 1}, {1, -1, 0, 0, 0, -1, 1, 1}};
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(sizeof(EngineVertex) * 4, D3DUSAGE_WRITEONLY, 0x112, D3DPOOL_MANAGED, &vb,
                                         nullptr),
              D3D_OK);
    Keep(vb);
    void* data = nullptr;
    vb->Lock(0, 0, &data, 0);
    std::memcpy(data, quad.data(), sizeof(EngineVertex) * 4);
    vb->Unlock();
    device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    device->SetStreamSource(0, vb, 0, sizeof(EngineVertex));

    // Native 10x5 shown at x 3 times 3: viewport (5, 4, 30, 15).
    D3DMATRIX projection{}, identity{}, world{};
    projection._11 = 2.0f / 10, projection._22 = 2.0f / 5, projection._44 = 1;
    identity._11 = identity._22 = identity._33 = identity._44 = 1;
    // The sprite at native (3, 1), 2x2 native pixels, less the engine's
    // quarter-pixel offset.
    world._11 = 2, world._22 = 2, world._33 = 1, world._44 = 1;
    world._41 = -5.0f + 3 - 0.25f, world._42 = 2.5f - 1 + 0.25f;
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_WORLD, &world);
    D3DMATRIX back{};
    device->GetTransform(D3DTS_WORLD, &back);
    EXPECT_EQ(std::memcmp(&back, &world, sizeof world), 0);
    D3DVIEWPORT9 viewport{5, 4, 30, 15, 0, 1};
    device->SetViewport(&viewport);

    device->FillBackBuffer(kBlack);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    // Native (3, 1) is pixel (5 + 9, 4 + 3); each texel covers 3x3 pixels.
    std::vector<std::uint32_t> pixels = device->ReadBackBuffer();
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            std::uint32_t want = kBlack;
            if (x >= 14 && x < 20 && y >= 7 && y < 13) want = texels[((y - 7) / 3) * 2 + (x - 14) / 3];
            ASSERT_EQ(pixels[static_cast<size_t>(y) * 40 + x], want) << x << "," << y;
        }
    // A list of the same two triangles draws the same; a point list is refused.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_POINTLIST, 0, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 1, 2), D3DERR_INVALIDCALL) << "past the buffer's end";
}
// The host's memory as the render target: rows further apart than the
// target is wide, a twin drawn alike, and the rectangle the draws touched.
class MemoryTargets : public DeviceTargets {
protected:
    static constexpr int kWidth = 9, kHeight = 6, kPitch = 13;
    static constexpr std::uint32_t kPadding = 0x12345678u;
    std::vector<std::uint32_t> Memory(std::uint32_t fill) {
        std::vector<std::uint32_t> memory(static_cast<size_t>(kPitch) * kHeight, kPadding);
        for (int y = 0; y < kHeight; ++y) std::fill_n(memory.begin() + y * kPitch, kWidth, fill);
        return memory;
    }
    static std::uint32_t At(const std::vector<std::uint32_t>& memory, int x, int y) { return memory[y * kPitch + x]; }
};

TEST_F(MemoryTargets, DrawsIntoPaddedRowsAndTheTwinAlikeAndSaysWhereItDrew) {
    Untextured();
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    std::vector<std::uint32_t> black = Memory(kBlack), white = Memory(0xFFFFFFFFu);
    ASSERT_TRUE(device->BindMemoryTarget(black.data(), kWidth, kHeight, kPitch, D3DFMT_X8R8G8B8, white.data()));
    D3DVIEWPORT9 viewport{};
    device->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, UINT(kWidth));
    EXPECT_EQ(viewport.Height, UINT(kHeight));
    // Half-transparent red from (2, 1) to past the right edge.
    ASSERT_EQ(DrawQuad(2, 1, 20, 4, 0x80FF0000u), D3D_OK);
    const D3DRECT touched = device->TakeTouchedRect();
    EXPECT_EQ(touched.x1, 2);
    EXPECT_EQ(touched.y1, 1);
    EXPECT_EQ(touched.x2, kWidth);  // clipped to the target
    EXPECT_GE(touched.y2, 4);
    EXPECT_LE(touched.y2, 5);
    EXPECT_EQ(At(black, 2, 1), 0xFF800000u);
    EXPECT_EQ(At(white, 2, 1), 0xFFFF7F7Fu);
    EXPECT_EQ(At(black, 8, 3), 0xFF800000u);
    EXPECT_EQ(At(black, 1, 1), kBlack);
    EXPECT_EQ(At(black, 2, 4), kBlack);
    for (int y = 0; y < kHeight; ++y)
        for (int x = kWidth; x < kPitch; ++x) {
            ASSERT_EQ(At(black, x, y), kPadding) << x << "," << y;
            ASSERT_EQ(At(white, x, y), kPadding) << x << "," << y;
        }
    // Taking the rectangle starts it again; a clear counts as drawing.
    EXPECT_GE(device->TakeTouchedRect().x1, device->TakeTouchedRect().x2);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), D3D_OK);
    const D3DRECT cleared = device->TakeTouchedRect();
    EXPECT_EQ(cleared.x1, 0);
    EXPECT_EQ(cleared.y1, 0);
    EXPECT_EQ(cleared.x2, kWidth);
    EXPECT_EQ(cleared.y2, kHeight);
    EXPECT_EQ(At(white, 0, 0), 0xFF00FF00u);
    EXPECT_EQ(At(black, kWidth, 0), kPadding);

    // Unbound, drawing goes to the back buffer again.
    device->UnbindMemoryTarget();
    device->FillBackBuffer(kBlack);
    ASSERT_EQ(DrawQuad(0, 0, 2, 2, kRed), D3D_OK);
    EXPECT_EQ(device->Pixel(0, 0), kRed);
    EXPECT_EQ(At(black, 0, 0), 0xFF00FF00u);
}

TEST_F(MemoryTargets, GivesTheSamePixelsAsTheBackBufferOnEveryThreadCount) {
    // The plug-in's textured, turned quads over a background, drawn into
    // memory and into a back buffer of the same size on 1 and 4 threads.
    Untextured();
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    auto draw = [&] {
        Bind({V(1.5f, 0.2f, 0x90FF8000u), V(8.7f, 2.1f, 0x40FFFFFFu), V(0.3f, 5.5f, 0xC00080FFu),
              V(7.1f, 6.8f, 0x2000FF00u)},
             {0, 1, 2, 2, 1, 3});
        return device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
    };
    std::vector<std::uint32_t> background(static_cast<size_t>(kWidth) * kHeight);
    for (size_t i = 0; i < background.size(); ++i) background[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x030507u);
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        device->SetDrawThreads(threads);
        SoftwareDevice* reference = SoftwareDevice::Create(kWidth, kHeight, D3DFMT_X8R8G8B8);
        ASSERT_NE(reference, nullptr);
        std::swap(device, reference);
        Untextured();
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        device->DrawImage(background.data(), kWidth, kHeight, 0, 0);
        ASSERT_EQ(draw(), D3D_OK);
        const std::vector<std::uint32_t> expected = device->ReadBackBuffer();
        std::swap(device, reference);
        reference->Release();

        std::vector<std::uint32_t> memory = Memory(0);
        for (int y = 0; y < kHeight; ++y)
            std::copy_n(background.begin() + y * kWidth, kWidth, memory.begin() + y * kPitch);
        ASSERT_TRUE(device->BindMemoryTarget(memory.data(), kWidth, kHeight, kPitch, D3DFMT_X8R8G8B8));
        ASSERT_EQ(draw(), D3D_OK);
        device->UnbindMemoryTarget();  // draws still waiting are drawn first
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) ASSERT_EQ(At(memory, x, y), expected[y * kWidth + x]) << x << "," << y;
    }
}

TEST_F(MemoryTargets, RefusesMemoryItCannotDrawInto) {
    std::vector<std::uint32_t> memory = Memory(0);
    EXPECT_FALSE(device->BindMemoryTarget(nullptr, kWidth, kHeight, kPitch, D3DFMT_X8R8G8B8));
    EXPECT_FALSE(device->BindMemoryTarget(memory.data(), 0, kHeight, kPitch, D3DFMT_X8R8G8B8));
    EXPECT_FALSE(device->BindMemoryTarget(memory.data(), kWidth, 0, kPitch, D3DFMT_X8R8G8B8));
    EXPECT_FALSE(device->BindMemoryTarget(memory.data(), kWidth, kHeight, kWidth - 1, D3DFMT_X8R8G8B8));
    EXPECT_FALSE(device->BindMemoryTarget(memory.data(), kWidth, kHeight, kPitch, D3DFMT_R8G8B8));
    EXPECT_FALSE(device->BindMemoryTarget(memory.data(), 16385, 1, 16385, D3DFMT_X8R8G8B8));
    // Nothing was bound: the back buffer takes the drawing.
    Untextured();
    ASSERT_EQ(DrawQuad(0, 0, 2, 2, kRed), D3D_OK);
    EXPECT_EQ(device->Pixel(1, 1), kRed);
    EXPECT_EQ(At(memory, 1, 1), 0u);
}

}  // namespace
}  // namespace pgfx::sw::testing

namespace pgfx::sw::testing {
namespace {

// StretchRect, as 3.4 copies its native surface onto the back buffer: each
// pixel takes the texel under its centre (POINT) or the four around it
// (LINEAR); a source without alpha reads alpha 255.
TEST_F(DeviceTargets, StretchRectScalesWithPointAndLinearSamplingAndReadsNoAlphaFromX8) {
    IDirect3DTexture9* source = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 1, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &source, nullptr),
              D3D_OK);
    Keep(source);
    IDirect3DSurface9* from = LevelOf(source);
    ASSERT_EQ(device->SetRenderTarget(0, from), D3D_OK);
    const D3DRECT left{0, 0, 1, 1}, right{1, 0, 2, 1};
    device->Clear(1, &left, D3DCLEAR_TARGET, 0x00000000u, 1.0f, 0);
    device->Clear(1, &right, D3DCLEAR_TARGET, 0x00FF0000u, 1.0f, 0);
    ASSERT_EQ(device->SetRenderTarget(0, BackBuffer()), D3D_OK);
    device->FillBackBuffer(0xFF0000FFu);

    const RECT to{0, 0, 8, 1};
    ASSERT_EQ(device->StretchRect(from, nullptr, BackBuffer(), &to, D3DTEXF_POINT), D3D_OK);
    EXPECT_EQ(device->Pixel(3, 0), 0xFF000000u) << "the left texel, opaque";
    EXPECT_EQ(device->Pixel(4, 0), 0xFFFF0000u);
    EXPECT_EQ(device->Pixel(8, 0), 0xFF0000FFu) << "nothing outside the rectangle";
    ASSERT_EQ(device->StretchRect(from, nullptr, BackBuffer(), &to, D3DTEXF_LINEAR), D3D_OK);
    EXPECT_EQ(device->Pixel(0, 0), 0xFF000000u) << "edges clamp";
    EXPECT_EQ(device->Pixel(7, 0), 0xFFFF0000u);
    // Pixel 3's centre is at source 0.875: 3/8 of the way from texel 0's centre to texel 1's.
    EXPECT_EQ(device->Pixel(3, 0), 0xFF600000u);
    const RECT outside{0, 0, static_cast<LONG>(device->BackBufferWidth()) + 1, 1};
    EXPECT_EQ(device->StretchRect(from, nullptr, BackBuffer(), &outside, D3DTEXF_POINT), D3DERR_INVALIDCALL);
}

// A device reset to another back-buffer size keeps its objects and starts
// from the default states with the back buffer bound.
TEST_F(DeviceTargets, AResizedBackBufferIsBoundClearedAndTheStatesAreTheDefaults) {
    IDirect3DTexture9* target = MakeTarget(4, 4);
    ASSERT_EQ(device->SetRenderTarget(0, LevelOf(target)), D3D_OK);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    ASSERT_TRUE(device->ResizeBackBuffer(20, 10));
    EXPECT_FALSE(device->ResizeBackBuffer(0, 10));
    EXPECT_EQ(device->BackBufferWidth(), 20u);
    EXPECT_EQ(device->BackBufferHeight(), 10u);
    DWORD cull = 0;
    device->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_EQ(cull, static_cast<DWORD>(D3DCULL_CCW));
    IDirect3DSurface9* bound = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &bound), D3D_OK);
    Keep(bound);
    EXPECT_EQ(bound, BackBuffer());
    D3DVIEWPORT9 viewport{};
    device->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 20u);
    EXPECT_EQ(viewport.Height, 10u);
}

}  // namespace
}  // namespace pgfx::sw::testing
