#!/usr/bin/env bash
# Runs the benchmarks: installs what they need, builds, and prints their tables.
#   scripts/bench.sh                 every benchmark
#   scripts/bench.sh startup sandbox only those (see bench/README.md)
#   scripts/bench.sh --runs 9 ...    more interleaved runs per variant (default 5)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

"$root/scripts/install-deps.sh"
mapfile -t wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' bench/packages.txt)
missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "Installing missing packages: ${missing[*]}"
  sudo=()
  if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null 2>&1 || { echo "error: need root (or sudo) to install: ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The whole build: the benchmarks start the tests' builds of the program.
cmake -S . -B build -G Ninja -DVELMAR_TESTS=ON >/dev/null
cmake --build build -j2

exec nice -n 10 python3 bench/bench.py --build build "$@"
