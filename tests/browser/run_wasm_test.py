#!/usr/bin/env python3
"""Runs one offscreen test program built for the browser in headless Chromium, prints what it
printed and exits with its exit code.

    run_wasm_test.py --dir BUILD_DIR --test NAME [--timeout SECONDS] [VAR=value ...]
"""
import argparse
import re
import sys
import threading
import time
import urllib.parse

from selenium.common.exceptions import TimeoutException

import browsers
import serve


TOTALS = re.compile(r"^Totals: (\d+) passed, (\d+) failed")


def finished(output):
    """(passed, failed) once QtTest has printed its totals and its end, else None."""
    if not output or not output[-1].startswith("********* Finished testing of "):
        return None
    for line in reversed(output):
        totals = TOTALS.match(line)
        if totals:
            return int(totals[1]), min(int(totals[2]), 127)
    return None


def main():
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument("--dir", required=True)
    parser.add_argument("--test", required=True)
    parser.add_argument("--timeout", type=float, default=240)
    parser.add_argument("environment", nargs="*")
    args = parser.parse_args()

    server = serve.serve(args.dir, 0, log_requests=False)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    environment = [tuple(pair.split("=", 1)) for pair in args.environment]
    # The window fills the box it is shown in, as on the drill's page: a box of the window's size
    # in device-independent pixels.
    scale = float(dict(environment).get("QT_SCALE_FACTOR", "1"))
    size = [("width", str(round(416 * scale))), ("height", str(round(207 * scale)))]
    query = [("test", args.test)] + size + environment
    address = (
        f"http://localhost:{server.server_address[1]}/wasm_test.html?"
        + urllib.parse.urlencode(query)
    )
    with browsers.chromium() as driver:
        # a test that runs long without waiting holds the page for as long
        driver.set_script_timeout(args.timeout)
        driver.get(address)
        printed = 0
        deadline = time.monotonic() + args.timeout
        while True:
            try:
                output = driver.execute_script("return window.testOutput")
            except TimeoutException:
                # ChromeDriver gives up on a renderer that has not answered in 300 s: a test
                # that holds it that long between its waits still runs, and the deadline below
                # is the test's own.
                if time.monotonic() > deadline:
                    raise
                continue
            for line in output[printed:]:
                print(line, flush=True)
            printed = len(output)
            code = driver.execute_script("return window.testExit")
            if code is None and finished(output):
                # A test that made a window leaves the page's handlers behind it, which keep the
                # program from ending after main: its totals are its result.
                code = finished(output)[1]
            if code is not None:
                text = driver.execute_script("return window.testExitText")
                if text:
                    print(text)
                return int(code)
            if time.monotonic() > deadline:
                print(f"{args.test}: no end within {args.timeout:.0f} s")
                return 1
            time.sleep(0.2)


if __name__ == "__main__":
    sys.exit(main())
