#!/usr/bin/env bash
# Regenerates every picture the product ships from the vector sources in art/:
#   config/icons/      application icon (PNG sizes and the multi-image ICO)
#   ui/src/assets/     wordmark and the three renderings of the radio panel
# Needs rsvg-convert (librsvg2-bin) and ImageMagick 6 or 7.
# Usage: art/build.sh [icons|wordmark|panel|all]   (default: all)
set -euo pipefail

ART="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(dirname "$ART")"
ICONS="$ROOT/config/icons"
ASSETS="$ROOT/ui/src/assets"

# ImageMagick 7 calls itself "magick"; on 6, prefer the packaged binary over any
# wrapper that may sit earlier on PATH.
if command -v magick >/dev/null 2>&1; then
  IM=(magick)
elif [[ -x /usr/bin/convert ]]; then
  IM=(/usr/bin/convert)
else
  IM=(convert)
fi
command -v rsvg-convert >/dev/null || { echo "rsvg-convert missing (apt-get install librsvg2-bin)" >&2; exit 1; }

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

# Writes $2 as an 8-bit RGBA, non-interlaced PNG holding only IHDR, IDAT and IEND:
# no timestamps or colour metadata, so that a rebuild gives identical bytes.
png_rgba() {
  "${IM[@]}" "$1" -strip -interlace none \
    -define png:exclude-chunk=all -define png:color-type=6 -define png:bit-depth=8 \
    "PNG32:$2"
}

# Little-endian integers as raw bytes, for the ICO header.
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16 & 65535)); }

# Width of a PNG, read from its IHDR chunk (big-endian, bytes 16-19).
png_width() { od -An -tu1 -j16 -N4 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }'; }

# ICO container whose images are the given PNG files, stored as they are, in the
# given order (Windows reads PNG-compressed entries from Vista on).
write_ico() {
  local out="$1" offset size side f
  shift
  offset=$((6 + 16 * $#))
  {
    le16 0; le16 1; le16 $#
    for f in "$@"; do
      side=$(png_width "$f")
      size=$(stat -c %s "$f")
      printf "\\x$(printf %02x $((side & 255)))\\x$(printf %02x $((side & 255)))\\x00\\x00"
      le16 1; le16 32; le32 "$size"; le32 "$offset"
      offset=$((offset + size))
    done
    cat "$@"
  } >"$out"
}

build_icons() {
  mkdir -p "$ICONS"
  local s src
  for s in 16 24 32 48 64 128 256; do
    # The full drawing turns to mush below 32 px: small sizes get the simplified one.
    if ((s < 32)); then src="$ART/icon/icon-petit.svg"; else src="$ART/icon/icon.svg"; fi
    rsvg-convert -w "$s" -h "$s" "$src" -o "$WORK/raw-$s.png"
    png_rgba "$WORK/raw-$s.png" "$WORK/icon-$s.png"
  done
  for s in 16 24 32 48 64 256; do cp "$WORK/icon-$s.png" "$ICONS/icon-$s.png"; done
  cp "$WORK/icon-32.png" "$ICONS/32x32.png"
  cp "$WORK/icon-128.png" "$ICONS/128x128.png"
  # Same order as the executable's icon group: 32 first, the size Windows asks for most.
  write_ico "$ICONS/icon.ico" "$ICONS"/icon-{32,16,24,48,64,256}.png
  echo "icons -> $ICONS"
}

build_wordmark() {
  mkdir -p "$ASSETS"
  rsvg-convert "$ART/wordmark/wordmark.svg" -o "$WORK/wordmark.png"
  png_rgba "$WORK/wordmark.png" "$ASSETS/wordmark.png"
  echo "wordmark -> $ASSETS/wordmark.png"
}

what="${1:-all}"
case "$what" in
  icons) build_icons ;;
  wordmark) build_wordmark ;;
  all) build_icons; build_wordmark ;;
  *) echo "usage: $0 [icons|wordmark|panel|all]" >&2; exit 2 ;;
esac
