#!/usr/bin/env bash
# The README's run command: installs what is missing, builds the UI, the shell
# and the local server, starts the server in the background with a demo
# company, opens the Kestrim window, and stops the server when it closes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTRIM_BUILD_DIR:-$root/build}

# Settings of this command (not of the program): the demo account to sign in with.
export KESTRIM_DEMO_EMAIL=${KESTRIM_DEMO_EMAIL:-demo@kestrim.local}
export KESTRIM_DEMO_PASSWORD=${KESTRIM_DEMO_PASSWORD:-Kestrim-Demo-2026!}
listen=${KESTRIM_SERVER_LISTEN:-127.0.0.1:8787}
export KESTRIM_SERVER_LISTEN="$listen"

bash "$root/scripts/install.sh"
# The program (with the UI it embeds) and the server; the tests are the test command's.
KESTRIM_BUILD_TARGETS="kestrim kestrim-server" bash "$root/scripts/build.sh"

server="$build/server/kestrim-server"
"$server" seed

log_dir=${XDG_STATE_HOME:-$HOME/.local/state}/com.norvex.kestrim.desktop
mkdir -p "$log_dir"
fifo=$(mktemp -u /tmp/kestrim-server.XXXXXX)
mkfifo "$fifo"
"$server" serve >"$fifo" 2>>"$log_dir/server.log" &
server_pid=$!
stop_server() {
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  rm -f "$fifo"
}
trap stop_server EXIT

# Wait for the server's "listening on" line (or its end) before opening the window.
if ! read -r -t 20 line <"$fifo" || [[ "$line" != listening* ]]; then
  echo "kestrim-server did not start on $listen; see $log_dir/server.log" >&2
  exit 1
fi
cat "$fifo" >>"$log_dir/server.log" &

# The session vault keeps its key in the desktop's Secret Service (any GNOME
# or KDE session has one); without it the program cannot keep anyone signed in.
secrets=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null || true)
activatable=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.ListActivatableNames 2>/dev/null || true)
if [[ "$secrets" != *"boolean true"* && "$activatable" != *org.freedesktop.secrets* ]]; then
  echo "No Secret Service on the session bus: start Kestrim from a desktop session (GNOME, KDE) to stay signed in." >&2
fi

echo "Local server: ${line#listening on }"
echo "Sign in with:  $KESTRIM_DEMO_EMAIL"
echo "Password:      $KESTRIM_DEMO_PASSWORD"
"$build/shell/app/kestrim"
