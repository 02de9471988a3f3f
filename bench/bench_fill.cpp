// Fill rate of the software device's fast rasteriser, in pixels per second,
// with the plug-in's draw state: colour = texture x diffuse, alpha = 2 x
// texture alpha x diffuse alpha, SRCALPHA / INVSRCALPHA blending (blend
// mode 0), alpha test GREATER 0 as the engine leaves it, CLAMP addressing.
// Each runs with the device drawing on 1, 2 and 4 threads and on every
// processor this process may use (threads:0); the rates are of real time.
// BM_FillTurnedLinearFourPixelSpans is the turned fill on one thread with
// the SSE2 spans alone, as on a processor without AVX2.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "d3d9/software_device.h"
#include "d3d9/sw_span.h"
#include "d3d9/sw_tiles.h"

namespace {

using pgfx::sw::SoftwareDevice;

struct QuadVertex {
    float x, y, z, rhw;
    std::uint32_t diffuse;
    float u, v;
};

constexpr DWORD kFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr UINT kWidth = 640, kHeight = 480;

// A 640x480 device with a 256x256 texture and the given quads bound.
class FillScene {
public:
    FillScene(const std::vector<QuadVertex>& vertices, DWORD filter, int threads) {
        device_ = SoftwareDevice::Create(kWidth, kHeight);
        device_->SetDrawThreads(threads);
        device_->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture_, nullptr);
        D3DLOCKED_RECT locked{};
        texture_->LockRect(0, &locked, nullptr, 0);
        for (int y = 0; y < 256; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch);
            for (int x = 0; x < 256; ++x) row[x] = std::uint32_t((x ^ y) & 0xFF) << 24 | 0x00FF8040u | (x << 8);
        }
        texture_->UnlockRect(0);

        UINT bytes = static_cast<UINT>(vertices.size() * sizeof(QuadVertex));
        device_->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, kFvf, D3DPOOL_MANAGED, &vb_, nullptr);
        void* data = nullptr;
        vb_->Lock(0, 0, &data, D3DLOCK_DISCARD);
        std::memcpy(data, vertices.data(), bytes);
        vb_->Unlock();
        quads_ = static_cast<UINT>(vertices.size() / 4);
        device_->CreateIndexBuffer(quads_ * 12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib_, nullptr);
        ib_->Lock(0, 0, &data, 0);
        auto* indices = static_cast<std::uint16_t*>(data);
        for (UINT q = 0; q < quads_; ++q) {
            const std::uint16_t pattern[] = {0, 1, 2, 2, 1, 3};
            for (int k = 0; k < 6; ++k) indices[q * 6 + k] = static_cast<std::uint16_t>(q * 4 + pattern[k]);
        }
        ib_->Unlock();

        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
        device_->SetRenderState(D3DRS_ALPHAREF, 0);
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_BOTHSRCALPHA);
        device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE2X);
        for (D3DSAMPLERSTATETYPE s : {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER}) device_->SetSamplerState(0, s, filter);
        device_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device_->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        device_->SetTexture(0, texture_);
        device_->SetFVF(kFvf);
        device_->SetStreamSource(0, vb_, 0, sizeof(QuadVertex));
        device_->SetIndices(ib_);
        device_->FillBackBuffer(0xFF204060u);
    }
    ~FillScene() {
        texture_->Release();
        vb_->Release();
        ib_->Release();
        device_->Release();
    }

    // Draws every quad once, all the way to the pixels; returns the pixels drawn.
    std::uint64_t Draw() {
        std::uint64_t before = device_->PixelsDrawn();
        device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, quads_ * 4, 0, quads_ * 2);
        return device_->PixelsDrawn() - before;
    }

private:
    SoftwareDevice* device_ = nullptr;
    IDirect3DTexture9* texture_ = nullptr;
    IDirect3DVertexBuffer9* vb_ = nullptr;
    IDirect3DIndexBuffer9* ib_ = nullptr;
    UINT quads_ = 0;
};

// A quad of size w x h centred at (cx, cy), turned by `degrees`, the whole
// texture stretched over it, diffuse colour half transparent.
void AddQuad(std::vector<QuadVertex>& out, float cx, float cy, float w, float h, float degrees) {
    float c = std::cos(degrees * 3.14159265f / 180), s = std::sin(degrees * 3.14159265f / 180);
    const float sx[] = {-0.5f, 0.5f, -0.5f, 0.5f}, sy[] = {-0.5f, -0.5f, 0.5f, 0.5f};
    for (int k = 0; k < 4; ++k) {
        float x = sx[k] * w, y = sy[k] * h;
        out.push_back({cx + x * c - y * s, cy + x * s + y * c, 0, 1, 0x80FFFFFFu, sx[k] + 0.5f, sy[k] + 0.5f});
    }
}

// The benchmark's argument: the threads to draw on, 0 for every processor.
int Threads(const benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    return threads > 0 ? threads : pgfx::sw::DefaultDrawThreads();
}

void RunFill(benchmark::State& state, const std::vector<QuadVertex>& quads, DWORD filter) {
    FillScene scene(quads, filter, Threads(state));
    std::uint64_t pixels = 0;
    for (auto _ : state) pixels += scene.Draw();
    state.SetItemsProcessed(static_cast<std::int64_t>(pixels));
}

// Twenty layers per iteration, as the llvmpipe peer draws twenty between
// two glFinish calls, so that both wait for their threads as often.
constexpr int kLayers = 20;

// Full-screen quads, axis-aligned: the texture is magnified 2.5 x 1.9, so
// LINEAR really blends four texels at every pixel.
void BM_FillAxisAlignedLinear(benchmark::State& state) {
    std::vector<QuadVertex> quads;
    for (int layer = 0; layer < kLayers; ++layer) AddQuad(quads, 320, 240, 640, 480, 0);
    RunFill(state, quads, D3DTEXF_LINEAR);
}
#define PGFX_FILL_THREADS ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(0)->UseRealTime()
BENCHMARK(BM_FillAxisAlignedLinear)->PGFX_FILL_THREADS;

void BM_FillAxisAlignedPoint(benchmark::State& state) {
    std::vector<QuadVertex> quads;
    for (int layer = 0; layer < kLayers; ++layer) AddQuad(quads, 320, 240, 640, 480, 0);
    RunFill(state, quads, D3DTEXF_POINT);
}
BENCHMARK(BM_FillAxisAlignedPoint)->PGFX_FILL_THREADS;

// Quads turned by 30 degrees, partly off screen.
void BM_FillTurnedLinear(benchmark::State& state) {
    std::vector<QuadVertex> quads;
    for (int layer = 0; layer < kLayers; ++layer) AddQuad(quads, 320, 240, 600, 400, 30);
    RunFill(state, quads, D3DTEXF_LINEAR);
}
BENCHMARK(BM_FillTurnedLinear)->PGFX_FILL_THREADS;

void BM_FillTurnedLinearFourPixelSpans(benchmark::State& state) {
    pgfx::sw::SetWideSpans(false);
    BM_FillTurnedLinear(state);
    pgfx::sw::SetWideSpans(true);  // back on where the processor has AVX2
}
BENCHMARK(BM_FillTurnedLinearFourPixelSpans)->ArgName("threads")->Arg(1)->UseRealTime();

// 2000 small particles of 24x24 pixels, turned, spread over the screen.
void BM_FillParticles(benchmark::State& state) {
    std::vector<QuadVertex> quads;
    for (int i = 0; i < 2000; ++i)
        AddQuad(quads, float((i * 37) % 640), float((i * 53) % 480), 24, 24, float(i % 90));
    RunFill(state, quads, D3DTEXF_LINEAR);
}
BENCHMARK(BM_FillParticles)->PGFX_FILL_THREADS;

// One 640x480 frame of ten full-screen blended LINEAR layers; the time per
// iteration is the frame time.
void BM_FillFrameTenLayers(benchmark::State& state) {
    std::vector<QuadVertex> quads;
    for (int layer = 0; layer < 10; ++layer) AddQuad(quads, 320, 240, 640, 480, 0);
    RunFill(state, quads, D3DTEXF_LINEAR);
}
BENCHMARK(BM_FillFrameTenLayers)->Unit(benchmark::kMillisecond)->PGFX_FILL_THREADS;

}  // namespace
