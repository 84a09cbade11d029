#!/usr/bin/env bash
# Draws the pictures shown by the module's window: the Tavrel brand logo and
# one tile per range family, written into resources/.
#
# Debian 12 packages needed: imagemagick, fonts-dejavu-core
#   sudo apt-get install imagemagick fonts-dejavu-core
#
# Usage: tools/make-pictures.sh        (from anywhere; writes next to this script's ../resources)
#
# The PNGs are committed, so building the module does not need ImageMagick;
# run this again only when the artwork changes.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out="$here/../resources"
mkdir -p "$out"

fontdir=/usr/share/fonts/truetype/dejavu
bold="$fontdir/DejaVuSans-Bold.ttf"
regular="$fontdir/DejaVuSans.ttf"
for f in "$bold" "$regular"; do
  [[ -r "$f" ]] || { echo "missing font $f (install fonts-dejavu-core)" >&2; exit 1; }
done
command -v convert >/dev/null || { echo "convert not found (install imagemagick)" >&2; exit 1; }

# Brand palette.
blue="#1D3557"       # deep blue: brand colour, creation ranges
anthracite="#2B2F36" # wordmark
grey="#5C6672"       # tagline
oak="#C98B3C"        # single accent colour (oak)
lightoak="#E6C08A"   # accent on dark tiles

# Keep the files byte-stable between runs: no timestamps, no metadata.
png_opts=(-depth 8 -strip -define png:exclude-chunks=date,time,tIME -define png:compression-level=9)

# ---------------------------------------------------------------------------
# Logo: 635 x 166, white background.
# Mark: a rounded blue square holding a two-door cabinet with oak handles,
# then the word TAVREL and the tagline.
# ---------------------------------------------------------------------------
make_logo() {
  local W=635 H=166
  # Mark box
  local mx=14 my=16 ms=134 r=22
  local x0=$mx y0=$my x1=$((mx + ms)) y1=$((my + ms))
  # Cabinet inside the mark
  local cx0=$((mx + 30)) cy0=$((my + 24)) cx1=$((mx + ms - 30)) cy1=$((my + ms - 34))
  local mid=$(((cx0 + cx1) / 2))
  local hy0=$(((cy0 + cy1) / 2 - 13)) hy1=$(((cy0 + cy1) / 2 + 13))

  convert -size ${W}x${H} xc:white \
    -fill "$blue" -stroke none -draw "roundrectangle $x0,$y0,$x1,$y1,$r,$r" \
    -fill none -stroke white -strokewidth 5 \
    -draw "rectangle $cx0,$cy0,$cx1,$cy1" \
    -draw "line $mid,$cy0 $mid,$cy1" \
    -stroke none -fill white \
    -draw "rectangle $((cx0 - 6)),$((cy1 + 8)),$((cx1 + 6)),$((cy1 + 13))" \
    -draw "rectangle $((cx0 + 4)),$((cy1 + 13)),$((cx0 + 10)),$((cy1 + 20))" \
    -draw "rectangle $((cx1 - 10)),$((cy1 + 13)),$((cx1 - 4)),$((cy1 + 20))" \
    -fill "$oak" \
    -draw "roundrectangle $((mid - 12)),$hy0,$((mid - 7)),$hy1,2,2" \
    -draw "roundrectangle $((mid + 7)),$hy0,$((mid + 12)),$hy1,2,2" \
    -font "$bold" -pointsize 84 -kerning 10 -fill "$anthracite" \
    -gravity northwest -annotate +176+14 "TAVREL" \
    -fill "$oak" -draw "rectangle 180,114 214,118" \
    -font "$regular" -pointsize 23 -kerning 1 -fill "$grey" \
    -annotate +226+102 "Menuiseries & agencement" \
    "${png_opts[@]}" "$out/logo.png"
}

# ---------------------------------------------------------------------------
# Range tiles: a rounded tile coloured by family kind, the family code large,
# a short oak rule, and the range name (one or two lines) below.
# Drawn for a 106 px tile; every length scales with the requested size.
# ---------------------------------------------------------------------------
declare -A kind_top=(  [creation]="#2A4A74" [equipment]="#2F7A68" [partition]="#A0562D" )
declare -A kind_bot=(  [creation]="#1D3557" [equipment]="#215A4C" [partition]="#7A3F1F" )

# px VALUE_AT_106 -> value scaled to the current tile size S
px() { awk -v v="$1" -v s="$S" 'BEGIN { printf "%d", v * s / 106 + 0.5 }'; }

make_tile() {
  local code="$1" kind="$2" name="$3"
  S="$4"
  local file="$out/famille_${code}.png"
  local last=$((S - 1)) r; r=$(px 14)
  local lines; lines=$(printf '%s\n' "$name" | wc -l)

  # Vertical layout (values for 106 px): code, rule, name block centred below.
  local code_pt code_y rule_y rule_w rule_h name_pt name_gap name_y
  code_pt=$(px 40); code_y=$(px 12)
  rule_y=$(px 60); rule_w=$(px 22); rule_h=$(px 3)
  name_pt=$(px 12); name_gap=$(px 1)
  if (( lines == 1 )); then name_y=$(px 71); else name_y=$(px 66); fi
  local rx0=$(((S - rule_w) / 2))

  convert -size ${S}x${S} xc:white \
    \( -size ${S}x${S} gradient:"${kind_top[$kind]}-${kind_bot[$kind]}" \) \
    \( -size ${S}x${S} xc:black -fill white -draw "roundrectangle 0,0,$last,$last,$r,$r" \) \
    -composite \
    -font "$bold" -pointsize "$code_pt" -kerning "$(px 1)" -fill white \
    -gravity north -annotate +0+"$code_y" "$code" \
    -gravity northwest -fill "$lightoak" \
    -draw "rectangle $rx0,$rule_y,$((rx0 + rule_w - 1)),$((rule_y + rule_h - 1))" \
    -font "$regular" -pointsize "$name_pt" -kerning 0 -interline-spacing "$name_gap" \
    -fill white -gravity north -annotate +0+"$name_y" "$name" \
    "${png_opts[@]}" "$file"
}

make_logo

nl=$'\n'
# code kind name [size]
while IFS='|' read -r code kind name size; do
  [[ -z "$code" ]] && continue
  make_tile "$code" "$kind" "${name//\\n/$nl}" "${size:-106}"
done <<'EOF'
A6|creation|Placards
A7|creation|Dressing
A8|equipment|Aménagement\nintérieur
A9|creation|Portes\ncoulissantes
B0|creation|Bibliothèques
B1|equipment|Tiroirs
B2|equipment|Étagères
B3|equipment|Penderies
B4|creation|Verrières
B5|equipment|Cuisine
B6|partition|Cloisons
B7|equipment|Salle de bain
B8|equipment|Bureau
CF|equipment|Rangements
B9|equipment|Chaussures|200
C0|equipment|Garage
C1|equipment|Buanderie
EOF

echo "Pictures written to $out"
