#!/usr/bin/python3
"""Makes the Debian package with CPack, checks it with lintian, installs it with apt, and starts
the installed /usr/bin/velmorand on a virtual X server until its window shows; then closes the
window and removes the package again.

Installing a package needs root: run as anyone else it is skipped (exit status 77).

Usage: package_check.py --build-dir DIR
"""

import glob
import os
import subprocess
import sys
import tempfile

from drill import APP_ID, Drill
from session import Session, check, runner_main

SKIPPED = 77


def run(argv, show=True, **kwargs):
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    result = subprocess.run(
        argv, stdin=subprocess.DEVNULL, capture_output=True, text=True, env=env, **kwargs
    )
    output = (result.stdout + result.stderr).strip()
    print(f"$ {' '.join(argv)}  -> {result.returncode}")
    if output and show:
        print("    " + output.replace("\n", "\n    "))
    return result.returncode, output


def installed():
    code, output = run(["dpkg-query", "-W", "-f=${db:Status-Status}", "velmorand"], show=False)
    return code == 0 and output == "installed"


def check_package(deb):
    fields = {
        name: run(["dpkg-deb", "-f", deb, name], show=False)[1]
        for name in ("Package", "Section", "Maintainer", "Depends", "Recommends")
    }
    print("    " + "\n    ".join(f"{name}: {value}" for name, value in fields.items()))
    check(fields["Package"] == "velmorand", "the package is velmorand")
    check(fields["Section"] == "education", "in the education section")
    check(
        fields["Maintainer"].startswith("Velmorand authors <"),
        "maintained by the Velmorand authors",
    )
    depends = [d.strip().split()[0] for d in fields["Depends"].split(",")]
    for package in ("fonts-noto-cjk", "qt6-qpa-plugins"):
        check(package in depends, f"it depends on {package}, needed at run time but not linked")
    check(
        fields["Recommends"] == "qt6-wayland",
        "it recommends qt6-wayland, so that on Wayland the window runs natively",
    )
    # only dpkg-shlibdeps, reading the binary, names these
    for package in ("libqt6widgets6", "libc6"):
        check(package in depends, f"it depends on {package}, found from the binary")

    code, output = run(["lintian", "--fail-on", "error", "--display-info", deb])
    check(
        code == 0 and not any(line.startswith("E:") for line in output.splitlines()),
        "lintian finds no error (any warnings are shown above)",
    )


def start_installed(artefacts):
    with Session("xvfb", artefacts, accessibility=False) as session:
        drill = Drill(session, ["/usr/bin/velmorand"]).wait_for_window()
        check(True, f"the installed program shows its window ({drill.window})")
        size = drill.client_rect()[2:]
        check(size == (416, 207), f"at 96 dpi the window is 416x207: {size}")
        drill.close()
        check(drill.wait_for_exit() == 0, "it ends with status 0 when its window is closed")
        out, err = drill.output()
        check(out == b"" and err == b"", f"it printed nothing: {out + err!r}")


def arguments(parser):
    parser.add_argument("--build-dir", required=True)


def main(args):
    if os.geteuid() != 0:
        print("skipped: installing the package with apt needs root (CI runs this as root)")
        return SKIPPED
    if installed():
        print("skipped: a velmorand package is already installed here; not replacing it")
        return SKIPPED

    with tempfile.TemporaryDirectory(prefix="velmorand-package-") as scratch:
        code, _ = run(
            [
                "cpack",
                "-G",
                "DEB",
                "--config",
                os.path.join(args.build_dir, "CPackConfig.cmake"),
                "-B",
                scratch,
            ]
        )
        debs = glob.glob(os.path.join(scratch, "*.deb"))
        check(code == 0 and len(debs) == 1, "cpack makes one Debian package")
        deb = debs[0]
        check_package(deb)

        try:
            code, _ = run(
                ["apt-get", "install", "-y", "-q", "--no-install-recommends", os.path.abspath(deb)]
            )
            check(code == 0 and installed(), "apt-get installs it")
            _, listing = run(["dpkg", "-L", "velmorand"], show=False)
            for path in (
                "/usr/bin/velmorand",
                f"/usr/share/applications/{APP_ID}.desktop",
                f"/usr/share/icons/hicolor/32x32/apps/{APP_ID}.png",
                f"/usr/share/metainfo/{APP_ID}.metainfo.xml",
            ):
                check(path in listing.splitlines(), f"it installs {path}")
            start_installed(
                os.path.join(args.build_dir, "tests", "desktop", "artefacts", "package")
            )
        finally:
            if installed():
                code, _ = run(["dpkg", "--purge", "velmorand"])
                check(code == 0 and not installed(), "the package is removed again")


if __name__ == "__main__":
    sys.exit(runner_main(main, arguments))
