#!/usr/bin/python3
"""Makes the one markdown table of bench/run-benchmarks.sh from the figures of bench_startup
(--tsv) and bench_drill (Google Benchmark's JSON). Figures are set against their targets, and
never judged: the table says whether a target is met, and nothing fails on it.

    report.py --medians STARTUP.tsv     only the medians of each program's start-up runs
    report.py --wine STARTUP.tsv LOAD --wine-about TEXT --command COMMAND
                                        the table of a Windows build's start-up under Wine"""

import argparse
import datetime
import json
import os
import platform
import statistics
import subprocess
import sys

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def machine(with_qt=True):
    model = "unknown CPU"
    with open("/proc/cpuinfo", encoding="utf-8") as cpuinfo:
        for line in cpuinfo:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    memory = "?"
    with open("/proc/meminfo", encoding="utf-8") as meminfo:
        for line in meminfo:
            if line.startswith("MemTotal:"):
                memory = f"{int(line.split()[1]) / 1024 / 1024:.1f} GiB"
                break
    # Debian 13 renamed the package for its 64-bit time (t64); whichever is installed
    versions = subprocess.run(
        ["dpkg-query", "-W", "-f=${Version}\n", "libqt6core6", "libqt6core6t64"],
        capture_output=True,
        text=True,
        check=False,
    ).stdout.split()
    qt = versions[0] if versions else "?"
    shape = f"{os.cpu_count()} cores, {model}, {memory} memory, Linux {platform.release()}"
    return f"{shape}, Qt {qt}" if with_qt else shape


def startup_medians(path):
    runs = {}
    with open(path, encoding="utf-8") as tsv:
        header = tsv.readline().rstrip("\n").split("\t")
        for line in tsv:
            row = dict(zip(header, line.rstrip("\n").split("\t")))
            if row["kind"] != "run":
                continue
            runs.setdefault(row["program"], []).append(row)
    medians = {}
    # the drill against the same-controls program in the same round: what drifts between rounds
    # (the machine's load) cancels out
    rounds = {}
    for rows in runs.values():
        for r in rows:
            rounds.setdefault(r["round"], {})[r["program"]] = r
    paired = {}
    for key in ("mapped", "drawn"):
        ratios = [
            float(pair["drill"][f"{key}_ms"]) / float(pair["controls"][f"{key}_ms"])
            for pair in rounds.values()
            if "drill" in pair and "controls" in pair
        ]
        if len(ratios) >= 4:
            quartiles = statistics.quantiles(ratios, n=4)
            paired[key] = (statistics.median(ratios), quartiles[0], quartiles[2])
    for program, rows in runs.items():
        medians[program] = {
            "runs": len(rows),
            "mapped": statistics.median(float(r["mapped_ms"]) for r in rows),
            "drawn": statistics.median(float(r["drawn_ms"]) for r in rows),
            "cpu": statistics.median(float(r["cpu_ms"]) for r in rows),
            "rss": statistics.median(int(r["maxrss_kib"]) for r in rows) / 1024,
            "sizes": sorted({r["size"] for r in rows}),
            "paired": paired if program == "drill" else {},
        }
    return medians


def instruction_counts(path):
    """name -> instructions, from the lines of bench/callgrind-startup.sh."""
    counts = {}
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            name, count, _ = line.split()
            counts[name] = int(count.replace(",", ""))
    return counts


SKIPPED = {}


def benchmark_figures(path):
    """name (without Google Benchmark's suffixes) -> (CPU time per iteration in ns, figures).

    The time is the thread's CPU time: Google Benchmark's cpu_time, or for the benchmarks timed
    by hand (manual_time) their own, which they take from the thread's CPU clock. Of repeated
    benchmarks the median is taken, and the iterations are those of one repetition."""
    with open(path, encoding="utf-8") as file:
        data = json.load(file)
    figures = {}
    iterations = {}
    for entry in data["benchmarks"]:
        parts = [
            p
            for p in entry["run_name"].split("/")
            if not p.startswith(("iterations:", "repeats:"))
            and p not in ("manual_time", "real_time")
        ]
        name = "/".join(parts)
        if entry.get("error_occurred"):
            # said in the table and on stderr, so that the other figures still show
            print(f"report.py: {name} not measured: {entry.get('error_message')}", file=sys.stderr)
            SKIPPED[name] = entry.get("error_message") or "failed"
            continue
        if entry["run_type"] == "iteration":
            iterations.setdefault(name, entry["iterations"])
            if entry.get("repetitions", 1) > 1:
                continue
        elif entry["aggregate_name"] != "median":
            continue
        field = "real_time" if "manual_time" in entry["run_name"] else "cpu_time"
        figures[name] = (entry[field] * UNIT_NS[entry["time_unit"]], dict(entry))
    for name, (_, entry) in figures.items():
        entry["iterations"] = iterations.get(name, 0)
    return figures, data["context"]


def duration(ns):
    if ns >= 1e6:
        return f"{ns / 1e6:.2f} ms"
    if ns >= 1e3:
        return f"{ns / 1e3:.2f} µs"
    return f"{ns:.1f} ns"


def print_medians(path):
    for program, m in startup_medians(path).items():
        print(
            f"{program:<10} median of {m['runs']}: mapped {m['mapped']:7.1f} ms, "
            f"drawn {m['drawn']:7.1f} ms, CPU {m['cpu']:7.1f} ms, peak RSS {m['rss']:6.1f} MiB"
        )


def print_rows(rows):
    print("| measure | drill | against | ratio | target | met |")
    print("| --- | ---: | ---: | ---: | --- | --- |")
    for measure, value, reference, ratio, target, met in rows:
        print(f"| {measure} | {value} | {reference} | {ratio} | {target} | {met} |")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument(
        "--medians",
        metavar="STARTUP_TSV",
        help="print the medians of bench_startup's figures, and nothing else",
    )
    parser.add_argument("--startup")
    parser.add_argument("--drill")
    parser.add_argument("--command")
    parser.add_argument("--load", default="?", help="the load average before the start-up runs")
    parser.add_argument("--session", help="bench_startup --session figures")
    parser.add_argument("--session-load", default="?")
    parser.add_argument("--instructions", help="bench/callgrind-startup.sh output, bare")
    parser.add_argument("--session-instructions", help="the same on a session")
    parser.add_argument(
        "--wayland",
        nargs=3,
        action="append",
        default=[],
        metavar=("COMPOSITOR", "STARTUP_TSV", "LOAD"),
        help="bench_startup figures on a Wayland session, and the load average before them",
    )
    parser.add_argument(
        "--wine",
        nargs=2,
        metavar=("STARTUP_TSV", "LOAD"),
        help="bench_startup figures of a Windows build under Wine, and the load average before",
    )
    parser.add_argument("--wine-about", default="?", help="the Wine and the Qt for Windows used")
    args = parser.parse_args()
    if args.medians:
        print_medians(args.medians)
        return
    # the Windows build's table is one of its own: its figures are not the Linux build's
    wine_only = bool(args.wine)
    if wine_only and (args.startup or args.drill or args.session or args.wayland):
        parser.error("--wine makes a table of its own, without the Linux build's figures")
    if not args.command or (not wine_only and not (args.startup and args.drill)):
        parser.error("--startup, --drill and --command, or --wine and --command, make a table")

    rows = []

    def row(measure, value, reference, ratio, target="", met=""):
        rows.append((measure, value, reference, ratio, target, met))

    def judged(ratio, limit):
        return "yes" if ratio <= limit else "**no**"

    floors = (
        ("controls", "same-controls Qt"),
        ("baseline", "Qt baseline"),
        ("floor", "Xlib floor"),
    )

    def startup_rows(start, where, instructions, run="a whole run (start, draw, close)"):
        drill = start["drill"]
        runs = drill["runs"]
        for key, what, unit in (
            ("mapped", "start-up to window mapped", "ms"),
            ("drawn", "start-up to window drawn", "ms"),
            ("cpu", f"CPU time over {run}", "ms"),
            ("rss", "peak resident memory", "MiB"),
        ):
            for name, label in floors:
                if name not in start:
                    continue
                other = start[name][key]
                ratio = drill[key] / other
                target = ""
                if name == "controls" and key in ("mapped", "drawn"):
                    target = "≤ 1.02× same controls"
                elif name == "baseline" and key in ("drawn", "rss") and not where:
                    target = "≤ 1.05× baseline"
                shown = f"{ratio:.2f}×" if name != "floor" else f"{ratio:.1f}×"
                row(
                    f"{what}{where}, median of {runs}",
                    f"{drill[key]:.1f} {unit}",
                    f"{label} {other:.1f} {unit}",
                    shown,
                    target,
                    judged(ratio, 1.02 if name == "controls" else 1.05) if target else "",
                )
        for key, what in (("mapped", "window mapped"), ("drawn", "window drawn")):
            if key in drill["paired"]:
                median, low, high = drill["paired"][key]
                row(
                    f"start-up to {what}{where}, drill ÷ same controls in each round: median "
                    f"(quartiles)",
                    "",
                    f"{runs} rounds",
                    f"{median:.2f}× ({low:.2f}–{high:.2f})",
                )
        if instructions:
            count = instructions["drill"]
            for name, label in floors:
                if name in instructions:
                    row(
                        f"instructions of a whole run under callgrind{where}",
                        f"{count / 1e6:.1f} M",
                        f"{label} {instructions[name] / 1e6:.1f} M",
                        f"{count / instructions[name]:.3f}×",
                    )

    now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    if wine_only:
        wine_tsv, wine_load = args.wine
        wine = startup_medians(wine_tsv)
        # wineserver and Wine's other processes are shared and outlive the run: not in the CPU
        startup_rows(wine, " under Wine", None, "a whole run (start, draw, close) of its process")
        print("# Velmorand start-up under Wine\n")
        print(f"Made {now} with `{args.command}`  ")
        print(f"Machine: {machine(with_qt=False)}  ")
        print(f"Windows build: {args.wine_about}  ")
        print(f"Load average before the start-up runs: {wine_load}.\n")
        print_rows(rows)
        sizes = ", ".join(f"{name} {' '.join(m['sizes'])}" for name, m in wine.items())
        print(f"\nWindows measured: {sizes}.")
        return

    start = startup_medians(args.startup)
    figures, context = benchmark_figures(args.drill)
    startup_rows(start, "", args.instructions and instruction_counts(args.instructions))
    if args.session:
        startup_rows(
            startup_medians(args.session),
            " on a session",
            args.session_instructions and instruction_counts(args.session_instructions),
        )
    for compositor, tsv, _ in args.wayland:
        startup_rows(
            startup_medians(tsv),
            f" on {compositor} (Wayland)",
            None,
            "a run to the window shown, then SIGTERM",
        )

    bare_attempt_ns = None
    for n in ("10", "200", "1000", "32767"):
        window_ns, window = figures[f"pose/window/{n}"]
        bare_ns, bare = figures[f"pose/bare/{n}"]
        ratio = window_ns / bare_ns
        target = "≤ 1.5× bare loop" if n == "32767" else ""
        row(
            f"posing at N = {int(n):,} ({window['attempts']:,.1f} attempts a problem on "
            f"average, {window['iterations']:,} problems)",
            duration(window_ns),
            f"bare loop {duration(bare_ns)}",
            f"{ratio:.2f}×",
            target,
            judged(ratio, 1.5) if target else "",
        )
        if n == "32767":
            bare_attempt_ns = bare_ns / bare["attempts"]
            row(
                "one attempt of the posing loop at N = 32,767",
                duration(window_ns / window["attempts"]),
                f"bare loop {duration(bare_attempt_ns)}",
                f"{ratio:.2f}×",
            )
    painted_ns, _ = figures["pose/window+paint/10"]
    row("posing at N = 10 and painting the window", duration(painted_ns), "", "")
    for name, measure in (
        (
            "as-the-loop-does",
            "emptying the box and the mark, both already empty, as each attempt does",
        ),
        (
            "box-text",
            "for comparison: setting the box's text (QLineEdit::setText) to empty "
            "when already empty, unguarded",
        ),
        (
            "mark-text",
            "for comparison: setting the mark's text (QLabel::setText) to empty "
            "when already empty, unguarded",
        ),
        (
            "mark-description",
            "for comparison: setting the mark's description "
            "(QWidget::setAccessibleDescription) to the one it has, "
            "unguarded",
        ),
    ):
        if f"emptying/{name}" in SKIPPED:
            row(measure, "not measured", SKIPPED[f"emptying/{name}"], "")
            continue
        ns, _ = figures[f"emptying/{name}"]
        row(
            measure,
            duration(ns),
            f"one bare attempt {duration(bare_attempt_ns)}",
            f"{ns / bare_attempt_ns:.2f}×",
        )
    cycle_ns, cycle = figures["cycle/time"]
    row(
        f"judgement cycle in key events: answer, Enter ×3, paint ({cycle['iterations']:,} cycles)",
        duration(cycle_ns),
        "",
        "",
    )
    _, memory = figures["cycle/memory"]
    growth = memory["growth_kib"]
    row(
        f"resident memory after {memory['cycles_many']:,.0f} cycles",
        f"{memory['rss_many_kib'] / 1024:.1f} MiB",
        f"after {memory['cycles_few']:,.0f}: {memory['rss_few_kib'] / 1024:.1f} MiB",
        f"{growth:+,.0f} KiB",
        "≤ +1 MiB",
        judged(growth, 1024),
    )

    print("# Velmorand benchmarks\n")
    print(f"Made {now} with `{args.command}`  ")
    print(f"Machine: {machine()}  ")
    in_process_load = " ".join(f"{x:.2f}" for x in context.get("load_avg", []))
    print(
        f"Load average before the start-up runs: {args.load}; before those on a session: "
        f"{args.session_load}; before the in-process runs: "
        f"{in_process_load}"
        + "".join(f"; before those on {kind}: {load}" for kind, _, load in args.wayland)
        + f". Google Benchmark library build: {context.get('library_build_type', '?')}.\n"
    )
    print_rows(rows)
    sizes = ", ".join(
        f"{name} {' '.join(start[name]['sizes'])}"
        for name in ("drill", "controls", "baseline", "floor")
        if name in start
    )
    for compositor, tsv, _ in args.wayland:
        shown = startup_medians(tsv)
        sizes += f"; on {compositor}: " + ", ".join(
            f"{name} {' '.join(m['sizes'])}" for name, m in shown.items()
        )
    print(f"\nWindows measured (the first frame's buffer on Wayland): {sizes}.")


if __name__ == "__main__":
    main()
