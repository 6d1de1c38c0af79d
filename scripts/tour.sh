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
        kill -- "-$partner_pid" 2>/dev/null || true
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

# Bernd's window gets a display of its own, as on a second computer: a window of one program taking
# the focus would otherwise close the open menu of the other.
USERNAME=Bernd TMPDIR="$work/bernd/tmp" GUI_DEMO_SHOTS="$pictures/bernd" \
    setsid xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
    "$tovix" --testmode --demo "$root/demo/partner.demo" --settings "$work/bernd/tovix.ini" --log "$pictures/bernd.log" &
partner_pid=$!
status=0
USERNAME=Anna TMPDIR="$work/anna/tmp" GUI_DEMO_SHOTS="$pictures/anna" \
    "$tovix" --testmode --demo "$root/demo/rundgang.demo" --settings "$work/anna/tovix.ini" --log "$pictures/anna.log" ||
    status=$?
partner_status=0
if [ "$status" -ne 0 ]; then
    # Bernd would wait minutes for a step of Anna's that will never come.
    kill -- "-$partner_pid" 2>/dev/null || true
fi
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
