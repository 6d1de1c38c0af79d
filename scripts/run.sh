#!/usr/bin/env bash
# Sets up, builds and starts Tovix; every argument goes to the program.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build="$root/build/release"
# In a few large units per folder, as scripts/test.sh builds it: a first build costs a third as much.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVIX_UNITY=ON >&2
cmake --build "$build" --target tovix >&2
# The user's settings, ID and bases live in the XDG data folder, never in the repository's folder,
# unless a settings file is named.
for argument in "$@"; do
    if [ "$argument" = "--settings" ]; then
        exec "$build/tovix" "$@"
    fi
done
data="${XDG_DATA_HOME:-$HOME/.local/share}/tovix"
mkdir -p "$data"
exec "$build/tovix" "$@" --settings "$data/tovix.ini"
