#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under AddressSanitizer and UBSan and runs each for a fixed
# time from its seed corpus: scripts/fuzz.sh [SECONDS [NAME...]] (seconds per target, default 60; the
# named targets only, default all). Any finding fails the run and leaves the crashing input in
# build/fuzz/findings/ so that it can become a regression test. TOVIX_FUZZ_BUILD picks another folder.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift $(($# > 0 ? 1 : 0))
"$root/scripts/setup.sh"
build="${TOVIX_FUZZ_BUILD:-$root/build/fuzz}"
# A folder configured before (scripts/test.sh shares its sanitizer build) keeps its build type.
build_type=()
[ -f "$build/CMakeCache.txt" ] || build_type=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
cmake -S "$root" -B "$build" -G Ninja "${build_type[@]}" -DTOVIX_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$build" --target fuzzers -j"$(nproc)"

mkdir -p "$build/findings"
# The tests' suppressions: what fontconfig keeps for the text of drawings stays for the process, as in
# the program.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp:print_suppressions=0}"
status=0
for fuzzer in "$build"/fuzz/fuzz_*; do
    [ -x "$fuzzer" ] || continue
    name=${fuzzer##*/fuzz_}
    if [ $# -gt 0 ] && [[ " $* " != *" $name "* ]]; then
        continue
    fi
    work="$build/corpus/$name"
    mkdir -p "$work"
    seeds=()
    [ -d "$root/fuzz/corpus/$name" ] && seeds=("$root/fuzz/corpus/$name")
    echo "Fuzzing $name for ${seconds}s"
    if ! "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
        -artifact_prefix="$build/findings/$name-" "$work" "${seeds[@]}" >"$build/$name.log" 2>&1; then
        tail -n 60 "$build/$name.log" >&2
        echo "Fuzz-Ziel $name hat einen Fund" >&2
        status=1
    fi
done
exit $status
