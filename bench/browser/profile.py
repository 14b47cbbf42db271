#!/usr/bin/env python3
"""Where a warm visit's time goes, function by function: Chromium's own sampling profiler over
warm visits of the drill's site and of the same-controls Qt page, from the navigation to the first
drawn frame, summed over the rounds. Prints the functions whose self time differs the most between
the two, and judges nothing. The sites must be linked with --profiling-funcs for the wasm's
functions to have names (bench/browser/build.sh --profiling does).

    python3 bench/browser/profile.py --drill build-prof/site \\
        --controls build-prof/bench-sites/controls [--rounds 20] [--interval 50]

Needs tests/browser, window/page and bench/browser on PYTHONPATH.
"""
import argparse
import collections
import time
from pathlib import Path

from browsers import chromium
from run import PROBE, shown, start_server, wait_for


def self_times(profile):
    """Microseconds of self time for each function the profile sampled."""
    names = {}
    for node in profile["nodes"]:
        frame = node["callFrame"]
        names[node["id"]] = frame["functionName"] or f"({frame['url'].split('/')[-1] or 'program'})"
    totals = collections.Counter()
    for node_id, delta in zip(profile["samples"], profile["timeDeltas"][1:] + [0]):
        totals[names[node_id]] += delta
    return totals


def warm_profiles(page, server, rounds, interval):
    url = f"http://127.0.0.1:{server.server_address[1]}/"
    totals, firsts = collections.Counter(), []
    with chromium() as driver:
        driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": PROBE})
        driver.get(url)
        wait_for(driver, shown(page))
        driver.set_script_timeout(60)
        driver.execute_async_script("navigator.serviceWorker.ready.then(() => arguments[0]())")
        driver.execute_cdp_cmd("Profiler.enable", {})
        driver.execute_cdp_cmd("Profiler.setSamplingInterval", {"interval": interval})
        for _ in range(rounds):
            time.sleep(0.2)
            driver.execute_cdp_cmd("Profiler.start", {})
            driver.get(url)
            result = wait_for(driver, shown(page))
            profile = driver.execute_cdp_cmd("Profiler.stop", {})["profile"]
            totals.update(self_times(profile))
            firsts.append(
                result["probe"].get("firstDraw", 0) - result["probe"].get("canvasMade", 0)
            )
    return totals, firsts


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--drill", type=Path, required=True)
    parser.add_argument("--controls", type=Path, required=True)
    parser.add_argument("--rounds", type=int, default=20)
    parser.add_argument("--interval", type=int, default=50, help="sampling interval, µs")
    parser.add_argument("--top", type=int, default=40)
    args = parser.parse_args()
    found = {}
    for page, site in (("drill", args.drill), ("controls", args.controls)):
        server = start_server(site)
        try:
            found[page] = warm_profiles(page, server, args.rounds, args.interval)
        finally:
            server.shutdown()
    drill, controls = found["drill"][0], found["controls"][0]
    for page, (totals, firsts) in found.items():
        firsts.sort()
        print(
            f"{page}: {sum(totals.values()) / 1000 / args.rounds:.1f} ms sampled a visit;"
            f" canvas made to first drawn, median {firsts[len(firsts) // 2]:.1f} ms"
        )
    print(f"\nms a visit, self time; the {args.top} functions that differ the most\n")
    print("| function | drill | same controls | difference |")
    print("| --- | ---: | ---: | ---: |")
    names = set(drill) | set(controls)
    for name in sorted(names, key=lambda n: -abs(drill[n] - controls[n]))[: args.top]:
        d, c = drill[name] / 1000 / args.rounds, controls[name] / 1000 / args.rounds
        print(f"| `{name[:80]}` | {d:.2f} | {c:.2f} | {d - c:+.2f} |")


if __name__ == "__main__":
    main()
