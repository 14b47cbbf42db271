#!/usr/bin/python3
"""The drill's page typed into with a Japanese input method switched on, as a pupil in Japan types
in a browser: mozc in its hiragana mode through fcitx5, Chromium (not headless) on a private X
desktop reaching fcitx5 through GTK's input-method module, keys pressed for real.

mozc writes digits full-width and "-" before digits as U+2212; the drill must judge such an
answer by its value. The first Enter hands the composition to the box, the second goes on to 判定
and the third judges. The page is read through Chromium's debugging port: the problem from the
answer box's spoken name, the box's text from the toolkit's input, the mark from the pixels.

mozc refuses root, so the whole session, Chromium too, runs as nobody.

    inputmethod_page.py --site SITE --artefacts DIR
"""

import argparse
import os
import shutil
import sys
import tempfile
from pathlib import Path

from selenium import webdriver

from drill import PLACES

from inputmethod import INK, fcitx5_contexts, full_width, keys_for, start_fcitx5
from page import Failure, Page, Site, asking_screen, check, mark, start_screen, wait_for
from session import Failure as SessionFailure
from session import Pending, Session, runner_main
from session import wait_for as wait_for_probe

# Problems posed before giving up on one of the signs needed: quotients are drawn from -10..9.
MOST_PROBLEMS = 40

BOX_VALUE = "return document.querySelector('#drill > input')?.value ?? null;"


class BrowserPupil:
    def __init__(self, session, page, serves_box):
        self.session, self.page, self.serves_box = session, page, serves_box
        self.posed = 0

    def box(self):
        return self.page.script(BOX_VALUE)

    def wait(self, what, focus, box, shows_mark=None):
        def probe():
            found = (self.page.focus(), self.box())
            if found == (focus, box) and (
                shows_mark is None or mark(self.page.picture()) == shows_mark
            ):
                return True
            picture = self.page.picture()
            raise Failure(f"focus and box {found!r}, mark {mark(picture)!r}")

        wait_for(what, probe)

    def box_ink(self):
        x, y, width, height = PLACES["box"]
        picture = self.page.picture()
        return sum(
            1
            for i in range(x + 4, x + width - 4)
            for j in range(y + 4, y + height - 4)
            if sum(picture.getpixel((i, j))) < 300
        )

    def pose(self):
        check(self.posed < MOST_PROBLEMS, f"{MOST_PROBLEMS} problems posed, none of a needed sign")
        self.posed += 1
        self.session.keys("Return")
        self.page.wait_for_picture("a problem posed", asking_screen)
        self.wait("the focus in the empty box", "box", "")
        problem = self.page.problem()
        check(problem.number == self.posed, f"problem {problem} posed as number {self.posed}")
        wait_for_probe(self.serves_box, "fcitx5 to serve Chromium's input")
        if self.posed == 1:
            self.input_method_takes_keys()
        return problem

    def input_method_takes_keys(self):
        """A digit composed and committed, then removed, before any answer: a key that reaches
        Chromium before fcitx5 has mozc ready may pass plain."""
        for attempt in range(1, 6):
            self.session.keys("1")
            try:
                wait_for("a digit composed", lambda: self.box_ink() > INK, deadline=3)
                self.session.keys("Return")
                self.wait("the composed digit in the box", "box", "１")
                break
            except Failure as failure:
                print(f"  try {attempt}: {failure}; the box emptied, typed again", flush=True)
            if self.page.focus() != "box":
                self.session.keys("shift+Tab")
            self.session.keys("Escape", *["BackSpace"] * 4)
            self.wait("the box empty", "box", "")
        else:
            raise Failure("the input method composed none of five keys")
        self.session.keys("BackSpace")
        self.wait("the box empty again", "box", "")

    def answer(self, number, right):
        typed = full_width(number)
        self.session.keys(*keys_for(number))
        # composed, not yet the box's text
        wait_for(f"{typed} composed in the box", lambda: self.box_ink() > INK)
        self.session.keys("Return")
        self.wait(f"{typed!r} committed, the focus still in the box", "box", typed)
        self.session.keys("Return")
        self.wait("the focus on 判定", "判定", typed)
        self.session.keys("Return")
        if right:
            self.wait("○, the answer kept, the focus on 出題", "出題", typed, "○")
        else:
            self.wait("×, the box emptied, the focus in it", "box", "", "×")


def chromium_serves(session):
    """fcitx5's account of its input contexts names the browser's."""

    def probe():
        info = fcitx5_contexts(session)
        return "program:chromium" in info or Pending(info)

    return probe


def start_mozc(session):
    mozc = session.home / ".config" / "mozc"
    mozc.mkdir(parents=True, exist_ok=True)
    server = session.spawn(["/usr/lib/mozc/mozc_server"], "mozc_server")
    wait_for_probe(
        lambda: (mozc / ".session.ipc").exists()
        or Pending(f"mozc_server running: {server.running()}"),
        "mozc_server to listen",
    )


def attach(profile):
    """Selenium on the Chromium the session started, through the port it wrote down."""
    port_file = Path(profile) / "DevToolsActivePort"
    wait_for("Chromium's debugging port", port_file.exists)
    port = port_file.read_text().split()[0]
    options = webdriver.ChromeOptions()
    options.debugger_address = f"127.0.0.1:{port}"
    service = webdriver.ChromeService(executable_path="/usr/bin/chromedriver")
    return webdriver.Chrome(options=options, service=service)


def arguments(parser):
    parser.add_argument("--site", type=Path, required=True, help="the site folder")
    parser.add_argument("--artefacts", type=Path, required=True)
    parser.add_argument("--chromium", default="/usr/bin/chromium")
    # none: the session fixture's staging asks for it
    parser.add_argument("--program", type=Path, help=argparse.SUPPRESS)


def main(args):
    site = Site(args.site)
    try:
        with Session("openbox", args.artefacts.resolve()) as session:
            # a fresh profile, gone with the session
            profile = session.home / "chromium"
            start_mozc(session)
            env, _ = start_fcitx5(session)
            env.update(GTK_IM_MODULE="fcitx")
            browser = [
                args.chromium,
                "--ozone-platform=x11",
                "--no-first-run",
                "--disable-background-networking",
                "--disable-component-update",
                "--disable-sync",
                "--disable-gpu",
                "--disable-features=Translate",
                "--lang=ja",
                f"--user-data-dir={profile}",
                "--remote-debugging-port=0",
                "--window-size=800,600",
                f"--app={site.origin}/",
            ]
            if os.geteuid() == 0:
                browser.insert(1, "--no-sandbox")
            session.spawn(browser, "chromium", env=env)
            driver = attach(profile)
            try:
                run(session, Page("chromium", driver, site), chromium_serves(session))
            except (Failure, SessionFailure):
                # a composition shows only on the screen
                session.screenshot().save(session.artefacts / "failure.png")
                raise
    finally:
        site.stop()


def run(session, page, serves_box):
    page.wait_for_picture("the start screen", start_screen)
    pupil = BrowserPupil(session, page, serves_box)
    needed = {"wrong", "positive", "negative"}
    while needed:
        q = pupil.pose().quotient
        if "wrong" in needed:
            print(f"{q}: a wrong answer, {full_width(q + 1)}", flush=True)
            pupil.answer(q + 1, right=False)
            needed.discard("wrong")
        sign = "negative" if q < 0 else "positive"
        print(f"{q}: {full_width(q)}", flush=True)
        pupil.answer(q, right=True)
        needed.discard(sign)


def staged_site():
    """As root, the site copied to a folder the user nobody can read (the build tree may keep
    others out), and the command line pointed there."""
    if os.geteuid() != 0 or "--site" not in sys.argv:
        return None
    stage = Path(tempfile.mkdtemp(prefix="velmorand-site-"))
    stage.chmod(0o755)
    index = sys.argv.index("--site") + 1
    shutil.copytree(sys.argv[index], stage / "site")
    sys.argv[index] = str(stage / "site")
    return stage


if __name__ == "__main__":
    stage = staged_site()
    try:
        status = runner_main(main, arguments, unprivileged=True)
    finally:
        if stage:
            shutil.rmtree(stage, ignore_errors=True)
    sys.exit(status)
