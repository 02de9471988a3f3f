#!/bin/sh
# Builds the image decoder's libFuzzer target with clang into build-fuzz/
# and runs it for the given number of seconds (default 60) from a generated
# seed corpus. Crashes are written to build-fuzz/fuzz-artifacts/.
set -eu

seconds="${1:-60}"
case "$seconds" in
  ''|*[!0-9]*) echo "usage: $0 [seconds]  (a whole number of seconds, got '$seconds')" >&2; exit 2 ;;
esac

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"

command -v clang++ >/dev/null 2>&1 || { echo "$0: clang++ is needed for libFuzzer" >&2; exit 1; }

cmake -S "$root/tests/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
ninja -C "$build" fuzz_images fuzz_images_seeds

corpus="$build/fuzz-corpus"
artifacts="$build/fuzz-artifacts"
mkdir -p "$corpus" "$artifacts"
"$build/fuzz_images_seeds" "$corpus"

# -rss_limit_mb and -timeout flag a decode that allocates or works far more
# than a file of at most -max_len bytes can justify. The sanitizers and the
# coverage counters make decoding about 16 times slower than in the plug-in:
# a 37 KB JPEG of 65535x3 pixels that the plug-in's build decodes in 0.7 s
# takes 11 s here; the limit leaves room for that.
"$build/fuzz_images" -max_total_time="$seconds" -rss_limit_mb=1024 -timeout=60 -max_len=65536 \
  -artifact_prefix="$artifacts/" -print_final_stats=1 "$corpus"
