#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the Debian package of the suite.
#   scripts/package-check.sh               the whole check (root or sudo)
#   scripts/package-check.sh --no-install  only what leaves the machine as it is
#   scripts/package-check.sh --can-install says whether the whole check may run here
# Every form builds the package in build/ (BUILD_DIR overrides it), checks its files in a
# throw-away folder and runs lintian on it, which must report no error and no warning.
# The whole check then installs the package with apt-get, checks that every file is where the
# package says, that the programs find their libraries and start from their menu entries, and
# removes the package again. It refuses to run on a machine where the package is installed
# already: it would replace and then remove that installation.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"

usage() {
    echo "usage: $0 [--no-install | --can-install]" >&2
    exit 2
}
mode=install
case "${1:-}" in
"") ;;
--no-install) mode=no-install ;;
--can-install) mode=can-install ;;
*) usage ;;
esac
[ $# -le 1 ] || usage

# CPACK_PACKAGE_NAME of packaging/CMakeLists.txt; compared with the built package below.
name=varnel-suite

# The package counts as present in any state but "not installed" and "configuration files
# left": installed, unpacked, half-configured, held...
present_version() {
    local status
    status="$(dpkg-query -W -f='${Status}' "$name" 2>/dev/null || true)"
    case "$status" in
    "" | *" not-installed" | *" config-files") return 1 ;;
    esac
    dpkg-query -W -f='${Version}' "$name"
}
refuse_if_present() {
    local version
    if version="$(present_version)"; then
        cat >&2 <<MESSAGE
$name $version is installed on this machine. The package check installs the package it builds
and removes it at the end, which would take that installation away, so it does not run here.
Remove the package first (sudo apt-get remove $name) to run the check, or run the tests without
it: ./test.sh (without --full) builds the package and runs lintian on it, and installs nothing.
MESSAGE
        exit 1
    fi
}

case "$mode" in
can-install)
    refuse_if_present
    exit 0
    ;;
install) refuse_if_present ;;
esac

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
apt_get() { DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get "$@"; }

build="${BUILD_DIR:-build}"

scripts/deps.sh
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi

# The package. cpack builds whatever is out of date first.
(cd "$build" && cpack -G DEB >/dev/null)
cpack_value() { sed -n "s/^set($1 \"\\(.*\\)\")$/\\1/p" "$build/CPackConfig.cmake"; }
[ "$(cpack_value CPACK_PACKAGE_NAME)" = "$name" ] ||
    { echo "the build makes the package $(cpack_value CPACK_PACKAGE_NAME), not $name" >&2; exit 1; }
version="$(cpack_value CPACK_PACKAGE_VERSION)"
deb="$build/${name}_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "cpack made no $deb" >&2; exit 1; }
echo "Package: $deb"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"

# The files as they are in the package, before anything is installed.
packaging/check-install.sh --stage "$build" "$version"

# lintian, as a distribution checks a package: an error or a warning fails the check; the
# informational tags are shown. lintian's advice against running as root is no finding.
command -v lintian >/dev/null || { echo "lintian is missing (scripts/deps.sh installs it)" >&2; exit 1; }
lintian_report="$(lintian --display-info --fail-on error,warning "$deb" 2>&1)" && lintian_status=0 ||
    lintian_status=$?
grep -v -x 'running with root privileges is not recommended!' <<<"$lintian_report" || true
if ((lintian_status)) || grep -q -E '^[EW]: ' <<<"$lintian_report"; then
    echo "lintian reports errors or warnings on $deb (above)" >&2
    exit 1
fi
echo "lintian: no error and no warning on $deb"

if [ "$mode" = no-install ]; then
    echo "Package check without installing passed: $name $version."
    exit 0
fi

# From here on the machine's packages change; whatever happens, the package goes again.
remove_package() {
    apt_get purge -y -qq "$name" >/dev/null || echo "Could not remove $name" >&2
}
trap remove_package EXIT
trap 'exit 130' INT TERM HUP
apt_get install -y -qq "./$deb" >/dev/null
echo "Installed $name $(dpkg-query -W -f='${Version}' "$name")"

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Every file the package should hold is registered to it, at its place under /usr.
listed="$(dpkg -L "$name")"
while read -r file; do
    case "$file" in '' | '#'*) continue ;; esac
    grep -qxF "/usr/$file" <<<"$listed" || fail "dpkg -L $name does not list /usr/$file"
done <packaging/installed-files.txt
while read -r path; do
    [ -d "$path" ] && continue
    grep -qxF "${path#/usr/}" packaging/installed-files.txt ||
        fail "the package holds $path, which packaging/installed-files.txt does not list"
done <<<"$listed"
packaging/check-install.sh --prefix /usr "$version" || fail "installed tree under /usr"

# The dependencies found by dpkg-shlibdeps are enough: no library is missing.
for program in varnel tessik varnel-init; do
    if ldd "/usr/bin/$program" | grep -q "not found"; then
        ldd "/usr/bin/$program" | grep "not found" >&2
        fail "/usr/bin/$program misses libraries"
    fi
done

# Both programs start from their menu entries' command lines, in a home folder of their own
# (varnel's one provisioned by the installed varnel-init, as the manual page tells). A program
# that is still running after a few seconds has started; one that ended by then has failed.
home="$(mktemp -d)"
printf 'pkgcheck1\n' | HOME="$home" /usr/bin/varnel-init "$home" >/dev/null ||
    fail "varnel-init could not prepare $home"
for entry in ru.varnel.Varnel ru.varnel.Tessik; do
    command_line="$(sed -n 's/^Exec=//p' "/usr/share/applications/$entry.desktop")"
    # Started from the menu with no file, the launcher drops the field codes (%f).
    command_line="${command_line// %[fFuU]/}"
    started=0
    (cd "$home" && HOME="$home" XDG_CONFIG_HOME="$home/.config" QT_QPA_PLATFORM=offscreen \
        timeout 5 $command_line) >"$home/$entry.log" 2>&1 || started=$?
    if [ "$started" -ne 124 ]; then
        cat "$home/$entry.log" >&2
        fail "$command_line (from $entry.desktop) ended with status $started at start"
    fi
done
rm -rf "$home"

trap - EXIT
remove_package
! present_version >/dev/null || fail "$name is still installed after its removal"
for program in varnel tessik varnel-init; do
    [ ! -e "/usr/bin/$program" ] || fail "/usr/bin/$program is still there after removal"
done

if ((failures)); then
    echo "$failures problem(s) with the package $deb" >&2
    exit 1
fi
echo "Package check passed: $name $version installs, starts and is removed cleanly."
