#!/usr/bin/env bash
# Photographs the main window under a virtual X server for the README:
#   scripts/screenshot.sh [out.png] [NL|EN|DK]   (default: docs/mainwindow.png, in Dutch)
# The example mask is stored in a temporary home of its own and shown as the selected mask, so
# no settings, masks or key of yours are read or changed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/docs/mainwindow.png}"
mkdir -p "$(dirname "$out")"
cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
ninja -C "$root/build" -j3 brunvelt-screenshot brunvelt-prepare-example >/dev/null

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run"
mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
unset BRUNVELT_DB_KEY
mask="$(cd "$root" && build/brunvelt-prepare-example)"
xvfb-run -a -s "-screen 0 800x520x24" "$root/build/brunvelt-screenshot" "$out" "$mask" "${2:-NL}"
echo "Saved $out"
