#!/usr/bin/env python3
"""Runs one offscreen test program built for the browser in headless Chromium, prints what it
printed and exits with its exit code.

    run_wasm_test.py --dir BUILD_DIR --test NAME [--timeout SECONDS] [VAR=value ...]
"""
import argparse
import sys
import threading
import time
import urllib.parse

import browsers
import serve


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--dir", required=True)
    parser.add_argument("--test", required=True)
    parser.add_argument("--timeout", type=float, default=240)
    parser.add_argument("environment", nargs="*")
    args = parser.parse_args()

    server = serve.serve(args.dir, 0, log_requests=False)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    query = [("test", args.test)] + [tuple(pair.split("=", 1)) for pair in args.environment]
    address = (f"http://localhost:{server.server_address[1]}/wasm_test.html?"
               + urllib.parse.urlencode(query))
    with browsers.chromium() as driver:
        driver.get(address)
        printed = 0
        deadline = time.monotonic() + args.timeout
        while True:
            output = driver.execute_script("return window.testOutput")
            for line in output[printed:]:
                print(line, flush=True)
            printed = len(output)
            code = driver.execute_script("return window.testExit")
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
