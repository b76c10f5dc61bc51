#!/usr/bin/env bash
# Builds Brunvelt and starts it. Arguments are passed on to the program.
#
# Without arguments it opens the main window. On a machine without a display it says so and shows
# the batch mode instead: the shipped example invoice is converted in a temporary home of its own,
# so no settings, masks or key of yours are read or changed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh"
if [ "$#" -gt 0 ]; then
    exec "$root/build/brunvelt" "$@"
fi
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$root/build/brunvelt"
fi

echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset), so the window cannot open."
echo "Start it on a desktop, or under a virtual X server: xvfb-run -a build/brunvelt"
echo "Meanwhile, the batch mode on the shipped example:"

home="$(mktemp -d)"
export XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
unset BRUNVELT_DB_KEY
cd "$root"

mask="$(build/brunvelt-prepare-example)"
echo "Example mask stored as $mask in $XDG_DATA_HOME/Brunvelt/main.sqlite"
echo "Running: build/brunvelt \"examples/factuur-2026-0042.pdf\" -m $mask -o \"$home/2026-0042.xml\""
status=0
build/brunvelt "examples/factuur-2026-0042.pdf" -m "$mask" -o "$home/2026-0042.xml" || status=$?
echo "Exit code: $status"
if [ "$status" -ne 0 ]; then
    exit "$status"
fi
echo "The UBL invoice: $home/2026-0042.xml"
if cmp "$home/2026-0042.xml" examples/2026-0042.xml; then
    echo "It equals examples/2026-0042.xml byte for byte."
fi
echo "Its first lines:"
head -n 14 "$home/2026-0042.xml" | tr -d '\r' | cut -c1-120
