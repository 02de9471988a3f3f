#!/usr/bin/env bash
# Builds the two libFuzzer targets with clang and runs each for the given
# number of seconds (default 60):
#   fuzz_images  the image decoder, over every format it reads, from a seed
#                corpus of our own generated files (scripts/fuzz_images.sh,
#                build-fuzz/)
#   fuzz_calls   the 78 script functions and the engine's events, the input
#                bytes choosing every step and argument (build-hardening-fuzz/)
# Findings are written to build-fuzz/fuzz-artifacts/ and
# build-hardening-fuzz/artifacts/; the script exits non-zero if either
# fuzzer finds anything.
set -euo pipefail

seconds="${1:-60}"
case "$seconds" in
  ''|*[!0-9]*) echo "usage: $0 [seconds]  (a whole number of seconds for each fuzzer, got '$seconds')" >&2; exit 2 ;;
esac

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-hardening-fuzz"
jobs=$(nproc 2>/dev/null || echo 2)

command -v clang++ >/dev/null 2>&1 || { echo "$0: clang++ is needed for libFuzzer (Debian: clang libclang-rt-14-dev)" >&2; exit 1; }

failed=()
echo "== fuzz_images, ${seconds} s"
bash "$root/scripts/fuzz_images.sh" "$seconds" || failed+=("fuzz_images (inputs in build-fuzz/fuzz-artifacts/)")

echo "== fuzz_calls, ${seconds} s"
cmake -S "$root/tests/hardening" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DPGFX_HARDENING_SANITIZER=fuzzer >/dev/null
ninja -C "$build" -j"$jobs" fuzz_calls

corpus="$build/corpus"
artifacts="$build/artifacts"
mkdir -p "$corpus" "$artifacts"
# A few fixed seeds of arbitrary bytes, long enough for sessions of a few
# hundred steps; the fuzzer grows the corpus from there.
for n in 1 2 3 4; do
  LC_ALL=C awk -v seed="$n" 'BEGIN { srand(seed); for (i = 0; i < 2048 * seed; i++) printf "%c", int(rand() * 256) }' \
    > "$corpus/seed$n"
done
# Absolute paths: the driver works inside folders of its own. Allocations a
# script asks for may be huge; the driver lets them fail as malloc would.
"$build/fuzz_calls" -max_total_time="$seconds" -max_len=1024 -len_control=0 -rss_limit_mb=4096 -malloc_limit_mb=65536 -timeout=60 \
  -artifact_prefix="$artifacts/" -print_final_stats=1 "$corpus" || failed+=("fuzz_calls (inputs in build-hardening-fuzz/artifacts/)")

# Each fuzzer's report stands above its own statistics; name the ones that
# failed last, where they are seen.
for name in "${failed[@]}"; do
  echo "fuzz.sh: $name failed: its report is above" >&2
done
[ ${#failed[@]} -eq 0 ]
