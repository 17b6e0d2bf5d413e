#!/usr/bin/env bash
# Regenerates every picture the product ships from the vector sources in art/:
#   config/icons/      application icon (the multi-image ICO and two PNG sizes)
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
le16() { printf '%b' "$(printf '\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16 & 65535)); }

# Big-endian 32-bit number at byte offset $2 of file $1.
be32_at() { od -An -tu1 -j"$2" -N4 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }'; }
png_width() { be32_at "$1" 16; }

# Fails unless $1 is a $2 x $3 PNG, 8-bit RGBA, not interlaced, holding only IHDR,
# IDAT and IEND chunks: a different ImageMagick may write more than asked.
check_png() {
  local f="$1" off=8 len type end
  local -a ihdr
  read -r -a ihdr <<<"$(od -An -tu1 -j24 -N5 "$f")"
  if [[ "$(be32_at "$f" 16)x$(be32_at "$f" 20)" != "$2x$3" || "${ihdr[*]}" != "8 6 0 0 0" ]]; then
    echo "$f: expected $2x$3 8-bit RGBA non-interlaced, got $(be32_at "$f" 16)x$(be32_at "$f" 20) [${ihdr[*]}]" >&2
    return 1
  fi
  end=$(stat -c %s "$f")
  while ((off < end)); do
    len=$(be32_at "$f" "$off")
    type=$(dd if="$f" bs=1 skip=$((off + 4)) count=4 2>/dev/null)
    case "$type" in
      IHDR | IDAT | IEND) ;;
      *) echo "$f: unexpected chunk $type" >&2; return 1 ;;
    esac
    off=$((off + 12 + len))
  done
}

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
      # width and height bytes, 0 standing for 256; no palette; reserved
      printf '%b' "$(printf '\\x%02x\\x%02x' $((side & 255)) $((side & 255)))\\x00\\x00"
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
  for s in 16 24 32 48 64 256; do
    check_png "$WORK/icon-$s.png" "$s" "$s"
  done
  check_png "$WORK/icon-128.png" 128 128
  cp "$WORK/icon-32.png" "$ICONS/32x32.png"
  cp "$WORK/icon-128.png" "$ICONS/128x128.png"
  # Same order as the executable's icon group: 32 first, the size Windows asks for most.
  write_ico "$ICONS/icon.ico" "$WORK"/icon-{32,16,24,48,64,256}.png
  echo "icons -> $ICONS"
}

build_wordmark() {
  mkdir -p "$ASSETS"
  rsvg-convert "$ART/wordmark/wordmark.svg" -o "$WORK/wordmark.png"
  png_rgba "$WORK/wordmark.png" "$ASSETS/wordmark.png"
  check_png "$ASSETS/wordmark.png" 1716 203
  echo "wordmark -> $ASSETS/wordmark.png"
}

# The panel is drawn flat, straight on; this turns it to the camera. The corners of
# its OLED window (flat 334,406 - 590,534, rendered at twice the size) go exactly to
# the screen quadrilateral onto which the interface maps its OLED canvas, given as
# fractions of the 1380 x 1020 picture: (.2421,.3982) (.4274,.4047) (.4404,.5278)
# (.2534,.5243).
warp_panel() {
  "${IM[@]}" "$1" -virtual-pixel transparent -define distort:viewport=1380x1020+0+0 \
    -distort Perspective '668,812 334.098,406.164  1180,812 589.812,412.794  1180,1068 607.752,538.356  668,1068 349.692,534.786' \
    +repage "$WORK/warped.png"
  png_rgba "$WORK/warped.png" "$2"
  check_png "$2" 1380 1020
}

build_panel() {
  mkdir -p "$ASSETS"
  local svg="$ART/panneau/panneau.svg"
  rsvg-convert -z 2 "$svg" -o "$WORK/jour.png"
  rsvg-convert -z 2 -s "$ART/panneau/retro.css" "$svg" -o "$WORK/retro.png"
  rsvg-convert -z 2 -s "$ART/panneau/reflet-nuit.css" "$svg" -o "$WORK/reflet.png"
  # Night: the same panel in the dark, lit only by the blue of the night sky, which
  # also catches its top edges.
  "${IM[@]}" "$WORK/jour.png" -channel R -evaluate multiply 0.30 -channel G -evaluate multiply 0.34 \
    -channel B -evaluate multiply 0.46 +channel \
    "$WORK/reflet.png" -compose screen -composite "$WORK/nuit_eteint.png"
  # Backlight on: only the backlit legends change. Their glow (a wide blue halo, a
  # tighter pale one, the sharp lit shapes) is merged first and laid over the unlit
  # picture with "over", which leaves every pixel outside the glow untouched.
  "${IM[@]}" \( "$WORK/retro.png" -fill '#1f6fff' -colorize 100 -channel A -blur 0x20 +channel \) \
    \( "$WORK/retro.png" -fill '#7fbfff' -colorize 100 -channel A -blur 0x5 -evaluate multiply 1.4 +channel \) \
    -compose screen -composite \
    \( "$WORK/retro.png" -fill '#f2f8ff' -colorize 100 \) -compose over -composite \
    "$WORK/lueur.png"
  "${IM[@]}" "$WORK/nuit_eteint.png" "$WORK/lueur.png" -compose over -composite "$WORK/nuit_allume.png"
  local name
  for name in jour nuit_eteint nuit_allume; do
    warp_panel "$WORK/$name.png" "$ASSETS/$name.png"
  done
  echo "panel -> $ASSETS/{jour,nuit_eteint,nuit_allume}.png"
}

what="${1:-all}"
case "$what" in
  icons) build_icons ;;
  wordmark) build_wordmark ;;
  panel) build_panel ;;
  all) build_icons; build_wordmark; build_panel ;;
  *) echo "usage: $0 [icons|wordmark|panel|all]" >&2; exit 2 ;;
esac
