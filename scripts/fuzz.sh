#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each over its seed corpus.
# Usage: scripts/fuzz.sh [seconds per target, default 60]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-60}

"$root/scripts/install-deps.sh" "$root/scripts/apt-packages.txt" "$root/scripts/apt-packages-fuzz.txt"
[ -d "$root/dist" ] || (cd "$root/ui" && npm run --silent build)
CC=clang-19 CXX=clang++-19 cmake -S "$root" -B "$build" -G Ninja -DVD_BUILD_FUZZ=ON \
  -DVD_BUILD_TESTS=OFF -DVD_BUILD_BENCH=OFF >/dev/null
# Each target and its seed corpus.
declare -A corpora=(
  [desk_autostart_entry_fuzz]=fuzz/autostart/corpus
  [desk_bridge_key_fuzz]=fuzz/bridge/corpus
  [desk_files_decode_fuzz]=fuzz/files/corpus/decode
  [desk_files_serve_fuzz]=fuzz/files/corpus/serve
  [desk_permissions_fuzz]=fuzz/permissions/corpus
  [desk_single_instance_fuzz]=fuzz/single_instance/corpus
  [desk_uploads_fuzz]=fuzz/uploads/corpus
  [vd_moteur_commande_fuzz]=fuzz/moteur/corpus
)
# Only the targets: the programs themselves are not needed to fuzz their parts.
cmake --build "$build" --parallel "${FUZZ_BUILD_JOBS:-$(nproc)}" --target "${!corpora[@]}"
for name in "${!corpora[@]}"; do
  target="$build/bin/$name"
  corpus="$root/${corpora[$name]}"
  work=$(mktemp -d)
  echo "== $name ($seconds s) over $corpus"
  "$target" -max_total_time="$seconds" -print_final_stats=1 "$work" "$corpus"
  rm -rf "$work"
done
