#!/usr/bin/python3
"""The random hands of tests/window/random_input.py on the drill's page in headless Chromium: the
same actions, drawn by the same seeded choices, checked after every step against the same model
of the drill, with the window read from the page's accessible layer rather than over AT-SPI.

    random_page.py --site SITE --artefacts DIR [--steps N] [--seed S] [--replay FILE]

Each control but the box is read from its element in the layer: the element's role, name and
description tell which control it is, its `hidden` attribute whether it shows, its style where it
sits; the box from the toolkit's input, which names the answer box once it has had the focus and
holds the box's text. The focus is the button the shadow root has focused, or the input when the
page's focus is there; the window is active while the page has the browser's focus
(document.hasFocus(), which headless Chromium reports for the tab on top).

Keys and text go as real key events through WebDriver, which types every character the hands
type, full-width digits and other minus signs too; clicks at the controls' places within the
window. Closing the program and starting it again is a reload of the page: the page must have
printed nothing to the browser's console since it was loaded. "away" opens another browser window
and comes back: headless Chromium sends the page no blur for it, so the step checks only that the
drill is as it was after the switch.

A failure prints the seed and the shortest list of actions that still fails, written to
DIR/chromium/random/failure.actions for --replay.
"""

import ast
import random
import sys
import time
from pathlib import Path

import random_input  # the desktop run's model, actions and shrinking, used here unchanged
from drill import CLICK_GAP, PLACES, Control, Drill, Launcher, Screen, file_control, identify
from page import chromium_driver, Site
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys
from session import Failure, runner_main

LABEL = "chromium"

# xdotool's key names, as the hands press them, and WebDriver's keys for them: Return and the
# keypad's Enter are told apart by WebDriver as the keyboard tells them.
KEYS = {
    "Return": Keys.RETURN,
    "KP_Enter": Keys.ENTER,
    "Tab": Keys.TAB,
    "space": Keys.SPACE,
    "Escape": Keys.ESCAPE,
    "BackSpace": Keys.BACKSPACE,
}

# Every element of the layer and the toolkit's input, as plain data.
READ_SCRIPT = """
const host = document.getElementById('qt-shadow-container');
const layer = host && host.shadowRoot
    && host.shadowRoot.querySelector('.qt-window-a11y-container');
if (!layer)
    return null;
const focused = host.shadowRoot.activeElement;
const elements = Array.from(layer.children, e => ({
    tag: e.tagName.toLowerCase(),
    role: e.getAttribute('role'),
    name: e.getAttribute('aria-label') || '',
    description: e.getAttribute('aria-description'),
    hidden: e.hidden,
    rect: [e.style.left, e.style.top, e.style.width, e.style.height].map(parseFloat),
    focused: e === focused,
}));
const input = document.querySelector('#drill > input') || document.querySelector('body > input');
return {
    active: document.hasFocus(),
    elements: elements,
    box: input && {
        value: input.value,
        description: input.getAttribute('aria-description'),
        focused: document.activeElement === input,
    },
};
"""


# Put into every page before its own scripts: what it prints to the console and what it throws,
# kept for the test, which WebDriver's log would give only in part (no warnings).
RECORD_SCRIPT = """
window.velmorandPrinted = [];
for (const level of ['log', 'info', 'warn', 'error', 'debug']) {
    const original = console[level];
    console[level] = (...args) => {
        window.velmorandPrinted.push([level, args.map(String).join(' ')]);
        original.apply(console, args);
    };
}
window.addEventListener('error', e => window.velmorandPrinted.push(['error', e.message]));
window.addEventListener('unhandledrejection',
    e => window.velmorandPrinted.push(['error', 'unhandled rejection: ' + e.reason]));
"""


def role_of(element):
    """The role of a layer's element, in the words drill.CONTROLS uses."""
    if element["tag"] == "button":
        return "push button"
    if element["role"] == "img":
        return "image"
    # the backdrop of the problem row, the one element without a description, stands where the
    # desktop's notification does
    return "label" if element["description"] is not None else "notification"


def screen_of(read):
    """A Screen from what READ_SCRIPT returned."""
    if read is None:
        return Screen(False, {}, ["the page has no accessible layer"])
    controls, strays = {}, []
    for element in read["elements"]:
        if element["hidden"]:
            continue
        role, name, description = role_of(element), element["name"], element["description"] or ""
        control = Control(role, name, description, element["focused"])
        place = identify(role, name, description)
        file_control(controls, strays, place, tuple(round(n) for n in element["rect"]), control)
    box = read["box"]
    # the input names the answer box from the box's first focus on, which the start screen,
    # the only one without the box, never gives it
    if box and box["description"] == "答えの欄":
        control = Control("text", box["value"], box["description"], box["focused"])
        file_control(controls, strays, "box", PLACES["box"], control)
    return Screen(read["active"], controls, strays)


class Tab:
    """The loaded page as the program's process: it runs until it prints an error to the console
    or throws, and what it printed there is its output."""

    def __init__(self, driver):
        self.driver = driver
        self.printed = []

    @property
    def process(self):
        return self  # what a failure says of an ended program: poll()

    def collect(self):
        self.printed += self.driver.execute_script("return window.velmorandPrinted.splice(0);")
        return self.printed

    def running(self):
        return not any(level == "error" for level, _ in self.collect())

    def poll(self):
        return f"(the page's console: {self.printed})"

    def end(self):
        pass  # the next start loads the page anew


class PageDrill(Drill):
    """The drill in the page, read from its accessible layer and given real key events and
    clicks through WebDriver."""

    def __init__(self, driver, origin):
        self.driver = driver
        self.session = None
        self.last_click = (None, 0.0)
        driver.get(origin + "/")
        self.process = Tab(driver)

    def wait_for_window(self):
        return self

    def read(self):
        return screen_of(self.driver.execute_script(READ_SCRIPT))

    def client_rect(self):
        return self.driver.execute_script(
            "const r = document.getElementById('drill').getBoundingClientRect();"
            "return [r.left, r.top, r.width, r.height];"
        )

    def keys(self, *names):
        chain = ActionChains(self.driver)
        for name in names:
            shifted = name.startswith("shift+")
            if shifted:
                chain.key_down(Keys.SHIFT)
            chain.send_keys(KEYS[name.removeprefix("shift+")])
            if shifted:
                chain.key_up(Keys.SHIFT)
        chain.perform()

    def type_text(self, text):
        ActionChains(self.driver).send_keys(text).perform()

    def click_at(self, x, y):
        # never the second of a double click, which would select a word in the box
        wait = self.last_click[1] + CLICK_GAP - time.monotonic()
        if self.last_click[0] == (x, y) and wait > 0:
            time.sleep(wait)
        chain = ActionChains(self.driver)
        chain.w3c_actions.pointer_action.move_to_location(int(x), int(y))
        chain.w3c_actions.pointer_action.click()
        chain.perform()
        self.last_click = ((x, y), time.monotonic())

    def close(self):
        pass  # the browser's way to start again is a reload, which the next start makes

    def wait_for_exit(self, deadline=None):
        return 0

    def output(self):
        printed = "".join(f"{level}: {text}\n" for level, text in self.process.collect())
        return printed.encode(), b""


class PageLauncher(Launcher):
    """The page loaded anew for each start, in one browser."""

    def __init__(self, driver, origin):
        self.driver, self.origin = driver, origin
        self.starts = 0
        self.drill = None
        driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": RECORD_SCRIPT})

    def drill_named(self, name):
        return PageDrill(self.driver, self.origin)


class PageHands(random_input.Hands):
    """The desktop run's hands, on the page."""

    def __init__(self, driver, origin):
        self.launcher = PageLauncher(driver, origin)
        self.driver = driver
        self.settle = random_input.SETTLE
        self.can_click = True
        self.can_type_wide = True
        self.drill = self.model = self.rect = None
        self.figures = dict(steps=0, closes=0, problems=0, rights=0)
        self.aways = 0

    def away(self):
        """Another browser window on top, then the page's again."""
        page = self.driver.current_window_handle
        self.driver.switch_to.new_window("window")
        self.driver.close()
        self.driver.switch_to.window(page)
        self.aways += 1


def arguments(parser):
    parser.add_argument("--site", type=Path, required=True, help="the site folder")
    parser.add_argument("--artefacts", type=Path, required=True)
    parser.add_argument("--steps", type=int, default=150)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--replay", type=Path, help="a list of actions a failure printed")


def main(args):
    seed = args.seed if args.seed is not None else time.time_ns() % 1_000_000_000
    print(f"seed {seed}", flush=True)
    artefacts = args.artefacts.resolve() / LABEL / "random"
    artefacts.mkdir(parents=True, exist_ok=True)
    site = Site(args.site.resolve())
    began = time.monotonic()
    try:
        with chromium_driver() as driver:
            hands = PageHands(driver, site.origin)
            if args.replay:
                actions = ast.literal_eval(args.replay.read_text())
                failure = random_input.play(hands, actions)
                if failure:
                    raise Failure(f"the replay of {len(actions)} actions fails: {failure}")
                print(f"the replay of {len(actions)} actions passes")
                return None
            return steps(args.steps, seed, hands, artefacts, began)
    finally:
        site.stop()


def steps(count, seed, hands, artefacts, began):
    """count steps drawn from seed; on a failure, the shortest list that still fails."""
    rng = random.Random(seed)
    segment = []  # since the page was last loaded
    failure = None
    hands.start()
    try:
        while hands.figures["steps"] < count:
            segment.append(random_input.next_action(rng, hands))
            hands.do(segment[-1])
            if segment[-1][0] == "close":
                segment = []
    except Failure as found:
        failure = found
    f = hands.figures
    print(
        f"figures: {f['steps']} steps, {hands.launcher.starts} loads, {f['closes']} reloads, "
        f"{hands.aways} aways, {f['problems']} problems, {f['rights']} right answers, "
        f"{time.monotonic() - began:.1f} s",
        flush=True,
    )
    if failure is None:
        return None
    print(f"FAILED with seed {seed} at step {f['steps'] + 1}: {failure}", flush=True)
    print("the last steps, the failing one last:")
    print(listing(segment[-random_input.LAST_STEPS :]), end="", flush=True)
    hands.settle = random_input.SETTLE_WHILE_SHRINKING
    shortest, last = random_input.shrink(hands, segment, failure)
    kept = artefacts / "failure.actions"
    kept.write_text(f"[\n{listing(shortest)}]\n")
    raise Failure(
        f"seed {seed}: {len(shortest)} of the {len(segment)} actions since the last load still "
        f"fail, for --replay in {kept}:\n[\n{listing(shortest)}]\nfails with: {last}"
    )


def listing(actions):
    return "".join(f"    {action!r},\n" for action in actions)


if __name__ == "__main__":
    sys.exit(runner_main(main, arguments))
