// Benchmarks of the support library.
#include <benchmark/benchmark.h>

#include "support/numeric.h"

namespace {

void BM_SupportLerp(benchmark::State& state) {
    float t = 0.25f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pgfx::Lerp(10.0f, 20.0f, t));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SupportLerp);

}  // namespace
