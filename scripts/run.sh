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
bash "$root/scripts/build.sh"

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

echo "Local server: ${line#listening on }"
echo "Sign in with:  $KESTRIM_DEMO_EMAIL"
echo "Password:      $KESTRIM_DEMO_PASSWORD"
"$build/shell/app/kestrim"
