#!/usr/bin/env bash
# Signs Windows programs, DLLs and installer packages in place (Authenticode, SHA-256):
#   sign.sh FILE…
# with the certificate and key of the PKCS#12 file TAVREL_SIGN_PFX, whose password is
# TAVREL_SIGN_PASSWORD (handed to osslsigncode through a pipe, never on a command line). The
# signing time is SOURCE_DATE_EPOCH, so that the same files signed with the same key are the same
# bytes. With TAVREL_SIGN_TIMESTAMP_URL, a time-stamping authority countersigns, which keeps the
# signatures valid after the certificate expires (the bytes then differ from one signing to the
# next).
set -euo pipefail

: "${TAVREL_SIGN_PFX:?names the PKCS#12 file to sign with}"
[ -r "$TAVREL_SIGN_PFX" ] || { echo "sign.sh: cannot read $TAVREL_SIGN_PFX" >&2; exit 1; }
timestamp=()
if [ -n "${TAVREL_SIGN_TIMESTAMP_URL:-}" ]; then
  timestamp=(-ts "$TAVREL_SIGN_TIMESTAMP_URL")
fi

for file in "$@"; do
  osslsigncode sign -pkcs12 "$TAVREL_SIGN_PFX" \
    -readpass <(printf '%s' "${TAVREL_SIGN_PASSWORD:-}") \
    -h sha256 -n "Module_Tavrel" -time "${SOURCE_DATE_EPOCH:?}" "${timestamp[@]}" \
    -in "$file" -out "$file.signed" > /dev/null
  mv "$file.signed" "$file"
done
