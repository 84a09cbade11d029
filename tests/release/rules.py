#!/usr/bin/env python3
"""Windows Installer's rules (its ICE validation) for a per-user package, read from the package's
own tables (msiinfo export), and Windows' expectations of the programs and DLLs it installs. No
ICE validator runs on Debian: each rule the package must meet is written here, by its name.

Usage: rules.py RULE PACKAGE.msi FOLDER    a rule of the package; FOLDER is the folder it installs
       rules.py RULE FOLDER [EPOCH]        a rule of every program and DLL in FOLDER
Prints what breaks the rule and exits 1; exits 0 when it holds.
"""
import functools
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools" / "windows"))
from pe_image import (DYNAMIC_BASE, HIGH_ENTROPY_VA, NX_COMPAT,  # noqa: E402
                      TERMINAL_SERVER_AWARE, PeImage)

# The folders Windows Installer knows in the user's profile.
PROFILE_FOLDERS = {
    "AppDataFolder", "LocalAppDataFolder", "PersonalFolder", "DesktopFolder", "FavoritesFolder",
    "MyPicturesFolder", "NetHoodFolder", "PrintHoodFolder", "ProgramMenuFolder", "RecentFolder",
    "SendToFolder", "StartMenuFolder", "StartupFolder", "TemplateFolder",
}
SHORT_CHAR = r"[A-Za-z0-9!#$%&'()\-@^_`{}~]"
VALID_SHORT = re.compile(rf"{SHORT_CHAR}{{1,8}}(\.{SHORT_CHAR}{{1,3}})?")
REGISTRY_KEY_PATH = 0x4  # Component.Attributes: the key path is a Registry row
ONLY_DETECT, VERSION_MAX_INCLUSIVE = 0x2, 0x200  # Upgrade.Attributes
HKCU, HKLM = 1, 2
WINDOWS_10_AND_11 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"


class Package:
    def __init__(self, path: str):
        self.path = path
        self.names = set(self.msiinfo("tables"))

    def msiinfo(self, command: str, *arguments) -> list:
        text = subprocess.run(["msiinfo", command, self.path, *arguments], check=True,
                              capture_output=True).stdout
        return text.decode("utf-8", "replace").replace("\r", "").splitlines()

    def export(self, table: str) -> list:
        return self.msiinfo("export", table)

    @functools.cache
    def rows(self, table: str) -> list:
        """The rows of a table as dicts by column name; none when wixl wrote no such table."""
        if table not in self.names:
            return []
        lines = self.export(table)
        columns = lines[0].split("\t")
        return [dict(zip(columns, line.split("\t"))) for line in lines[3:]]

    def codepage(self) -> int:
        return int(self.export("_ForceCodepage")[2].split("\t")[0])

    def property(self, name: str) -> str:
        return next((row["Value"] for row in self.rows("Property") if row["Property"] == name), "")

    def directories(self) -> dict:
        return {row["Directory"]: row for row in self.rows("Directory")}

    def in_profile(self, directory: str) -> bool:
        tree = self.directories()
        while directory:
            if directory in PROFILE_FOLDERS:
                return True
            directory = tree[directory]["Directory_Parent"] if directory in tree else ""
        return False

    def relative_path(self, directory: str, name: str) -> str:
        """A file's path in the installed folder (INSTALLDIR), by its long names."""
        tree, parts = self.directories(), [long_name(name)]
        while directory != "INSTALLDIR":
            parts.insert(0, long_name(tree[directory]["DefaultDir"].split(":")[0]))
            directory = tree[directory]["Directory_Parent"]
        return "/".join(parts)


def long_name(name: str) -> str:
    return name.split("|")[-1]


def ice03(package: Package, folder: Path) -> list:
    """Every file and folder name is a valid short name or has one: SHORT|long name."""
    names = [row["FileName"] for row in package.rows("File")]
    for row in package.rows("Directory"):
        if row["Directory_Parent"]:  # a root's name is a property's: SourceDir
            names += row["DefaultDir"].split(":")
    faults = []
    for name in names:
        short = name.split("|")[0]
        if name != "." and not VALID_SHORT.fullmatch(short):
            faults.append(f"no valid short name: {name}")
    return faults


def ice30(package: Package, folder: Path) -> list:
    """No two files or folders of one folder have the same name, short or long."""
    components = {c["Component"]: c["Directory_"] for c in package.rows("Component")}
    entries = [(components[row["Component_"]], row["FileName"]) for row in package.rows("File")]
    entries += [(row["Directory_Parent"], row["DefaultDir"].split(":")[0])
                for row in package.rows("Directory") if row["Directory_Parent"]]
    seen, faults = {}, []
    for parent, name in entries:
        for each in {part.upper() for part in name.split("|")}:
            if (parent, each) in seen:
                faults.append(f"{name} and {seen[parent, each]} both named {each} in {parent}")
            seen[parent, each] = name
    return faults


def ice38(package: Package, folder: Path) -> list:
    """A component in the user's profile is keyed by a value under HKCU."""
    registry = {row["Registry"]: row for row in package.rows("Registry")}
    faults = []
    for component in package.rows("Component"):
        if not package.in_profile(component["Directory_"]):
            continue
        key = registry.get(component["KeyPath"]) \
            if int(component["Attributes"]) & REGISTRY_KEY_PATH else None
        if not key or int(key["Root"]) != HKCU:
            faults.append(f"{component['Component']} in the profile, key path "
                          f"{component['KeyPath'] or 'none'}, not a value under HKCU")
    return faults


def ice57(package: Package, folder: Path) -> list:
    """No component holds both per-user and per-machine data."""
    def scope_of_root(root: int) -> str:
        return {HKCU: "user", HKLM: "machine"}.get(root, "either")

    def scope_of_folder(component: str) -> str:
        return "user" if package.in_profile(folders[component]) else "machine"

    folders = {c["Component"]: c["Directory_"] for c in package.rows("Component")}
    scopes = {name: set() for name in folders}
    for component in package.rows("Component"):
        if not int(component["Attributes"]) & REGISTRY_KEY_PATH:
            scopes[component["Component"]].add(scope_of_folder(component["Component"]))
    for row in package.rows("Registry"):
        scopes[row["Component_"]].add(scope_of_root(int(row["Root"])))
    for row in package.rows("File"):
        scopes[row["Component_"]].add(scope_of_folder(row["Component_"]))
    return [f"{name} mixes {' and '.join(sorted(found))} data"
            for name, found in scopes.items() if len(found) > 1]


def ice60(package: Package, folder: Path) -> list:
    """A file with a version has a language."""
    return [f"{long_name(row['FileName'])}: version {row['Version']} without a language"
            for row in package.rows("File")
            if re.fullmatch(r"\d+(\.\d+)*", row["Version"]) and not row["Language"]]


def ice64(package: Package, folder: Path) -> list:
    """Every folder the package makes in the user's profile is removed on uninstall."""
    removed = {row["DirProperty"] for row in package.rows("RemoveFile") if not row["FileName"]}
    return [f"folder {row['Directory']} ({long_name(row['DefaultDir'])}) is never removed"
            for row in package.rows("Directory")
            if row["Directory"] not in PROFILE_FOLDERS and package.in_profile(row["Directory"])
            and row["Directory"] not in removed]


def codepage(package: Package, folder: Path) -> list:
    """The strings are in code page 1252, or plain ASCII, which reads the same in every one."""
    if package.codepage() == 1252:
        return []
    return [f"code page {package.codepage()} with text outside ASCII in {table}"
            for table in sorted(package.names - {"_SummaryInformation", "_ForceCodepage"})
            if any(ord(c) > 127 for line in package.export(table) for c in line)]


def file_versions(package: Package, folder: Path) -> list:
    """Each file with a version resource has that version and its language in the File table."""
    faults = []
    components = {c["Component"]: c["Directory_"] for c in package.rows("Component")}
    for row in package.rows("File"):
        path = package.relative_path(components[row["Component_"]], row["FileName"])
        if not path.lower().endswith((".exe", ".dll")):
            continue
        version, language = PeImage.read(folder / path).version()
        expected = ".".join(map(str, version)) if version else ""
        if row["Version"] != expected or (version and row["Language"] != str(language)):
            faults.append(f"{path}: {row['Version'] or 'no version'} "
                          f"{row['Language'] or 'no language'}, resource {expected or 'none'} "
                          f"{language}")
    return faults


def same_version_upgrade(package: Package, folder: Path) -> list:
    """The upgrade row takes the installed product of the same version too."""
    version, code = package.property("ProductVersion"), package.property("UpgradeCode")
    for row in package.rows("Upgrade"):
        attributes = int(row["Attributes"])
        if row["UpgradeCode"] == code and not attributes & ONLY_DETECT \
                and row["VersionMax"] == version and attributes & VERSION_MAX_INCLUSIVE:
            return []
    return [f"no upgrade row of {code} up to {version} included"]


def installed_programs_entry(package: Package, folder: Path) -> list:
    """The entry has no repair, a link to the maker, and the folder it was installed in."""
    faults = [f"{name} is not set" for name in ("ARPNOREPAIR",) if not package.property(name)]
    if not package.property("ARPHELPLINK") and not package.property("ARPURLINFOABOUT"):
        faults.append("neither ARPHELPLINK nor ARPURLINFOABOUT is set")
    sequence = {row["Action"]: int(row["Sequence"] or 0)
                for row in package.rows("InstallExecuteSequence")}
    setters = [row["Action"] for row in package.rows("CustomAction")
               if int(row["Type"]) & 0x3F == 51 and row["Source"] == "ARPINSTALLLOCATION"
               and "[INSTALLDIR]" in row["Target"]]
    # Set from the resolved folder (after CostFinalize), before the product is registered.
    if not any(sequence["CostFinalize"] < sequence.get(action, 0) < sequence["RegisterProduct"]
               for action in setters):
        faults.append("ARPINSTALLLOCATION is not set from INSTALLDIR before RegisterProduct")
    return faults


PACKAGE_RULES = {
    "ICE03": ice03, "ICE30": ice30, "ICE38": ice38, "ICE57": ice57, "ICE60": ice60, "ICE64": ice64,
    "codepage": codepage, "file-versions": file_versions,
    "same-version-upgrade": same_version_upgrade,
    "installed-programs-entry": installed_programs_entry,
}


def programs(folder: Path):
    return sorted(p for p in folder.rglob("*") if p.suffix.lower() in (".exe", ".dll"))


def time_stamps(image: PeImage, epoch: int) -> list:
    return [f"{what} stamp {value}" for what, value in image.stamps() if value not in (0, epoch)]


def flag(mask: int, name: str):
    return lambda image, epoch: [] if image.dll_characteristics & mask else [f"no {name}"]


def aslr(image: PeImage, epoch: int) -> list:
    return flag(DYNAMIC_BASE, "dynamic base")(image, epoch) + \
        ([] if image.has_relocations() else ["no relocations"])


def manifest(image: PeImage, epoch: int) -> list:
    raw = image.manifest()
    if raw is None:
        return ["no manifest"]
    root = ElementTree.fromstring(raw)
    def find(tag):
        return [e for e in root.iter() if e.tag.rpartition("}")[2] == tag]
    faults = []
    if [e.get("level") for e in find("requestedExecutionLevel")] != ["asInvoker"]:
        faults.append("not asInvoker")
    if WINDOWS_10_AND_11 not in [e.get("Id", "").lower() for e in find("supportedOS")]:
        faults.append("Windows 10 and 11 not among its supported systems")
    if [e.text.strip() for e in find("dpiAwareness")] != ["PerMonitorV2"]:
        faults.append("not per-monitor DPI aware (version 2), as Qt sets it")
    if find("activeCodePage"):
        faults.append("it changes the ANSI code page")
    return faults


# What Windows' loader obeys in every program and DLL; the manifest and the terminal-server
# flag are read from programs only (a DLL's are ignored).
PROGRAM_RULES = {
    "time-stamps": (time_stamps, ".dll"),
    "aslr": (aslr, ".dll"),
    "high-entropy-va": (flag(HIGH_ENTROPY_VA, "high-entropy virtual addresses"), ".dll"),
    "dep": (flag(NX_COMPAT, "DEP (NX compatible)"), ".dll"),
    "manifest": (manifest, ".exe"),
    "terminal-server-aware": (flag(TERMINAL_SERVER_AWARE, "terminal-server-aware flag"), ".exe"),
}


def main() -> None:
    rule = sys.argv[1]
    if rule in PACKAGE_RULES:
        faults = PACKAGE_RULES[rule](Package(sys.argv[2]), Path(sys.argv[3]))
    elif rule in PROGRAM_RULES:
        check, also = PROGRAM_RULES[rule]
        folder, epoch = Path(sys.argv[2]), int(sys.argv[3]) if len(sys.argv) > 3 else 0
        files = [p for p in programs(folder) if p.suffix.lower() in (".exe", also)]
        faults = [f"{path.relative_to(folder)}: {fault}"
                  for path in files for fault in check(PeImage.read(path), epoch)]
        if not files:
            faults = [f"no program in {folder}"]
    else:
        sys.exit(__doc__)
    for fault in faults:
        print(f"{rule}: {fault}")
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
