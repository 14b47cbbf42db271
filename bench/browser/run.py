#!/usr/bin/env python3
"""Size and first frame of the drill's site in headless Chromium, beside the same-controls Qt
program in the same page and a plain HTML page of the same controls. Prints figures and judges
none of them.

    python3 bench/browser/run.py --drill build-web/site --controls build-web/bench-sites/controls \\
        --plain build-web/bench-sites/plain [--rounds 20] [--no-throttled]

Each round starts one fresh browser profile a page for the cold and warm visits on localhost,
another for the cold visit at 20 Mbit/s, 40 ms and the CPU 4 times slower (DevTools' throttling,
which leaves the service worker's own downloads out), and a third with the CPU so slowed and the
server pacing every response, the worker's included, through one 20 Mbit/s line with 40 ms before
each answer. The pages take turns, one further on each round. Needs tests/browser and window/page
on PYTHONPATH.
"""
import argparse
import gzip
import json
import platform
import statistics
import subprocess
import threading
import time
from pathlib import Path

import brotli
from browsers import chromium
from selenium.common.exceptions import TimeoutException
from serve import SiteHandler

import http.server

PAGES = ["drill", "controls", "plain"]

# Put into every document before its own scripts: the first contentful paint as Chromium reports
# it, when the program's WebAssembly was compiled and instantiated, when the first canvas was made
# and first drawn into, and the first animation frame after that drawing that finds the canvas not
# blank.
PROBE = r"""
(() => {
    const b = window.__bench = {};
    const now = () => performance.now();
    new PerformanceObserver((list) => {
        for (const e of list.getEntries())
            if (e.name === 'first-contentful-paint') b.fcp = e.startTime;
    }).observe({ type: 'paint', buffered: true });
    for (const name of ['instantiateStreaming', 'instantiate', 'compileStreaming', 'compile']) {
        const original = WebAssembly[name];
        if (!original) continue;
        WebAssembly[name] = function (...args) {
            if (b[name + 'Start'] === undefined) b[name + 'Start'] = now();
            return original.apply(this, args).then((result) => {
                if (b[name + 'End'] === undefined) b[name + 'End'] = now();
                return result;
            });
        };
    }
    const createElement = Document.prototype.createElement;
    Document.prototype.createElement = function (tag, ...rest) {
        if (b.canvasMade === undefined && String(tag).toLowerCase() === 'canvas')
            b.canvasMade = now();
        return createElement.call(this, tag, ...rest);
    };
    const probe = createElement.call(document, 'canvas');
    probe.width = 416;
    probe.height = 207;
    const context = probe.getContext('2d', { willReadFrequently: true });
    for (const name of ['putImageData', 'drawImage']) {
        const original = CanvasRenderingContext2D.prototype[name];
        CanvasRenderingContext2D.prototype[name] = function (...args) {
            if (b.firstDraw === undefined && this !== context) b.firstDraw = now();
            return original.apply(this, args);
        };
    }
    const canvases = (root, found) => {
        for (const element of root.querySelectorAll('*')) {
            if (element.tagName === 'CANVAS' && element !== probe) found.push(element);
            if (element.shadowRoot) canvases(element.shadowRoot, found);
        }
        return found;
    };
    const frame = () => {
        // Nothing to look for before the program's first drawing: looking would take the page's
        // own thread, at a quarter speed when throttled, from the program it measures.
        if (b.firstDraw === undefined) {
            requestAnimationFrame(frame);
            return;
        }
        for (const canvas of canvases(document, [])) {
            if (!canvas.width || !canvas.height) continue;
            context.clearRect(0, 0, probe.width, probe.height);
            context.drawImage(canvas, 0, 0);
            const pixels = context.getImageData(0, 0, probe.width, probe.height).data;
            for (let i = 0; i < pixels.length; i += 4) {
                const [r, g, a] = [pixels[i], pixels[i + 1], pixels[i + 3]];
                if (a && (r < 255 || g < 255 || pixels[i + 2] < 255)) {
                    b.pixels = now();
                    return;
                }
            }
        }
        requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
})();
"""

COLLECT = """
const b = window.__bench || {};
const resources = performance.getEntriesByType('resource').map((e) => ({
    name: e.name.split('/').pop(), start: e.startTime, requestStart: e.requestStart,
    responseStart: e.responseStart, end: e.responseEnd, transfer: e.transferSize,
    encoded: e.encodedBodySize, decoded: e.decodedBodySize, worker: e.workerStart > 0}));
const nav = performance.getEntriesByType('navigation')[0];
return {probe: b, resources: resources, html: nav ? nav.responseEnd : null,
        dcl: nav ? nav.domContentLoadedEventEnd : null,
        controlled: !!(navigator.serviceWorker && navigator.serviceWorker.controller)};
"""


class Link:
    """One line shared by every response, as a pupil's line is: a round trip before each answer,
    and the bytes paced at one rate whoever asked for them (the service worker included)."""

    def __init__(self, bits_per_second, latency):
        self.rate, self.latency = bits_per_second / 8, latency
        self.lock, self.free_at = threading.Lock(), 0.0

    def send(self, size):
        with self.lock:
            now = time.monotonic()
            self.free_at = max(now, self.free_at) + size / self.rate
            wait = self.free_at - now
        time.sleep(wait)


class CountingHandler(SiteHandler):
    """The drill's own server, counting what it sends, request by request."""

    def send_head(self):
        if self.server.link:
            time.sleep(self.server.link.latency)
        return super().send_head()

    def copyfile(self, source, outputfile):
        # a visit ends at its first frame: the browser goes, and with it what it still fetched
        try:
            if not self.server.link:
                return super().copyfile(source, outputfile)
            while chunk := source.read(16384):
                self.server.link.send(len(chunk))
                outputfile.write(chunk)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    def send_header(self, keyword, value):
        if keyword == "Content-Length":
            with self.server.lock:
                self.server.sent.append((time.monotonic(), self.path, int(value)))
        super().send_header(keyword, value)

    def log_message(self, format, *args):
        pass


def start_server(site):
    def handler(*args, **kwargs):
        return CountingHandler(*args, directory=str(site), **kwargs)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.sent, server.lock, server.link = [], threading.Lock(), None
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


# Waits in the page, where looking costs next to nothing: a script run from outside at every look
# would take the page's own thread, at a quarter speed when throttled, many times a visit.
WAIT = """
const done = arguments[arguments.length - 1];
const look = () => {
    const b = window.__bench || {};
    if (%s)
        done(true);
    else
        setTimeout(look, 20);
};
look();
"""


def wait_for(driver, condition, timeout=90):
    driver.set_script_timeout(timeout)
    try:
        driver.execute_async_script(WAIT % condition)
    except TimeoutException:
        raise TimeoutError("the page drew no first frame") from None
    return driver.execute_script(f"return (() => {{ {COLLECT} }})()")


def shown(page):
    """What the probe must have seen for a page to count as shown, in the page's terms."""
    if page == "plain":
        return "b.fcp !== undefined"
    return "b.fcp !== undefined && b.pixels !== undefined"


def visit(driver, server, url, page):
    with server.lock:
        server.sent.clear()
    driver.get(url)
    result = wait_for(driver, shown(page))
    with server.lock:
        result["served"] = [(path, size) for _, path, size in server.sent]
    return result


def one_round(page, server, throttled=False, shared_link=False):
    url = f"http://127.0.0.1:{server.server_address[1]}/"
    with chromium() as driver:
        driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": PROBE})
        if shared_link:
            driver.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": 4})
            server.link = Link(20e6, 0.040)
            try:
                return {"shared line": visit(driver, server, url, page)}
            finally:
                server.link = None
        if throttled:
            driver.execute_cdp_cmd("Network.enable", {})
            driver.execute_cdp_cmd(
                "Network.emulateNetworkConditions",
                {
                    "offline": False,
                    "latency": 40,
                    "downloadThroughput": 20e6 / 8,
                    "uploadThroughput": 20e6 / 8,
                },
            )
            driver.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": 4})
            return {"throttled": visit(driver, server, url, page)}
        cold = visit(driver, server, url, page)
        if page != "plain":
            # the second visit once the service worker holds the site's files
            driver.set_script_timeout(60)
            driver.execute_async_script("navigator.serviceWorker.ready.then(() => arguments[0]())")
            time.sleep(0.2)
        warm = visit(driver, server, url, page)
        return {"cold": cold, "warm": warm}


# -- sizes -----------------------------------------------------------------------------------


def leb(data, at):
    value = shift = 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return value, at


SECTION_NAMES = {
    0: "custom",
    1: "type",
    2: "import",
    3: "function",
    4: "table",
    5: "memory",
    6: "global",
    7: "export",
    8: "start",
    9: "element",
    10: "code",
    11: "data",
    12: "data count",
}


def wasm_parts(path):
    """Each section's size, raw and alone in brotli; the code section's function bodies."""
    data = path.read_bytes()
    at, parts, bodies = 8, [], []
    while at < len(data):
        kind = data[at]
        size, start = leb(data, at + 1)
        body = data[start : start + size]
        name = SECTION_NAMES.get(kind, str(kind))
        if kind == 0:
            length, name_at = leb(body, 0)
            name = "custom " + body[name_at : name_at + length].decode(errors="replace")
        if kind == 10:
            count, inner = leb(body, 0)
            for _ in range(count):
                length, inner = leb(body, inner)
                bodies.append(length)
                inner += length
        if kind == 11:
            count, _ = leb(body, 0)
            name = f"data ({count} segments)"
        parts.append((name, size, len(brotli.compress(body, quality=11))))
        at = start + size
    return parts, bodies


def site_files(site):
    return sorted(p for p in site.iterdir() if p.is_file() and p.suffix not in (".br", ".gz"))


def packed_size(path, suffix, pack):
    beside = path.with_name(path.name + suffix)
    if beside.exists():
        return beside.stat().st_size, False
    return len(pack(path.read_bytes())), True


def print_sizes(sites, fonts):
    print("## Files of each site (bytes)\n")
    print("| site | file | raw | brotli | gzip |")
    print("| --- | --- | ---: | ---: | ---: |")
    totals = {}
    for page, site in sites.items():
        total = [0, 0, 0]
        for path in site_files(site):
            raw = path.stat().st_size
            br, made_br = packed_size(path, ".br", lambda b: brotli.compress(b, quality=11))
            gz, made_gz = packed_size(path, ".gz", lambda b: gzip.compress(b, 9, mtime=0))
            # a file the server sends as it is (the plain page's pictures) counts raw
            served_br = raw if made_br else br
            served_gz = raw if made_gz else gz
            note = " (sent raw)" if made_br else ""
            print(f"| {page} | {path.name}{note} | {raw:,} | {served_br:,} | {served_gz:,} |")
            total = [total[0] + raw, total[1] + served_br, total[2] + served_gz]
        totals[page] = total
        print(f"| {page} | **all files** | {total[0]:,} | **{total[1]:,}** | {total[2]:,} |")
    print()
    for page, site in sites.items():
        wasm = [p for p in site_files(site) if p.suffix == ".wasm"]
        if not wasm:
            continue
        parts, bodies = wasm_parts(wasm[0])
        print(f"### {wasm[0].name}: its sections (bytes; brotli of each alone)\n")
        print("| section | raw | brotli |")
        print("| --- | ---: | ---: |")
        for name, size, br in sorted(parts, key=lambda p: -p[1]):
            print(f"| {name} | {size:,} | {br:,} |")
        bodies.sort(reverse=True)
        print(
            f"\n{len(bodies):,} functions; the largest 10: "
            f"{', '.join(f'{b:,}' for b in bodies[:10])};"
            f" the largest 100 together {sum(bodies[:100]):,} of {sum(bodies):,} bytes of code.\n"
        )
    for font in fonts:
        print(f"bundled font subset {font.name}: {font.stat().st_size:,} bytes")
    print()
    return totals


# -- figures ---------------------------------------------------------------------------------


def resource(result, suffix):
    for entry in result["resources"]:
        if entry["name"].endswith(suffix) and not entry["name"].endswith("sw.js"):
            return entry
    return None


def phases(result):
    """The first frame cut into its steps, in ms from the navigation's start."""
    probe = result["probe"]
    wasm = resource(result, ".wasm")
    compiled = probe.get("instantiateStreamingEnd", probe.get("instantiateEnd"))
    return {
        "page loaded (HTML)": result["html"],
        "DOMContentLoaded": result["dcl"],
        "wasm asked for": wasm["requestStart"] or wasm["start"] if wasm else None,
        "wasm downloaded": wasm["end"] if wasm else None,
        "wasm compiled and instantiated": compiled,
        "window's canvas made": probe.get("canvasMade"),
        "first drawn into the canvas": probe.get("firstDraw"),
        "first contentful paint": probe.get("fcp"),
        "first frame with the canvas drawn": probe.get("pixels"),
    }


def summary(values):
    values = [v for v in values if v is not None]
    if not values:
        return "–"
    return f"{statistics.median(values):.0f} ({min(values):.0f}–{max(values):.0f})"


def print_times(results, rounds):
    kinds = ["cold", "warm", "throttled", "shared line"]
    kinds = [k for k in kinds if any(k in r for r in results["drill"])]
    print(f"## First contentful paint, ms from navigation start: median (min–max) of {rounds}\n")
    print("| visit | drill | same-controls Qt | plain HTML | drill ÷ same | drill ÷ plain |")
    print("| --- | ---: | ---: | ---: | ---: | ---: |")
    for kind in kinds:
        fcp = {p: [r[kind]["probe"]["fcp"] for r in results[p]] for p in PAGES}
        by_round = [d / c for d, c in zip(fcp["drill"], fcp["controls"])]
        median = {p: statistics.median(v) for p, v in fcp.items()}
        print(
            f"| {kind} | {summary(fcp['drill'])} | {summary(fcp['controls'])} | "
            f"{summary(fcp['plain'])} | {median['drill'] / median['controls']:.3f}× "
            f"(round by round {statistics.median(by_round):.3f}×, "
            f"{min(by_round):.2f}–{max(by_round):.2f}) | "
            f"{median['drill'] / median['plain']:.1f}× |"
        )
    print()
    for kind in kinds:
        print(f"### Where the time goes, {kind}: ms from navigation start, median (min–max)\n")
        print("| step | drill | same-controls Qt | plain HTML |")
        print("| --- | ---: | ---: | ---: |")
        steps = {p: [phases(r[kind]) for r in results[p]] for p in PAGES}
        for step in steps["drill"][0]:
            cells = [summary([s[step] for s in steps[p]]) for p in PAGES]
            print(f"| {step} | {' | '.join(cells)} |")
        served = {
            p: [sum(size for _, size in r[kind]["served"]) for r in results[p]] for p in PAGES
        }
        print(f"| bytes the server sent | {' | '.join(summary(served[p]) for p in PAGES)} |")
        controlled = [r[kind]["controlled"] for r in results["drill"]]
        print(f"\ndrill pages under the service worker: {sum(controlled)} of {len(controlled)}")
        requests = {}
        for path, size in results["drill"][0][kind]["served"]:
            requests.setdefault(path, []).append(size)
        print(
            "drill, first round, requests served during the visit: "
            + ", ".join(f"{p} {'+'.join(f'{s:,}' for s in sizes)}" for p, sizes in requests.items())
            + "\n"
        )


def main():
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    for page in PAGES:
        parser.add_argument(f"--{page}", type=Path, required=True)
    parser.add_argument("--rounds", type=int, default=20)
    parser.add_argument("--no-throttled", action="store_true")
    parser.add_argument("--fonts", type=Path, nargs="*", default=[])
    parser.add_argument("--json", type=Path, help="also write every raw figure here")
    args = parser.parse_args()
    sites = {page: getattr(args, page) for page in PAGES}

    version = subprocess.run(
        ["/usr/bin/chromium", "--version"], capture_output=True, text=True
    ).stdout.strip()
    print(
        f"{version}, headless; {platform.node()}, {platform.machine()}, "
        f"load {open('/proc/loadavg').read().split()[:3]}\n"
    )
    print_sizes(sites, args.fonts)

    servers = {page: start_server(site) for page, site in sites.items()}
    results = {page: [] for page in PAGES}
    started = time.monotonic()
    for number in range(args.rounds):
        order = PAGES[number % 3 :] + PAGES[: number % 3]
        for page in order:
            result = one_round(page, servers[page], throttled=False)
            if not args.no_throttled:
                result.update(one_round(page, servers[page], throttled=True))
                result.update(one_round(page, servers[page], shared_link=True))
            results[page].append(result)
        print(f"round {number + 1} done, {time.monotonic() - started:.0f} s", flush=True)
    print()
    print_times(results, args.rounds)
    if args.json:
        args.json.write_text(json.dumps(results, indent=1))
    for server in servers.values():
        server.shutdown()


if __name__ == "__main__":
    main()
