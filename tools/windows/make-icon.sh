#!/usr/bin/env bash
# Makes the Windows program's icon from the brand's logo: the mark (the blue square with the
# cabinet) cut out of resources/logo.png, its white corners made transparent, at the sizes
# Explorer, the task bar and the installed programs list ask for (16 to 256 px; 256 stored as
# PNG, as Windows expects). Writes src/app/windows/Module_Tavrel.ico, which is committed, so that
# a build needs neither ImageMagick nor icoutils. Run again when the logo changes.
# Needs the Debian packages imagemagick and icoutils.
set -euo pipefail
cd "$(dirname "$0")/../.."

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The mark's box in the logo, as tools/make-pictures.sh draws it: 135 px square at (14, 16).
png_opts=(-strip -define png:exclude-chunks=date,time,tIME -define png:compression-level=9)
convert resources/logo.png -crop 135x135+14+16 +repage -alpha set -fuzz 8% -fill none \
  -draw "color 0,0 floodfill" -draw "color 134,0 floodfill" \
  -draw "color 0,134 floodfill" -draw "color 134,134 floodfill" "${png_opts[@]}" "$work/mark.png"

small=() large=()
for size in 16 20 24 32 40 48 64 128; do
  convert "$work/mark.png" -filter Lanczos -resize "${size}x${size}" "${png_opts[@]}" \
    PNG32:"$work/$size.png"
  small+=("$work/$size.png")
done
convert "$work/mark.png" -filter Lanczos -resize 256x256 "${png_opts[@]}" PNG32:"$work/256.png"
large+=("$work/256.png")

icotool -c -o src/app/windows/Module_Tavrel.ico "${small[@]}" -r "${large[@]}"
icotool -l src/app/windows/Module_Tavrel.ico
