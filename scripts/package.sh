#!/usr/bin/env bash
# Builds the Debian package: a release build of its own in build-deb (reporting bundle type "deb")
# and cpack. Usage: package.sh [cmake options...], e.g. -DVELMAR_DASHBOARD_URL=https://...
# The package lands in build-deb/package/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-deps.sh"
dir="$root/build-deb"
"$root/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=Release -DVELMAR_BUNDLE_TYPE=deb \
  -DVELMAR_TESTS=OFF "$@"
(cd "$dir" && cpack -G DEB --config CPackConfig.cmake)
ls "$dir"/package/*.deb
