#!/usr/bin/env bash
# Installs, as root on Debian 12, what the Windows build needs: the mingw-w64 cross compiler,
# Wine to run the result, the host Qt whose moc/rcc/uic the cross build reuses, the
# source-package entries that build-deps.sh fetches Qt and pugixml from, and the release's
# packaging and signing tools.
# Does nothing when all of it is already there.
set -euo pipefail

packages=(
  # Qt's threads need the posix thread model; the win32 one lacks std::thread and friends
  g++-mingw-w64-x86-64-posix
  # the build itself; the host Qt provides the code generators a cross build cannot run
  cmake ninja-build qt6-base-dev
  # running the .exe: wine64 for 64-bit programs; libwine-dev carries the tablet headers
  # that Debian's Qt source leaves out
  wine wine64 libwine-dev
  # Wine's Schannel, and so Qt's TLS backend under Wine, is built on GnuTLS (only a
  # recommendation of Wine's packages)
  libgnutls30
  # `apt-get source` unpacks with dpkg-source
  dpkg-dev
  # a display for the windows platform plugin, and a French locale for Wine's code page
  xvfb xauth locales
  # the release (release.sh): the MSI (wixl, msibuild, msiinfo), its signatures, the clock wixl
  # is run with (faketime), the throwaway certificate its test signs with
  wixl msitools osslsigncode faketime openssl
)

need_root() {
  if [ "$(id -u)" != 0 ]; then
    echo "$1 (run as root)" >&2
    exit 1
  fi
}

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done

# Debian 12 ships its sources list in deb822 form with binary entries only. A file of our own
# beside it adds the matching source entries without touching the system's file.
src_list=/etc/apt/sources.list.d/tavrel-deb-src.sources
apt_changed=0
if ! apt-cache showsrc qt6-base 2>/dev/null | grep '^Package: qt6-base' >/dev/null; then
  need_root "Source packages are not enabled"
  if [ ! -f "$src_list" ]; then
    cat >"$src_list" <<'LIST'
# Added by Module_Tavrel's tools/windows/install-toolchain.sh: the Windows build cross-compiles
# Qt and pugixml from Debian's own source packages.
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
LIST
  fi
  apt_changed=1
fi

if [ ${#missing[@]} -gt 0 ] || [ "$apt_changed" = 1 ]; then
  need_root "Missing packages: ${missing[*]:-none}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  if [ ${#missing[@]} -gt 0 ]; then
    apt-get install -y -q "${missing[@]}"
  fi
fi

# Wine's Windows locale follows the Unix one: fr_FR.UTF-8 gives a French Windows (code page
# Windows-1252, decimal comma), as on the fitters' machines. The locale must exist for Wine to
# take it.
if ! locale -a 2>/dev/null | grep -ix 'fr_FR.utf8' >/dev/null; then
  need_root "The fr_FR.UTF-8 locale is missing"
  sed -i 's/^# *\(fr_FR.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^fr_FR.UTF-8 UTF-8' /etc/locale.gen || echo 'fr_FR.UTF-8 UTF-8' >>/etc/locale.gen
  locale-gen
fi
