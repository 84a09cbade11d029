#!/usr/bin/env bash
# The release as a shop's IT installs it, in a fresh Wine prefix (a fresh Windows user):
#   installed.sh RELEASE_DIR NEXT_RELEASE_DIR PORT LINUX_MODULE OTHER_BUILD_DIR
# (outputs of tools/windows/release.sh: the release, the next version, both pointed at the
# substitute service on PORT, and another build of the release's version with other contents,
# its unsigned build; LINUX_MODULE, the Linux build for the same port, whose files the job's
# must equal.)
# - a silent install into a folder given on the command line, with blanks and accents: the
#   installed files are the release's, every program and DLL as Windows expects it
#   (programs.sh), one entry in the installed programs with the folder, the folder in HKCU for
#   the host, no shortcut;
# - the whole job from the installed copy as the host starts it (tests/e2e/end-to-end.sh):
#   its PDF lands in the installed PDF folder, its journal in the user's local data;
# - the same version again changes nothing; the same version with other contents replaces it,
#   and the release replaces that again; the next version replaces it in the same folder and
#   the fitter's PDFs stay; the older one is then refused;
# - uninstall removes the program, its folders, its entry and its HKCU key, and leaves PDFs
#   and journals;
# - without a folder given, it goes to %LOCALAPPDATA%\Programs\Module_Tavrel.
set -uo pipefail
release=$1 next=$2 port=$3 linux_module=$4 other=$5
repo="$(cd "$(dirname "$0")/../.." && pwd)"

. "$repo/tests/common/checks.sh"

work="$(mktemp -d /tmp/tavrel-installed.XXXXXX)"
export TAVREL_WINEPREFIX="$work/wine"
trap '(. "$repo/tools/windows/wine-env.sh" && wineserver -k) 2> /dev/null; rm -rf "$work"' EXIT
. "$repo/tools/windows/env.sh"
. "$repo/tools/windows/wine-env.sh" || exit 1

windows_path() { local p=$1; printf 'Z:%s' "${p//\//\\}"; }
# msiexec's own exit code; the Wine session is left to end, so that the registry is written.
msiexec() {
  local code=0
  tavrel_wine msiexec "$@" > "$work/msiexec.log" 2>&1 || code=$?
  wineserver -w
  return "$code"
}
refused() { ! msiexec "$@"; }
entries() { tavrel_wine uninstaller --list 2> /dev/null | tr -d '\r' | grep -c '|||Module_Tavrel$'; }
program_key() {
  tavrel_wine reg query 'HKCU\Software\Tavrel\Module_Tavrel' > /dev/null 2>&1
}
# Wine writes the entry of a per-user package under HKLM (Windows, under HKCU).
install_location() { # package
  local code
  code="$(msiinfo export "$1" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p')"
  tavrel_wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\'"$code" \
    /v InstallLocation 2> /dev/null | tr -d '\r' | sed -n 's/.*REG_SZ *//p' | iconv -f CP850 -t UTF-8
}
install_dir_key() {
  tavrel_wine reg query 'HKCU\Software\Tavrel\Module_Tavrel' /v InstallDir 2> /dev/null |
    tr -d '\r' | sed -n 's/.*REG_SZ *//p' | iconv -f CP850 -t UTF-8
}
# Compares an installed folder with a release's, the fitter's PDF folder left aside.
same_files() { diff -r -x PDF "$1" "$2/Module_Tavrel"; }

user_dir="$WINEPREFIX/drive_c/users/$(id -un)"
msi="$(ls "$release"/Module_Tavrel-*.msi)"
next_msi="$(ls "$next"/Module_Tavrel-*.msi)"
other_msi="$(ls "$other"/Module_Tavrel-*.msi)"
installed="$WINEPREFIX/drive_c/Logiciels été/Module Tavrel"

echo "--- Install, silently, into a folder given on the command line"
check "msiexec /i … INSTALLDIR=… /qn ends with 0" \
  msiexec /i "$(windows_path "$msi")" /qn 'INSTALLDIR=C:\Logiciels été\Module Tavrel'
check "the installed folder holds the release's files, the same bytes" \
  same_files "$installed" "$release"
check "every installed program and DLL as Windows expects it" \
  "$repo/tests/release/programs.sh" "$installed" "${SOURCE_DATE_EPOCH:-$(git -C "$repo" log -1 --format=%ct)}"
check "one entry in the installed programs" test "$(entries)" = 1
check "the entry names the install folder" \
  test "$(install_location "$msi")" = 'C:\Logiciels été\Module Tavrel\'
check "the install folder is in HKCU\\Software\\Tavrel\\Module_Tavrel\\InstallDir" \
  test "$(install_dir_key)" = 'C:\Logiciels été\Module Tavrel\'
check "no shortcut in the Start menu or on the desktop" \
  bash -c '! find "$1" "$2" -iname "*tavrel*" 2> /dev/null | grep -q .' _ \
  "$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu" "$user_dir/Desktop"

echo "--- The whole job from the installed copy"
check "the end-to-end run passes with the installed program" \
  env no_proxy=127.0.0.1,localhost TAVREL_MODULE_RUNNER="$repo/tools/windows/wine-run.sh" \
  TAVREL_WINE_DEPLOYED=1 TAVREL_WINE_FRESH_SESSION=1 TAVREL_E2E_REFERENCE_MODULE="$linux_module" \
  xvfb-run -a -s "-screen 0 1024x768x24 -noreset" \
  "$repo/tests/e2e/end-to-end.sh" "$installed/Module_Tavrel.exe" "$port"
(. "$repo/tools/windows/wine-env.sh" && wineserver -k) 2> /dev/null
pdfs="$(cd "$installed/PDF" 2> /dev/null && ls TAVREL_*.pdf)"
journals="$(ls "$user_dir/AppData/Local/Module_Tavrel/journal" 2> /dev/null)"
check "the job left a PDF in the installed folder and journals in the user's data" \
  test -n "$pdfs" -a -n "$journals"

echo "--- The same version again"
check "installing it again ends with 0" msiexec /i "$(windows_path "$msi")" /qn
check "still one entry, the same files, the PDFs kept" \
  bash -c '[ "$1" = 1 ] && diff -r -x PDF "$2" "$3/Module_Tavrel" && [ -n "$4" ] &&
           [ "$(cd "$2/PDF" && ls TAVREL_*.pdf)" = "$4" ]' _ "$(entries)" "$installed" "$release" "$pdfs"

echo "--- The same version with other contents (its unsigned build), then the release again"
check "installing the other build ends with 0" msiexec /i "$(windows_path "$other_msi")" /qn
check "it replaced the release: one entry, its unsigned program, the PDFs kept" \
  bash -c '[ "$1" = 1 ] && cmp -s "$2/Module_Tavrel.exe" "$3/Module_Tavrel/Module_Tavrel.exe" &&
           [ "$(cd "$2/PDF" && ls TAVREL_*.pdf)" = "$4" ]' _ "$(entries)" "$installed" "$other" "$pdfs"
check "installing the release over it ends with 0" msiexec /i "$(windows_path "$msi")" /qn
check "it replaced the other build: one entry, the release's files, the PDFs kept" \
  bash -c '[ "$1" = 1 ] && diff -r -x PDF "$2" "$3/Module_Tavrel" &&
           [ "$(cd "$2/PDF" && ls TAVREL_*.pdf)" = "$4" ]' _ "$(entries)" "$installed" "$release" "$pdfs"

echo "--- The next version"
check "installing it without a folder ends with 0" msiexec /i "$(windows_path "$next_msi")" /qn
check "it replaced the old one in the same folder: the next release's files" \
  same_files "$installed" "$next"
check "the program is the next version" \
  bash -c 'python3 "$1" show "$2" | grep -x "version $3.0" > /dev/null' \
  _ "$repo/tools/windows/pe_image.py" \
  "$installed/Module_Tavrel.exe" "$(basename "$next_msi" .msi | sed 's/^Module_Tavrel-3\.02\./3.2./')"
check "one entry in the installed programs, nothing in the default folder" \
  bash -c '[ "$1" = 1 ] && [ ! -e "$2" ]' _ "$(entries)" "$user_dir/AppData/Local/Programs/Module_Tavrel"
check "the fitter's PDFs are still there" \
  test -n "$pdfs" -a "$(cd "$installed/PDF" && ls TAVREL_*.pdf)" = "$pdfs"

check "the older version is refused over it" \
  refused /i "$(windows_path "$msi")" /qn
check "and stays as it was" same_files "$installed" "$next"

echo "--- Uninstall"
check "msiexec /x … /qn ends with 0" msiexec /x "$(windows_path "$next_msi")" /qn
check "no program file or folder is left, nor the entry, nor the HKCU key" \
  bash -c '[ -z "$(find "$1" -mindepth 1 -path "$1/PDF" -prune -o -print)" ] && [ "$2" = 0 ] &&
           [ -z "$3" ]' _ "$installed" "$(entries)" "$(program_key && echo kept)"
check "the fitter's PDFs and the journals are left" \
  bash -c '[ -n "$2" ] && [ "$(cd "$1/PDF" && ls TAVREL_*.pdf)" = "$2" ] &&
           [ -n "$4" ] && [ "$(ls "$3")" = "$4" ]' _ "$installed" "$pdfs" \
  "$user_dir/AppData/Local/Module_Tavrel/journal" "$journals"

echo "--- Without a folder given"
check "installing ends with 0" msiexec /i "$(windows_path "$next_msi")" /qn
check "it installs into %LOCALAPPDATA%\\Programs\\Module_Tavrel" \
  same_files "$user_dir/AppData/Local/Programs/Module_Tavrel" "$next"
check "and says so in HKCU" \
  test "$(install_dir_key)" = "C:\\users\\$(id -un)\\AppData\\Local\\Programs\\Module_Tavrel\\"

checks_summary
