#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# ./run.sh varnel | tessik   installs what is missing, builds, and starts the program.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
program="${1:-}"
case "$program" in
  varnel|tessik) ;;
  *) echo "usage: ./run.sh varnel|tessik" >&2; exit 2 ;;
esac

"$here/scripts/deps.sh"
"$here/scripts/build.sh"

if [ "$program" = tessik ]; then
  exec "$here/build/bin/tessik"
fi

# The shell works in a provisioned folder; the demo folder is made once. Its administrator
# password is kept nowhere: it is shown after the build's output, once, set apart so that it is
# seen, with the command that gives the administrator a new one.
demo="$here/demo"
reset_command="build/bin/varnel-init --reset-admin demo"
if [ ! -d "$demo/Sh" ]; then
  mkdir -p "$demo"
  # Twelve letters and digits from the system's secure source (read whole, so no pipe is cut short).
  password="$(head -c 512 /dev/urandom | LC_ALL=C tr -dc 'A-Za-z0-9' | cut -c1-12)"
  printf '%s\n' "$password" | "$here/build/bin/varnel-init" "$demo" >/dev/null
  cat <<MESSAGE

========================================================================
  The demo folder is ready: $demo
  Administrator login:     Admin
  Administrator password:  $password
  It is shown only this once. A new one, in $here:
    $reset_command
========================================================================

MESSAGE
  unset password
else
  cat <<MESSAGE

Demo folder: $demo (administrator login: Admin).
A forgotten administrator password is replaced, in $here, with:
  $reset_command

MESSAGE
fi
cd "$demo"
exec "$here/build/bin/varnel"
