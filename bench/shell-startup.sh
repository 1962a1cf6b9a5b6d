#!/usr/bin/env bash
# Start-up of the shell: starts it N times (default 10) under a display and
# prints the median and spread of page_loaded_ms (process start to the first
# finished page load, the shell's own [timing] line). In the same run it times
# headless Debian chromium loading the same built UI from a local file server
# (process start to load, by wall clock around --dump-dom) and prints the ratio.
# Then the start of a cashier's day (bench/start-of-day.mjs, 5 runs): the real
# shell launched with the session in the vault, to the till taking its first
# scan with 20 000 products, in a private D-Bus session and keyring.
# Usage: bash bench/shell-startup.sh [N]; KESTRIM_BUILD_DIR picks the build (default build/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTRIM_BUILD_DIR:-$root/build}
runs=${1:-10}
shell="$build/shell/app/kestrim"
dist="$build/ui-dist"
# A build configured with -DKESTRIM_BUILD_UI=OFF embeds ui/dist instead.
[ -f "$dist/index.html" ] || dist="$root/ui/dist"
[ -x "$shell" ] || { echo "no shell at $shell: run scripts/build.sh first" >&2; exit 1; }
[ -f "$dist/index.html" ] || { echo "no UI build at $dist" >&2; exit 1; }

work=$(mktemp -d /tmp/kestrim-bench.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 150 199); do [ -e "/tmp/.X11-unix/X$n" ] || { display=":$n"; break; }; done
  Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  export DISPLAY="$display"
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
fi

# Prints "median min max" of the numbers on stdin.
stats() { sort -n | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print m, v[1], v[NR] }'; }

shell_ms=()
for i in $(seq "$runs"); do
  dir="$work/run$i"
  mkdir -p "$dir/data" "$dir/cache" "$dir/runtime" && chmod 700 "$dir/runtime"
  XDG_DATA_HOME="$dir/data" XDG_CACHE_HOME="$dir/cache" XDG_RUNTIME_DIR="$dir/runtime" KESTRIM_TIMING=1 \
    "$shell" 2>"$dir/err.log" >/dev/null &
  pid=$!
  line=""
  for _ in $(seq 300); do
    line=$(grep -m1 '^\[timing\] page_loaded_ms=' "$dir/err.log" || true)
    [ -n "$line" ] && break
    sleep 0.05
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -n "$line" ] || { echo "run $i: no timing line" >&2; cat "$dir/err.log" >&2; exit 1; }
  shell_ms+=("${line#*=}")
done

port=$(node -e 'const s=require("net").createServer();s.listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')
node -e '
const http = require("http"), fs = require("fs"), path = require("path");
const root = process.argv[1], types = {".html":"text/html",".js":"text/javascript",".css":"text/css",".svg":"image/svg+xml",".woff2":"font/woff2",".woff":"font/woff",".json":"application/json"};
http.createServer((req, res) => {
  let p = path.join(root, decodeURIComponent(new URL(req.url, "http://x").pathname));
  if (!p.startsWith(root) || !fs.existsSync(p) || fs.statSync(p).isDirectory()) p = path.join(root, "index.html");
  res.writeHead(200, {"Content-Type": types[path.extname(p)] || "application/octet-stream"});
  fs.createReadStream(p).pipe(res);
}).listen(Number(process.argv[2]), "127.0.0.1");
' "$dist" "$port" &
pids+=($!)
sleep 0.3

chromium_ms=()
for i in $(seq "$runs"); do
  start=$(date +%s%N)
  chromium --headless --no-sandbox --disable-gpu --no-first-run --user-data-dir="$work/chromium$i" \
    --dump-dom "http://127.0.0.1:$port/" >/dev/null 2>&1
  end=$(date +%s%N)
  chromium_ms+=($(( (end - start) / 1000000 )))
done

read -r s_med s_min s_max < <(printf '%s\n' "${shell_ms[@]}" | stats)
read -r c_med c_min c_max < <(printf '%s\n' "${chromium_ms[@]}" | stats)
echo "runs: $runs"
echo "shell page_loaded_ms: median $s_med, min $s_min, max $s_max"
echo "chromium headless load ms: median $c_med, min $c_min, max $c_max"
awk -v s="$s_med" -v c="$c_med" 'BEGIN { printf "ratio shell/chromium (medians): %.2f\n", s / c }'

echo "== start of day (real shell, vault, 20 000 products)"
server="$build/server/kestrim-server"
[ -x "$server" ] || cmake --build "$build" --target kestrim-server >/dev/null
mkdir -p "$work/sod-home/.local/share"
# A keyring of its own for the vault, in a private home and D-Bus session.
HOME="$work/sod-home" XDG_DATA_HOME="$work/sod-home/.local/share" dbus-run-session -- bash -c '
  before=$(pgrep -f gnome-keyring-daemon | sort || true)
  eval "$(printf kestrim-bench | gnome-keyring-daemon --unlock --components=secrets)" >/dev/null
  mine=$(comm -13 <(echo "$before") <(pgrep -f gnome-keyring-daemon | sort) | tr "\n" " ")
  node "$1/bench/start-of-day.mjs" "$2" "$3" 5
  status=$?
  [ -n "$mine" ] && kill $mine 2>/dev/null
  exit $status' _ "$root" "$shell" "$server" 2>/dev/null | grep -E "^\[bench\]|SKIPPED|FAILED"
