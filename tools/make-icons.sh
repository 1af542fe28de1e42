#!/usr/bin/env bash
# Draws the Velmar logo and writes every icon file the project ships:
#   icons/png/{16,24,32,48,64,256}.png  the images of the Windows icon group
#   icons/icon.ico                      those six PNGs, 32 x 32 first (the group's order)
#   icons/32x32.png                     the 32 x 32 image (also the default window icon)
#   icons/128x128.png, icons/128x128@2x.png, icons/icon.icns   packaging files
#
# The outputs are committed; the build never runs this script. Run it again only when the
# artwork changes:  tools/make-icons.sh
#
# Needs ImageMagick 6 (Debian's /usr/bin/convert), icoutils (icotool) and python3.
#
# The logo: a full-bleed diagonal teal-to-indigo tile (every pixel opaque, corners included)
# carrying a white "V" whose right arm rises like a chart line, ending in a dot.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out=${1:-$root/icons}

CONVERT=${CONVERT:-/usr/bin/convert}
if ! "$CONVERT" -version 2>/dev/null | grep -q '^Version: ImageMagick'; then
  echo "make-icons: $CONVERT is not ImageMagick's convert" >&2
  exit 1
fi
command -v icotool >/dev/null || { echo "make-icons: icotool (icoutils) is missing" >&2; exit 1; }
command -v python3 >/dev/null || { echo "make-icons: python3 is missing" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Everything is drawn on a 1024 x 1024 master and scaled down. Small sizes get bolder strokes
# so the glyph stays legible at 16 pixels.
master=1024

# render SIZE STROKE DOT OUTPUT
render() {
  local size=$1 stroke=$2 dot=$3 dest=$4
  # Points of the glyph on the master canvas: the V's left tip, its foot, the rising end.
  local ax=236 ay=336 bx=452 by=752 cx=774 cy=306
  "$CONVERT" -size ${master}x${master} \
    -define gradient:direction=SouthEast gradient:'#14a396'-'#2e2a86' \
    \( -size $((master * 2))x$((master * 2)) radial-gradient:'rgba(255,255,255,0.14)'-'rgba(255,255,255,0)' \
       -geometry -$((master * 3 / 4))-$((master * 3 / 4)) \) -compose over -composite \
    -fill none -stroke white -strokewidth "$stroke" \
    -draw "stroke-linecap round stroke-linejoin round polyline $ax,$ay $bx,$by $cx,$cy" \
    -stroke none -fill white \
    -draw "circle $cx,$cy $((cx + dot)),$cy" \
    -alpha off -filter Lanczos -resize "${size}x${size}" \
    -alpha set -channel A -evaluate set 100% +channel \
    -strip -define png:exclude-chunks=date,time,gAMA,cHRM,sRGB,bKGD,pHYs,tEXt,zTXt,iTXt \
    -depth 8 "PNG32:$dest"
}

# Stroke width and end-dot radius (master pixels) per output size.
style() {
  case $1 in
    16) echo "150 120" ;;
    24) echo "138 112" ;;
    32) echo "128 106" ;;
    48) echo "118 100" ;;
    *) echo "108 96" ;;
  esac
}

mkdir -p "$out/png"
for size in 16 24 32 48 64 128 256 512 1024; do
  read -r stroke dot < <(style "$size")
  render "$size" "$stroke" "$dot" "$work/$size.png"
done

for size in 16 24 32 48 64 256; do
  cp "$work/$size.png" "$out/png/${size}x${size}.png"
done
cp "$work/32.png" "$out/32x32.png"
cp "$work/128.png" "$out/128x128.png"
cp "$work/256.png" "$out/128x128@2x.png"

# The icon file keeps the PNG streams as they are; 32 x 32 comes first, as in the resource group.
icotool -c -o "$out/icon.ico" \
  -r "$out/png/32x32.png" -r "$out/png/16x16.png" -r "$out/png/24x24.png" \
  -r "$out/png/48x48.png" -r "$out/png/64x64.png" -r "$out/png/256x256.png"

# The icns container: "icns", big-endian total length, then (type, big-endian length including
# its 8-byte header, PNG stream) per image.
python3 - "$out/icon.icns" "$work" <<'PY'
import struct, sys
dest, work = sys.argv[1], sys.argv[2]
entries = [("icp4", 16), ("icp5", 32), ("icp6", 64), ("ic07", 128),
           ("ic08", 256), ("ic09", 512), ("ic10", 1024)]
body = b""
for kind, size in entries:
    with open(f"{work}/{size}.png", "rb") as f:
        png = f.read()
    body += kind.encode("ascii") + struct.pack(">I", len(png) + 8) + png
with open(dest, "wb") as f:
    f.write(b"icns" + struct.pack(">I", len(body) + 8) + body)
PY

# Every image must be 8-bit RGBA and fully opaque.
for f in "$out"/png/*.png "$out/32x32.png" "$out/128x128.png" "$out/128x128@2x.png"; do
  info=$("$CONVERT" "$f" -format '%[fx:minima.a] %z %[channels]' info:)
  if [ "${info%% *}" != "1" ]; then
    echo "make-icons: $f is not fully opaque ($info)" >&2
    exit 1
  fi
done
echo "make-icons: wrote $out"
