#!/usr/bin/env bash
# Sets up and builds Tovix three times and runs every test: a sanitizer build with clang (AddressSanitizer,
# UBSan and the fuzzers' coverage) that also runs a short fuzzing round, the release build, and a
# ThreadSanitizer build for the window's replication tests; crash trials end the run. Each GUI test
# program gets a virtual X display of its own (tests/own-display.sh), so they run in parallel. Full
# builds compile each folder in a few large units (TOVIX_UNITY); a check that every source also
# compiles on its own comes first.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

# Each phase ends with a line of its wall time and the processor time (user and system) of everything
# it ran, so a run that grew slow shows where.
times_file=$(mktemp)
trap 'rm -f "$times_file"' EXIT
# Sets cpu to the processor time (user and system, in seconds) of the children this shell has waited
# for. The builtin runs in this shell: the children of a command substitution are not ours.
cpu_so_far() {
    times >"$times_file"
    cpu=$(awk 'NR == 2 { for (i = 1; i <= 2; i++) { split($i, part, "m"); sub("s", "", part[2]);
        total += part[1] * 60 + part[2] } printf "%.1f", total }' "$times_file")
}
phase() {
    local name=$1 start=$SECONDS before
    shift
    cpu_so_far
    before=$cpu
    "$@"
    cpu_so_far
    echo "Phase $name: $((SECONDS - start)) s Wandzeit, $(awk -v a="$before" -v b="$cpu" 'BEGIN { printf "%.0f", b - a }') s Rechenzeit" >&2
}

phase setup "$root/scripts/setup.sh"
# Builds of several clones of the repository share ccache's results when it is installed.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}" CCACHE_NOHASHDIR=1
# An undefined behaviour the sanitizer build stops at is reported with the calls that led to it.
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
clang=(-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14)
# The builds keep line tables only: sanitizer reports and suppressions name functions, files and lines
# all the same, and full debug information cost gcc a third more per unit, clang a tenth.
lines_only=(-DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")

# The sources keep the repository's .clang-format style; a file that strays fails the run at once.
check_format() {
    (cd "$root" && git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-14 --dry-run -Werror)
}
phase format check_format
# The builds below compile each folder in large units, which would hide a source that leans on the one
# before it; the README's build by hand compiles each alone.
phase check-sources env TOVIX_JOBS="$jobs" "$root/scripts/check-sources.sh" "$root/build/check"

# build FOLDER [CMAKE OPTION…] [-- BUILD OPTION…]
build() {
    local dir=$1 options=()
    shift
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do
        options+=("$1")
        shift
    done
    [ $# -gt 0 ] && shift
    cmake -S "$root" -B "$dir" -G Ninja -DTOVIX_UNITY=ON "${lines_only[@]}" "${options[@]}" >/dev/null
    cmake --build "$dir" -j"$jobs" "$@"
}

run_tests() {
    (cd "$1" && xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
        ctest --output-on-failure --timeout 600 -j"$jobs")
}

# One clang build serves the fuzzers and the sanitizer tests. The fuzzing round comes first: a reader
# of outside input that breaks there breaks quickest.
phase asan-build build "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DTOVIX_FUZZ=ON "${clang[@]}"
phase fuzz env TOVIX_FUZZ_BUILD="$root/build/asan" "$root/scripts/fuzz.sh" "${TOVIX_FUZZ_SECONDS:-15}"
phase asan-tests run_tests "$root/build/asan"

phase release-build build "$root/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo
phase release-tests run_tests "$root/build/release"

# The main window's replication under ThreadSanitizer: the worker, the network server's threads and
# the window meet there, so only those tests run, against a headless server built the same way, with
# the ID's tests, whose key derivation runs on a thread of the password prompt, and the start of a big
# base, whose list and counts three threads read beside the window, the views' counts split over
# threads after them and the values marked in slices. The import's tests join them: it prepares
# documents on a thread of its own. Unoptimised, the build costs half as much, and the tests spend
# their time in SQLite, OpenSSL and waiting all the same.
phase tsan-build build "$root/build/tsan" -DCMAKE_BUILD_TYPE=Debug -DTOVIX_TSAN=ON "${clang[@]}" -- \
    --target tovix_mainwindow_tests tovix_import_tests tovix
tsan_tests() {
    (cd "$root/build/tsan" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp" \
        xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
        sh -c "./tests/tovix_mainwindow_tests --gtest_filter='ReplicationTest.*:GrantsTest.*:IdentityTest.*:ListRebuildTest.AListReadBesideTheStartShowsWhatARebuildShows:ViewCounting.*:ViewConditionValues.*' && ./tests/tovix_import_tests")
}
phase tsan-tests tsan_tests
# A bounded round of crash trials on the release build; "scripts/crash.sh 2000" is the longer run.
phase crash "$root/scripts/crash.sh" "${TOVIX_CRASH_TRIALS:-100}"
