# Sourced by the scripts that run several steps: pgfx_step names the step
# being run, and once pgfx_say_failure_last has been called, a script that
# exits non-zero says which step failed as its very last line, below
# whatever the failing tool printed.
pgfx_step() {
    PGFX_STEP=$1
    echo "== $1"
}

pgfx_say_failure_last() {  # script name
    trap "pgfx_on_exit '$1'" EXIT
}

pgfx_on_exit() {
    local status=$?
    if [ "$status" -ne 0 ]; then
        echo "$1: FAILED (exit $status) in the step: ${PGFX_STEP:-before the first step}" >&2
    fi
}
