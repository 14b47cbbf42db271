#!/usr/bin/python3
"""Installs the built project into a scratch prefix and checks what lands there: the program,
its menu entry, icon, AppStream metadata, manual page and Debian documents, checked by Debian's
own validators as a software centre or menu would read them.

Usage: install_check.py --build-dir DIR --source-dir DIR
"""

import configparser
import gzip
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

from drill import APP_ID
from session import Failure, check, runner_main

EXPECTED_FILES = {
    "usr/bin/velmorand",
    f"usr/share/applications/{APP_ID}.desktop",
    f"usr/share/icons/hicolor/32x32/apps/{APP_ID}.png",
    f"usr/share/metainfo/{APP_ID}.metainfo.xml",
    "usr/share/man/man1/velmorand.1.gz",
    "usr/share/doc/velmorand/changelog.gz",
    "usr/share/doc/velmorand/copyright",
}


def run(argv, **kwargs):
    result = subprocess.run(
        argv, stdin=subprocess.DEVNULL, capture_output=True, text=True, **kwargs
    )
    output = (result.stdout + result.stderr).strip()
    print(f"$ {' '.join(argv)}  -> {result.returncode}")
    if output:
        print("    " + output.replace("\n", "\n    "))
    return result.returncode, output


def project_version(build_dir):
    with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            if line.startswith("CMAKE_PROJECT_VERSION:"):
                return line.split("=", 1)[1].strip()
    raise Failure("no project version in the build's cache")


def check_desktop_entry(root, path):
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str  # keys are case-sensitive
    entry.read(path, encoding="utf-8")
    fields = entry["Desktop Entry"]

    code, output = run(["desktop-file-validate", path])
    check(code == 0 and not output, "desktop-file-validate finds nothing to say")

    check(fields.get("Type") == "Application", "the entry starts an application")
    check(fields.get("Name") == "Velmorand", "its name is Velmorand")
    for key in ("Name[ja]", "Comment[ja]"):
        check(
            re.search(r"[\u3040-\u30ff\u4e00-\u9fff]", fields.get(key, "")),
            f"{key} is written in Japanese: {fields.get(key)!r}",
        )
    check(
        re.fullmatch(r"[ -~]+", fields.get("Comment", "")),
        f"Comment is written in English: {fields.get('Comment')!r}",
    )
    check(
        fields.get("Categories", "").split(";") == ["Education", "Math", ""],
        "it is listed under Education and Math",
    )
    check(fields.get("Terminal") == "false", "it opens no terminal")

    program = fields.get("Exec", "").split()[0]
    check(
        program == "velmorand" and os.access(os.path.join(root, "usr/bin", program), os.X_OK),
        f"Exec starts the installed program: {fields.get('Exec')!r}",
    )
    icon = os.path.join(root, "usr/share/icons/hicolor/32x32/apps", fields.get("Icon", "") + ".png")
    check(os.path.isfile(icon), f"Icon names the installed icon: {fields.get('Icon')!r}")
    # X11 desktops match the window to its entry by WM_CLASS, which Qt takes from the program name
    check(fields.get("StartupWMClass") == "velmorand", "StartupWMClass is the program's own name")


def check_metainfo(path, version, source_dir):
    code, output = run(["appstreamcli", "validate", "--no-net", path])
    check(code == 0 and "Validation was successful" in output, "appstreamcli validate passes")

    component = ElementTree.parse(path).getroot()

    def text(tag):
        return (component.findtext(tag) or "").strip()

    check(component.get("type") == "desktop-application", "a desktop application")
    check(text("id") == APP_ID, f"its id is {APP_ID}")
    check(
        text("launchable") == f"{APP_ID}.desktop"
        and component.find("launchable").get("type") == "desktop-id",
        "it is launched by the installed desktop entry",
    )
    check(text("metadata_license") == "CC0-1.0", "the metadata is under CC0-1.0")
    licensed = any(
        os.path.exists(os.path.join(source_dir, name))
        for name in ("LICENSE", "LICENSE.txt", "LICENSE.md", "COPYING")
    )
    if not licensed:
        check(
            text("project_license") == "LicenseRef-proprietary",
            "with no licence file in the sources, the project is proprietary",
        )
    check(text("developer_name") == "Velmorand authors", "the developer is Velmorand authors")
    check(
        component.find("content_rating") is not None
        and component.find("content_rating").get("type").startswith("oars-"),
        "it carries an OARS content rating",
    )
    check(text("provides/binary") == "velmorand", "it provides the velmorand binary")
    image = text("screenshots/screenshot/image")
    check(
        image.startswith("https://") and image.endswith("/docs/screenshots/start.png"),
        f"the screenshot is the README's, on the project's site: {image}",
    )
    releases = [r.get("version") for r in component.iterfind("releases/release")]
    check(releases and releases[0] == version, f"the newest release is this version, {version}")


def arguments(parser):
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--source-dir", required=True)


def main(args):
    version = project_version(args.build_dir)

    with tempfile.TemporaryDirectory(prefix="velmorand-install-") as root:
        code, _ = run(["cmake", "--install", args.build_dir, "--prefix", os.path.join(root, "usr")])
        check(code == 0, "cmake --install succeeds")
        installed = {
            os.path.relpath(os.path.join(d, f), root)
            for d, _, files in os.walk(root)
            for f in files
        }
        check(
            installed == EXPECTED_FILES,
            f"exactly the expected files are installed (missing "
            f"{sorted(EXPECTED_FILES - installed)}, unexpected "
            f"{sorted(installed - EXPECTED_FILES)})",
        )
        check(
            os.access(os.path.join(root, "usr/bin/velmorand"), os.X_OK), "the program is executable"
        )

        with (
            open(
                os.path.join(root, f"usr/share/icons/hicolor/32x32/apps/{APP_ID}.png"), "rb"
            ) as installed_icon,
            open(os.path.join(args.source_dir, "window/pictures/icon.png"), "rb") as icon,
        ):
            data = installed_icon.read()
            check(data == icon.read(), "the icon is the window's own")
            # a PNG's IHDR holds the width and height right after its signature
            check(data[16:24] == (32).to_bytes(4, "big") * 2, "the icon is 32x32")

        check_desktop_entry(root, os.path.join(root, f"usr/share/applications/{APP_ID}.desktop"))
        # that desktops match the running window to this entry is checked on the window itself,
        # by the real-window tests (its app id on Wayland, its WM_CLASS on X11)
        check_metainfo(
            os.path.join(root, f"usr/share/metainfo/{APP_ID}.metainfo.xml"),
            version,
            args.source_dir,
        )

        with gzip.open(
            os.path.join(root, "usr/share/doc/velmorand/changelog.gz"), "rt", encoding="utf-8"
        ) as changelog:
            first = changelog.readline()
        check(
            first.startswith(f"velmorand ({version}) "),
            f"the changelog's newest entry is this version: {first.strip()!r}",
        )
        with gzip.open(
            os.path.join(root, "usr/share/man/man1/velmorand.1.gz"), "rt", encoding="utf-8"
        ) as manual:
            check(
                f'"Velmorand {version}"' in manual.readline(), "the manual page is of this version"
            )


if __name__ == "__main__":
    sys.exit(runner_main(main, arguments))
