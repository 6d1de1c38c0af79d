#!/usr/bin/env bash
# Convergence trials: three replicas of one database used at random by their people and replicated
# between random pairs (one pair over the network server on loopback), then replicated until nothing
# moves and compared with each other and with what their people made; the hostile variant adds a
# replica that also sends records the program itself never writes. Usage:
#   scripts/converge.sh [STEPS] [SEED] [SEEDS]
# runs STEPS steps (2000) for SEEDS seeds (10) from SEED (1) on, prints each failing seed and step and
# keeps the files of a failing seed under converge/<seed> of the build folder (all of them with
# TOVIX_CONVERGE_KEEP=1). Every 1000 steps (TOVIX_CONVERGE_PROGRESS, 0 for none) a trial writes a line
# into converge/<seed>/ausgabe.txt, so that a run stopped early shows how far it got. TOVIX_CONVERGE_FORGERIES (fremder-vorgaenger, lebendig-loeschen, unsigniert,
# geliehener-name, doppelt, ungeordnet, comma-separated) chooses what the hostile replica sends;
# TOVIX_CONVERGE_PURGES=0 keeps people from purging their trash. TOVIX_CONVERGE_TEST=ehrlich or
# feindlich runs only the honest or only the hostile trial (their files then under
# converge/<seed>-<trial>, so that both may run at once). Builds in build/release unless TOVIX_BUILD
# names another build folder, with TOVIX_JOBS parallel jobs (all cores by default).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
steps=${1:-2000}
seed=${2:-1}
seeds=${3:-10}
build=${TOVIX_BUILD:-$root/build/release}
trial=${TOVIX_CONVERGE_TEST:-}
case $trial in
'') filter='ConvergenceTest.*' ;;
ehrlich) filter='ConvergenceTest.ReplicasHoldTheSameAfterRandomUse' ;;
feindlich) filter='ConvergenceTest.HostileReplicaCannotSplitTheHonestOnesOrEraseWhatIsLive' ;;
*)
    echo "TOVIX_CONVERGE_TEST: ehrlich oder feindlich, nicht $trial" >&2
    exit 2
    ;;
esac

"$root/scripts/setup.sh"
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target tovix_replication_tests -j"${TOVIX_JOBS:-$(nproc)}"

failed=0
for ((current = seed; current < seed + seeds; ++current)); do
    folder="$build/converge/$current${trial:+-$trial}"
    rm -rf "$folder"
    mkdir -p "$folder"
    if TOVIX_CONVERGE_STEPS=$steps TOVIX_CONVERGE_SEED=$current TOVIX_CONVERGE_FOLDER=$folder \
        TOVIX_CONVERGE_PROGRESS=${TOVIX_CONVERGE_PROGRESS:-1000} \
        "$build/tests/tovix_replication_tests" --gtest_filter="$filter" >"$folder/ausgabe.txt" 2>&1; then
        echo "Startwert $current${trial:+ ($trial)}: $steps Schritte, alle Repliken gleich"
        if [ "${TOVIX_CONVERGE_KEEP:-0}" != 1 ]; then
            rm -rf "$folder"
        fi
    else
        failed=1
        grep -E '^Startwert [0-9]+, Schritt [0-9]+: ' "$folder/ausgabe.txt" | head -n 5 ||
            echo "Startwert $current: gescheitert"
        echo "  Dateien und Ausgabe: $folder"
    fi
done
exit $failed
