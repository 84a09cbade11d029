#!/usr/bin/env bash
# Makes a throwaway code-signing certificate, valid two days, for the release test:
#   certificate.sh FOLDER
# leaves FOLDER/signing.pfx (password in FOLDER/password) and FOLDER/certificate.pem, the
# authority osslsigncode verify is given. Nothing is added to any trust store.
set -euo pipefail
folder="$1"
mkdir -p "$folder"
openssl rand -hex 12 > "$folder/password"
openssl req -x509 -newkey rsa:3072 -nodes -days 2 -subj "/CN=Module_Tavrel test signing/O=Tavrel" \
  -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
  -keyout "$folder/key.pem" -out "$folder/certificate.pem" 2> /dev/null
openssl pkcs12 -export -inkey "$folder/key.pem" -in "$folder/certificate.pem" \
  -out "$folder/signing.pfx" -passout "file:$folder/password"
rm "$folder/key.pem"
