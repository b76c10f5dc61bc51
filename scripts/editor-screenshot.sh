#!/usr/bin/env bash
# Photographs the mask editor, opened from the main window's menu, under a virtual X server:
#   scripts/editor-screenshot.sh [out.png] [NL|EN|DK]   (default: docs/editor.png, in Dutch)
# Runs in a temporary home of its own, so no settings, masks or key of yours are read or changed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/docs/editor.png}"
mkdir -p "$(dirname "$out")"
cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
ninja -C "$root/build" -j3 brunvelt-editor-screenshot >/dev/null

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run"
mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
unset BRUNVELT_DB_KEY
xvfb-run -a -s "-screen 0 1200x900x24" "$root/build/brunvelt-editor-screenshot" "$out" "${2:-NL}"
echo "Saved $out"
