#!/usr/bin/python3
"""The drill's page with the screen reader Orca reading Chromium, as a pupil who cannot see the
screen uses it in a browser: Orca runs on a private desktop, Chromium opens the page with its
accessibility tree served over AT-SPI, and real keys run a round (wrong, empty, 1000 refused,
right, the next problem) while the test waits after each step for what Orca says.

    orca_page.py --site SITE --artefacts DIR

The problem is taken from what Orca says of the answer box, as a pupil who hears it takes it.
"""

import os
import re
import sys
import tempfile
import threading
import time
from pathlib import Path

import serve
from orca import Orca, button
from session import Session, check, runner_main, wait_for

SPOKEN_PROBLEM = re.compile(r"第(\d+)問 (プラス|マイナス)?(\d+) わる (プラス|マイナス)?(\d+) は")


def heard_problem(orca, since, number):
    """The problem Orca said since the mark, as (dividend, divisor)."""

    def probe():
        for utterance in orca.said()[since:]:
            match = SPOKEN_PROBLEM.search(utterance)
            if match and int(match[1]) == number:
                return match
        return None

    match = wait_for(probe, f"Orca to say problem {number}")
    sign = {"プラス": 1, "マイナス": -1, None: 1}
    return sign[match[2]] * int(match[3]), sign[match[4]] * int(match[5])


def arguments(parser):
    parser.add_argument("--site", type=Path, required=True, help="the site folder")
    parser.add_argument("--artefacts", type=Path, required=True)
    parser.add_argument("--chromium", default="/usr/bin/chromium")


def main(args):
    artefacts = args.artefacts.resolve()
    artefacts.mkdir(parents=True, exist_ok=True)
    server = serve.serve(args.site, 0, log_requests=False)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    address = f"http://localhost:{server.server_address[1]}/"
    transcript = []
    started = time.monotonic()
    try:
        # the profile outlives the session, which ends Chromium: removed while Chromium still
        # writes to it, its folder is not empty when the last file goes
        with tempfile.TemporaryDirectory() as profile, Session("openbox", artefacts) as desktop:
            orca = Orca(desktop, artefacts)
            try:
                browser = [
                    args.chromium,
                    "--ozone-platform=x11",
                    "--force-renderer-accessibility",
                    "--no-first-run",
                    "--disable-background-networking",
                    "--disable-component-update",
                    "--disable-sync",
                    "--disable-gpu",
                    f"--user-data-dir={profile}",
                    "--window-size=800,600",
                    f"--app={address}",
                ]
                # Chromium's sandbox refuses root; pupils never run it so
                if hasattr(os, "geteuid") and os.geteuid() == 0:
                    browser.insert(1, "--no-sandbox")
                desktop.spawn(browser, "chromium")
                drill_round(desktop, orca, transcript)
            finally:
                orca.stop()
    finally:
        server.shutdown()
        print("What Orca said, step by step:")
        for what, said in transcript:
            print(f"  {what:32} " + "  ".join(repr(utterance) for utterance in said))
        print(
            f"in {time.monotonic() - started:.1f} s; Orca's log is orca.debug among the artefacts"
        )


def drill_round(desktop, orca, transcript):
    def step(what, keys=(), typed=None, says=(), verdict=None):
        since = orca.mark()
        if typed is not None:
            desktop.type_text(typed)
        if keys:
            desktop.keys(*keys)
        said = orca.wait_to_say(since, says, what, verdict)
        transcript.append((what, said))
        return said

    def keys_reach_the_box(since):
        # In a page Orca keeps single keys for itself (6 goes to the next heading) until it has
        # switched to focus mode for the box, and says so; a pupil types after hearing that
        orca.wait_to_say(since, ["Focus mode"], "Orca letting keys through to the box")
        time.sleep(0.2)

    # the page opens with 出題 holding the focus, as the window does on the desktop
    transcript.append(("start", orca.wait_to_say(0, [button("出題")], "start", None)))

    since = orca.mark()
    desktop.keys("Return")
    dividend, divisor = heard_problem(orca, since, 1)
    transcript.append(("Enter on 出題 (1)", orca.said()[since:]))
    answer = dividend // divisor
    keys_reach_the_box(since)

    wrong = answer + 1
    step(f"typing {wrong}, Enter", typed=str(wrong), keys=["Return"], says=[button("判定")])
    step("Enter on 判定 (wrong)", keys=["Return"], says=["不正解"])
    step("Tab to 判定", keys=["Tab"], says=[button("判定")])
    since = orca.mark()
    step("Enter on 判定 (empty)", keys=["Return"], says=["未入力"])
    keys_reach_the_box(since)
    step("typing 1000, Enter", typed="1000", keys=["Return"], says=["999より大きい数は入りません"])
    step(f"typing {answer}, Enter", typed=str(answer), keys=["Return"], says=[button("判定")])
    step("Enter on 判定 (right)", keys=["Return"], says=[button("出題")], verdict="正解")
    since = orca.mark()
    desktop.keys("Return")
    heard_problem(orca, since, 2)
    transcript.append(("Enter on 出題 (2)", orca.said()[since:]))
    # This Chromium speaks English and the page Japanese: the page declines the translation that
    # the browser would offer, in words Orca would say among the drill's.
    check(
        not any("Translate" in utterance for utterance in orca.said()),
        "Chromium offered to translate the page",
    )


if __name__ == "__main__":
    sys.exit(runner_main(main, arguments))
