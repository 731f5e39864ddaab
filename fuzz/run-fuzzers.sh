#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in a build directory of their own
# and runs each for a while on a copy of its seed corpus; what a fuzzer finds
# lands in <build>/findings/<target>/ (crash-*, timeout-*).
#
#   fuzz/run-fuzzers.sh [seconds per target, default 120] [build dir, default build-fuzz]
#
# A finding becomes a regression input: copy it into fuzz/corpus/<target>/
# under a name that says what it found, mend the fault, and CTest's
# fuzz_<target>_corpus runs it from then on.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-120}
build=${2:-build-fuzz}

cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" --target fuzzers

# The sanitizer runtime is a shared library here, loaded after libstdc++;
# every library of the process is linked against it.
export ASAN_OPTIONS=verify_asan_link_order=0

status=0
run() {  # target, driver directory (- for none), longest input
    local target=$1 driver=$2 maxlen=$3
    local work="$build/findings/$target" corpus="$build/corpus/$target"
    mkdir -p "$work" "$corpus"
    cp -n fuzz/corpus/"$target"/* "$corpus"/
    echo "== $target: ${seconds}s"
    if ! (cd "$work" && RAVO_TEST_DRIVER_DIR="$PWD/../../fuzz/$driver" \
          "../../bin/${target}_fuzzer" -max_len="$maxlen" -timeout=30 -max_total_time="$seconds" \
          -print_final_stats=1 "../../corpus/$target" > fuzz.log 2>&1); then
        echo "   finding: see $work"
        status=1
    fi
    grep -E "stat::number_of_executed_units|Done" "$work/fuzz.log" || true
}
run device_memory slotdriver 9000
run serial_line linedriver 600
run packets blockdriver 300
run bus_description - 65536
run trelsim_protocol - 20000
run bus_control - 70000
exit $status
