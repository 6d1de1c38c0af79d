#!/usr/bin/env bash
# Checks that every source of the program, its tests, benchmarks and tools compiles on its own, as a
# build without unity units (the README's build by hand) compiles it: inside a unit a file may lean on
# what the files before it declared or included, and the unity builds of CI would not notice. Only the
# compiler's front end runs, after the headers each target precompiles, so the check costs a fraction
# of a build. It runs clang, whose precompiled headers come with their templates already instantiated:
# a unit then reads them in a twentieth of a second, where gcc takes more than a second for its own.
#
#   scripts/check-sources.sh [BUILD FOLDER]      (build/check by default; TOVIX_JOBS parallel compiles)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/check}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVIX_UNITY=OFF -DTOVIX_PCH=ON \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
# The precompiled headers first: every check of a target's sources reads its target's.
mapfile -t headers < <(cmake --build "$build" -- -t targets all | sed -n 's/^\([^:]*cmake_pch\.hxx\.[gp]ch\): .*/\1/p')
if [ ${#headers[@]} -gt 0 ]; then
    cmake --build "$build" -j"${TOVIX_JOBS:-$(nproc)}" -- "${headers[@]}"
fi
python3 - "$build/compile_commands.json" "$root" "${TOVIX_JOBS:-$(nproc)}" <<'EOF'
import concurrent.futures
import json
import shlex
import subprocess
import sys

commands, root, jobs = sys.argv[1], sys.argv[2], int(sys.argv[3])
checks = []
for entry in json.load(open(commands)):
    source = entry["file"]
    # A fuzzer is a program of one source that the sanitizer build compiles alone anyway; so are the
    # programs that read the build stamp, which is made only after every library is built. Benchmarks
    # and tools are built only when asked for, so this check is what keeps them compiling.
    if not source.startswith(tuple(f"{root}/{folder}/" for folder in ("src", "tests", "bench", "tools"))):
        continue
    arguments = shlex.split(entry["command"])
    if any(argument.endswith("/src/app/generated") for argument in arguments):
        continue
    if arguments[0].endswith("ccache"):
        arguments = arguments[1:]
    # No object and no dependency file: only the front end runs.
    kept = []
    skip = False
    for argument in arguments:
        if skip:
            skip = False
        elif argument in ("-o", "-MT", "-MF", "-MQ"):
            skip = True
        elif argument not in ("-c", "-MD", "-MMD"):
            kept.append(argument)
    checks.append((source, entry["directory"], kept + ["-fsyntax-only"]))


def check(item):
    source, directory, arguments = item
    done = subprocess.run(arguments, cwd=directory, capture_output=True, text=True)
    return source, done.returncode, done.stderr


failed = 0
with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
    for source, code, errors in pool.map(check, checks):
        if code != 0:
            failed += 1
            print(f"{source[len(root) + 1:]} lässt sich nicht für sich übersetzen:\n{errors}", file=sys.stderr)
print(f"{len(checks)} Quelldateien für sich geprüft, {failed} fehlerhaft", file=sys.stderr)
sys.exit(1 if failed else 0)
EOF
