#!/usr/bin/env bash
# Plays the tour of the desktop program: Anna's window plays demo/rundgang.demo in test mode while a
# second Tovix, Bernd's, plays demo/partner.demo on the same display; the two replicate over
# loopback. Each side has its own folder, settings, ID and ports. Every scene leaves a picture in
# <pictures>/rundgang and <pictures>/partner. Exit 0 only when both screenplays played to their end.
#
#   scripts/tour.sh <tovix program> <pictures folder>      (needs a display, e.g. under xvfb-run)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
tovix=$(realpath "$1")
pictures=$(realpath -m "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/tovix-tour-XXXXXX")
partner_pid=""
cleanup() {
    if [ -n "$partner_pid" ] && kill -0 "$partner_pid" 2>/dev/null; then
        kill "$partner_pid" 2>/dev/null || true
        wait "$partner_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# Two ports free on loopback now, for TCP and UDP alike.
read -r anna_port bernd_port < <(python3 - <<'PY'
import socket
ports = []
while len(ports) < 2:
    tcp = socket.socket(); tcp.bind(("127.0.0.1", 0)); port = tcp.getsockname()[1]
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        udp.bind(("127.0.0.1", port))
    except OSError:
        continue
    finally:
        udp.close(); tcp.close()
    if port not in ports:
        ports.append(port)
print(*ports)
PY
)

prepare() { # <name> <own port> <partner's port>
    local home="$work/$1"
    mkdir -p "$home/tmp"
    cat > "$home/tovix.ini" <<INI
[KnowledgeBase]
Folder=.
[Network]
Port=$2
Listen=127.0.0.1
Search=127.0.0.1
SearchPorts=$3
INI
    cp "$root"/demo/material/* "$home/tmp/"
}
prepare anna "$anna_port" "$bernd_port"
prepare bernd "$bernd_port" "$anna_port"
rm -rf "$pictures"
mkdir -p "$pictures"

play() { # <name> <login name> <screenplay> [more arguments]
    local name=$1 login=$2 screenplay=$3
    shift 3
    USERNAME=$login TMPDIR="$work/$name/tmp" GUI_DEMO_SHOTS="$pictures/$name" \
        "$tovix" --testmode --demo "$screenplay" --settings "$work/$name/tovix.ini" --log "$pictures/$name.log" "$@"
}

play bernd Bernd "$root/demo/partner.demo" &
partner_pid=$!
status=0
play anna Anna "$root/demo/rundgang.demo" || status=$?
partner_status=0
wait "$partner_pid" || partner_status=$?
partner_pid=""

report() { # <name> <exit code>
    if [ "$2" -eq 0 ]; then
        echo "Rundgang $1: bestanden"
        return
    fi
    echo "Rundgang $1: Exit $2"
    grep -h "Demo-Fehler\|Testmodus" "$pictures/$1.log" || true
    echo "--- letzte Zeilen von $1.log ---"
    grep -v "Demo-Trace" "$pictures/$1.log" | tail -n 40
}
report anna "$status"
report bernd "$partner_status"
[ "$status" -eq 0 ] && [ "$partner_status" -eq 0 ]
