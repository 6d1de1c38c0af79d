#!/usr/bin/env bash
# Sets up and builds Tovix three times and runs every test: a sanitizer build with clang (AddressSanitizer,
# UBSan and the fuzzers' coverage) that also runs a short fuzzing round, the release build, and a
# ThreadSanitizer build for the window's replication tests; crash trials end the run. Each GUI test
# program gets a virtual X display of its own (tests/own-display.sh), so they run in parallel. Full
# builds compile each folder in a few large units (TOVIX_UNITY); a check that every source also
# compiles on its own comes first.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
jobs=$(nproc)
# Builds of several clones of the repository share ccache's results when it is installed.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}" CCACHE_NOHASHDIR=1
clang=(-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14)

# The sources keep the repository's .clang-format style; a file that strays fails the run at once.
(cd "$root" && git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-14 --dry-run -Werror)
# The builds below compile each folder in large units, which would hide a source that leans on the one
# before it; the README's build by hand compiles each alone.
TOVIX_JOBS=$jobs "$root/scripts/check-sources.sh" "$root/build/check"

configure() {
    local dir=$1
    shift
    cmake -S "$root" -B "$dir" -G Ninja -DTOVIX_UNITY=ON "$@" >/dev/null
}

run_tests() {
    (cd "$1" && xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
        ctest --output-on-failure --timeout 600 -j"$jobs")
}

# One clang build serves the fuzzers and the sanitizer tests. The fuzzing round comes first: a reader
# of outside input that breaks there breaks quickest.
configure "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DTOVIX_FUZZ=ON "${clang[@]}"
cmake --build "$root/build/asan" -j"$jobs"
TOVIX_FUZZ_BUILD="$root/build/asan" "$root/scripts/fuzz.sh" "${TOVIX_FUZZ_SECONDS:-15}"
run_tests "$root/build/asan"

configure "$root/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$root/build/release" -j"$jobs"
run_tests "$root/build/release"

# The main window's replication under ThreadSanitizer: the worker, the network server's threads and
# the window meet there, so only those tests run, against a headless server built the same way, with
# the ID's tests, whose key derivation runs on a thread of the password prompt. The import's tests
# join them: it prepares documents on a thread of its own.
configure "$root/build/tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVIX_TSAN=ON "${clang[@]}"
cmake --build "$root/build/tsan" -j"$jobs" --target tovix_mainwindow_tests tovix_import_tests tovix
(cd "$root/build/tsan" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp" \
    xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
    sh -c "./tests/tovix_mainwindow_tests --gtest_filter='ReplicationTest.*:GrantsTest.*:IdentityTest.*' && ./tests/tovix_import_tests")
# A bounded round of crash trials on the release build; "scripts/crash.sh 2000" is the longer run.
"$root/scripts/crash.sh" "${TOVIX_CRASH_TRIALS:-100}"
