#!/usr/bin/env python3
"""Where a program's WebAssembly goes: its code by the library that defined each function, and
the toolkit's and the program's resources in its data. Reads the program's link as the build made
it, links it once more with a symbol map (as large; it says how many bytes differ), and prints
the tables.

    python3 bench/browser/where_bytes.py BUILD_DIR TARGET
"""
import argparse
import collections
import re
import shlex
import subprocess
import tempfile
from pathlib import Path

from run import leb

NM = "llvm-nm-19"
SIZE = "llvm-size-19"


def link_command(build, target):
    text = subprocess.run(
        ["ninja", "-C", str(build), "-t", "commands", target],
        capture_output=True,
        text=True,
        check=True,
    ).stdout.strip()
    line = text.splitlines()[-1]
    line = re.sub(r"^: && ", "", line)
    return re.sub(r" && :$", "", line)


def function_bodies(wasm):
    """The size of each defined function's body, by its index among all functions."""
    data = wasm.read_bytes()
    at, imported, bodies = 8, 0, {}
    while at < len(data):
        kind = data[at]
        size, start = leb(data, at + 1)
        if kind == 2:
            count, inner = leb(data, start)
            for _ in range(count):
                for _ in range(2):  # module and field names
                    length, inner = leb(data, inner)
                    inner += length
                what = data[inner]
                inner += 1
                if what == 0:
                    imported += 1
                    _, inner = leb(data, inner)
                elif what == 1:  # table: type, limits
                    inner += 1
                    flags, inner = leb(data, inner + 0)
                    _, inner = leb(data, inner)
                    if flags & 1:
                        _, inner = leb(data, inner)
                elif what == 2:  # memory: limits
                    flags, inner = leb(data, inner)
                    _, inner = leb(data, inner)
                    if flags & 1:
                        _, inner = leb(data, inner)
                elif what == 3:  # global: type, mutability
                    inner += 2
                else:
                    _, inner = leb(data, inner)
        if kind == 10:
            count, inner = leb(data, start)
            for index in range(count):
                length, inner = leb(data, inner)
                bodies[imported + index] = length
                inner += length
        at = start + size
    return bodies


def defined_symbols(library):
    out = subprocess.run(
        [NM, "--defined-only", "--demangle", "--format=just-symbols", str(library)],
        capture_output=True,
        text=True,
    ).stdout
    return {line.strip() for line in out.splitlines() if line.strip()}


def resources(library):
    """The rcc resources an archive holds, and the data each brings."""
    out = subprocess.run([SIZE, "-A", str(library)], capture_output=True, text=True).stdout
    member, found = None, []
    for line in out.splitlines():
        fields = line.split()
        if "(ex" in line:
            member = fields[0]
        elif fields and fields[0] == "DATA" and member and member.startswith("qrc_"):
            found.append((member, int(fields[1])))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("build", type=Path)
    parser.add_argument("target")
    args = parser.parse_args()
    build = args.build.resolve()
    words = shlex.split(link_command(build, args.target))
    output = words[words.index("-o") + 1]
    inputs = [w for w in words[1:] if w.endswith((".a", ".o"))]

    with tempfile.TemporaryDirectory() as folder:
        js = Path(folder) / Path(output).name
        words[words.index("-o") + 1] = str(js)
        subprocess.run(words + ["--emit-symbol-map"], cwd=build, check=True)
        wasm = js.with_suffix(".wasm")
        shipped = (build / output).with_suffix(".wasm")
        ours, theirs = wasm.read_bytes(), shipped.read_bytes()
        same = f"{len(ours):,} bytes against {len(theirs):,}, " + (
            f"{sum(a != b for a, b in zip(ours, theirs)):,} bytes differ"
        )
        bodies = function_bodies(wasm)
        names = {}
        for line in Path(str(js) + ".symbols").read_text().splitlines():
            index, _, name = line.partition(":")
            # the map writes some characters as \\XX, in hex
            names[int(index)] = re.sub(r"\\([0-9a-f]{2})", lambda m: chr(int(m[1], 16)), name)

    owner = {}
    for path in inputs:
        for symbol in defined_symbols(build / path):
            owner.setdefault(symbol, Path(path).name)
    code = collections.Counter()
    count = collections.Counter()
    for index, size in bodies.items():
        library = owner.get(names.get(index, ""), "C and C++ libraries, emscripten's runtime")
        code[library] += size
        count[library] += 1
    total = sum(code.values())
    print(f"{args.target}.wasm linked again with a symbol map: {same}\n")
    print("| code from | functions | bytes | share |")
    print("| --- | ---: | ---: | ---: |")
    for library, size in code.most_common():
        print(f"| {library} | {count[library]:,} | {size:,} | {size / total:.1%} |")
    print(f"| all | {sum(count.values()):,} | {total:,} | |\n")

    print("| resources compiled in | from | data bytes |")
    print("| --- | --- | ---: |")
    for path in inputs:
        if path.endswith(".a"):
            for member, size in resources(build / path):
                print(f"| {member.removesuffix('.cpp.o')} | {Path(path).name} | {size:,} |")


if __name__ == "__main__":
    main()
