# Sourced by run-suites.sh: a private CUPS scheduler on a Unix socket, so the
# printing tests never reach the machine's own queues. On success it exports
#   CUPS_SERVER              the scheduler's socket (lpstat, lp and GTK's CUPS back end honour it)
#   KESTRIM_TEST_CUPS_CAPTURE the folder whose per-queue subfolders receive every job's file
# and creates the test queues. When anything fails it exports nothing, so the
# printing integration tests skip with a message instead of failing the run.
# Also usable on its own: KESTRIM_CUPS_DIR=<dir> source start-cupsd.sh

kestrim_cups_start() {
  local dir=${KESTRIM_CUPS_DIR:-${KESTRIM_TEST_WORK:-/tmp}/cups}
  if [ "$(id -u)" != 0 ]; then
    echo "start-cupsd: not root, no private CUPS scheduler (printing integration tests will skip)" >&2
    return 1
  fi
  for tool in /usr/sbin/cupsd /usr/sbin/lpadmin /usr/bin/lpstat /usr/bin/lp; do
    [ -x "$tool" ] || { echo "start-cupsd: $tool missing, no private CUPS scheduler" >&2; return 1; }
  done
  mkdir -p "$dir" || return 1
  dir=$(cd "$dir" && pwd)
  # cupsd runs back ends as user lp: every folder on the way must be traversable.
  local p=$dir
  while [ "$p" != / ]; do chmod o+x "$p" 2>/dev/null; p=$(dirname "$p"); done
  mkdir -p "$dir"/{etc,spool,cache,state,tmp,log,bin/backend,capture}
  chmod 0755 "$dir"/{etc,bin,bin/backend}
  chown root:lp "$dir"/{spool,cache,state,tmp,log} && chmod 0770 "$dir"/{spool,cache,state,tmp,log}
  chmod 1777 "$dir/capture"
  for entry in /usr/lib/cups/*; do
    [ "$(basename "$entry")" = backend ] || ln -sfn "$entry" "$dir/bin/$(basename "$entry")"
  done
  # The capture back end copies the job file to the folder its device URI names.
  cat >"$dir/bin/backend/capture" <<'SH'
#!/bin/sh
[ $# -eq 0 ] && exit 0
out=${DEVICE_URI#capture:}
mkdir -p "$out" || exit 1
tmp="$out/.job-$1.part"
if [ -n "$6" ]; then cat "$6" >"$tmp"; else cat >"$tmp"; fi || exit 1
chmod 0644 "$tmp"
mv "$tmp" "$out/job-$1.bin"
SH
  chown root:root "$dir/bin/backend/capture" && chmod 0755 "$dir/bin/backend/capture"
  cat >"$dir/etc/cupsd.conf" <<CONF
Listen $dir/cups.sock
LogLevel warn
WebInterface No
Browsing No
DefaultAuthType None
DefaultPolicy open
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy open>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
CONF
  cat >"$dir/etc/cups-files.conf" <<CONF
ServerRoot $dir/etc
RequestRoot $dir/spool
CacheDir $dir/cache
StateDir $dir/state
TempDir $dir/tmp
ServerBin $dir/bin
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
User lp
Group lp
SystemGroup root
CONF
  /usr/sbin/cupsd -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" >"$dir/log/cupsd.out" 2>&1 &
  local pid=$!
  echo "$pid" >"$dir/cupsd.pid.kestrim"
  local ready=
  for _ in $(seq 100); do
    if [ -S "$dir/cups.sock" ] && CUPS_SERVER="$dir/cups.sock" /usr/bin/lpstat -r >/dev/null 2>&1; then ready=1; break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if [ -z "$ready" ]; then
    echo "start-cupsd: the private scheduler did not start (see $dir/log)" >&2
    kill "$pid" 2>/dev/null
    return 1
  fi
  local admin=(env CUPS_SERVER="$dir/cups.sock" /usr/sbin/lpadmin)
  # A default queue, one with an empty description, a plain one and one that
  # refuses every job.
  "${admin[@]}" -p Receipt80 -E -v "capture:$dir/capture/Receipt80" -D "Receipt 80mm" >/dev/null 2>&1 &&
  "${admin[@]}" -p Office_Laser -E -v "capture:$dir/capture/Office_Laser" -D "" >/dev/null 2>&1 &&
  "${admin[@]}" -p Kitchen -E -v "capture:$dir/capture/Kitchen" -D "Kitchen printer" >/dev/null 2>&1 &&
  "${admin[@]}" -p Closed -E -v "capture:$dir/capture/Closed" -D "Not accepting jobs" >/dev/null 2>&1 &&
  CUPS_SERVER="$dir/cups.sock" /usr/sbin/cupsreject Closed >/dev/null 2>&1 &&
  "${admin[@]}" -d Receipt80 >/dev/null 2>&1 || {
    echo "start-cupsd: could not create the test queues (see $dir/log)" >&2
    kill "$pid" 2>/dev/null
    return 1
  }
  export CUPS_SERVER="$dir/cups.sock"
  export KESTRIM_TEST_CUPS_CAPTURE="$dir/capture"
  export KESTRIM_TEST_CUPS_DIR="$dir"
  return 0
}

kestrim_cups_start || true
unset -f kestrim_cups_start
