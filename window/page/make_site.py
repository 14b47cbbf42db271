#!/usr/bin/env python3
"""Writes the site folder: the page and the program as built, the drill's icon at the sizes that
browsers and home screens ask for, the web app manifest, and the service worker that names this
version's files. Each file is also written compressed beside itself, for servers that send it so.
"""
import argparse
import hashlib
import json
import shutil
import subprocess
from pathlib import Path

from PIL import Image

PAGE = ["index.html", "page.css", "page.js"]
PROGRAM = ["velmorand.js", "velmorand.wasm", "qtloader.js"]
# the favicon at the icon's own size; the others for an installed app and a home screen
ICON_SIZES = [32, 180, 192, 512]


def write_icons(icon, out):
    picture = Image.open(icon).convert("RGB")
    for size in ICON_SIZES:
        # a picture of 32 pixels, drawn larger pixel for pixel rather than blurred
        picture.resize((size, size), Image.NEAREST).save(out / f"icon-{size}.png", optimize=True)
    return [f"icon-{size}.png" for size in ICON_SIZES]


def write_manifest(out, version):
    manifest = {
        "name": "ヴェルモランド",
        "short_name": "ヴェルモランド",
        "description": "正負の数のわり算の練習",
        "lang": "ja",
        "start_url": "./",
        "scope": "./",
        "display": "standalone",
        "background_color": "#ffffff",
        "theme_color": "#c0ffc0",
        "version": version,
        "icons": [
            {"src": f"icon-{size}.png", "sizes": f"{size}x{size}", "type": "image/png"}
            for size in (192, 512)
        ],
    }
    text = json.dumps(manifest, ensure_ascii=False, indent=2) + "\n"
    (out / "velmorand.webmanifest").write_text(text, encoding="utf-8")


def write_service_worker(page, out, files):
    digest = hashlib.sha256()
    for name in sorted(files):
        digest.update(name.encode() + b"\0" + (out / name).read_bytes())
    listed = ", ".join(json.dumps(name) for name in ["./"] + sorted(files))
    text = (page / "sw.js.in").read_text(encoding="utf-8")
    text = text.replace("@VERSION@", digest.hexdigest()[:16]).replace("@FILES@", listed)
    (out / "sw.js").write_text(text, encoding="utf-8")


def compress(out, names):
    for name in names:
        path = out / name
        subprocess.run(["brotli", "--force", "--best", "--keep", str(path)], check=True)
        with open(f"{path}.gz", "wb") as packed:
            subprocess.run(
                ["gzip", "--best", "--no-name", "--stdout", str(path)], stdout=packed, check=True
            )


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--page", type=Path, required=True)
    parser.add_argument("--program", type=Path, required=True)
    parser.add_argument("--icon", type=Path, required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--out", type=Path, required=True)
    args = parser.parse_args()

    if args.out.exists():
        shutil.rmtree(args.out)
    args.out.mkdir(parents=True)
    for name in PAGE:
        shutil.copyfile(args.page / name, args.out / name)
    for name in PROGRAM:
        shutil.copyfile(args.program / name, args.out / name)
    files = PAGE + PROGRAM + write_icons(args.icon, args.out)
    write_manifest(args.out, args.version)
    files.append("velmorand.webmanifest")
    write_service_worker(args.page, args.out, files)
    compress(args.out, files + ["sw.js"])


if __name__ == "__main__":
    main()
