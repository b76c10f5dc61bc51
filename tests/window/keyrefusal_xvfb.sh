#!/usr/bin/env bash
# The window program told by BRUNVELT_KEY_FD that a key was handed on, on a descriptor that holds
# none, under a virtual X server in a fresh home of its own: it says why on stderr and in a box,
# and once the box is closed (as a window manager's close box does) it ends with the exit code of
# a start-up that could not have its key, having made neither a key file nor a database. The wait
# only catches a hang: the box shows in about a second on a quiet machine, and the program ends
# in moments once it is closed.
#   keyrefusal_xvfb.sh <path to brunvelt-window>
set -euo pipefail
program="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run"
mkdir -m 0700 -p "$XDG_RUNTIME_DIR" "$home/data" "$home/config"
unset BRUNVELT_DB_KEY QT_QPA_PLATFORM LC_ALL LC_MESSAGES
export LANG=C.UTF-8 BRUNVELT_KEY_FD=7
here="$(cd "$(dirname "$0")" && pwd)"

status=0
xvfb-run -a -s "-screen 0 800x600x24" bash -c '
    exec 7<&-
    "$1" 2> "$3/err.txt" &
    pid=$!
    if ! python3 "$2/xclose.py" "Brunvelt" 120; then kill "$pid"; exit 10; fi
    for _ in $(seq 1 600); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then kill "$pid"; echo "still running after close"; exit 11; fi
    wait "$pid"
' refusal "$program" "$here" "$home" || status=$?
if [ "$status" -ne 4 ]; then
    echo "exit code $status, not 4"
    cat "$home/err.txt"
    exit 1
fi
line="brunvelt-window: the database key handed on did not arrive: descriptor 7 is not open"
if ! grep -qxF "$line" "$home/err.txt"; then
    echo "stderr does not say why:"
    cat "$home/err.txt"
    exit 1
fi
made="$(find "$home/data" "$home/config" -mindepth 1)"
if [ -n "$made" ]; then
    echo "made: $made"
    exit 1
fi
echo "refused, said why and ended with 4, nothing made"
