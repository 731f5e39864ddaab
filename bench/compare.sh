#!/bin/sh
# The benchmarks of this build side by side with a baseline commit's, in one
# run, written as Markdown (docs/performance-results.md by default):
#
#   bench/compare.sh [--baseline COMMIT] [--scenarios REGEX] [--out FILE] BUILD_DIR
#
# The baseline's source is exported (git archive) into a directory of its own
# beside the build, $RAVO_BASELINE_DIR when set, and its libraries, driver
# modules and tool are built there once. The benchmark program of this build
# then runs every scenario (or those whose names start with REGEX) by turns:
# fast mode, then realtime behind 0, 1 and 16 ms, each first on the
# baseline's libraries and tool, then on this build's, so that the load of a
# shared machine weighs on both alike. bench/compare_runs.py writes the table
# and marks the targets.
set -eu

baseline=9e29266
scenarios=''
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/docs/performance-results.md"
while [ $# -gt 1 ]; do
    case "$1" in
        --baseline) baseline=$2; shift 2 ;;
        --scenarios) scenarios=$2; shift 2 ;;
        --out) out=$2; shift 2 ;;
        *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done
[ $# -eq 1 ] || { echo "usage: $0 [--baseline COMMIT] [--scenarios REGEX] [--out FILE] BUILD_DIR" >&2; exit 2; }
build=$(cd "$1" && pwd)
base=${RAVO_BASELINE_DIR:-$build/baseline-$baseline}
results=$build/bench-compare
buildType=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")

if [ ! -f "$base/source/CMakeLists.txt" ]; then
    mkdir -p "$base/source"
    git -C "$root" archive "$baseline" | tar -x -C "$base/source"
fi
cmake -S "$base/source" -B "$base/build" -G Ninja -DRAVO_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE="${buildType:-RelWithDebInfo}" >/dev/null
cmake --build "$base/build" --target ravoapi ravoser ravoact ravo
cmake --build "$build" --target ravo_bench ravoapi ravoser ravoact ravo

rm -rf "$results"
mkdir -p "$results"
prefix=''
[ -n "$scenarios" ] && prefix="^($scenarios)/.*"
for group in fast 0ms 1ms 16ms; do
    case $group in
        fast) filter="${prefix:-}/fast" ;;
        *) filter="${prefix:-}/$group/realtime" ;;
    esac
    echo "== $group: baseline"
    LD_LIBRARY_PATH="$base/build/lib" RAVO_BENCH_TOOL="$base/build/bin/ravo" \
        "$build/bin/ravo_bench" --benchmark_filter="$filter" --ravo_results="$results/baseline-$group.json" \
        --benchmark_out="$results/baseline-$group.runs" --benchmark_out_format=json >"$results/baseline-$group.log" 2>&1 ||
        echo "(the baseline's $group run failed; see $results/baseline-$group.log)"
    echo "== $group: this build"
    "$build/bin/ravo_bench" --benchmark_filter="$filter" --ravo_results="$results/current-$group.json" \
        --benchmark_out="$results/current-$group.runs" --benchmark_out_format=json >"$results/current-$group.log" 2>&1 ||
        echo "(this build's $group run failed; see $results/current-$group.log)"
done

current=$(git -C "$root" describe --always --dirty 2>/dev/null || echo "this tree")
python3 "$root/bench/compare_runs.py" --baseline-name "$(git -C "$root" log -1 --format='%h of %cs' "$baseline")" \
    --current-name "$current" \
    --baseline "$results"/baseline-*.json --current "$results"/current-*.json \
    --baseline-runs "$results"/baseline-*.runs --current-runs "$results"/current-*.runs --out "$out"
echo "written: $out"
