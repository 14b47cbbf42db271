"""The built program read the way a screen reader reads it: over AT-SPI, on a private desktop
with its own accessibility bus, driven by real keys. In each state of the drill every showing
control must say what the screen shows (its name) and what it is (its description), and a new
mark or problem must be announced by a property-change event without the focus moving to it.

Usage: screenreader.py --program PATH
"""

import argparse
import os
import re
import sys

import xsession
from checks import Failure, check

# Where each control sits in the window, in pixels: the layout table's twips / 15.
PLACES = {
    (8, 8, 401, 65): "banner",
    (8, 80, 153, 33): "number",
    (248, 80, 81, 33): "pose",
    (328, 80, 81, 33): "judge",
    (8, 120, 337, 49): "row",
    (8, 128, 265, 41): "problem",
    (272, 128, 73, 33): "box",
    (352, 120, 57, 49): "mark",
    (136, 176, 277, 26): "credit",
}
DEADLINE = 15


class Reader:
    """What a screen reader knows of the drill's window, and the events it has heard."""

    def __init__(self, pid):
        import pyatspi
        from gi.repository import GLib

        self.pyatspi = pyatspi
        self.context = GLib.MainContext.default()
        self.heard = []
        pyatspi.Registry.registerEventListener(
            self._hear, "object:property-change:accessible-name",
            "object:property-change:accessible-description")

        def application():
            desktop = pyatspi.Registry.getDesktop(0)
            for index in range(desktop.childCount):
                app = desktop.getChildAtIndex(index)
                if app is not None and app.get_process_id() == pid and app.childCount:
                    return app
            return None

        self.app = self.wait(application, "the program on the accessibility bus")
        self.frame = self.app.getChildAtIndex(0)
        self.wait(lambda: self.frame.childCount >= len(PLACES), "the window's controls")

    def _place(self, accessible):
        extents = accessible.queryComponent().getExtents(self.pyatspi.WINDOW_COORDS)
        return PLACES.get((extents.x, extents.y, extents.width, extents.height), "elsewhere")

    def _hear(self, event):
        source = event.source
        self.heard.append((event.type.split("-")[-1], self._place(source), source.name,
                           source.description))

    def pump(self):
        while self.context.iteration(False):
            pass

    def wait(self, condition, what):
        def pumped():
            self.pump()
            return condition()

        return xsession.wait_for(pumped, DEADLINE, what)

    def controls(self):
        """{place: accessible} for every control of the window, showing or not."""
        return {self._place(child): child for child in self.frame}

    def showing(self):
        """{place: (role, name, description)} for the controls that show, as a screen reader
        lists them; the box's text is its value, read through its text interface."""
        seen = {}
        for place, control in self.controls().items():
            if not control.getState().contains(self.pyatspi.STATE_SHOWING):
                continue
            entry = (control.getRoleName(), control.name, control.description)
            if place == "box":
                entry += (control.queryText().getText(0, -1),)
            seen[place] = entry
        return seen

    def focused(self):
        for place, control in self.controls().items():
            if control.getState().contains(self.pyatspi.STATE_FOCUSED):
                return place
        return None

    def wait_to_hear(self, kind, place, text):
        """Waits for an event telling that the name or description (`kind`) of the control at
        `place` has changed to `text`."""
        field = 2 if kind == "name" else 3
        try:
            self.wait(lambda: any(h[0] == kind and h[1] == place and h[field] == text
                                  for h in self.heard),
                      f"accessible-{kind} of the {place} to change to {text!r}")
        except xsession.SessionError as error:
            raise Failure(f"{error}; heard only {self.heard}") from None
        print(f"heard: object:property-change:accessible-{kind} from the {place}: {text!r}")


def show(title, seen):
    print(f"--- {title}: what a screen reader reads")
    for place in PLACES.values():
        if place in seen:
            print(f"    {place:8} " + " | ".join(repr(part) for part in seen[place]))


def quotient_of(problem):
    """The answer to a problem as shown: "(+56)÷(-7)＝" gives -8, "0÷(+3)＝" gives 0."""
    match = re.fullmatch(r"\(?([+-]?\d+)\)?÷\(([+-]\d+)\)＝", problem)
    if not match:
        raise Failure(f"the problem {problem!r} does not read as a division")
    dividend, divisor = int(match.group(1)), int(match.group(2))
    return dividend // divisor


def drill(session, program):
    app = session.start([program], QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    window = session.find_window(app.pid)
    reader = Reader(app.pid)

    def key(*keys):
        session.xdotool("key", *keys)

    def typed(text):
        session.xdotool("type", "--", text)

    def expect(seen, expected, state):
        for place in expected.keys() | seen.keys():
            check(seen.get(place) == expected.get(place),
                  f"{state}: the {place} reads {expected.get(place, 'nothing (hidden)')}")

    pictures = {"banner": ("image", "", ""), "credit": ("image", "", "")}
    pose = ("push button", "出題", "出題ボタン")
    judge = ("push button", "判定", "判定ボタン")

    seen = reader.showing()
    show("start", seen)
    expect(seen, {**pictures, "pose": pose}, "start")

    # no window manager here: the window gets the keyboard from xdotool
    session.xdotool("windowfocus", "--sync", window)
    reader.wait(lambda: reader.focused() == "pose", "出題 to have the focus")

    # --- a problem is posed: its number and text are announced ---------------------------------
    reader.heard.clear()
    key("Return")
    reader.wait(lambda: reader.focused() == "box", "the focus in the answer box")
    problem = reader.controls()["problem"].name
    reader.wait_to_hear("name", "number", "第1問")
    reader.wait_to_hear("name", "problem", problem)
    seen = reader.showing()
    show("asking", seen)
    asking = {**pictures, "row": ("label", "", ""), "number": ("label", "第1問", "問題番号"),
              "problem": ("label", problem, "問題"), "mark": ("label", "", ""),
              "box": ("text", "", "答えの欄", ""), "judge": judge}
    expect(seen, asking, "asking")
    quotient = quotient_of(problem)

    # --- a wrong answer: × is announced with its meaning, the focus stays in the box ------------
    typed(str(quotient + 1))
    reader.wait(lambda: reader.showing()["box"][3] == str(quotient + 1),
                "the typed answer as the box's value")
    key("Return")
    reader.wait(lambda: reader.focused() == "judge", "the focus on 判定")
    reader.heard.clear()
    key("Return")
    reader.wait_to_hear("description", "mark", "不正解")
    reader.wait_to_hear("name", "mark", "×")
    check(reader.focused() == "box", "after × the focus is back in the box, not on the mark")
    seen = reader.showing()
    show("answered wrong", seen)
    expect(seen, {**asking, "mark": ("label", "×", "不正解")}, "answered wrong")

    # --- judged with the box empty: ？ ---------------------------------------------------------
    key("Tab")
    reader.wait(lambda: reader.focused() == "judge", "the focus on 判定")
    reader.heard.clear()
    key("Return")
    reader.wait_to_hear("description", "mark", "未入力")
    reader.wait_to_hear("name", "mark", "？")
    seen = reader.showing()
    show("judged empty", seen)
    expect(seen, {**asking, "mark": ("label", "？", "未入力")}, "judged empty")

    # --- the right answer: ○, and the answer stays in the box ----------------------------------
    typed(str(quotient))
    key("Return")
    reader.wait(lambda: reader.focused() == "judge", "the focus on 判定")
    reader.heard.clear()
    key("Return")
    reader.wait_to_hear("description", "mark", "正解")
    reader.wait_to_hear("name", "mark", "○")
    reader.wait(lambda: reader.focused() == "pose", "the focus on 出題")
    seen = reader.showing()
    show("answered right", seen)
    answered = {**asking, "mark": ("label", "○", "正解"),
                "box": ("text", "", "答えの欄", str(quotient)), "pose": pose}
    del answered["judge"]
    expect(seen, answered, "answered right")

    # --- the next problem: number, problem and the emptied mark are announced -------------------
    reader.heard.clear()
    key("Return")
    reader.wait(lambda: reader.focused() == "box", "the focus in the answer box")
    reader.wait_to_hear("name", "number", "第2問")
    reader.wait_to_hear("name", "mark", "")
    second = reader.controls()["problem"].name
    if second != problem:
        # the same problem twice in a row changes nothing to announce
        reader.wait_to_hear("name", "problem", second)
    seen = reader.showing()
    show("next problem", seen)
    expect(seen, {**asking, "number": ("label", "第2問", "問題番号"),
                  "problem": ("label", second, "問題")}, "next problem")

    session.close_window(window)
    check(app.wait(timeout=DEADLINE) == 0, "the program ends when its window is closed")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    args = parser.parse_args()

    with xsession.Session(accessibility=True) as session:
        # pyatspi finds the accessibility bus through the session bus it is given here
        os.environ.update({key: session.env[key] for key in
                           ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR")})
        try:
            drill(session, args.program)
        except (Failure, xsession.SessionError) as error:
            print(f"FAIL: {error}")
            for program in session.programs:
                if program.poll() is None:
                    program.terminate()
                    program.wait(timeout=10)
                sys.stdout.write(program.stdout.read().decode(errors="replace"))
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
