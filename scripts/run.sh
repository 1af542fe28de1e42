#!/usr/bin/env bash
# Sets up, builds and starts Velmar.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "Velmar is built ($root/build/src/velmar), but there is no display to open its window on." >&2
  echo "Run this from a desktop session (DISPLAY or WAYLAND_DISPLAY must be set)." >&2
  exit 1
fi
exec "$root/build/src/velmar"
