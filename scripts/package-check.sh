#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package in build/ (BUILD_DIR overrides it), installs it on this machine with
# apt-get, checks that every file is where the package says, that the programs find their libraries
# and start, and removes the package again. Needs root or sudo, and changes the machine's installed
# packages while it runs: meant for CI and for a throw-away machine.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"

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
name="$(cpack_value CPACK_PACKAGE_NAME)"
version="$(cpack_value CPACK_PACKAGE_VERSION)"
deb="$build/${name}_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "cpack made no $deb" >&2; exit 1; }
echo "Package: $deb"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"

# The files as they are in the package, before anything is installed.
packaging/check-install.sh --stage "$build" "$version"

if dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "install ok installed"; then
    echo "Note: $name $(dpkg-query -W -f='${Version}' "$name") was installed before this check;" \
        "it is replaced now and removed at the end."
fi

remove_package() {
    apt_get remove -y -qq "$name" >/dev/null || echo "Could not remove $name" >&2
}
trap remove_package EXIT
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
for program in varnel tessik varnel-init; do
    [ ! -e "/usr/bin/$program" ] || fail "/usr/bin/$program is still there after removal"
done

if ((failures)); then
    echo "$failures problem(s) with the package $deb" >&2
    exit 1
fi
echo "Package check passed: $name $version installs, starts and is removed cleanly."
