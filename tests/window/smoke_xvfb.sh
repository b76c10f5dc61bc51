#!/usr/bin/env bash
# Smoke test of the real program: starts brunvelt without arguments under a virtual X server in a
# home of its own, waits for the main window, closes it through its close box and expects the
# program to end by itself with exit code 0, leaving its database behind. The waits only catch a
# hang: a window shows in about a second and ends in moments on a quiet machine.
#   smoke_xvfb.sh <path to brunvelt>
set -euo pipefail
program="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run"
mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
unset BRUNVELT_DB_KEY QT_QPA_PLATFORM
here="$(cd "$(dirname "$0")" && pwd)"

xvfb-run -a -s "-screen 0 800x600x24" bash -c '
    "$1" > "$3/out.txt" 2>&1 &
    pid=$!
    if ! python3 "$2/xclose.py" "Brunvelt 1.4" 120; then kill "$pid"; exit 10; fi
    for _ in $(seq 1 600); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then kill "$pid"; echo "still running after close"; exit 11; fi
    wait "$pid"
' smoke "$program" "$here" "$home"
test -s "$XDG_DATA_HOME/Brunvelt/main.sqlite"
echo "started, closed and ended cleanly"
