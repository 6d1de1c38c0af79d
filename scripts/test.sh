#!/usr/bin/env bash
# Sets up and builds Tovix twice, once plainly and once under AddressSanitizer and UBSan, and runs
# every test in both builds, after a short fuzzing round. The GUI tests get a virtual X display of their own.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
jobs=$(nproc)

build_and_test() {
    local dir=$1
    shift
    cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" -j"$jobs"
    (cd "$dir" && xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
        ctest --output-on-failure --timeout 600 -j"$jobs")
}

# A short fuzzing round of every reader of outside input; scripts/fuzz.sh alone runs longer.
"$root/scripts/fuzz.sh" "${TOVIX_FUZZ_SECONDS:-15}"

build_and_test "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DTOVIX_SANITIZE=ON
build_and_test "$root/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo

# The main window's replication under ThreadSanitizer: the worker, the network server's threads and
# the window meet there, so only those tests run, against a headless server built the same way.
cmake -S "$root" -B "$root/build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVIX_TSAN=ON >/dev/null
cmake --build "$root/build/tsan" -j"$jobs" --target tovix_mainwindow_tests tovix
(cd "$root/build/tsan" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp" \
    xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
    ./tests/tovix_mainwindow_tests --gtest_filter='ReplicationTest.*:GrantsTest.*')
# A bounded round of crash trials on the release build; "scripts/crash.sh 2000" is the longer run.
"$root/scripts/crash.sh" "${TOVIX_CRASH_TRIALS:-100}"
