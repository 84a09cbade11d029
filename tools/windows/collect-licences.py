#!/usr/bin/env python3
"""Copies the licence texts of an unpacked Debian source package into a folder, keeping their
paths: Debian's copyright file, the package's own top-level licence files, and for each bundled
third-party component its qt_attribution.json with the licence files that it names.

Usage: collect-licences.py SOURCE_TREE DESTINATION
"""
import json
import shutil
import sys
from pathlib import Path

LICENCE_NAMES = ("LICENSE", "LICENCE", "COPYING", "COPYRIGHT", "NOTICE")


def copy(tree: Path, relative: Path, destination: Path) -> None:
    source = tree / relative
    if source.is_file():
        target = destination / relative
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(source, target)


def attribution_entries(path: Path):
    data = json.loads(path.read_text(encoding="utf-8"), strict=False)
    return data if isinstance(data, list) else [data]


def main() -> None:
    tree, destination = Path(sys.argv[1]), Path(sys.argv[2])
    destination.mkdir(parents=True, exist_ok=True)
    copy(tree, Path("debian/copyright"), destination)
    for item in sorted(tree.iterdir()):
        if item.is_file() and item.name.upper().startswith(LICENCE_NAMES):
            copy(tree, Path(item.name), destination)
    licences = tree / "LICENSES"
    if licences.is_dir():
        for item in sorted(licences.iterdir()):
            copy(tree, item.relative_to(tree), destination)
    for attribution in sorted(tree.rglob("qt_attribution.json")):
        if "tests" in attribution.relative_to(tree).parts:
            continue
        folder = attribution.parent.relative_to(tree)
        copy(tree, attribution.relative_to(tree), destination)
        for entry in attribution_entries(attribution):
            files = entry.get("LicenseFiles") or [entry.get("LicenseFile", "")]
            for name in files:
                if name:
                    copy(tree, folder / name, destination)


if __name__ == "__main__":
    main()
