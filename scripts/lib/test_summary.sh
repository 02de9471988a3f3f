# Sourced by scripts/test.sh: what ctest skipped, read from its JUnit file
# (ctest --output-junit), and why.
#
#   pgfx_skipped_tests FILE    one line per skipped test: its name, a tab, the
#                              reason it gave (GTEST_SKIP's message, or a
#                              script's "SKIP: ..." line)
#   pgfx_skips_refused FILE    under CI: fails, naming them, when any test was
#                              skipped for a reason other than the processor's
#   pgfx_skip_summary FILE     the skipped tests counted by reason; when the
#                              eight-lane (AVX2) paths could not run, a banner
#                              saying so that no one can miss

pgfx_skipped_tests() {
    awk '
        /<testcase / {
            name = $0
            sub(/.*<testcase name="/, "", name)
            sub(/".*/, "", name)
            sub(/  # GetParam\(\).*/, "", name)
            skipped = ($0 ~ /status="notrun"/)
            reason = ""
            message_next = 0
            next
        }
        !skipped { next }
        {
            line = $0
            sub(/^[ \t]*<system-out>/, "", line)
        }
        message_next {
            message_next = 0
            if (reason == "" && line !~ /^\[  SKIPPED \]/) reason = line
        }
        line ~ /: Skipped$/ { message_next = 1; next }
        reason == "" && line ~ /^SKIP: / { reason = substr(line, 7) }
        /<\/testcase>/ {
            if (reason == "") reason = "(no reason given)"
            print name "\t" reason
            skipped = 0
        }
    ' "$1"
}

# True when a skip's reason is the processor's: a test of an eight-lane
# path on a machine without AVX2.
pgfx_skip_is_the_processors() {
    case "$1" in *"no AVX2"*) return 0 ;; esac
    return 1
}

# Under CI every part of the run is required: a test may be skipped only
# because the processor cannot run what it tests.
pgfx_skips_refused() {
    local refused
    refused=$(pgfx_skipped_tests "$1" | while IFS=$'\t' read -r name reason; do
        if ! pgfx_skip_is_the_processors "$reason"; then printf '  %s: %s\n' "$name" "$reason"; fi
    done)
    [ -z "$refused" ] && return 0
    echo "test.sh: CI=true, where every part of the run is required, but these tests were skipped:" >&2
    printf '%s\n' "$refused" >&2
    return 1
}

pgfx_skip_summary() {
    local skipped lanes
    skipped=$(pgfx_skipped_tests "$1")
    if [ -z "$skipped" ]; then
        echo "test.sh: no test was skipped."
        return 0
    fi
    echo "test.sh: tests skipped, by reason:"
    printf '%s\n' "$skipped" | cut -f2 | sort | uniq -c | sed 's/^ */  /'
    lanes=$(printf '%s\n' "$skipped" | while IFS=$'\t' read -r name reason; do
        if pgfx_skip_is_the_processors "$reason"; then echo "$name"; fi
    done)
    if [ -n "$lanes" ]; then
        cat <<EOF

!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!
!!  THIS PROCESSOR HAS NO AVX2: THE EIGHT-LANE PATHS WERE NOT TESTED HERE.
!!  The particle step's and the software device's AVX2 code was built but
!!  never run: not by these tests, nor by the sanitizer and fuzzer runs,
!!  which took the SSE2 path. Run scripts/test.sh on a processor with
!!  AVX2 before trusting a change to src/particles/particle_step_wide.cpp or
!!  platform/d3d9/sw_span_wide.cpp. Skipped for this reason:
$(printf '%s\n' "$lanes" | sed 's/^/!!    /')
!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!
EOF
    fi
}
