#!/usr/bin/env bash
# Sets up, builds and runs every test: unit, page-script and end-to-end tests on a normal build
# (the end-to-end tests start their own Xvfb), then the unit, fuzz-replay and end-to-end tests
# again under AddressSanitizer and UndefinedBehaviorSanitizer. There the program itself is
# instrumented; the engine's web and network processes are its own, uninstrumented programs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-deps.sh"

"$root/scripts/build.sh" "$root/build"
(cd "$root/build" && ctest --output-on-failure -j2)

# The end-to-end tests get their sanitizer options (leak suppressions, longer waits) from the
# build (tests/e2e/CMakeLists.txt); these are for the others. The package test is not repeated.
"$root/scripts/build.sh" "$root/build-asan" -DVELMAR_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j2 -L 'unit|fuzz|e2e')
