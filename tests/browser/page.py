"""The drill's site in a real browser, driven from outside as a pupil drives it: served from this
computer, opened in Debian's Chromium or WebKitGTK through their WebDriver servers, typed into
with real key events, clicked and tapped at the controls' places, and read from the pixels of the
window, since the drill draws its controls on a canvas.

One browser is started per test program and the page is reloaded for each case."""

import contextlib
import functools
import io
import os
import re
import select
import subprocess
import tempfile
import threading
import time
from pathlib import Path

from PIL import Image
from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

import serve
import browsers
from drill import BACKGROUND, CLIENT_SIZE, PLACES, RED, YELLOW

DEADLINE = 20.0

# The window as it is described: its client area, colours and where each control sits in it.
WINDOW_SIZE = CLIENT_SIZE
# Spots that no control covers on any screen.
EMPTY_SPOTS = ((2, 2), (412, 100), (2, 204), (413, 5), (200, 76))

# "第1問 プラス56 わる マイナス7 は": the problem as the answer box is named for a screen reader,
# signs as words; a zero dividend has no sign.
SIGN = "(プラス|マイナス)"
SPOKEN_PROBLEM = re.compile(rf"第([0-9]+)問 (?:{SIGN})?([0-9]+) わる {SIGN}([0-9]+) は")


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, probe, deadline=DEADLINE):
    """Polls `probe` until it returns something true, and returns that; fails after `deadline`
    seconds saying what was awaited and what the last probe found."""
    end = time.monotonic() + deadline
    last = None
    while True:
        try:
            value = probe()
        except Failure as failure:
            value, last = None, str(failure)
        if value:
            return value
        if time.monotonic() > end:
            raise Failure(f"no {what} within {deadline:.0f} s" + (f": {last}" if last else ""))
        time.sleep(0.05)


# --- reading the window's pixels -------------------------------------------------------------


def pixels(picture, rect):
    x, y, width, height = rect
    return [picture.getpixel((i, j)) for j in range(y, y + height) for i in range(x, x + width)]


def share(picture, rect, test):
    found = pixels(picture, rect)
    return sum(1 for pixel in found if test(pixel)) / len(found)


def is_colour(colour):
    return lambda pixel: pixel == colour


def reddish(pixel):
    # the mark's strokes and their smoothed edges on yellow
    r, g, b = pixel
    return r > 200 and g < 140 and b < 140


def dark(pixel):
    return sum(pixel) < 300


def bluish(pixel):
    # the frame a focused button gets
    r, g, b = pixel
    return b - r > 40


def inner(rect, margin):
    x, y, width, height = rect
    return (x + margin, y + margin, width - 2 * margin, height - 2 * margin)


def shown(picture, place):
    """A control shows where its place is not the window's light green."""
    return share(picture, PLACES[place], is_colour(BACKGROUND)) < 0.5


def plain(picture, place, colour):
    """Nothing but `colour` at a place, named or given as a rectangle. 出題 and 判定 share a
    column of pixels, so a named place is looked at one pixel in from its edges."""
    rect = inner(PLACES[place], 1) if isinstance(place, str) else place
    return share(picture, rect, is_colour(colour)) == 1.0


def focused_button(picture):
    """The button drawn with the focus frame, None for none."""
    framed = [p for p in ("pose", "judge") if share(picture, PLACES[p], bluish) > 0.03]
    check(len(framed) <= 1, "both buttons are drawn with the focus frame")
    return framed[0] if framed else None


def box_has_text(picture):
    """Whether characters show in the answer box: dark pixels over several columns, more than a
    text cursor's one."""
    x, y, width, height = inner(PLACES["box"], 2)
    columns = {
        i
        for i in range(x, x + width)
        for j in range(y, y + height)
        if dark(picture.getpixel((i, j)))
    }
    return len(columns) > 3


def mark(picture):
    """The mark as drawn: "" for none; "○", a ring with nothing red at its middle; "×", whose
    arms reach into the lower left third of the cell; "？", whose hook and dot keep to the middle.
    """
    rect = PLACES["mark"]
    if share(picture, rect, reddish) < 0.02:
        return ""
    x, y, width, height = rect
    if share(picture, (x + width // 2 - 4, y + height // 2 - 4, 9, 9), reddish) == 0:
        return "○"
    lower_left = (x, y + height // 2, width // 3, height - height // 2)
    return "×" if share(picture, lower_left, reddish) > 0.02 else "？"


def background_around(picture):
    return all(picture.getpixel(spot) == BACKGROUND for spot in EMPTY_SPOTS)


def start_screen(picture):
    """Only the banner, 出題 and the credit strip, on the light green."""
    return (
        background_around(picture)
        and shown(picture, "banner")
        and shown(picture, "credit")
        and shown(picture, "pose")
        and plain(picture, "judge", BACKGROUND)
        and plain(picture, "number", BACKGROUND)
        and plain(picture, "row", BACKGROUND)
        and plain(picture, "mark", BACKGROUND)
    )


def asking_screen(picture):
    """A problem posed: the red counter, the yellow row, 判定 instead of 出題, no mark yet."""
    return (
        background_around(picture)
        and share(picture, PLACES["number"], is_colour(RED)) > 0.5
        and plain(picture, (8, 120, 337, 6), YELLOW)
        and plain(picture, (352, 120, 57, 6), YELLOW)
        and shown(picture, "judge")
        and plain(picture, "pose", BACKGROUND)
        and mark(picture) == ""
    )


class Problem:
    """The problem in the answer box's spoken name, and its quotient worked out here."""

    def __init__(self, spoken):
        match = SPOKEN_PROBLEM.fullmatch(spoken or "")
        check(match, f"the box is named {spoken!r}, not like 第1問 プラス56 わる マイナス7 は")
        self.spoken = spoken
        self.number = int(match[1])
        self.dividend = int(match[3]) * (-1 if match[2] == "マイナス" else 1)
        check(
            (match[2] is None) == (self.dividend == 0),
            f"{spoken}: a sign goes with every dividend but zero",
        )
        self.divisor = int(match[5]) * (-1 if match[4] == "マイナス" else 1)
        check(self.divisor != 0, f"{spoken}: a division by zero")
        check(self.dividend % self.divisor == 0, f"{spoken} does not come out whole")
        self.quotient = self.dividend // self.divisor

    def __str__(self):
        return self.spoken


# --- the site --------------------------------------------------------------------------------


class _RecordingHandler(serve.SiteHandler):
    def log_request(self, code="-", size="-"):
        with self.server.lock:
            self.server.seen.append(
                (self.command, self.headers.get("Host", ""), self.path, int(code))
            )
        super().log_request(code, size)


class Site:
    """The site folder served on the loopback address, every request it answers recorded as
    (method, Host header, path, status)."""

    def __init__(self, folder):
        self.folder = Path(folder)
        self.seen = []
        self.lock = threading.Lock()
        self._start(0)
        self.port = self.server.server_address[1]
        self.origin = f"http://localhost:{self.port}"

    def _start(self, port):
        self.server = serve.serve(self.folder, port, log_requests=False)
        self.server.RequestHandlerClass = functools.partial(
            _RecordingHandler, directory=str(self.folder)
        )
        self.server.seen, self.server.lock = self.seen, self.lock
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()

    @contextlib.contextmanager
    def down(self):
        """No server at all for a while, as with no network; then the same origin again."""
        self.stop()
        try:
            yield
        finally:
            self._start(self.port)

    def requests(self):
        with self.lock:
            return list(self.seen)


# --- the browsers ----------------------------------------------------------------------------


def chromium_driver():
    # every request the page makes, for the check that none leaves the site
    return browsers.chromium(capabilities={"goog:loggingPrefs": {"performance": "ALL"}})


def quit_even_if_gone(driver):
    """Ends the browser and its driver; a browser that died first leaves only the driver."""
    try:
        driver.quit()
    except WebDriverException:
        driver.service.stop()


@contextlib.contextmanager
def xvfb():
    """An X server of its own for WebKitGTK, on a display number it picks itself."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
        pass_fds=(write_end,),
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )
    os.close(write_end)
    try:
        number = b""
        end = time.monotonic() + DEADLINE
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0.0, end - time.monotonic()))
            check(ready and server.poll() is None, "Xvfb did not start")
            chunk = os.read(read_end, 16)
            check(chunk, "Xvfb did not start")
            number += chunk
        yield f":{number.decode().strip()}"
    finally:
        os.close(read_end)
        server.terminate()
        server.wait()


@contextlib.contextmanager
def webkit_driver():
    # What the driver, the browser and its web process print, kept for when the browser dies
    # under a case: the case itself sees only that the session is gone. Without a folder for the
    # artefacts, it goes with the browser.
    with contextlib.ExitStack() as stack:
        kept = os.environ.get("PAGE_ARTEFACTS")
        if kept:
            folder = Path(kept)
            folder.mkdir(parents=True, exist_ok=True)
        else:
            folder = Path(
                stack.enter_context(tempfile.TemporaryDirectory(prefix="velmorand-webkit-"))
            )
        log = folder / "webkit.log"
        display = stack.enter_context(xvfb())
        options = webdriver.WebKitGTKOptions()
        options.binary_location = os.environ.get(
            "MINIBROWSER", "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
        )
        options.add_argument("--automation")
        service = webdriver.WebKitGTKService(
            executable_path="/usr/bin/WebKitWebDriver",
            env={**os.environ, "DISPLAY": display},
            log_path=str(log),
        )
        driver = webdriver.WebKitGTK(options=options, service=service)
        driver.log_path = log
        try:
            yield driver
        finally:
            quit_even_if_gone(driver)


DRIVERS = {"chromium": chromium_driver, "webkit": webkit_driver}


# --- the page --------------------------------------------------------------------------------

# The input the toolkit types through, which the page names as the answer box while the box has
# the focus (wherever on the page it is put), and the button the page focuses for each push
# button, inside the toolkit's shadow root.
FOCUS_SCRIPT = """
const active = document.activeElement;
if (active && active.tagName === 'INPUT')
    return 'box';
const host = document.getElementById('qt-shadow-container');
const inner = host && host.shadowRoot && host.shadowRoot.activeElement;
if (inner && inner.tagName === 'BUTTON')
    return inner.textContent;
return active ? active.tagName.toLowerCase() : null;
"""


class Page:
    """One browser with the drill's page open in it."""

    def __init__(self, kind, driver, site):
        self.kind, self.driver, self.site = kind, driver, site
        self.cdp = kind == "chromium"

    def open(self):
        """Loads the page anew and waits for the start screen."""
        self.driver.get(self.site.origin + "/")
        return self.wait_for_picture("the start screen", start_screen)

    def script(self, source, *args):
        return self.driver.execute_script(source, *args)

    def alive(self):
        """Whether the browser still answers: a case's failure may be its death."""
        try:
            self.script("return 1")
            return True
        except WebDriverException:
            return False

    def async_script(self, source, *args):
        return self.driver.execute_async_script(source, *args)

    def drill_rect(self):
        return self.script(
            "const r = document.getElementById('drill').getBoundingClientRect();"
            "return [r.left, r.top, r.width, r.height];"
        )

    def picture(self):
        # the canvas alone: WebKit's picture of an element takes in what its children reach
        # beyond it, such as the toolkit's input, placed outside the window
        canvas = self.script(
            "const host = document.getElementById('qt-shadow-container');"
            "return host?.shadowRoot?.querySelector('canvas') ?? null;"
        )
        check(canvas is not None, "the page has no canvas for the window")
        picture = Image.open(io.BytesIO(canvas.screenshot_as_png)).convert("RGB")
        # a device pixel ratio other than 1 would scale every place
        check(picture.size == WINDOW_SIZE, f"the window is drawn {picture.size}, not {WINDOW_SIZE}")
        return picture

    def wait_for_picture(self, what, condition, deadline=DEADLINE):
        last = []

        def probe():
            picture = self.picture()
            last[:] = [picture]
            return picture if condition(picture) else None

        try:
            return wait_for(what, probe, deadline)
        except Failure:
            if last:
                self.keep(last[0], what)
            raise

    def keep(self, picture, what):
        folder = os.environ.get("PAGE_ARTEFACTS")
        if folder:
            name = re.sub(r"[^0-9A-Za-z]+", "-", f"{self.kind} {what}").strip("-")[:80]
            Path(folder).mkdir(parents=True, exist_ok=True)
            picture.save(Path(folder) / f"{name}.png")

    def keys(self, *keys):
        """Keys pressed on whatever has the page's focus, as a pupil types them."""
        ActionChains(self.driver).send_keys(*keys).perform()

    def point(self, place):
        """A place's middle in the viewport's coordinates."""
        left, top, _, _ = self.drill_rect()
        x, y, width, height = PLACES[place]
        return left + x + width // 2, top + y + height // 2

    def click(self, place):
        x, y = self.point(place)
        actions = ActionChains(self.driver)
        actions.w3c_actions.pointer_action.move_to_location(int(x), int(y))
        actions.w3c_actions.pointer_action.click()
        actions.perform()

    def focus(self):
        """What has the page's focus: 'box', a button's caption, or another element's tag."""
        return self.script(FOCUS_SCRIPT)

    def problem(self):
        spoken = self.script(
            "const box = document.querySelector('input[aria-label]');"
            "return box && box.getAttribute('aria-label');"
        )
        return Problem(spoken)

    def pose_by_keyboard(self):
        """Enter on 出題, which has the focus: the next problem, the focus in the box."""
        self.keys(Keys.ENTER)
        self.wait_for_picture("a problem posed after Enter on 出題", asking_screen)
        wait_for("the focus in the answer box", lambda: self.focus() == "box")
        return self.problem()


@contextlib.contextmanager
def page(kind, site_folder):
    site = Site(site_folder)
    try:
        with DRIVERS[kind]() as driver:
            driver.set_script_timeout(DEADLINE)
            yield Page(kind, driver, site)
    finally:
        site.stop()
