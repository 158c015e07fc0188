#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks an installed tree of the suite:
#   check-install.sh --stage BUILD_DIR VERSION   installs the build into a throw-away folder first
#   check-install.sh --prefix PREFIX VERSION     checks what is installed under PREFIX (e.g. /usr)
# Every file of installed-files.txt must be there; the desktop entries and the AppStream data must
# pass their validators without errors or warnings; each entry's program and icon must be
# installed, and each AppStream component must name an installed entry and list the version of
# the build among its releases. The shared MIME database must take the package's MIME types, and
# every type an entry opens must be defined. The programs answer --help and --version without a
# display, and each has its manual page in English and in Russian.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

usage() {
    echo "usage: $0 --stage BUILD_DIR VERSION | --prefix PREFIX VERSION" >&2
    exit 2
}
[ $# -eq 3 ] || usage
version="$3"

case "$1" in
--stage)
    build="$(cd "$2" && pwd)"
    stage="$(mktemp -d)"
    trap 'rm -rf "$stage"' EXIT
    DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
    prefix="$stage/usr"
    ;;
--prefix)
    prefix="$2"
    ;;
*) usage ;;
esac

for tool in desktop-file-validate appstreamcli update-mime-database; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is missing (scripts/deps.sh installs it)" >&2
        exit 1
    fi
done

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

mapfile -t expected < <(grep -v -E '^(#|$)' "$here/installed-files.txt")
for file in "${expected[@]}"; do
    [ -e "$prefix/$file" ] || fail "$prefix/$file is not installed"
done
# A staged tree holds nothing else: a file that is installed but not listed is a mistake, either
# in the install rules or in the list.
# (A lookup table, not a pipe into grep -q: grep ends at the first match, and the writer's broken
# pipe would count as a failure under pipefail.)
if [ -n "${stage:-}" ]; then
    declare -A listed=()
    for file in "${expected[@]}"; do listed["$file"]=1; done
    while read -r file; do
        [ -n "${listed[$file]:-}" ] ||
            fail "$prefix/$file is installed but not in installed-files.txt"
    done < <(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||')
fi

for program in varnel tessik varnel-init; do
    [ -x "$prefix/bin/$program" ] || fail "$prefix/bin/$program is not an executable"
done

# --help and --version on standard output with status 0, with no display to open; --version names
# the build's version.
for program in varnel tessik varnel-init; do
    for option in --help --version; do
        output="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
            "$prefix/bin/$program" "$option" 2>/dev/null)" && status=0 || status=$?
        [ "$status" -eq 0 ] || fail "$program $option ends with status $status without a display"
        [ -n "$output" ] || fail "$program $option prints nothing on standard output"
        if [ "$option" = --version ] && [ "$output" != "$program $version" ]; then
            fail "$program --version prints \"$output\", not \"$program $version\""
        fi
    done
done

# The manual pages, in English and in the language of the windows.
for program in varnel tessik varnel-init; do
    for section in man1 ru/man1; do
        page="$prefix/share/man/$section/$program.1.gz"
        [ -s "$page" ] || fail "$page is not installed"
    done
done

# Desktop entries. The validator's hints are advice; its warnings and errors fail the check.
for entry in "$prefix"/share/applications/ru.varnel.*.desktop; do
    [ -e "$entry" ] || continue
    report="$(desktop-file-validate "$entry" 2>&1)" || fail "desktop-file-validate $entry"
    if grep -E ': (error|warning): ' <<<"$report" >&2; then
        fail "desktop-file-validate reports on $entry"
    fi
    exec_line="$(sed -n 's/^Exec=//p' "$entry")"
    program="${exec_line%% *}"
    [ -x "$prefix/bin/$program" ] || fail "$entry starts $program, which is not installed"
    icon="$(sed -n 's/^Icon=//p' "$entry")"
    [ -e "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] ||
        fail "$entry shows icon $icon, which is not installed"
done

# The MIME types of the package: the shared MIME database must take every file of them, and every
# type a desktop entry opens must be a type of the database's own or one the package defines.
# (The database is made in a folder of its own, named in the search path so that the tool says
# nothing when all is well.)
mimeroot="$(mktemp -d)"
mime="$mimeroot/mime"
mkdir -p "$mime/packages"
shopt -s nullglob
for package in "$prefix"/share/mime/packages/*.xml; do
    cp "$package" "$mime/packages/"
done
shopt -u nullglob
if ! report="$(XDG_DATA_HOME="$mimeroot" XDG_DATA_DIRS="$mimeroot" update-mime-database "$mime" 2>&1)" ||
    [ -n "$report" ]; then
    echo "$report" >&2
    fail "update-mime-database refuses the MIME packages under $prefix/share/mime/packages"
fi
for entry in "$prefix"/share/applications/ru.varnel.*.desktop; do
    [ -e "$entry" ] || continue
    IFS=';' read -r -a types <<<"$(sed -n 's/^MimeType=//p' "$entry")"
    for type in "${types[@]}"; do
        [ -n "$type" ] || continue
        [ -e "/usr/share/mime/$type.xml" ] || [ -e "$mime/$type.xml" ] ||
            fail "$entry opens $type, which no MIME package defines"
    done
done
rm -rf "$mimeroot"

# AppStream components: the validator and the links to the rest of the tree.
for component in "$prefix"/share/metainfo/ru.varnel.*.metainfo.xml; do
    [ -e "$component" ] || continue
    if ! report="$(appstreamcli validate --no-net --strict "$component" 2>&1)"; then
        echo "$report" >&2
        fail "appstreamcli validate $component"
    fi
    launchable="$(sed -n 's/.*<launchable type="desktop-id">\(.*\)<\/launchable>.*/\1/p' "$component")"
    [ -e "$prefix/share/applications/$launchable" ] ||
        fail "$component launches $launchable, which is not installed"
    grep -q "<release version=\"$version\"" "$component" ||
        fail "$component has no <release> entry for version $version"
done

if ((failures)); then
    echo "$failures problem(s) in the installed tree under $prefix" >&2
    exit 1
fi
echo "Installed tree under $prefix: all files in place, desktop entries and AppStream data valid."
