#!/usr/bin/env bash
# Runs a GUI test program on a virtual X display of its own, which lives exactly as long as the program:
# windows on a shared display take each other's focus, so with a display each the GUI tests run side by
# side. ctest starts the GUI test programs through this script; listing the tests needs no display.
#
#   tests/own-display.sh PROGRAM [ARGUMENT…]
set -uo pipefail

case " $* " in
*" --gtest_list_tests "*) exec "$@" ;;
esac

# The X11 clipboard and drag tests of the sanitizer build unwind fully at each allocation, which the
# fast unwinder cannot do through libX11's frames, and pass over no part of libX11 but the window-title
# memory it keeps: a reply our X11 code drops is reported. Full unwinding doubles a test's time, so the
# other GUI tests keep the fast one and pass over libX11 as a whole.
case " $* " in
*" --gtest_filter=X11"* | *" --gtest_filter=DragOutX11"* | *" --gtest_filter=ClipboardPaste"*)
    # A program built without the sanitizers reads neither variable.
    here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0"
    export LSAN_OPTIONS="suppressions=$here/lsan-x11.supp:print_suppressions=0"
    ;;
esac

folder=$(mktemp -d)
# The server writes its display number into the file once it accepts connections.
# -noreset: a program that connects while the server starts over after the last client would hang.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$folder/display" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$folder"' EXIT
for _ in $(seq 400); do
    if grep -q '^[0-9]' "$folder/display" 2>/dev/null || ! kill -0 "$server" 2>/dev/null; then
        break
    fi
    sleep 0.025
done
number=$(head -n 1 "$folder/display" 2>/dev/null)
if [ -z "$number" ]; then
    echo "Xvfb meldet keine Anzeige" >&2
    exit 1
fi
# In the background, so that a stop from ctest reaches the trap at once instead of after the program.
DISPLAY=":$number" "$@" &
program=$!
trap 'kill "$program" 2>/dev/null' TERM INT
wait "$program"
status=$?
# A wait cut short by the stop: the program's own status follows.
if kill -0 "$program" 2>/dev/null; then
    wait "$program"
    status=$?
fi
exit "$status"
