#!/usr/bin/env bash
# Builds the Debian package from the build tree and checks it the way a shop's
# machine meets it: contents, lintian, the menu entry and AppStream data, an
# install with apt, the service's own command as its own user, the installed
# program in a window, and a clean removal. Needs root (it installs the
# package on this machine) and a display for the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTRIM_BUILD_DIR:-$root/build}
if [ "$(id -u)" -ne 0 ]; then
  echo "package test: skipped (needs root to install the package)"
  exit 0
fi
# A machine that already has the program or a shop's books keeps them untouched.
if dpkg-query -W -f='${Status}' kestrim 2>/dev/null | grep -q "install ok installed" || [ -e /var/lib/kestrim ]; then
  echo "package test: skipped (kestrim is installed here, or /var/lib/kestrim exists)"
  exit 0
fi
work=$(mktemp -d /tmp/kestrim-package.XXXXXX)
server_pid=""
program_pid=""
cleanup() {
  set +e
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  pkill -TERM -u kestrim -x kestrim-server 2>/dev/null
  if dpkg-query -W -f='${Status}' kestrim 2>/dev/null | grep -q installed; then
    dpkg --purge kestrim >"$work/purge.log" 2>&1 || { echo "package test: could not purge kestrim:"; cat "$work/purge.log"; }
  fi
  # The folder did not exist when the test began (checked above): these are the test's own books.
  rm -rf /var/lib/kestrim "$work"
}
trap cleanup EXIT
fail() { echo "package test: FAILED: $*" >&2; exit 1; }
step() { echo "package test: $*"; }

step "building the package"
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/kestrim_*.deb)
step "built $(basename "$deb") ($(du -h "$deb" | cut -f1))"

dpkg-deb -c "$deb" | awk '{print $6}' >"$work/contents"
for path in ./usr/bin/kestrim ./usr/bin/kestrim-server \
    ./usr/share/applications/com.norvex.Kestrim.desktop \
    ./usr/share/metainfo/com.norvex.Kestrim.metainfo.xml \
    ./usr/share/icons/hicolor/48x48/apps/com.norvex.Kestrim.png \
    ./usr/share/icons/hicolor/256x256/apps/com.norvex.Kestrim.png \
    ./usr/share/icons/hicolor/scalable/apps/com.norvex.Kestrim.svg \
    ./lib/systemd/system/kestrim-server.service \
    ./usr/share/doc/kestrim/copyright ./usr/share/doc/kestrim/changelog.gz; do
  grep -qx "$path" "$work/contents" || fail "$path is not in the package"
done
dpkg-deb -f "$deb" Depends | grep -q libwebkit2gtk-4.1 || fail "Depends does not name WebKitGTK"

step "lintian"
lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"
desktop-file-validate "$root/packaging/com.norvex.Kestrim.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$root/packaging/com.norvex.Kestrim.metainfo.xml" || fail "AppStream data"

step "installing"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get install"; }
getent passwd kestrim >/dev/null || fail "no kestrim service account"
[ "$(stat -c '%a %U' /var/lib/kestrim)" = "700 kestrim" ] || fail "/var/lib/kestrim is not owner-only: $(stat -c '%a %U' /var/lib/kestrim)"
if command -v systemd-analyze >/dev/null; then
  systemd-analyze verify /lib/systemd/system/kestrim-server.service || fail "systemd-analyze verify"
fi

# No systemd runs here: start the unit's own command with its environment as its user.
unit=/lib/systemd/system/kestrim-server.service
mapfile -t unit_env < <(sed -n 's/^Environment=//p' "$unit")
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
user=$(sed -n 's/^User=//p' "$unit")
data=$(printf '%s\n' "${unit_env[@]}" | sed -n 's/^KESTRIM_SERVER_DATA=//p')
step "seeding and starting the service command as $user"
demo_password=$(head -c 12 /dev/urandom | base64 | tr -d '/+=')
runuser -u "$user" -- env "${unit_env[@]}" KESTRIM_DEMO_PASSWORD="$demo_password" /usr/bin/kestrim-server seed >/dev/null || fail "seed as $user"
# Port 0: any free port, so a running development server does not clash.
runuser -u "$user" -- env "${unit_env[@]}" KESTRIM_SERVER_LISTEN=127.0.0.1:0 sh -c "umask 0077; exec $exec_start" >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
for _ in $(seq 100); do grep -q '^listening on' "$work/server.out" && break; sleep 0.1; done
url=$(sed -n 's/^listening on //p' "$work/server.out")
[ -n "$url" ] || { cat "$work/server.err"; fail "the service did not start"; }
curl -fsS "$url/v1/meta/app-config" >/dev/null || fail "the service does not answer"
[ "$(stat -c '%a %U' "$data")" = "600 kestrim" ] || fail "$data is not owner-only: $(stat -c '%a %U' "$data")"
# Signal the server itself: runuser answers a signal of its own with 143 whatever the child does.
kill -TERM "$(pgrep -P "$server_pid" -x kestrim-server)"
wait "$server_pid" || fail "the service did not stop cleanly on SIGTERM"
server_pid=""

if [ -n "${DISPLAY:-}" ]; then
  step "starting the installed program"
  KESTRIM_TIMING=1 /usr/bin/kestrim >"$work/program.out" 2>"$work/program.err" &
  program_pid=$!
  for _ in $(seq 300); do grep -q 'page_loaded_ms=' "$work/program.err" && break; sleep 0.1; done
  grep -q 'page_loaded_ms=' "$work/program.err" || { cat "$work/program.err"; fail "the installed program loaded no page"; }
  kill -TERM "$program_pid"; wait "$program_pid" 2>/dev/null || true
  program_pid=""
fi

step "removing"
apt-get remove -y -qq kestrim >"$work/remove.log" 2>&1 || { cat "$work/remove.log"; fail "apt-get remove"; }
dpkg --purge kestrim >/dev/null 2>&1 || fail "dpkg --purge"
for path in /usr/bin/kestrim /usr/bin/kestrim-server "$unit" /usr/share/applications/com.norvex.Kestrim.desktop; do
  [ ! -e "$path" ] || fail "$path left after removal"
done
[ -f "$data" ] || fail "the books in $data were removed with the package"
step "passed"
