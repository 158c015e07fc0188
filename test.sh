#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what the build and the tests need, builds, and runs every check:
#   the tests (window tests on the offscreen platform), code hygiene (format, clang-tidy, licence
#   lines), the Debian package (built, its files checked in a throw-away folder, lintian), the
#   tests again under AddressSanitizer and UndefinedBehaviorSanitizer, and a bounded run of every
#   fuzz target. The project's own package is never installed on the machine.
#   ./test.sh --full  also installs the package, checks it in place and removes it again; it
#                     refuses to start where the package is installed already. CI runs this form.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

full=0
case "${1:-}" in
"") ;;
--full) full=1 ;;
*)
    echo "usage: $0 [--full]" >&2
    exit 2
    ;;
esac

# A machine where the package check may not run is told so before the long work, not after it.
if ((full)); then "$here/scripts/package-check.sh" --can-install; fi

"$here/scripts/deps.sh"
"$here/scripts/build.sh" -DSUITE_WERROR=ON
(cd "$here/build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 300)

"$here/scripts/lint.sh"
if ((full)); then
    "$here/scripts/package-check.sh"
else
    "$here/scripts/package-check.sh" --no-install
fi
"$here/scripts/sanitize.sh"
"$here/scripts/fuzz.sh" 25
