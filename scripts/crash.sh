#!/usr/bin/env bash
# Crash trials: kills `tovix --import`, `tovix --replicate` (files and host) and a document saver with
# SIGKILL at seeded random moments and checks every database afterwards (integrity, no committed record
# lost, a second replication completes the first). Usage: scripts/crash.sh [TRIALS] [SEED] [OPTION…]
# with 100 trials and seed 1 by default; further options go to tovix_crash_trials (--scenarios,
# --verbose, --keep, --only). Builds in build/release unless TOVIX_BUILD names another build folder.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
trials=${1:-100}
seed=${2:-1}
shift $(($# < 2 ? $# : 2))
build=${TOVIX_BUILD:-$root/build/release}

"$root/scripts/setup.sh"
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target tovix_crash_trials -j"${TOVIX_JOBS:-$(nproc)}"
"$build/tests/crash/tovix_crash_trials" --trials "$trials" --seed "$seed" "$@"
