#!/usr/bin/env bash
# Builds one libFuzzer target with clang-14 (build-fuzz, -DVELMAR_FUZZ=ON) and runs it for the
# given number of seconds on a scratch copy of its committed corpus. New inputs stay in the
# scratch folder; with --merge they are merged (minimised) into fuzz/corpus/<target>.
#   scripts/fuzz.sh <target> [seconds] [--merge] [-- libFuzzer options...]
#   scripts/fuzz.sh --list
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-fuzz"

targets() { sed -n '/^set(VELMAR_FUZZ_TARGETS/,/^)/p' "$root/fuzz/CMakeLists.txt" | sed '1d;$d' | tr -d ' '; }
if [[ "${1:-}" == "--list" || $# -lt 1 ]]; then
  echo "targets:"; targets | sed 's/^/  /'
  [[ $# -ge 1 ]] && exit 0 || exit 2
fi
target=$1; shift
seconds=60
if [[ $# -gt 0 && "$1" =~ ^[0-9]+$ ]]; then seconds=$1; shift; fi
merge=0
if [[ "${1:-}" == "--merge" ]]; then merge=1; shift; fi
[[ "${1:-}" == "--" ]] && shift
if ! targets | grep -qx "$target"; then
  echo "unknown target: $target" >&2; targets >&2; exit 2
fi

"$root/scripts/install-deps.sh" "$root/scripts/packages.txt" "$root/fuzz/packages.txt"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja -DVELMAR_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" -j2 --target "${target}_fuzzer"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/velmar-fuzz-$target.XXXXXX")
cp -r "$root/fuzz/corpus/$target/." "$scratch/"
echo "corpus copy: $scratch"
cd "$scratch"
nice -n 10 "$build/fuzz/${target}_fuzzer" -max_total_time="$seconds" \
  -print_final_stats=1 -rss_limit_mb=2048 "$@" "$scratch"

if [[ $merge -eq 1 ]]; then
  fresh=$(mktemp -d "${TMPDIR:-/tmp}/velmar-fuzz-merge.XXXXXX")
  "$build/fuzz/${target}_fuzzer" -merge=1 "$fresh" "$root/fuzz/corpus/$target" "$scratch"
  cp -n "$fresh"/* "$root/fuzz/corpus/$target/" 2>/dev/null || true
  echo "merged into fuzz/corpus/$target ($(ls "$root/fuzz/corpus/$target" | wc -l) files)"
fi
