#!/usr/bin/env bash
# Installs what is missing, builds the program and the tests with
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test.
#
# Long tables of cases run a representative part here; their whole tables
# carry the CTest label "full" and run with
#   ctest --test-dir build -L full
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
# Many tests wait on sockets, child processes and time-outs rather than
# compute: twice as many at once as there are cores keeps the cores busy.
jobs=$(( $(nproc) * 2 ))
BUILD_DIR=${BUILD_DIR:-build} ./scripts/build.sh -DQUILLMAR_SANITIZE=ON -DQUILLMAR_WERROR=ON
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j "$jobs" --timeout 600 -LE full
