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

# The shell works in a provisioned folder; the demo folder is made once.
demo="$here/demo"
if [ ! -d "$demo/Sh" ]; then
  mkdir -p "$demo"
  # Twelve letters and digits from the system's secure source (read whole, so no pipe is cut short).
  password="$(head -c 512 /dev/urandom | LC_ALL=C tr -dc 'A-Za-z0-9' | cut -c1-12)"
  printf '%s\n' "$password" | "$here/build/bin/varnel-init" "$demo"
  echo "Demo folder: $demo"
  echo "Administrator login: Admin   password: $password   (shown only this once)"
fi
cd "$demo"
exec "$here/build/bin/varnel"
