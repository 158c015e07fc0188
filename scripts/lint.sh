#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Code hygiene, run by CI after the build:
#  - clang-format: every changed C++ file must already be formatted (.clang-format). Changed means
#    changed against the merge base with origin/main, working-tree edits and new files included;
#    on origin/main itself, or without one, every tracked C++ file is checked.
#  - clang-tidy (.clang-tidy) on every library and program: cipher/, runtime/, shell/, encryptor/,
#    tools/, and the windows (runtime/qt/, shell/window/, encryptor/window/), and on the tests
#    (tests/, window tests included), the benchmark (bench/) and the fuzz targets (fuzz/), with the
#    compile commands of the build in build/ (BUILD_DIR overrides it); the fuzz targets with those
#    of the fuzz build of scripts/fuzz.sh in build-fuzz/, which is configured when it has none. On the windows and the window tests the analyzer's leak check is off: a widget or a
#    queued call belongs to its Qt parent or to the event loop, which the analyzer cannot follow,
#    so every new of a window would be reported as a leak.
#  - licence lines: every source file, tracked or new (C++, CMake, scripts, manual pages, desktop
#    entries, AppStream data, icons), names its licence in an SPDX line at its top.
# Usage: scripts/lint.sh [--all]   (--all: check the format of every tracked C++ file)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build}"
fuzz_build=build-fuzz

all=0
case "${1:-}" in
--all) all=1 ;;
"") ;;
*)
    echo "usage: $0 [--all]" >&2
    exit 2
    ;;
esac

for tool in clang-format clang-tidy; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is missing (scripts/deps.sh installs it)" >&2
        exit 1
    fi
done

cxx_patterns=('*.cpp' '*.h')
status=0

# ---- formatting ----
files=()
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    base=""
    if ((!all)) && git rev-parse --verify -q origin/main >/dev/null; then
        base="$(git merge-base HEAD origin/main 2>/dev/null || true)"
        [ "$base" = "$(git rev-parse HEAD)" ] && base=""
    fi
    if [ -n "$base" ]; then
        echo "Format check of the C++ files changed since $(git rev-parse --short "$base")"
        mapfile -t files < <({
            git diff --name-only --diff-filter=d "$base" -- "${cxx_patterns[@]}"
            git ls-files --others --exclude-standard -- "${cxx_patterns[@]}"
        } | sort -u)
    else
        echo "Format check of every tracked C++ file"
        mapfile -t files < <(git ls-files -- "${cxx_patterns[@]}")
    fi
else
    echo "Format check of every C++ file (not a git work tree)"
    mapfile -t files < <(find . -path ./build -prune -o -path './build-*' -prune -o \
        \( -name '*.cpp' -o -name '*.h' \) -type f -print | sed 's|^\./||' | sort)
fi

if ((${#files[@]})); then
    if ! clang-format --dry-run --Werror "${files[@]}"; then
        echo "Formatting differs from .clang-format in the files above;" \
            "clang-format -i <file> mends them." >&2
        status=1
    fi
fi
echo "clang-format: ${#files[@]} file(s) checked"

# ---- licence lines ----
# The line stands first, or second after a "#!" line or an XML declaration. AppStream data is
# under its metadata licence (CC0-1.0, as <metadata_license> says); all else is GPL-3.0-or-later.
licence_files=()
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t licence_files < <({
        git ls-files
        git ls-files --others --exclude-standard
    } | sort -u)
else
    mapfile -t licence_files < <(find . -path ./build -prune -o -path './build-*' -prune -o \
        -path ./.git -prune -o -type f -print | sed 's|^\./||' | sort)
fi
licence_line='^(//|#|\.\\"|<!--) SPDX-License-Identifier: '
licence_checked=0
for file in "${licence_files[@]}"; do
    [ -f "$file" ] || continue
    case "$file" in
    *.metainfo.xml) want="CC0-1.0" ;;
    *.cpp | *.h | *CMakeLists.txt | *.cmake | *.sh | *.py | *.[1-8] | *.desktop | *.svg)
        want="GPL-3.0-or-later" ;;
    *)
        # Scripts without an ending are known by their "#!" line.
        [ "$(head -c 2 "$file" | tr -d '\0')" = '#!' ] || continue
        want="GPL-3.0-or-later"
        ;;
    esac
    licence_checked=$((licence_checked + 1))
    if ! head -n 2 "$file" | grep -qE "${licence_line}${want//./\\.}( -->)?\$"; then
        echo "$file: no line \"SPDX-License-Identifier: $want\" at its top" >&2
        status=1
    fi
done
echo "licence lines: $licence_checked file(s) checked"

# ---- clang-tidy ----
if [ ! -f "$build/compile_commands.json" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
# The fuzz targets are built only in the fuzz build (clang, SUITE_FUZZ), configured as
# scripts/fuzz.sh configures it; configuring alone gives their compile commands.
if [ ! -f "$fuzz_build/compile_commands.json" ]; then
    scripts/fuzz.sh --configure
fi
mapfile -t core_sources < <(ls cipher/*.cpp runtime/*.cpp shell/*.cpp encryptor/*.cpp \
    tools/*.cpp bench/*.cpp 2>/dev/null)
mapfile -t window_sources < <(ls runtime/qt/*.cpp shell/window/*.cpp encryptor/window/*.cpp \
    2>/dev/null)
mapfile -t test_sources < <(find tests -name '*.cpp' ! -name 'gui_*' | sort)
mapfile -t gui_test_sources < <(find tests -name 'gui_*.cpp' | sort)
mapfile -t fuzz_sources < <(ls fuzz/*.cpp 2>/dev/null)
jobs="$(nproc)"
((jobs > 8)) && jobs=8
report="$(mktemp)"
trap 'rm -f "$report"' EXIT
tidy_status=0
# tidy BUILD-DIR [OPTION...] -- FILE...: clang-tidy on each file, $jobs at a time, into $report.
tidy() {
    local dir="$1"
    shift
    local options=()
    while [ "$1" != "--" ]; do
        options+=("$1")
        shift
    done
    shift
    (($#)) || return 0
    printf '%s\0' "$@" |
        xargs -0 -n 1 -P "$jobs" clang-tidy -p "$dir" --quiet "${options[@]}" >>"$report" 2>&1 ||
        tidy_status=$?
}
no_qt_leaks=--checks=-clang-analyzer-cplusplus.NewDeleteLeaks
tidy "$build" -- "${core_sources[@]}" "${test_sources[@]}"
tidy "$build" "$no_qt_leaks" -- "${window_sources[@]}" "${gui_test_sources[@]}"
tidy "$fuzz_build" -- "${fuzz_sources[@]}"
# clang-tidy counts the compiler warnings it did not show; only its findings are of interest.
grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' "$report" || true
if ((tidy_status)); then
    echo "clang-tidy reports findings (above)." >&2
    status=1
fi
checked=$((${#core_sources[@]} + ${#window_sources[@]} + ${#test_sources[@]} + \
    ${#gui_test_sources[@]} + ${#fuzz_sources[@]}))
echo "clang-tidy: $checked file(s) checked"

exit "$status"
