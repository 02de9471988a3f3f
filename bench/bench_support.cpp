// Benchmarks of the support library: the helpers run per particle or per
// emitter every frame, the list walks run once per frame per list.
#include <benchmark/benchmark.h>

#include "support/linked_list.h"
#include "support/numeric.h"
#include "support/random.h"

namespace {

void BM_SupportLerp(benchmark::State& state) {
    float t = 0.25f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pgfx::Lerp(10.0f, 20.0f, t));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SupportLerp);

// A line emitter crossing the screen: clipped on two edges.
void BM_SupportClipSegment(benchmark::State& state) {
    const pgfx::Point2 min{-128.0f, -80.0f};
    const pgfx::Point2 max{768.0f, 480.0f};
    for (auto _ : state) {
        pgfx::Point2 p0{-300.0f, 100.0f};
        pgfx::Point2 p1{900.0f, 300.0f};
        benchmark::DoNotOptimize(pgfx::ClipSegment(p0, p1, min, max));
        benchmark::DoNotOptimize(p0);
        benchmark::DoNotOptimize(p1);
    }
}
BENCHMARK(BM_SupportClipSegment);

void BM_SupportNextRandomFraction(benchmark::State& state) {
    pgfx::ResetRandom();
    for (auto _ : state) benchmark::DoNotOptimize(pgfx::NextRandomFraction());
}
BENCHMARK(BM_SupportNextRandomFraction);

// The per-frame walk of a list of N elements with the callers' idiom.
void BM_SupportListWalk(benchmark::State& state) {
    pgfx::LinkedList* list = pgfx::ListCreate(sizeof(int));
    for (int i = 0; i < state.range(0); ++i) *static_cast<int*>(pgfx::ListAdd(list)) = i;
    for (auto _ : state) {
        int sum = 0;
        pgfx::ListFirst(list);
        while (void* element = pgfx::ListCurrent(list)) {
            sum += *static_cast<int*>(element);
            pgfx::ListNext(list);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    pgfx::ListDestroy(list);
}
BENCHMARK(BM_SupportListWalk)->Arg(100)->Arg(1000);

// Creating and releasing an emitter-sized element at the head of a list.
void BM_SupportListAddRemove(benchmark::State& state) {
    pgfx::LinkedList* list = pgfx::ListCreate(1024);
    for (int i = 0; i < 100; ++i) pgfx::ListAdd(list);
    for (auto _ : state) {
        void* element = pgfx::ListAdd(list);
        pgfx::ListRemove(list, element);
    }
    pgfx::ListDestroy(list);
}
BENCHMARK(BM_SupportListAddRemove);

}  // namespace
