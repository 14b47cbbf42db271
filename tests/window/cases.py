#!/usr/bin/python3
"""The built drill in a real window: each case starts a private desktop, starts the program,
drives it with real keystrokes and clicks and reads the screen from outside.

    cases.py --program build/velmorand --artefacts DIR [--screenshots-to docs/screenshots] CASE...
"""

import argparse
import atexit
import re
import signal
import subprocess
import sys
import traceback
from pathlib import Path

sys.dont_write_bytecode = True  # nothing written into the source tree
from desktop import BACKGROUND, CLIENT_SIZE, PLACES, RED, TITLE, YELLOW, Desktop, Drill, check

START = {"banner", "pose", "credit"}
ASKING = {"banner", "number", "judge", "row", "problem", "box", "mark", "credit"}
ANSWERED = {"banner", "number", "pose", "row", "problem", "box", "mark", "credit"}

# "(+56)÷(-7)＝", "0÷(+3)＝": every non-zero number carries its sign in brackets
PROBLEM = re.compile(r"^(0|\(([+-])([1-9][0-9]*)\))÷\(([+-])([1-9][0-9]*)\)＝$")


class Problem:
    def __init__(self, text):
        match = PROBLEM.match(text or "")
        check(match, f"the problem reads {text!r}, not like (+56)÷(-7)＝")
        self.text = text
        self.dividend = 0 if match[1] == "0" else int(match[2] + match[3])
        self.divisor = int(match[4] + match[5])
        check(self.dividend % self.divisor == 0, f"{text} does not come out whole")
        self.quotient = self.dividend // self.divisor

    def check_drawn_within(self, range_limit):
        n = range_limit
        check(-n <= self.divisor < n and -n <= self.quotient < n,
              f"{self.text}: divisor or quotient outside {-n}..{n - 1}")
        check(abs(self.dividend) <= 150, f"{self.text}: the dividend is larger than 150")


def is_colour(colour):
    return lambda pixel: pixel == colour


def reddish(pixel):
    # the mark's red ink, anti-aliased against the yellow behind it
    r, g, b = pixel
    return r > 200 and g < 120 and b < 120


def all_of(picture, rect, colour):
    return picture.count(rect, is_colour(colour)) == rect[2] * rect[3]


def background_around(picture):
    # corners and the strip right of the mark, never covered by a control
    return all(picture.at(x, y) == BACKGROUND for x, y in ((2, 2), (412, 100), (2, 204), (413, 5)))


class Run:
    """What a case gets: the desktop, a way to start the program, where artefacts go."""

    def __init__(self, desktop, program, artefacts, screenshots_to):
        self.desktop, self.program = desktop, program
        self.artefacts, self.screenshots_to = artefacts, screenshots_to
        self.started = 0

    def start(self, focus=True):
        self.started += 1
        drill = Drill(self.desktop, self.program, f"program-{self.started}")
        drill.wait_for_window()
        if focus:
            drill.focus_window()
            drill.wait_for("the window takes the keyboard when clicked", active=True)
        return drill

    def screenshot(self, picture, name):
        picture.save_png(self.artefacts / name)
        if self.screenshots_to:
            picture.save_png(self.screenshots_to / name)


def asking_painted(picture):
    _, _, width, height = PLACES["number"]
    # the number's red field, most of it not covered by the characters
    return (picture.count(PLACES["number"], is_colour(RED)) > width * height // 2
            # the yellow row: its top strip above the problem and the box, and the mark's field
            and all_of(picture, (8, 120, 337, 6), YELLOW)
            and all_of(picture, (352, 120, 57, 6), YELLOW)
            # and no mark yet
            and picture.count(PLACES["mark"], reddish) == 0
            and background_around(picture))


def pose_by_keyboard(drill, number, key="Return"):
    drill.keys(key)
    screen = drill.wait_for(f"{key} on 出題 poses problem {number}", showing=ASKING, focus="box",
                            number=f"第{number}問", box="", mark="")
    return Problem(screen.value("problem"))


# --- cases -----------------------------------------------------------------------------------

def case_start_screen(run):
    """The window as it opens: title, fixed size, only the banner, 出題 and the credit."""
    drill = run.start(focus=False)
    properties = drill.x_properties("WM_NAME", "_NET_WM_NAME", "WM_NORMAL_HINTS")
    check(f'WM_NAME(STRING) = "{TITLE}"' in properties, f"WM_NAME is not {TITLE}:\n{properties}")
    check(f'_NET_WM_NAME(UTF8_STRING) = "{TITLE}"' in properties,
          f"_NET_WM_NAME is not {TITLE}:\n{properties}")
    width, height = CLIENT_SIZE
    check(drill.x_geometry() == CLIENT_SIZE, f"client area {drill.x_geometry()}, not {CLIENT_SIZE}")
    for bound in ("minimum", "maximum"):
        hint = f"program specified {bound} size: {width} by {height}"
        check(hint in properties, f"WM_NORMAL_HINTS lacks '{hint}':\n{properties}")

    drill.focus_window()
    screen = drill.wait_for("the Start screen with the focus on 出題", showing=START, focus="pose",
                            active=True, pose="出題")
    check(screen.controls["banner"].role == "image" and screen.controls["credit"].role == "image",
          f"the banner and the credit are not pictures:\n{screen}")

    def start_painted(picture):
        return (background_around(picture)
                # nothing of the problem row yet: where it will be is plain background
                and all_of(picture, PLACES["number"], BACKGROUND)
                and all_of(picture, PLACES["row"], BACKGROUND)
                and all_of(picture, PLACES["mark"], BACKGROUND))

    run.screenshot(drill.wait_for_picture("the Start screen painted", start_painted), "start.png")


def case_keyboard_drill(run):
    """Several problems by keyboard alone, reading each off the screen and answering it."""
    drill = run.start()
    drill.wait_for("the Start screen", showing=START, focus="pose")
    rights = 0
    problem = pose_by_keyboard(drill, 1)
    run.screenshot(drill.wait_for_picture("the problem row painted", asking_painted), "asking.png")

    for number in range(1, 7):
        problem.check_drawn_within(10 + rights)
        answer = str(problem.quotient)
        drill.type(answer)
        drill.wait_for("the answer typed", focus="box", box=answer)
        drill.keys("Return")
        drill.wait_for("Enter in a filled box only moves on to 判定", showing=ASKING, focus="judge",
                       box=answer, mark="", problem=problem.text)
        # both keys a person would press on a button
        drill.keys("Return" if number % 2 else "space")
        drill.wait_for("a right answer is marked ○ and 出題 comes back", showing=ANSWERED,
                       focus="pose", mark="○", box=answer, problem=problem.text,
                       number=f"第{number}問")
        rights += 1
        if number == 1:
            marked = drill.wait_for_picture("the mark painted",
                                            lambda p: p.count(PLACES["mark"], reddish) > 30)
            run.screenshot(marked, "answered.png")
        if number == 2:
            # into the box and back: it empties itself on gaining the focus
            drill.keys("Tab")
            drill.wait_for("Tab from 出題 enters the box, emptying it", showing=ANSWERED,
                           focus="box", box="", mark="○")
            drill.keys("Return")
            drill.keys("shift+Tab")
            drill.wait_for("Enter in the empty box does nothing; shift+Tab goes back to 出題",
                           showing=ANSWERED, focus="pose", box="", mark="○")
        problem = pose_by_keyboard(drill, number + 1, "Return" if number % 2 else "space")


def case_wrong_and_empty(run):
    """A wrong answer is marked × and the problem stays; an empty one is marked ？."""
    drill = run.start()
    problem = pose_by_keyboard(drill, 1)

    wrong = str(problem.quotient + 1)
    drill.keys("Return")  # in the empty box: nothing to move on with
    drill.type(wrong)
    drill.wait_for("Enter in the empty box left the focus there", showing=ASKING, focus="box",
                   box=wrong, mark="")
    drill.keys("Return")
    drill.wait_for("Enter moves on to 判定", focus="judge", box=wrong, mark="")
    drill.keys("Return")
    drill.wait_for("a wrong answer is marked × and the box emptied for another try",
                   showing=ASKING, focus="box", box="", mark="×", number="第1問",
                   problem=problem.text)

    if problem.quotient != 0:
        # letters read as nothing, that is 0
        drill.type("abc")
        drill.keys("Return", "space")
        drill.wait_for("a word for an answer is wrong", showing=ASKING, focus="box", box="",
                       mark="×", problem=problem.text)

    drill.keys("Tab")
    drill.wait_for("Tab leaves the empty box for 判定", focus="judge", box="", mark="×")
    drill.keys("space")
    drill.wait_for("judging an empty box asks again with ？", showing=ASKING, focus="box", box="",
                   mark="？", number="第1問", problem=problem.text)

    answer = str(problem.quotient)
    drill.type(answer)
    drill.keys("Return")
    drill.wait_for("Enter moves on to 判定 with the answer", focus="judge", box=answer)
    drill.keys("shift+Tab")
    drill.wait_for("going back into the box empties it", showing=ASKING, focus="box", box="",
                   mark="？")

    drill.type(answer)
    drill.keys("Return")
    drill.wait_for("Enter moves on to 判定", focus="judge", box=answer)
    drill.keys("Return")
    drill.wait_for("the same problem answered right at last", showing=ANSWERED, focus="pose",
                   mark="○", box=answer, number="第1問", problem=problem.text)
    pose_by_keyboard(drill, 2)


# What the box lets go with Enter, and what it keeps the focus for: anything read as over 999.
BOX_LIMIT_ROWS = [
    # typed, lets go
    ("999", True),
    ("1000", False),
    ("-1000", True),
    ("999.5", False),
    ("0001000", False),
    ("999.", True),
    ("12abc", True),
    ("99999999999999999999", False),
]


def case_box_limit(run):
    """The box keeps the focus while it holds more than 999, whichever way it is left."""
    drill = run.start()
    problem = pose_by_keyboard(drill, 1)
    wrong = str(problem.quotient + 1)
    drill.type(wrong)
    drill.keys("Return", "Return")
    drill.wait_for("a wrong answer first, so that the mark shows ×", focus="box", box="", mark="×")

    for typed, lets_go in BOX_LIMIT_ROWS:
        drill.type(typed)
        drill.wait_for(f"{typed} typed", focus="box", box=typed)
        drill.keys("Return")
        if lets_go:
            drill.wait_for(f"the box lets go of {typed}", showing=ASKING, focus="judge", box=typed,
                           mark="×", problem=problem.text)
            drill.keys("shift+Tab")
            drill.wait_for("back in the box, which empties", focus="box", box="", mark="×")
        else:
            drill.wait_for(f"the box keeps the focus with {typed}, and empties on taking it back",
                           showing=ASKING, focus="box", box="", mark="×", problem=problem.text)

    for leave in ("Tab", "shift+Tab"):
        drill.type("1000")
        drill.keys(leave)
        drill.wait_for(f"{leave} cannot leave the box holding 1000", showing=ASKING, focus="box",
                       box="", mark="×")

    # A click on 判定 the box refused must not judge: had it, the emptied box would show ？.
    drill.type("1000")
    drill.wait_for("1000 typed", focus="box", box="1000")
    drill.click("judge")
    drill.wait_for("the click on 判定 is refused", focus="box", box="")
    # keys reach the program after the click: once the digit shows, the click is all handled
    drill.type("7")
    drill.wait_for("the refused click did nothing more", showing=ASKING, focus="box", box="7",
                   mark="×", problem=problem.text)


def case_mouse_drill(run):
    """Problems posed, answered and judged with the mouse; only the digits come from keys."""
    drill = run.start(focus=False)
    drill.click("pose")
    drill.wait_for("a click on 出題 brings the window forward and poses problem 1", active=True,
                   showing=ASKING, focus="box", number="第1問", box="", mark="")
    for number in range(1, 4):
        problem = Problem(drill.read().value("problem"))
        if number == 2:
            drill.click("judge")
            drill.wait_for("clicking 判定 with the box empty gives ？", showing=ASKING,
                           focus="box", box="", mark="？", problem=problem.text)
            wrong = str(-problem.quotient - 1)
            drill.type(wrong)
            drill.click("judge")
            drill.wait_for("a wrong answer clicked in is marked ×", showing=ASKING, focus="box",
                           box="", mark="×", problem=problem.text)
        drill.click("box")
        answer = str(problem.quotient)
        drill.type(answer)
        drill.wait_for("the answer typed", focus="box", box=answer)
        drill.click("judge")
        drill.wait_for("a right answer clicked in is marked ○", showing=ANSWERED, focus="pose",
                       mark="○", box=answer, number=f"第{number}問", problem=problem.text)
        if number == 1:
            drill.click("box")
            drill.wait_for("clicking into the box empties it", showing=ANSWERED, focus="box",
                           box="", mark="○")
        drill.click("pose")
        drill.wait_for(f"a click on 出題 poses problem {number + 1}", showing=ASKING,
                       focus="box", number=f"第{number + 1}問", box="", mark="")


def case_close(run):
    """A close request ends the program quietly with status 0, on every screen and mid-refusal."""

    def asking(drill):
        pose_by_keyboard(drill, 1)

    def asking_on_judge(drill):
        pose_by_keyboard(drill, 1)
        drill.type("3")
        drill.keys("Return")
        drill.wait_for("3 typed and Enter", focus="judge", box="3")

    def answered(drill):
        problem = pose_by_keyboard(drill, 1)
        drill.type(str(problem.quotient))
        drill.keys("Return", "Return")
        drill.wait_for("a right answer", showing=ANSWERED, focus="pose", mark="○")

    def answered_in_box(drill):
        answered(drill)
        drill.click("box")
        drill.type("12")
        drill.wait_for("12 typed after a right answer", showing=ANSWERED, focus="box", box="12")

    def held_1000(drill):
        pose_by_keyboard(drill, 1)
        drill.type("1000")
        drill.wait_for("1000 typed", focus="box", box="1000")

    def refused(drill):
        # a click on 判定 refused, the focus back in the box, and 1000 typed again
        held_1000(drill)
        drill.click("judge")
        drill.wait_for("the click on 判定 is refused", showing=ASKING, focus="box", box="")
        drill.type("1000")
        drill.wait_for("1000 typed again", focus="box", box="1000")

    screens = {
        "at the start": lambda drill: None,
        "while asking": asking,
        "with the focus on 判定": asking_on_judge,
        "after a right answer": answered,
        "with text in the box after a right answer": answered_in_box,
        "with 1000 held in the box": held_1000,
        "just after a refused click": refused,
    }
    for when, reach in screens.items():
        drill = run.start()
        reach(drill)
        drill.request_close()
        status = drill.wait_for_exit()
        out, err = drill.output()
        check(status == 0, f"closed {when}, the program exited with {status}")
        check(out == b"" and err == b"",
              f"closed {when}, the program printed:\n{out.decode(errors='replace')}"
              f"{err.decode(errors='replace')}")


CASES = {
    "start_screen": case_start_screen,
    "keyboard_drill": case_keyboard_drill,
    "wrong_and_empty": case_wrong_and_empty,
    "box_limit": case_box_limit,
    "mouse_drill": case_mouse_drill,
    "close": case_close,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", type=Path, required=True, help="the built velmorand")
    parser.add_argument("--artefacts", type=Path, required=True,
                        help="where logs and screenshots go, one folder a case")
    parser.add_argument("--screenshots-to", type=Path,
                        help="also write start.png, asking.png and answered.png here")
    parser.add_argument("cases", nargs="+", choices=sorted(CASES))
    args = parser.parse_args()
    program = args.program.resolve()

    # a CTest time-out or ^C still ends everything started below
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))

    if len(args.cases) > 1:
        # AT-SPI binds this process to the first desktop's buses: one process a case
        failed = []
        for name in args.cases:
            command = ["setpriv", "--pdeathsig", "TERM", "--", sys.executable, __file__,
                       "--program", str(program), "--artefacts", str(args.artefacts)]
            if args.screenshots_to:
                command += ["--screenshots-to", str(args.screenshots_to)]
            if subprocess.run(command + [name], stdin=subprocess.DEVNULL).returncode != 0:
                failed.append(name)
        print(f"{len(args.cases) - len(failed)} of {len(args.cases)} passed"
              + (f"; failed: {' '.join(failed)}" if failed else ""))
        return 1 if failed else 0

    name = args.cases[0]
    artefacts = args.artefacts.resolve() / name
    desktop = Desktop(artefacts)
    atexit.register(desktop.stop)
    try:
        desktop.start()
        CASES[name](Run(desktop, program, artefacts, args.screenshots_to))
        print(f"PASS {name}")
        return 0
    except Exception:
        print(f"FAIL {name} (logs in {artefacts})")
        traceback.print_exc(file=sys.stdout)
        return 1
    finally:
        desktop.stop()


if __name__ == "__main__":
    sys.exit(main())
