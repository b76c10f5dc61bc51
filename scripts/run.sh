#!/usr/bin/env bash
# Builds Brunvelt and starts it. Arguments are passed on to the program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh"
exec "$root/build/brunvelt" "$@"
