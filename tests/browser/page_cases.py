#!/usr/bin/python3
"""The drill's page from outside, in one real browser: how the window looks on the page, a drill
by keyboard, by mouse and by touch, the refusal of a number above 999, input-method text, the
drill without a network after a first visit, what the page asks for and leaves behind, and what a
browser without what the drill needs shows.

    page_cases.py --browser chromium|webkit [--site SITE] [--artefacts DIR] [CASE...]

SITE defaults to $SITE_DIR; pictures of failed waits go to DIR. Exits 1 if a case fails.
"""

import argparse
import json
import os
import sys
import time
import traceback
import urllib.parse
from pathlib import Path

from selenium.webdriver.common.keys import Keys

import browsers
from page import (
    BACKGROUND,
    PLACES,
    RED,
    WINDOW_SIZE,
    YELLOW,
    Failure,
    asking_screen,
    box_has_text,
    check,
    focused_button,
    is_colour,
    mark,
    page,
    plain,
    share,
    shown,
    start_screen,
    wait_for,
)

CASES = []
NO_DEVTOOLS = "WebKitWebDriver has no DevTools protocol"


def case(only=None, reason=None):
    """A case, run in every browser or, with `only`, in those alone, `reason` saying why not in
    the others."""

    def register(function):
        CASES.append((function.__name__.removeprefix("case_"), function, only, reason))
        return function

    return register


def appearance(picture, place):
    """How a place looks, in the words of the table below."""
    rect = PLACES[place]
    x, y, width, _ = rect
    if plain(picture, place, BACKGROUND):
        return "background"
    if share(picture, rect, is_colour(RED)) > 0.5:
        return "red"
    # the row's and the mark's yellow shows at least along their top, above any text
    if plain(picture, (x, y, width, 6), YELLOW):
        return "yellow"
    return "shown" if shown(picture, place) else "partly shown"


# place: at start, with a problem posed
LOOK = {
    "banner": ("shown", "shown"),
    "pose": ("shown", "background"),
    "judge": ("background", "shown"),
    "number": ("background", "red"),
    "row": ("background", "yellow"),
    "mark": ("background", "yellow"),
    "credit": ("shown", "shown"),
}


def wait_judged(p, want):
    def judged(picture):
        return mark(picture) == want and (want == "○" or not box_has_text(picture))

    return p.wait_for_picture(f"the mark {want}", judged)


def wait_judge_focused(p, what):
    return p.wait_for_picture(
        f"the focus on 判定 after {what}", lambda pic: focused_button(pic) == "judge"
    )


def answer_by_keyboard(p, typed, want):
    """Types an answer, Enter to 判定, Enter to judge; the mark, then where the focus goes."""
    p.keys(typed, Keys.ENTER)
    wait_judge_focused(p, f"{typed!r} and Enter")
    p.keys(Keys.ENTER)
    picture = wait_judged(p, want)
    if want == "○":
        check(
            shown(picture, "pose") and plain(picture, "judge", BACKGROUND),
            f"after ○ for {typed!r}, 出題 does not replace 判定",
        )
        p.wait_for_picture("the focus on 出題 after ○", lambda pic: focused_button(pic) == "pose")
    else:
        check(shown(picture, "judge"), f"判定 went away after {want} for {typed!r}")
        wait_for(f"the focus back in the box after {want}", lambda: p.focus() == "box")
    return picture


def check_drawn(problem, number):
    # the range starts at 10 numbers either side and widens by one with each right answer
    limit = 10 + number - 1
    check(problem.number == number, f"{problem}: not problem {number}")
    check(abs(problem.dividend) <= 150, f"{problem}: the dividend is larger than 150")
    check(
        -limit <= problem.divisor < limit and -limit <= problem.quotient < limit,
        f"{problem}: divisor or quotient outside {-limit}..{limit - 1}",
    )


# --- cases -----------------------------------------------------------------------------------


@case()
def case_look(p):
    """The window at its size in the middle of the page, the start screen, a problem posed."""
    start = p.open()
    p.keys(Keys.ENTER)
    asking = p.wait_for_picture("a problem posed", asking_screen)
    for place, expected in LOOK.items():
        seen = (appearance(start, place), appearance(asking, place))
        check(seen == expected, f"{place}: at start and with a problem {seen}, not {expected}")
    left, top, width, height = p.drill_rect()
    check((width, height) == WINDOW_SIZE, f"the window is {width}×{height}, not 416×207")
    view = p.script(
        "const e = document.documentElement;"
        "return [innerWidth, innerHeight, e.scrollWidth, e.scrollHeight];"
    )
    inner_width, inner_height, scroll_width, scroll_height = view
    middle = (left + width / 2, top + height / 2)
    check(
        abs(middle[0] - inner_width / 2) <= 1 and abs(middle[1] - inner_height / 2) <= 1,
        f"the window's middle is at {middle}, not in the middle of {inner_width}×{inner_height}",
    )
    # a page a little taller or wider than the view scrolls, and gets scroll bars where the
    # browser draws them in the page
    check(
        scroll_width <= inner_width and scroll_height <= inner_height,
        f"the page scrolls: {scroll_width}×{scroll_height} in a {inner_width}×{inner_height} view",
    )


@case()
def case_keyboard_drill(p):
    """Two problems by keyboard alone: wrong answers, an empty box, then the right answer."""
    p.open()
    problem = p.pose_by_keyboard()
    check_drawn(problem, 1)
    # a wrong answer far off, one next to the right one and one of the other sign, then none
    for wrong in ("999", str(problem.quotient + 1), str(-problem.quotient - 1)):
        answer_by_keyboard(p, wrong, "×")
        check(p.problem().spoken == problem.spoken, f"the problem changed after {wrong}")
    # Tab from the empty box to 判定, Enter there
    p.keys(Keys.TAB)
    wait_judge_focused(p, "Tab from the box")
    p.keys(Keys.ENTER)
    wait_judged(p, "？")
    wait_for("the focus back in the box after ？", lambda: p.focus() == "box")
    answer_by_keyboard(p, str(problem.quotient), "○")
    second = p.pose_by_keyboard()
    check_drawn(second, 2)
    answer_by_keyboard(p, str(second.quotient), "○")


@case()
def case_mouse_drill(p):
    """出題, the box and 判定 clicked at their places; typing in between."""
    p.open()
    p.click("pose")
    p.wait_for_picture("a problem posed by a click on 出題", asking_screen)
    problem = p.problem()
    check_drawn(problem, 1)
    for typed, want in (("999", "×"), (str(problem.quotient), "○")):
        p.click("box")
        wait_for("the focus in the box after a click on it", lambda: p.focus() == "box")
        p.keys(typed)
        p.wait_for_picture(f"{typed!r} in the box", box_has_text)
        p.click("judge")
        wait_judged(p, want)
    picture = p.picture()
    check(
        shown(picture, "pose") and plain(picture, "judge", BACKGROUND),
        "after ○ by mouse, 出題 does not replace 判定",
    )
    p.click("pose")
    p.wait_for_picture("the second problem posed by a click", asking_screen)
    check_drawn(p.problem(), 2)


@case()
def case_refusal(p):
    """A number above 999 empties the box when it is left by Enter or Tab, and the focus stays."""
    p.open()
    p.pose_by_keyboard()
    rows = (
        ("1000", Keys.ENTER),
        ("1000", Keys.TAB),
        ("87654", Keys.ENTER),
        ("1000", Keys.TAB),
    )
    for typed, key in rows:
        name = f"{typed} and {'Enter' if key == Keys.ENTER else 'Tab'}"
        p.keys(typed)
        p.wait_for_picture(f"{typed} in the box", box_has_text)
        p.keys(key)
        picture = p.wait_for_picture(
            f"the box emptied after {name}", lambda pic: not box_has_text(pic)
        )
        check(shown(picture, "judge"), f"判定 went away after {name}")
        check(focused_button(picture) is None, f"a button has the focus after {name}")
        check(mark(picture) == "", f"{name} was judged: {mark(picture)}")
        check(p.focus() == "box", f"the page's focus is on {p.focus()} after {name}")
        p.keys("5")
        p.wait_for_picture(f"5 typed after {name}", box_has_text)
        p.keys(Keys.BACKSPACE)
        p.wait_for_picture(f"the box empty again after {name}", lambda pic: not box_has_text(pic))
    # 999 itself is taken
    p.keys("999", Keys.ENTER)
    picture = wait_judge_focused(p, "999 and Enter")
    check(box_has_text(picture), "999 went from the box")


@case(only=("chromium",), reason=NO_DEVTOOLS + " to emulate touch")
def case_touch(p):
    """Taps on 出題 and 判定, as on a tablet."""
    p.open()
    p.driver.execute_cdp_cmd(
        "Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 1}
    )
    try:

        def tap(place):
            x, y = p.point(place)
            for kind, points in (("touchStart", [{"x": x, "y": y}]), ("touchEnd", [])):
                p.driver.execute_cdp_cmd(
                    "Input.dispatchTouchEvent", {"type": kind, "touchPoints": points}
                )

        tap("pose")
        p.wait_for_picture("a problem posed by a tap on 出題", asking_screen)
        problem = p.problem()
        check_drawn(problem, 1)
        tap("box")
        wait_for("the focus in the box after a tap on it", lambda: p.focus() == "box")
        p.keys(str(problem.quotient))
        p.wait_for_picture("the answer in the box", box_has_text)
        tap("judge")
        wait_judged(p, "○")
    finally:
        p.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": False})


FULL_WIDTH = str.maketrans("0123456789", "０１２３４５６７８９")


def full_width(number):
    return str(abs(number)).translate(FULL_WIDTH)


# what an input method writes for a number: (name, sign of the numbers it writes, the text)
IME_FORMS = (
    ("long vowel mark as minus", -1, lambda n: "ー" + full_width(n)),
    ("full-width minus", -1, lambda n: "－" + full_width(n)),
    ("minus sign", -1, lambda n: "−" + full_width(n)),
    ("full-width digits", 1, full_width),
)


@case(only=("chromium",), reason=NO_DEVTOOLS + " to compose input-method text")
def case_input_method(p):
    """Text composed and committed by an input method is judged by its value."""
    p.open()
    number = 1
    problem = p.pose_by_keyboard()

    def compose(text):
        # what an input method does: the text under composition, then committed
        end = len(text)
        p.driver.execute_cdp_cmd(
            "Input.imeSetComposition", {"text": text, "selectionStart": end, "selectionEnd": end}
        )
        p.driver.execute_cdp_cmd("Input.insertText", {"text": text})
        p.wait_for_picture(f"{text} in the box", box_has_text)
        p.keys(Keys.ENTER)
        wait_judge_focused(p, f"{text} and Enter")
        p.keys(Keys.ENTER)

    for name, sign, form in IME_FORMS:
        # half the problems have a quotient of each sign; answered plainly until one fits
        for _ in range(20):
            if (problem.quotient < 0) == (sign < 0):
                break
            answer_by_keyboard(p, str(problem.quotient), "○")
            number += 1
            problem = p.pose_by_keyboard()
        else:
            raise Failure(f"20 problems in a row without a quotient for {name}")
        check_drawn(problem, number)
        wrong = problem.quotient + sign
        compose(form(wrong))
        wait_judged(p, "×")
        compose(form(problem.quotient))
        wait_judged(p, "○")
        p.wait_for_picture(
            f"出題 with the focus after {name}", lambda pic: focused_button(pic) == "pose"
        )
        number += 1
        problem = p.pose_by_keyboard()


def site_files(site):
    return {"/" + path.relative_to(site).as_posix() for path in site.rglob("*") if path.is_file()}


@case()
def case_own_requests(p):
    """Everything the page asks for is a file of the site, from the site's own server."""
    p.open()
    problem = p.pose_by_keyboard()
    answer_by_keyboard(p, str(problem.quotient), "○")
    files = site_files(p.site.folder)
    seen = p.site.requests()
    check(seen, "the server saw no request")
    for method, host, path, status in seen:
        path = urllib.parse.urlsplit(path).path
        check(host == f"localhost:{p.site.port}", f"{path} asked of {host!r}")
        check(method in ("GET", "HEAD"), f"{method} {path}")
        check(path == "/" or path in files, f"{path}: not a file of the site ({status})")
        check(status in (200, 304), f"{path}: status {status}")
    own = p.site.origin + "/"
    # what the page itself fetched, as it keeps account
    fetched = p.script("return performance.getEntriesByType('resource').map(e => e.name)")
    elsewhere = [url for url in fetched if not url.startswith(own)]
    check(not elsewhere, f"the page fetched from elsewhere: {elsewhere}")
    if p.cdp:
        # what the browser sent for the page, from Chromium's own log; the log also holds the
        # new-tab page the browser opens with, whose parts come from the browser itself
        urls = []
        for entry in p.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] == "Network.requestWillBeSent":
                params = message["params"]
                if params.get("documentURL", "").startswith("chrome://"):
                    check(
                        params["request"]["url"].startswith(("chrome://", "data:")),
                        f"the browser's own page asked for {params['request']['url']}",
                    )
                    continue
                urls.append(params["request"]["url"])
            elif message["method"] == "Network.webSocketCreated":
                urls.append(message["params"]["url"])
        check(any(url.startswith(own) for url in urls), "the browser's log shows no request")
        elsewhere = [u for u in urls if not u.startswith((own, "data:", f"blob:{own}"))]
        check(not elsewhere, f"the page asked elsewhere: {elsewhere}")


STORAGE_SCRIPT = """
const done = arguments[arguments.length - 1];
(async () => {
    const databases = (await indexedDB.databases()).map(d => d.name);
    const kept = {};
    for (const name of await caches.keys())
        kept[name] = (await (await caches.open(name)).keys()).map(r => r.url);
    return {cookie: document.cookie, local: localStorage.length, session: sessionStorage.length,
            databases, caches: kept};
})().then(done, (error) => done({error: String(error)}));
"""


def wait_for_service_worker(p):
    check(p.script("return 'serviceWorker' in navigator"), "the browser has no service workers")
    wait_for(
        "the service worker in control of the page",
        lambda: p.script("return navigator.serviceWorker.controller !== null"),
    )


@case()
def case_nothing_kept(p):
    """After a drill no cookie, no storage and no database; only the service worker's copy of the
    site's own files."""
    p.open()
    problem = p.pose_by_keyboard()
    answer_by_keyboard(p, "999", "×")
    answer_by_keyboard(p, str(problem.quotient), "○")
    wait_for_service_worker(p)
    kept = p.async_script(STORAGE_SCRIPT)
    check("error" not in kept, f"reading the storage failed: {kept.get('error')}")
    check(kept["cookie"] == "", f"cookies: {kept['cookie']!r}")
    check(kept["local"] == 0, f"{kept['local']} entries in localStorage")
    check(kept["session"] == 0, f"{kept['session']} entries in sessionStorage")
    check(kept["databases"] == [], f"databases: {kept['databases']}")
    names = list(kept["caches"])
    check(
        len(names) == 1 and names[0].startswith("velmorand-"),
        f"caches {names}, not the service worker's one",
    )
    own = p.site.origin + "/"
    files = site_files(p.site.folder)
    for url in kept["caches"][names[0]]:
        check(
            url.startswith(own) and (url == own or "/" + url[len(own) :] in files),
            f"{url} is kept, not a file of the site",
        )


@case()
def case_offline(p):
    """After a first visit the drill opens, and poses a problem, with no server to reach."""
    p.open()
    wait_for_service_worker(p)
    with p.site.down():
        p.driver.refresh()
        p.wait_for_picture("the start screen without a server", start_screen)
        problem = p.pose_by_keyboard()
        check_drawn(problem, 1)


@case()
def case_characters_shown(p):
    """Whatever is typed shows in the box: kana from the bundled font, and a character that no
    font of the page has as the missing-glyph box, never as nothing; each is judged ×, not ？."""
    p.open()
    problem = p.pose_by_keyboard()
    while problem.quotient == 0:
        # a text with no number in it is right for 0: the next problem, then
        answer_by_keyboard(p, "0", "○")
        problem = p.pose_by_keyboard()
    for typed in ("あ", "カ", "漢", "\u0e01"):
        p.keys(typed)
        p.wait_for_picture(f"{typed!r} shows in the box", box_has_text)
        p.keys(Keys.TAB)
        wait_judge_focused(p, f"{typed!r} and Tab")
        p.keys(Keys.ENTER)
        wait_judged(p, "×")
        wait_for(f"the focus back in the box after {typed!r}", lambda: p.focus() == "box")


@case()
def case_tab_from_the_page(p):
    """Tab from outside the window, as from the address bar, stops on the control with the
    window's focus and on nothing else on the way: no invisible element of the page."""
    p.open()
    for want in ("出題", "box"):
        p.script("document.activeElement.blur();")
        wait_for(f"the page without a focused control ({want})", lambda: p.focus() == "body")
        stops = []
        for _ in range(3):
            p.keys(Keys.TAB)
            time.sleep(0.2)  # where the browser puts the focus, once it has settled
            stops.append(p.focus())
            if stops[-1] == want:
                break
        # "body": the focus went out of the page, to the browser's own controls
        check(stops[-1] == want and set(stops) <= {"body", want}, f"Tab stopped on {stops}")
        if want == "出題":
            p.keys(Keys.ENTER)
            p.wait_for_picture("a problem posed after Tab and Enter", asking_screen)
            wait_for("the focus in the box", lambda: p.focus() == "box")


@case(only=("chromium",), reason="only Chromium's script engine takes flags to lack a feature")
def case_browser_without_what_it_needs(p):
    """A browser without WebAssembly, or without its exceptions, which the drill is built with,
    shows the page's Japanese message in place of the window, not an empty page."""
    message = "このブラウザーでは練習を開けません"
    # without a compiler V8 has no WebAssembly; then without the exceptions' instructions
    for flag in ("--jitless", "--no-wasm-legacy-eh"):
        with browsers.chromium(extra_flags=[f"--js-flags={flag}"]) as driver:
            driver.get(p.site.origin + "/")

            def says_so():
                return driver.execute_script(
                    "const note = document.getElementById('no-webassembly');"
                    "return [note.hidden, note.textContent,"
                    " document.getElementById('drill').hidden];"
                )

            wait_for(f"the message with {flag}", lambda: says_so()[0] is False)
            _, text, drill_hidden = says_so()
            check(message in text, f"with {flag} the page says {text!r}")
            check(drill_hidden, f"with {flag} the window's place stays on the page")


def accessibility_tree(p):
    """Chromium's accessibility tree as (role, name, description, focused) of each node shown."""
    nodes = p.driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
    tree = []
    for node in nodes:
        if node.get("ignored"):
            continue
        states = {item["name"]: item["value"].get("value") for item in node.get("properties", [])}
        tree.append(
            (
                node.get("role", {}).get("value"),
                node.get("name", {}).get("value", ""),
                node.get("description", {}).get("value", ""),
                bool(states.get("focused")),
            )
        )
    return tree


def focused_node(p):
    focused = [node for node in accessibility_tree(p) if node[3] and node[0] != "RootWebArea"]
    return focused[0] if len(focused) == 1 else focused


@case(only=("chromium",), reason=NO_DEVTOOLS + " to read the accessibility tree")
def case_accessibility_tree(p):
    """What a screen reader gets from the browser: the focused control named and described as on
    the desktop, the problem with the focus in the box, the verdict in a live region, the mark
    readable in words, and no step to turn any of it on."""
    # the page as the one in front, which a headless browser's page is not once the focus has
    # been out of it
    p.driver.execute_cdp_cmd("Emulation.setFocusEmulationEnabled", {"enabled": True})
    p.open()
    wait_for("出題 focused", lambda: focused_node(p) == ("button", "出題", "出題ボタン", True))
    names = [name for _, name, _, _ in accessibility_tree(p)]
    check(not any("Screen Reader" in name for name in names), f"an enable step: {names}")
    problem = p.pose_by_keyboard()
    node = wait_for("the box focused", lambda: (n := focused_node(p)) and n[0] == "textbox" and n)
    check(problem.number == 1, f"the box is named {node[1]!r}")
    check(node[1] == problem.spoken, f"the box is named {node[1]!r}, not {problem.spoken!r}")
    check(node[2] == "答えの欄", f"the box is described {node[2]!r}")
    p.keys(str(problem.quotient + 1), Keys.ENTER)
    wait_for("判定 focused", lambda: focused_node(p) == ("button", "判定", "判定ボタン", True))
    p.keys(Keys.ENTER)
    wait_for(
        "不正解 in a live region",
        lambda: "不正解" in p.script(LIVE_SCRIPT),
    )
    wait_for(
        "the mark read as 不正解",
        lambda: any(n[1] == "×" and n[2] == "判定の印：不正解" for n in accessibility_tree(p)),
    )


LIVE_SCRIPT = """
return [...document.querySelectorAll('[aria-live]')].map((region) => region.textContent).join(' ');
"""


def print_log_tail(p, lines=60):
    """The last lines the browser printed, where its driver keeps them."""
    log = getattr(p.driver, "log_path", None)
    tail = log.read_text(errors="replace").splitlines()[-lines:] if log and log.is_file() else []
    if tail:
        print(f"The last {len(tail)} lines of {log}:")
        for line in tail:
            print(f"  {line}")


def main():
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument("--browser", choices=("chromium", "webkit"), required=True)
    parser.add_argument("--site", default=os.environ.get("SITE_DIR"))
    parser.add_argument("--artefacts")
    parser.add_argument("cases", nargs="*")
    args = parser.parse_args()
    if not args.site or not (Path(args.site) / "index.html").is_file():
        parser.error(f"no site at {args.site!r}")
    if args.artefacts:
        os.environ["PAGE_ARTEFACTS"] = args.artefacts
    known = {name for name, *_ in CASES}
    unknown = set(args.cases) - known
    if unknown:
        parser.error(f"unknown cases {sorted(unknown)}; known: {sorted(known)}")
    pending = [c for c in CASES if not args.cases or c[0] in args.cases]
    failed = []
    # WebKitGTK's page process now and then aborts at the page's first drawing (about one run
    # in eight, on Linux alone): the signal its script engine stops the main thread with returns
    # from sigsuspend with errno set, which its graphics library reads as a number it could not
    # parse ("integer is too large: 255") in a shader it compiles then, and gives up. Once in a
    # run the case is tried again in a new browser; a second death is a failure.
    fresh_browsers = 1
    started = time.monotonic()
    while pending:
        with page(args.browser, args.site) as p:
            while pending:
                name, function, only, reason = pending[0]
                if only and args.browser not in only:
                    print(f"SKIP {name} ({args.browser}): {reason}", flush=True)
                    pending.pop(0)
                    continue
                began = time.monotonic()
                outcome, why = "PASS", ""
                try:
                    function(p)
                except Failure as failure:
                    outcome, why = "FAIL", f": {failure}"
                except Exception:
                    outcome, why = "FAIL", ":\n" + traceback.format_exc()
                took = time.monotonic() - began
                gone = outcome == "FAIL" and not p.alive()
                if gone and fresh_browsers:
                    fresh_browsers -= 1
                    print(f"GONE {name} ({args.browser}, {took:.1f} s): the browser ended{why}")
                    print_log_tail(p)
                    print(f"{name} again, in a new browser", flush=True)
                    break
                pending.pop(0)
                if outcome == "FAIL":
                    failed.append(name)
                print(f"{outcome} {name} ({args.browser}, {took:.1f} s){why}", flush=True)
                if gone:
                    names = [c[0] for c in pending if not c[2] or args.browser in c[2]]
                    print(f"The browser ended again; the cases left fail with it: {names}")
                    print_log_tail(p)
                    failed += names
                    pending = []
    print(f"{args.browser}: {len(failed)} failed {failed} in {time.monotonic() - started:.0f} s")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
