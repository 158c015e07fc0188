#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the programs and their tests with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan/ and runs every test there. Any report of either sanitizer, a leak included, fails
# the test that made it and so this script.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build-asan"

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUITE_SANITIZE=ON -DSUITE_WERROR=ON \
    >/dev/null
cmake --build "$build" -j"$(nproc)"

# No leak is suppressed: the Qt tests make and destroy their application object, and what is
# left at exit is none.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen

cd "$build"
ctest --output-on-failure -j"$(nproc)" --timeout 600
