#!/usr/bin/env python3
"""Writes the benchmark's two other sites beside the drill's: controls/, the same-controls Qt
program in a copy of the drill's page (only the program's name changed), and plain/, the same
controls in plain HTML. Each file is also written compressed beside itself, as the drill's are.
Needs window/page on PYTHONPATH, for the drill's own site maker.
"""
import argparse
import shutil
from pathlib import Path

# the drill's own site maker, so that both pages have the same icons, manifest and worker
import make_site

PROGRAM = "bench_controls_qt"


def write_controls(args, out):
    out.mkdir(parents=True)
    for name in make_site.PAGE:
        text = (args.page / name).read_text(encoding="utf-8")
        # the page's preload of the wasm too, or the copy would ask for a file it has not
        for suffix in (".js", ".wasm"):
            text = text.replace(f"velmorand{suffix}", f"{PROGRAM}{suffix}")
        text = text.replace("velmorand_entry", f"{PROGRAM}_entry")
        (out / name).write_text(text, encoding="utf-8")
    program = [f"{PROGRAM}.js", f"{PROGRAM}.wasm", "qtloader.js"]
    for name in program:
        shutil.copyfile(args.program / name, out / name)
    files = make_site.PAGE + program + make_site.write_icons(args.icon, out)
    make_site.write_manifest(out, args.version)
    files.append("velmorand.webmanifest")
    make_site.write_service_worker(args.page, out, files)
    make_site.compress(out, files + ["sw.js"])


def write_plain(args, out):
    out.mkdir(parents=True)
    for name in ["index.html", "plain.css"]:
        shutil.copyfile(args.plain / name, out / name)
    for name in ["banner.gif", "credit.gif"]:
        shutil.copyfile(args.pictures / name, out / name)
    make_site.compress(out, ["index.html", "plain.css"])


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    for name in ["page", "program", "icon", "pictures", "plain", "out"]:
        parser.add_argument(f"--{name}", type=Path, required=True)
    parser.add_argument("--version", required=True)
    args = parser.parse_args()
    if args.out.exists():
        shutil.rmtree(args.out)
    write_controls(args, args.out / "controls")
    write_plain(args, args.out / "plain")


if __name__ == "__main__":
    main()
