#!/usr/bin/env python3
"""The Windows installer and the portable zip, under Wine, as a teacher and school IT use them.

In a Wine prefix of its own, with nothing of the build on Wine's search path, so that the
installed folder must hold all the program needs:

- the MSI installs silently (msiexec /i ... /qn) into Program Files, with a Start menu entry in
  Japanese for every user and an entry among the installed programs;
- the installed program opens its window and, closed, ends with status 0 and prints nothing;
- a newer version installs over it and replaces it, one entry remaining; the older one then
  refuses to install over the newer;
- removing it silently (msiexec /x ... /qn) leaves nothing: no folder, Start menu entry, entry
  among the installed programs or registry key of its own;
- the zip, unpacked anywhere, runs from its own folder and writes nothing outside it.
"""

import re
import shutil
import subprocess
import zipfile
from pathlib import Path

from drill import send_delete_window
from foreign import Wine, windows_path
from session import DEADLINE, Pending, Session, check, runner_main, wait_for

TITLE = "Velmorand"
CLIENT_SIZE = (416, 207)
START_MENU_ENTRY = "ヴェルモランド"
PRODUCT_NAME = "ヴェルモランド"
INSTALLED = Path("drive_c/Program Files/Velmorand")
# Windows puts a package for every user's Start menu entry in the menu all users share; Wine's
# installer puts it in the installing user's (Wine does not yet heed ALLUSERS there). The entry
# is looked for in both, and the package itself must ask for every user.
SHORTCUTS = (
    "drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/",
    "drive_c/users/*/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/",
)
# what the folder needs beyond the program: the toolkit, its plugins, the compiler's runtime
FOLDER_FILES = (
    "velmorand.exe",
    "Qt6Core.dll",
    "Qt6Gui.dll",
    "Qt6Widgets.dll",
    "platforms/qwindows.dll",
    "styles/qmodernwindowsstyle.dll",
    "imageformats/qgif.dll",
    "libstdc++-6.dll",
    "libgcc_s_seh-1.dll",
    "libwinpthread-1.dll",
)
UNINSTALL_KEY = r"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"


def msiexec(wine, *argv):
    result = wine.run("msiexec", *argv, check_status=False, timeout=300)
    wine.settle()
    return result.returncode


def registry(wine):
    """The machine's registry as Wine keeps it: key -> {name: value}, the values as written
    (Wine writes a character outside ASCII as \\x and its code)."""
    keys, key = {}, None
    text = (wine.prefix / "system.reg").read_text(encoding="utf-8", errors="replace")
    for line in text.splitlines():
        if line.startswith("["):
            key = line[1 : line.index("]")]
            keys[key] = {}
        elif key is not None and line.startswith('"') and "=" in line:
            name, value = line.split("=", 1)
            keys[key][name.strip('"')] = value
    return keys


def uninstall_entries(wine):
    """The installed programs' entries that name the drill."""
    wanted = '"' + "".join(f"\\x{ord(c):x}" for c in PRODUCT_NAME) + '"'
    return {
        key: values
        for key, values in registry(wine).items()
        if key.startswith(UNINSTALL_KEY) and values.get("DisplayName") == wanted
    }


def find_window(session, process):
    def probe():
        check(process.running(), "the program ended before showing its window")
        found = session.run(
            "xdotool", "search", "--onlyvisible", "--name", f"^{TITLE}$", check_status=False
        ).stdout.split()
        return int(found[0]) if len(found) == 1 else Pending(f"windows titled {TITLE}: {found}")

    return wait_for(probe, f"a window titled {TITLE}")


def client_size(session, window):
    geometry = session.run("xdotool", "getwindowgeometry", str(window)).stdout
    width, height = re.search(r"Geometry: (\d+)x(\d+)", geometry).groups()
    return int(width), int(height)


def open_and_close(wine, program, name):
    """Starts the program as a pupil would, sees its window and closes it; the program must end
    with status 0 and print nothing."""
    process = wine.session.spawn(wine.command(program), name)
    window = find_window(wine.session, process)
    size = client_size(wine.session, window)
    check(size == CLIENT_SIZE, f"{name}: the window is {size}, not {CLIENT_SIZE}")
    send_delete_window(wine.session, window)
    status = process.wait(DEADLINE)
    out, err = process.output()
    printed = (out + err).decode(errors="replace")
    check(
        status == 0 and not printed,
        f"{name}: closed, the program exited with {status}"
        + (f" and printed:\n{printed}" if printed else ""),
    )


def start_menu_entries(wine):
    return [
        path
        for folder in SHORTCUTS
        for path in wine.prefix.glob(folder + START_MENU_ENTRY + ".lnk")
        if path.is_file()
    ]


def check_installed(wine, version):
    folder = wine.prefix / INSTALLED
    missing = [name for name in FOLDER_FILES if not (folder / name).is_file()]
    check(not missing, f"installed, {folder} lacks {missing}")
    entries = start_menu_entries(wine)
    check(len(entries) == 1, f"installed, Start menu entries {START_MENU_ENTRY}: {entries}")
    entries = uninstall_entries(wine)
    check(
        len(entries) == 1,
        f"installed {version}: {len(entries)} entries among the installed programs, not one",
    )
    (values,) = entries.values()
    check(
        values.get("DisplayVersion") == f'"{version}"',
        f"the installed entry says version {values.get('DisplayVersion')}, not {version}",
    )


REGISTRY_FILES = ("system.reg", "user.reg", "userdef.reg")
# The system's records of its hardware, which Wine's display driver writes anew as any window
# program starts (the display adapter and the monitor it finds): Windows' own, not a program's.
DEVICE_RECORDS = re.compile(
    r"system\.reg (Hardware|System\\\\ControlSet001\\\\"
    r"(Control\\\\Class|Control\\\\DeviceClasses|Enum))"
)


def files_of(folder):
    """Every file under folder with its size and time, but the registry's, which Wine writes out
    anew whenever its server ends."""
    return {
        str(path.relative_to(folder)): (path.stat().st_size, path.stat().st_mtime_ns)
        for path in sorted(folder.rglob("*"))
        if path.is_file() and not path.is_symlink() and path.name not in REGISTRY_FILES
    }


def registry_of(prefix):
    """Every key of the prefix's registry with its values, without the times Wine stamps."""
    keys, key = {}, None
    for name in REGISTRY_FILES:
        text = (prefix / name).read_text(encoding="utf-8", errors="replace")
        for line in text.splitlines():
            if line.startswith("["):
                key = f"{name} {line[1 : line.index(']')]}"
                keys[key] = set()
            elif key and line and not line.startswith("#"):
                keys[key].add(line)
    return keys


def make_packages(args, output, version):
    subprocess.run(
        ["bash", str(args.make_packages), str(args.build), str(output), version],
        check=True,
        stdout=subprocess.DEVNULL,
    )
    return output / f"velmorand-{version}-windows-x64.msi", output / (
        f"velmorand-{version}-windows-x64.zip"
    )


def test(args):
    artefacts = args.artefacts.resolve()
    shutil.rmtree(artefacts, ignore_errors=True)
    artefacts.mkdir(parents=True)
    version = args.version
    major, minor, patch = (int(part) for part in version.split("."))
    newer = f"{major}.{minor}.{patch + 1}"
    msi, zip_file = make_packages(args, artefacts / "packages", version)
    newer_msi, _ = make_packages(args, artefacts / "packages", newer)
    for package in (msi, newer_msi):
        properties = subprocess.run(
            ["msiinfo", "export", str(package), "Property"],
            check=True,
            capture_output=True,
            text=True,
        ).stdout.splitlines()
        check("ALLUSERS\t1" in properties, f"{package.name} does not install for every user")

    with Session("xvfb", artefacts, accessibility=False) as session:
        # nothing of the build on Wine's search path
        wine = Wine(session, args.build / "wine-run", prefix=artefacts / "prefix", library_path="")
        wine.make_prefix()
        before = set(registry(wine))

        status = msiexec(wine, "/i", windows_path(msi), "/qn")
        check(status == 0, f"msiexec /i {msi.name} /qn ended with {status}")
        check_installed(wine, version)
        open_and_close(wine, r"C:\Program Files\Velmorand\velmorand.exe", "installed")

        status = msiexec(wine, "/i", windows_path(newer_msi), "/qn")
        check(status == 0, f"the upgrade to {newer} ended with {status}")
        check_installed(wine, newer)
        status = msiexec(wine, "/i", windows_path(msi), "/qn")
        check(status != 0, f"{version} installed over {newer} without complaint")
        check_installed(wine, newer)

        status = msiexec(wine, "/x", windows_path(newer_msi), "/qn")
        check(status == 0, f"msiexec /x {newer_msi.name} /qn ended with {status}")
        left = [str(path) for path in [wine.prefix / INSTALLED] if path.exists()]
        left += [str(path) for path in start_menu_entries(wine)]
        check(not left, f"removed, still there: {left}")
        check(not uninstall_entries(wine), "removed, still among the installed programs")
        own_keys = [key for key in set(registry(wine)) - before if "Velmorand" in key]
        check(not own_keys, f"removed, registry keys left: {own_keys}")

        # the zip, unpacked beside the prefix: the folder as it is, run from where it lies
        unpacked = artefacts / "unpacked"
        with zipfile.ZipFile(zip_file) as archive:
            archive.extractall(unpacked)
        folder = unpacked / "Velmorand"
        missing = [name for name in FOLDER_FILES if not (folder / name).is_file()]
        check(not missing, f"the zip's folder lacks {missing}")
        prefix_before, folder_before = files_of(wine.prefix), files_of(folder)
        registry_before = registry_of(wine.prefix)
        open_and_close(wine, windows_path(folder / "velmorand.exe"), "unpacked")
        wine.settle()
        prefix_after, registry_after = files_of(wine.prefix), registry_of(wine.prefix)
        changed = sorted(
            name
            for name in set(prefix_before) | set(prefix_after)
            if prefix_before.get(name) != prefix_after.get(name)
        ) + sorted(
            key
            for key in set(registry_before) | set(registry_after)
            if registry_before.get(key) != registry_after.get(key) and not DEVICE_RECORDS.match(key)
        )
        check(not changed, f"the unpacked program wrote outside its folder: {changed}")
        check(files_of(folder) == folder_before, "the unpacked program wrote into its folder")


def add_arguments(parser):
    parser.add_argument("--build", type=Path, required=True, help="the Windows build")
    parser.add_argument(
        "--make-packages", type=Path, required=True, help="packaging/windows/make-packages.sh"
    )
    parser.add_argument("--version", required=True, help="the project's version")
    parser.add_argument("--artefacts", type=Path, required=True)


if __name__ == "__main__":
    raise SystemExit(runner_main(test, add_arguments))
