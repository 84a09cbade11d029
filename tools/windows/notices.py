#!/usr/bin/env python3
"""Writes the third-party notices of the Windows release beside the program: the licence texts
of what is shipped or compiled in, copied from Debian's and the authors' own files (never
retyped), and THIRD-PARTY-NOTICES.txt, which says what each one covers and where Qt's source is.

Usage: notices.py PREFIX FOLDER
  PREFIX  the cross-built Qt and pugixml (tools/windows/env.sh), whose share/licences holds the
          texts build-deps.sh kept from the source packages
  FOLDER  the deployed program's folder; the texts go into FOLDER/licences
The source package versions come from TAVREL_QT_SOURCE_VERSION and
TAVREL_PUGIXML_SOURCE_VERSION (env.sh).
"""
import json
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

# Code that Qt bundles and that this build compiles into what is shipped (Qt Core, GUI,
# Widgets, Network and the windows platform, style, image format and TLS plugins), by the Id of
# its qt_attribution.json. Left out: what serves other platforms (Android, macOS, X11,
# WebAssembly, ARM NEON), features switched off here (D-Bus, OpenGL, Vulkan) and Qt Test, which
# is not shipped. A listed Id missing from the prefix stops the release, and so does a bundled
# library that Qt's configuration names and this list lacks: a new Qt must be looked at again.
QT_BUNDLED = {
    # Qt Core: compression, regular expressions, number formatting, hashes, CBOR, easing
    # curves, Unicode and locale data
    "zlib", "pcre2", "pcre2-sljit", "doubleconversion", "easing", "tinycbor", "blake2", "md4",
    "md5", "rfc6234", "sha1", "sha3_endian", "sha3_keccak", "siphash",
    "unicode-character-database", "unicode-cldr",
    # Qt GUI: fonts and text shaping, PNG, Markdown, the rasteriser and image scaling, regions,
    # the gradient presets (generated from WebGradients' CSS), and what its PDF writer embeds
    "freetype", "freetype-zlib", "freetype-bdf", "freetype-pcf", "harfbuzz-ng", "libpng",
    "md4c", "grayraster", "smooth-scaling-algorithm", "xserverhelper", "webgradients", "aglfn",
    "icc-sRGB-color-profile",
    # the JPEG image format plugin
    "libjpeg",
    # Qt Network: the public suffix list (cookies) and the code that packs it
    "psl", "libpsl",
}

# The bundled libraries as Qt's configuration names them (lib/cmake/Qt6Bundled<name>, and the
# features system-<name> switched off), with the Ids above that cover them.
CONFIGURED_BUNDLED = {
    "zlib": {"zlib"}, "pcre2": {"pcre2", "pcre2-sljit"}, "doubleconversion": {"doubleconversion"},
    "libb2": {"blake2"}, "freetype": {"freetype"}, "harfbuzz": {"harfbuzz-ng"},
    "libpng": {"libpng"}, "png": {"libpng"}, "libjpeg": {"libjpeg"}, "jpeg": {"libjpeg"},
    "textmarkdownreader": {"md4c"},
}
# Bundled libraries the configuration names that this build does not compile in.
CONFIGURED_NOT_BUILT = {
    "xcb-xinput",  # for the X11 platform plugin only
}
# What libjpeg's licence asks the documentation of a program built with it to say.
LIBJPEG_SENTENCE = re.compile(r"This software is based in part on the work of\s+the\s+"
                              r"Independent\s+JPEG\s+Group\.", re.IGNORECASE)


def configured_bundled(prefix: Path) -> set:
    """The third-party libraries Qt's configuration in PREFIX says it built from its own copy."""
    names = {path.name[len("Qt6Bundled"):].lower()
             for path in (prefix / "lib" / "cmake").glob("Qt6Bundled*")}
    for pri in sorted((prefix / "mkspecs").rglob("*.pri")):
        for line in pri.read_text(encoding="utf-8", errors="replace").splitlines():
            key, _, value = line.partition("=")
            if key.rstrip(" +").endswith(".disabled_features"):
                names |= {f[len("system-"):] for f in value.split() if f.startswith("system-")}
    return names


def check_configured(prefix: Path) -> None:
    for name in sorted(configured_bundled(prefix) - CONFIGURED_NOT_BUILT):
        covered = CONFIGURED_BUNDLED.get(name)
        if covered is None or not covered <= QT_BUNDLED:
            sys.exit(f"notices.py: Qt's configuration in {prefix} names its own copy of {name}, "
                     "which has no notice here: add it to QT_BUNDLED and CONFIGURED_BUNDLED")


def package_version(package: str) -> str:
    return subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], check=True,
                          capture_output=True, text=True).stdout


def copy(source: Path, target: Path) -> None:
    target.parent.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(source, target)


def attributions(tree: Path):
    for path in sorted(tree.rglob("qt_attribution.json")):
        data = json.loads(path.read_text(encoding="utf-8"), strict=False)
        for entry in data if isinstance(data, list) else [data]:
            yield path.parent, entry


def libjpeg_sentence(texts) -> str:
    for text in texts:
        found = LIBJPEG_SENTENCE.search(text.read_text(encoding="utf-8", errors="replace"))
        if found:
            return " ".join(found.group(0).split())
    sys.exit("notices.py: libjpeg's licence no longer holds the sentence it asks for")


def qt_bundled(qt: Path, licences: Path) -> list:
    """Copies the licence files of the bundled code; returns its lines of the notice."""
    lines, found = [], set()
    for folder, entry in attributions(qt):
        if entry.get("Id") not in QT_BUNDLED:
            continue
        found.add(entry["Id"])
        names = entry.get("LicenseFiles") or [entry.get("LicenseFile", "")]
        texts = []
        for name in filter(None, names):
            source = folder / name
            relative = source.relative_to(qt)
            copy(source, licences / "qtbase" / relative)
            texts.append("licences/qtbase/" + relative.as_posix())
        version = f" {entry['Version']}" if entry.get("Version") else ""
        lines += [f"  - {entry.get('Name', entry['Id'])}{version}: {entry.get('License', '')}"]
        copyright = " ".join(entry.get("Copyright", "").split())
        if copyright:
            lines += [f"      {copyright}"]
        lines += [f"      text: {t}" for t in texts]
        if entry["Id"] == "libjpeg":
            lines += [f"      {libjpeg_sentence(folder / name for name in names if name)}"]
    missing = QT_BUNDLED - found
    if missing:
        sys.exit(f"notices.py: no licence of {', '.join(sorted(missing))} in {qt}")
    return lines


def main() -> None:
    prefix, folder = Path(sys.argv[1]), Path(sys.argv[2])
    qt_version = os.environ["TAVREL_QT_SOURCE_VERSION"]
    pugixml_version = os.environ["TAVREL_PUGIXML_SOURCE_VERSION"]
    kept = prefix / "share" / "licences"
    licences = folder / "licences"
    shutil.rmtree(licences, ignore_errors=True)

    qt = kept / "qtbase"
    for name in ("debian/copyright", "LICENSES/LGPL-3.0-only.txt", "LICENSES/GPL-3.0-only.txt"):
        copy(qt / name, licences / "qtbase" / name)
    check_configured(prefix)
    bundled = qt_bundled(qt, licences)
    shutil.copytree(kept / "pugixml", licences / "pugixml")
    gcc = "gcc-mingw-w64-x86-64-posix-runtime"
    copy(Path(f"/usr/share/doc/{gcc}/copyright"), licences / "gcc-runtime" / "copyright")
    copy(Path("/usr/share/common-licenses/GPL-3"), licences / "gcc-runtime" / "GPL-3")
    mingw = "mingw-w64-x86-64-dev"
    copy(Path(f"/usr/share/doc/{mingw}/copyright"), licences / "mingw-w64" / "copyright")
    plugins = sorted({p.parent.name for p in folder.glob("*/*.dll")})
    plugins = ", ".join(plugins[:-1]) + " and " + plugins[-1] if len(plugins) > 1 else plugins[0]

    qt_upstream = qt_version.split("+")[0].split("-")[0]
    notice = [
        "Module_Tavrel: third-party software",
        "",
        "Module_Tavrel is shipped with the libraries below, each in its own DLL beside the",
        "program. Their licence texts are in the folder licences, copied from the files their",
        "authors and Debian distribute.",
        "",
        f"Qt {qt_upstream} (Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll, Qt6Network.dll and the",
        f"DLLs in {plugins})",
        "  Licence: GNU Lesser General Public License version 3",
        "    licences/qtbase/LICENSES/LGPL-3.0-only.txt, which adds its permissions to",
        "    licences/qtbase/LICENSES/GPL-3.0-only.txt",
        "  Copyright: The Qt Company Ltd. and other contributors; the detail by file is in",
        "    licences/qtbase/debian/copyright",
        f"  Source: Debian's source package qt6-base, version {qt_version}, with Debian's",
        f"    patches (apt-get source qt6-base={qt_version}, or",
        f"    https://snapshot.debian.org/package/qt6-base/{qt_version}/), built for Windows by",
        "    tools/windows/build-deps.sh of Module_Tavrel's source, which gives the options.",
        "  Qt is linked dynamically: the program loads the Qt DLLs from its folder, and Qt",
        "    DLLs of your own, built from that source (with changes of yours) by the same",
        "    compiler, can replace them.",
        "  Code that Qt bundles and that these DLLs contain:",
        *bundled,
        "",
        f"pugixml (libpugixml.dll), Debian's source package pugixml {pugixml_version}",
        "  Licence: MIT; licences/pugixml/debian/copyright and the licence file beside it",
        "",
        f"GCC runtime (libstdc++-6.dll, libgcc_s_seh-1.dll), Debian's {gcc} {package_version(gcc)}",
        "  Licence: GNU General Public License version 3 with the GCC Runtime Library",
        "    Exception; licences/gcc-runtime/copyright and licences/gcc-runtime/GPL-3",
        "",
        f"mingw-w64 runtime, Debian's {mingw} {package_version(mingw)}: its start-up code",
        "and C runtime library, linked into the program and into every DLL above, and",
        "winpthreads (libwinpthread-1.dll)",
        "  Licence: public domain (the start-up code), the Zope Public License 2.1 and other",
        "    permissive licences (BSD-style, Lucent, David M. Gay...); winpthreads MIT and",
        "    BSD-style; file by file in licences/mingw-w64/copyright",
        "",
    ]
    # Windows' own editors expect CR LF.
    (folder / "THIRD-PARTY-NOTICES.txt").write_bytes("\r\n".join(notice).encode("utf-8"))


if __name__ == "__main__":
    main()
