#!/usr/bin/env bash
# Renders the program's pictures from their SVG sources; the PNGs are committed beside them.
# ImageMagick reads SVG through rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 32 48; do
    convert -background none -density 384 zeptora.svg -resize ${size}x${size} -strip PNG32:zeptora-$size.png
done
convert -background none -density 96 zeptora-logo.svg -resize 140x34! -strip PNG32:zeptora-logo.png
convert -background none -density 96 mail-led.svg -resize 17x17! -strip PNG32:mail-led.png
