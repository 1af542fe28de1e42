#!/usr/bin/env bash
# Runs the benchmarks: installs what they need, builds, and prints their tables.
#   scripts/bench.sh                 every benchmark
#   scripts/bench.sh startup sandbox only those (see bench/README.md)
#   scripts/bench.sh --runs 9 ...    more interleaved runs per variant (default 5)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

"$root/scripts/install-deps.sh" "$root/scripts/packages.txt" "$root/bench/packages.txt"

# The whole build: the benchmarks start the tests' builds of the program.
cmake -S . -B build -G Ninja -DVELMAR_TESTS=ON >/dev/null
cmake --build build -j2

exec nice -n 10 python3 bench/bench.py --build build "$@"
