#!/usr/bin/env bash
# Builds the benchmark programs, runs each once and prints one table of every figure beside its
# baseline from the same run, their ratio, the target from bench/targets.json and whether it holds:
#
#   scripts/bench.sh [--strict] [FILTER]
#
# FILTER, an extended regular expression, picks the programs by name without "bench_" (all by default).
# TOVIX_BUILD names the build folder (build/release by default), TOVIX_JOBS the parallel compile jobs;
# TOVIX_BENCH_N goes on to the programs that read it. Each program's JSON output and log stay in
# <build>/bench-results/. Exit code 0 unless a program fails to build or run; --strict also fails
# when a target is not met or its figure is missing.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${TOVIX_BUILD:-$root/build/release}
strict=()
filter=
for argument in "$@"; do
    case $argument in
    --strict) strict=(--strict) ;;
    -h | --help)
        sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    *) filter=$argument ;;
    esac
done

if [ ! -f "$build/build.ninja" ]; then
    "$root/scripts/setup.sh"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi

programs=()
for source in "$root"/bench/*.cpp; do
    name=$(basename "$source" .cpp)
    if [ -z "$filter" ] || grep -Eq -- "$filter" <<<"$name"; then
        programs+=("bench_$name")
    fi
done

jobs=(-j"${TOVIX_JOBS:-$(nproc)}")
status=0
built=()
# Build output goes to standard error, so that standard output is the table alone.
if cmake --build "$build" "${jobs[@]}" --target tovix_bench_report "${programs[@]}" >&2; then
    built=("${programs[@]}")
else
    # Find out which programs do not build, and measure the others.
    cmake --build "$build" "${jobs[@]}" --target tovix_bench_report >&2
    for program in "${programs[@]}"; do
        if cmake --build "$build" "${jobs[@]}" --target "$program" >/dev/null 2>&1; then
            built+=("$program")
        else
            echo "$program lässt sich nicht bauen" >&2
            status=1
        fi
    done
fi

results="$build/bench-results"
rm -rf "$results"
mkdir -p "$results"
for program in "${built[@]}"; do
    echo "Messe $program …" >&2
    code=0
    "$build/bench/$program" --benchmark_out="$results/$program.json" --benchmark_out_format=json \
        >"$results/$program.log" 2>&1 || code=$?
    if [ "$code" -ne 0 ]; then
        # The report keeps the benchmarks that finished and marks the rest with this status.
        echo "$code" >"$results/$program.status"
        tail -n 20 "$results/$program.log" >&2
        echo "$program ist mit Status $code fehlgeschlagen" >&2
        status=1
    fi
done

report=0
"$build/tools/tovix_bench_report" "$root/bench/targets.json" "$results" ${filter:+"--filter=$filter"} \
    "${strict[@]}" || report=$?
if [ "$report" -ne 0 ]; then
    status=$report
fi
exit $status
