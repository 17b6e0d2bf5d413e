#!/usr/bin/env bash
# Installs whatever this machine lacks to build and test the project: the Debian packages
# listed in scripts/apt-packages.txt (or in the lists given as arguments) and the interface's
# npm packages.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

lists=("$@")
((${#lists[@]})) || lists=("$root/scripts/apt-packages.txt")
mapfile -t wanted < <(cat "${lists[@]}" | grep -vE '^\s*(#|$)')
missing=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
# node and npm may come from outside Debian on some machines; only ask apt when absent.
missing=($(for p in "${missing[@]}"; do
  case "$p" in nodejs) command -v node >/dev/null || echo "$p";; npm) command -v npm >/dev/null || echo "$p";; *) echo "$p";; esac
done))
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=""; [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [ -f "$root/ui/package-lock.json" ]; then
  (cd "$root/ui" && npm ci --no-audit --no-fund --loglevel=error)
elif [ -f "$root/ui/package.json" ]; then
  (cd "$root/ui" && npm install --no-audit --no-fund --loglevel=error)
fi
