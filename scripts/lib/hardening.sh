#!/usr/bin/env bash
# The checks that need builds of their own, run at the end of scripts/test.sh
# (or on their own: bash scripts/lib/hardening.sh). Each build holds only the
# plug-in, the platform stand-ins and the hardening tests (tests/hardening):
#   build-hardening-asan/  gcc with AddressSanitizer and UndefinedBehaviorSanitizer:
#                          PGFX_HARDENING_CALLS random script calls (default 1,000,000)
#                          and the resource accounting over 10,000 frames
#   build-hardening-tsan/  gcc with ThreadSanitizer: the handshake on two threads (the
#                          guarded calls and the layered fade-out) and
#                          frames drawn by the software device on several threads
#   the two libFuzzer targets for PGFX_FUZZ_SECONDS each (default 60), with
#                          clang (scripts/fuzz.sh); in CI a missing clang fails,
#                          elsewhere it is skipped with a message
# PGFX_FUZZ_SEED adds a seed of your own to the random calls. Exits non-zero
# on any failure.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
. scripts/lib/steps.sh
pgfx_say_failure_last hardening.sh
jobs=$(nproc 2>/dev/null || echo 2)
calls="${PGFX_HARDENING_CALLS:-1000000}"
fuzz_seconds="${PGFX_FUZZ_SECONDS:-60}"

configure() {  # folder, sanitizer
    cmake -S tests/hardening -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DPGFX_HARDENING_SANITIZER="$2" >/dev/null
}

# These builds compile the files that cmake/plugin_sources.cmake builds for
# AVX2 as every other build does, so that they run the eight-lane particle
# step and the eight-pixel spans where the processor has AVX2. Whatever
# processor builds them, their objects must hold AVX2 code (instructions on
# ymm registers); a file compiled without its flag holds none.
avx2_built() {  # build folder
    local name object count
    for name in particle_step_wide sw_span_wide; do
        object=$(find "$1" -name "$name.cpp.o" -print -quit)
        if [ -z "$object" ]; then
            echo "hardening.sh: $1 holds no $name.cpp.o" >&2
            exit 1
        fi
        count=$(objdump -d --no-show-raw-insn "$object" | grep -c '%ymm' || true)
        if [ "$count" -eq 0 ]; then
            echo "hardening.sh: $object holds no AVX2 code: it was built without -mavx2" >&2
            exit 1
        fi
        echo "$1: $name.cpp.o holds $count instructions on ymm registers"
    done
}

pgfx_step "Random script calls and resource accounting (AddressSanitizer, UndefinedBehaviorSanitizer)"
configure build-hardening-asan address,undefined
ninja -C build-hardening-asan -j"$jobs" test_hardening
avx2_built build-hardening-asan
PGFX_HARDENING_CALLS="$calls" build-hardening-asan/test_hardening \
    --gtest_filter='RandomScriptCalls.*:ResourceAccounting.*'

pgfx_step "Render handshake and the quad builder's turn table on two threads, frames drawn on several (ThreadSanitizer)"
configure build-hardening-tsan thread
ninja -C build-hardening-tsan -j"$jobs" test_hardening
avx2_built build-hardening-tsan
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build-hardening-tsan/test_hardening \
    --gtest_filter='HandshakeThreads.*:AngleCacheThreads.*:TiledFrames.*'

if command -v clang++ >/dev/null 2>&1; then
    pgfx_step "Fuzzers, $fuzz_seconds s each (libFuzzer)"
    bash scripts/fuzz.sh "$fuzz_seconds"
    avx2_built build-hardening-fuzz
elif [ "${CI:-}" = true ]; then
    echo "hardening.sh: clang++ is needed for the fuzzers (Debian: clang libclang-rt-14-dev)" >&2
    exit 1
else
    echo "hardening.sh: clang++ not found, so the fuzzers are skipped (Debian: clang libclang-rt-14-dev)." >&2
fi
echo "hardening.sh: all hardening checks passed"
