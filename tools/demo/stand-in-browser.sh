#!/usr/bin/env bash
# A stand-in for the fitter's browser, installed as "xdg-open" first on PATH for the headless
# demo and the end-to-end test. It records the address the module hands over, opens it as a
# browser would (the one-time web login is spent) and adds two priced lines to the quote through
# the configurator's form, the way a fitter would.
# Environment: TAVREL_BROWSER_LOG (file that receives the address, one per line).
set -euo pipefail
address=$1
log=${TAVREL_BROWSER_LOG:-/dev/null}
jar=$(mktemp)
headers=$(mktemp)
trap 'rm -f "$jar" "$headers"' EXIT

printf '%s\n' "$address" >> "$log"
curl -sS -f -c "$jar" -b "$jar" -D "$headers" -o /dev/null "$address"
jeton=$(sed -n 's/^X-Tavrel-Jeton: *\([^[:space:]]*\).*/\1/Ip' "$headers" | head -n 1)
form=${address%%\?*}

add_line() {
  curl -sS -f -c "$jar" -b "$jar" -o /dev/null "$form" \
    --data-urlencode "jeton=$jeton" "$@"
}
add_line --data-urlencode "libelle=Porte coulissante chêne & verre" \
  --data-urlencode $'detail=Hauteur 2500 mm\nLargeur 900 mm' \
  --data-urlencode "localisation=Chambre parentale" \
  --data-urlencode "prixpublic=489.90" --data-urlencode "quantite=2" \
  --data-urlencode "ecotaxe=1.20"
add_line --data-urlencode "libelle=Étagère réglable" \
  --data-urlencode "detail=Mélaminé blanc" \
  --data-urlencode "localisation=Dressing" \
  --data-urlencode "prixpublic=35.00" --data-urlencode "quantite=4" \
  --data-urlencode "ecotaxe=0.30"
printf 'lines added\n' >> "$log"
