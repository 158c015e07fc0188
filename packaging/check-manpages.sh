#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders each manual page given as man and lintian do, and fails on any warning of the
# formatter (a macro it does not know, a line it cannot fit, a character it cannot show).
#   check-manpages.sh PAGE...
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 PAGE..." >&2; exit 2; }
if ! command -v man >/dev/null || ! command -v groff >/dev/null; then
    echo "man or groff is missing (scripts/deps.sh installs man-db and groff-base)" >&2
    exit 1
fi
status=0
for page in "$@"; do
    report="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
        man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)" || true
    report+="${report:+$'\n'}$(groff -ww -man -z -K utf8 -Tutf8 "$page" 2>&1)" || true
    if [ -n "$report" ]; then
        echo "$page:" >&2
        echo "$report" >&2
        status=1
    fi
done
((status)) || echo "Manual pages render without warnings: $*"
exit "$status"
