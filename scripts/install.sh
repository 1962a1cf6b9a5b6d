#!/usr/bin/env bash
# Installs what is missing on a Debian machine (run as root): the Debian
# packages listed in scripts/apt-packages.txt and the UI's npm packages.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")

mapfile -t wanted < <(grep -v -e '^#' -e '^$' "$here/apt-packages.txt")
# Node.js and npm may come from elsewhere on the machine; take Debian's only when there is none.
missing=()
for pkg in "${wanted[@]}"; do
  case "$pkg" in
    nodejs) command -v node >/dev/null && continue ;;
    npm) command -v npm >/dev/null && continue ;;
  esac
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # Another install (unattended upgrades, a second terminal) may hold the
  # package lock: wait for it rather than fail.
  lock_wait=(-o DPkg::Lock::Timeout=600)
  apt-get "${lock_wait[@]}" update -qq
  apt-get "${lock_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi

cd "$root/ui"
if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi
