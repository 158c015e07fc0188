#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and runs every check:
#   the tests (window tests on the offscreen platform), code hygiene (format and clang-tidy),
#   the Debian package (built, installed, checked, removed), the tests again under AddressSanitizer
#   and UndefinedBehaviorSanitizer, and a bounded run of every fuzz target.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/deps.sh"
"$here/scripts/build.sh" -DSUITE_WERROR=ON
(cd "$here/build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 300)

"$here/scripts/lint.sh"
"$here/scripts/package-check.sh"
"$here/scripts/sanitize.sh"
"$here/scripts/fuzz.sh" 25
