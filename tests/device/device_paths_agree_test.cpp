// The fast rasteriser must give exactly the reference rasteriser's pixels:
// random scenes of triangles, quads and turned quads under random states
// are drawn through both and compared bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "d3d9/sw_span.h"
#include "device/device_fixture.h"

namespace pgfx::sw::testing {
namespace {

// Compares two rasterisers by drawing the same random scene through both and demanding equal
// pixels and equal drawn-pixel counts. A scene is plain data made by RandomScene from one
// generator; Render replays it on a new device with the chosen path and thread count, so the two
// runs share no device state. The random draws are taken in sequence, so adding or removing one
// changes the scenes that follow. The span width is a setting outside the device, which the
// RasterPaths fixture puts back after each test.
struct Scene {
    UINT width, height;
    D3DFORMAT format;
    std::vector<std::uint32_t> background;
    // If render is set, this is a render state and kind is ignored. Otherwise kind 0 means a
    // texture stage state and anything else a sampler state, applied to stage or sampler 0.
    struct State {
        bool render;
        DWORD kind, type, value;
    };
    std::vector<State> states;
    bool textured;
    UINT texW, texH;
    D3DFORMAT texFormat;
    std::vector<std::uint32_t> texels;
    // Three vertices per triangle with no sharing. At most 12 shapes of six vertices give 72, well
    // within 16-bit indices.
    std::vector<TestVertex> vertices;
};

Scene RandomScene(std::mt19937& rng) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // The generator's raw numbers are fixed by the standard, but how this distribution uses them
    // is not, so a scene number may mean a different scene with another standard library.
    auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    auto colour = [&]() -> std::uint32_t {
        // Mostly the values that matter: 0, 255 and halves; sometimes anything.
        const std::uint32_t levels[] = {0, 0x40, 0x80, 0xFF};
        std::uint32_t c = 0;
        for (int i = 0; i < 4; ++i) c = c << 8 | (pick(3) ? levels[pick(4)] : static_cast<std::uint32_t>(pick(256)));
        return c;
    };

    Scene s;
    // Sides run from 8 to 47, so many rows are not a whole number of four- or eight-pixel spans
    // and end in a partial one.
    s.width = 8 + pick(40);
    s.height = 8 + pick(40);
    s.format = pick(4) ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    for (UINT i = 0; i < s.width * s.height; ++i) s.background.push_back(colour());

    const DWORD ops[] = {D3DTOP_DISABLE, D3DTOP_SELECTARG1, D3DTOP_SELECTARG2, D3DTOP_MODULATE, D3DTOP_MODULATE2X,
                         D3DTOP_MODULATE4X, 7};
    const DWORD args[] = {D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTA_TEXTURE, 3};
    // A third of the scenes use the plug-in's own stage setup, the common
    // case; a third the engine's (the texture times the texture factor,
    // mostly white); the rest anything.
    const int stageSetup = pick(3);
    if (stageSetup == 0) {
        s.states.push_back({false, 0, D3DTSS_COLOROP, D3DTOP_MODULATE});
        s.states.push_back({false, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE});
        s.states.push_back({false, 0, D3DTSS_COLORARG2, D3DTA_DIFFUSE});
        s.states.push_back({false, 0, D3DTSS_ALPHAOP, D3DTOP_MODULATE2X});
        s.states.push_back({false, 0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE});
        // In stage 0 there is no earlier stage, so D3DTA_CURRENT stands for the diffuse colour.
        s.states.push_back({false, 0, D3DTSS_ALPHAARG2, D3DTA_CURRENT});
    } else if (stageSetup == 1) {
        s.states.push_back({false, 0, D3DTSS_COLOROP, D3DTOP_MODULATE});
        s.states.push_back({false, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE});
        s.states.push_back({false, 0, D3DTSS_COLORARG2, D3DTA_TFACTOR});
        s.states.push_back({false, 0, D3DTSS_ALPHAOP, pick(2) ? DWORD(D3DTOP_SELECTARG1) : DWORD(D3DTOP_MODULATE)});
        s.states.push_back({false, 0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE});
        s.states.push_back({false, 0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR});
        s.states.push_back({true, 0, D3DRS_TEXTUREFACTOR, pick(3) ? 0xFFFFFFFFu : colour()});
    } else {
        // The bounds passed to pick must equal the lengths of ops and args, 7 and 4. A larger
        // bound would read past the array.
        for (DWORD type : {D3DTSS_COLOROP, D3DTSS_ALPHAOP}) s.states.push_back({false, 0, type, ops[pick(7)]});
        for (DWORD type : {D3DTSS_COLORARG1, D3DTSS_COLORARG2, D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2})
            s.states.push_back({false, 0, type, args[pick(4)]});
    }
    const DWORD filters[] = {D3DTEXF_POINT, D3DTEXF_LINEAR, D3DTEXF_ANISOTROPIC};
    s.states.push_back({false, 1, D3DSAMP_MAGFILTER, filters[pick(3)]});
    s.states.push_back({false, 1, D3DSAMP_MINFILTER, filters[pick(3)]});
    s.states.push_back({false, 1, D3DSAMP_ADDRESSU, pick(2) ? DWORD(D3DTADDRESS_CLAMP) : DWORD(D3DTADDRESS_WRAP)});
    s.states.push_back({false, 1, D3DSAMP_ADDRESSV, pick(2) ? DWORD(D3DTADDRESS_CLAMP) : DWORD(D3DTADDRESS_WRAP)});

    // The last row is drawn from the generator for each scene, even when another row is then
    // chosen, so the number of draws does not depend on the choice.
    const std::pair<DWORD, DWORD> blends[] = {{D3DBLEND_BOTHSRCALPHA, D3DBLEND_INVSRCALPHA},
                                              {D3DBLEND_SRCALPHA, D3DBLEND_ONE},
                                              {D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR},
                                              {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
                                              {D3DBLEND_BLENDFACTOR, D3DBLEND_INVSRCALPHA},
                                              {D3DBLEND_ONE, D3DBLEND_INVSRCALPHA},
                                              {DWORD(1 + pick(13)), DWORD(1 + pick(11))}};
    auto blend = blends[pick(7)];
    s.states.push_back({true, 0, D3DRS_ALPHABLENDENABLE, DWORD(pick(4) != 0)});
    s.states.push_back({true, 0, D3DRS_SRCBLEND, blend.first});
    s.states.push_back({true, 0, D3DRS_DESTBLEND, blend.second});
    s.states.push_back({true, 0, D3DRS_BLENDOP, pick(4) ? DWORD(D3DBLENDOP_ADD) : DWORD(1 + pick(5))});
    s.states.push_back({true, 0, D3DRS_ALPHATESTENABLE, DWORD(pick(2))});
    s.states.push_back({true, 0, D3DRS_ALPHAFUNC, pick(2) ? DWORD(D3DCMP_GREATER) : DWORD(1 + pick(8))});
    s.states.push_back({true, 0, D3DRS_ALPHAREF, DWORD(pick(3) ? 0 : pick(256))});
    // The three values are the cull modes none, clockwise and counter-clockwise. Some quads below
    // are mirrored, so both windings meet them.
    s.states.push_back({true, 0, D3DRS_CULLMODE, DWORD(1 + pick(3))});

    s.textured = pick(5) != 0;
    // Sizes from 1 to 9 include single texels and sizes that are not powers of two, where wrapping
    // cannot be done by masking bits.
    s.texW = 1 + pick(9);
    s.texH = 1 + pick(9);
    s.texFormat = pick(4) ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    for (UINT i = 0; i < s.texW * s.texH; ++i) s.texels.push_back(colour());

    // Coordinates on the 1/256 grid, on whole or half pixels, or anywhere.
    auto coord = [&](double lo, double hi) {
        double v = real(lo, hi);
        // For 3.3 the three outcomes are 3, 3.5 and 3.3. The rounded ones make edges pass exactly
        // through pixel positions, ties that arbitrary values seldom hit.
        switch (pick(3)) {
            case 0: return static_cast<float>(std::round(v));
            case 1: return static_cast<float>(std::round(v * 2) / 2);
            default: return static_cast<float>(v);
        }
    };
    int shapes = 1 + pick(12);
    for (int n = 0; n < shapes; ++n) {
        double W = s.width, H = s.height;
        // Values 0 to 2 give a loose triangle, 3 to 5 an upright quad and 6 to 9 a turned one.
        int kind = pick(10);
        if (kind < 3) {  // a loose triangle, sometimes reaching far out
            double reach = pick(8) ? 10 : 1e7;
            for (int k = 0; k < 3; ++k)
                s.vertices.push_back(V(coord(-reach, W + reach), coord(-reach, H + reach), colour(),
                                       float(real(-1, 2)), float(real(-1, 2))));
            // Pad to a quad's six vertices with a degenerate triangle so that
            // triangles pair up as quads do.
            for (int k = 0; k < 3; ++k) s.vertices.push_back(V(0, 0));
            continue;
        }
        // A quad: corners TL, TR, BL, BR, turned about its centre, maybe
        // mirrored, in one colour or four, as the triangles (0,1,2), (2,1,3).
        double cx = real(-5, W + 5), cy = real(-5, H + 5), hw = real(0.2, W / 2 + 3), hh = real(0.2, H / 2 + 3);
        double angle = kind < 6 ? 0 : real(0, 6.2832);
        // A negative half width swaps left and right, which reverses the winding and mirrors the
        // texture, as texture coordinates follow the corner's sign and not its final position.
        if (pick(5) == 0) hw = -hw;
        bool oneColour = pick(3) != 0;
        std::uint32_t c0 = colour();
        float u0 = float(real(-0.5, 0.5)), v0 = float(real(-0.5, 0.5));
        float u1 = u0 + float(real(0.2, 2)), v1 = v0 + float(real(0.2, 2));
        TestVertex corners[4];
        const double sx[] = {-1, 1, -1, 1}, sy[] = {-1, -1, 1, 1};
        for (int k = 0; k < 4; ++k) {
            double x = sx[k] * hw, y = sy[k] * hh;
            float px = float(cx + x * std::cos(angle) - y * std::sin(angle));
            float py = float(cy + x * std::sin(angle) + y * std::cos(angle));
            // Equal limits make coord keep or round the given value. Each corner takes its own
            // choice, so one end of an edge may move and the other not, leaving an upright quad
            // slightly slanted.
            if (angle == 0) {
                px = coord(px, px);
                py = coord(py, py);
            }
            corners[k] = V(px, py, oneColour ? c0 : colour(), sx[k] < 0 ? u0 : u1, sy[k] < 0 ? v0 : v1);
        }
        // Corners 1 and 2 are copied into both triangles, so the shared diagonal has identical end
        // points on either side.
        for (int k : {0, 1, 2, 2, 1, 3}) s.vertices.push_back(corners[k]);
    }
    return s;
}

// The drawn count is kept beside the pixels because a pixel written with the colour it already had
// leaves no trace in the image.
struct Result {
    std::vector<std::uint32_t> pixels;
    std::uint64_t drawn;
};

Result Render(const Scene& s, RasterPath path, int threads = 1) {
    SoftwareDevice* device = SoftwareDevice::Create(s.width, s.height, s.format);
    device->SetRasterPath(path);
    device->SetDrawThreads(threads);
    // The background covers the whole target, so blending works on known, varied destination
    // colours.
    device->DrawImage(s.background.data(), static_cast<int>(s.width), static_cast<int>(s.height), 0, 0);
    for (const Scene::State& st : s.states) {
        if (st.render) device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(st.type), st.value);
        else if (st.kind == 0) device->SetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(st.type), st.value);
        else device->SetSamplerState(0, static_cast<D3DSAMPLERSTATETYPE>(st.type), st.value);
    }
    IDirect3DTexture9* texture = nullptr;
    if (s.textured) {
        device->CreateTexture(s.texW, s.texH, 1, 0, s.texFormat, D3DPOOL_MANAGED, &texture, nullptr);
        D3DLOCKED_RECT locked{};
        texture->LockRect(0, &locked, nullptr, 0);
        for (UINT y = 0; y < s.texH; ++y)
            std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch, s.texels.data() + y * s.texW,
                        s.texW * 4);
        texture->UnlockRect(0);
        device->SetTexture(0, texture);
    }
    IDirect3DVertexBuffer9* vb = nullptr;
    UINT bytes = static_cast<UINT>(s.vertices.size() * sizeof(TestVertex));
    device->CreateVertexBuffer(bytes, 0, kFvf, D3DPOOL_MANAGED, &vb, nullptr);
    void* data = nullptr;
    // A scene has at least one shape, so the size is never the zero that buffer creation refuses.
    vb->Lock(0, 0, &data, 0);
    std::memcpy(data, s.vertices.data(), bytes);
    vb->Unlock();
    IDirect3DIndexBuffer9* ib = nullptr;
    device->CreateIndexBuffer(static_cast<UINT>(s.vertices.size() * 2), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib,
                              nullptr);
    ib->Lock(0, 0, &data, 0);
    // Index i refers to vertex i, so the indexed draw takes the vertices in stored order.
    for (size_t i = 0; i < s.vertices.size(); ++i) static_cast<std::uint16_t*>(data)[i] = static_cast<std::uint16_t>(i);
    ib->Unlock();
    device->SetFVF(kFvf);
    device->SetStreamSource(0, vb, 0, sizeof(TestVertex));
    device->SetIndices(ib);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(s.vertices.size()), 0,
                                           static_cast<UINT>(s.vertices.size() / 3)),
              D3D_OK);
    Result r{device->ReadBackBuffer(), device->PixelsDrawn()};
    // Bindings hold no reference, so these releases must come after the draw. The pixels and the
    // count were copied out above, before the device goes.
    if (texture) texture->Release();
    vb->Release();
    ib->Release();
    device->Release();
    return r;
}

// Each span width of the fast rasteriser against the reference, on 1, 2, 3
// and 16 threads (the reference on one). The parameter: eight-pixel spans.
class RasterPaths : public ::testing::TestWithParam<bool> {
protected:
    // The span setting outlives the devices, so the four-pixel run must not leave it switched off
    // for later tests.
    void TearDown() override { SetWideSpans(true); }
};

TEST_P(RasterPaths, RandomScenesGiveIdenticalPixels) {
    const bool wide = GetParam();
    // The call returns the width actually in effect. Without this comparison, the eight-pixel run
    // could quietly test four-pixel spans again.
    if (SetWideSpans(wide) != wide) GTEST_SKIP() << "this processor has no AVX2: the eight-pixel spans cannot run here";
    for (int threads : {1, 2, 3, 16}) {
        SCOPED_TRACE(::testing::Message() << threads << " threads");
        // Seeding again for each thread count gives each one the same 400 scenes, so a failure on
        // 16 threads can be set against the run on one.
        std::mt19937 rng(20261222);
        int differing = 0;
        for (int scene = 0; scene < 400; ++scene) {
            Scene s = RandomScene(rng);
            Result reference = Render(s, RasterPath::Reference);
            Result fast = Render(s, RasterPath::Fast, threads);
            size_t first = 0;
            while (first < reference.pixels.size() && reference.pixels[first] == fast.pixels[first]) ++first;
            if (first == reference.pixels.size() && reference.drawn == fast.drawn) continue;
            ++differing;
            // The offset becomes a column by remainder and a row by division. If only the counts
            // differ, first equals the pixel total, and a scene 10 wide and 8 high reports (0,8),
            // one row below the image.
            ADD_FAILURE() << "scene " << scene << ": first difference at pixel (" << first % s.width << ","
                          << first / s.width << "), reference drawn " << reference.drawn << ", fast drawn "
                          << fast.drawn;
            // Five failures end this thread count only; the next one still runs.
            if (differing >= 5) break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SpanWidths, RasterPaths, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // The names replace the plain parameter index in test output. They
                             // must be unique and free of spaces or punctuation.
                             return info.param ? "EightPixels" : "FourPixels";
                         });

}  // namespace
}  // namespace pgfx::sw::testing
