#!/usr/bin/python3
"""The built drill in a real window on a real desktop: each case starts a private session of the
chosen kind, starts the program, drives it with real keystrokes and clicks and reads the screen
from outside, over AT-SPI and from the pixels.

    cases.py --program build/velmorand --artefacts DIR --desktop KIND CASE...

Each case leaves its logs and screenshots in DIR/KIND/CASE/.
"""

import configparser
import sys
import time
from pathlib import Path

from drill import (
    ANSWERED,
    ASKING,
    BACKGROUND,
    CLIENT_SIZE,
    FOUND_ON_SCREEN,
    PLACES,
    RED,
    START,
    TITLE,
    YELLOW,
    Launcher,
    Problem,
    count,
    reddish,
)
from session import (
    Pending,
    Session,
    check,
    desktop_arguments,
    each_in_own_process,
    runner_main,
    wait_for,
)

SOURCE = Path(__file__).resolve().parents[2]

# Where a click on the frame's close button lands, from the frame's top-right corner, for the
# window managers' default themes.
CLOSE_BUTTONS = {
    "openbox": (-11, 9),
    "xfwm4": (-16, 15),
    "kwin": (-20, 20),
    "mutter": (-17, 15),
    "kwin_wayland": (-19, 18),
}
# The toolkit's own title bar under mutter: its maximise button, left of the close button.
MAXIMISE_BUTTON = (-40, 15)


def is_colour(colour):
    return lambda pixel: tuple(pixel[:3]) == colour


def all_of(picture, rect, colour):
    return count(picture, rect, is_colour(colour)) == rect[2] * rect[3]


def background_around(picture):
    # corners and the strip right of the mark, never covered by a control
    return all(
        picture.getpixel(xy)[:3] == BACKGROUND for xy in ((2, 2), (412, 100), (2, 204), (413, 5))
    )


class Run:
    """What a case gets: the session, the program to start on it, where artefacts go."""

    def __init__(self, session, program, artefacts):
        self.session, self.artefacts = session, artefacts
        self.launcher = Launcher(session, program)
        # sway's headless seat has no pointer, and no tool in Debian adds one
        self.can_click = session.kind != "sway"

    def start(self):
        return self.launcher.start()

    def screenshot(self, picture, name):
        picture.save(self.artefacts / name)


def asking_painted(picture):
    _, _, width, height = PLACES["number"]
    # the number's red field, most of it not covered by the characters
    return (
        count(picture, PLACES["number"], is_colour(RED)) > width * height // 2
        # the yellow row: its top strip above the problem and the box, and the mark's field
        and all_of(picture, (8, 120, 337, 6), YELLOW)
        and all_of(picture, (352, 120, 57, 6), YELLOW)
        # and no mark yet
        and count(picture, PLACES["mark"], reddish) == 0
        and background_around(picture)
    )


def pose_by_keyboard(drill, number, key="Return"):
    drill.keys(key)
    screen = drill.wait_for(
        f"{key} on 出題 poses problem {number}",
        showing=ASKING,
        focus="box",
        number=f"第{number}問",
        box="",
        mark="",
    )
    return Problem(screen.value("problem"))


# --- cases -----------------------------------------------------------------------------------


def start_screen_shown(run, drill, desktop):
    """The start screen as it shows and is painted: only the banner, 出題 and the credit, the
    focus on 出題, the pictures as pictures, nothing where the problem row will be. Leaves
    start.png and the window in its frame as this desktop draws it (desktop-DESKTOP.png), and
    returns the picture of the client area."""
    screen = drill.wait_for(
        "the start screen",
        showing=START,
        focus="pose",
        active=True,
        pose="出題",
    )
    check(
        screen.controls["banner"].role == "image" and screen.controls["credit"].role == "image",
        f"the banner and the credit are not pictures:\n{screen}",
    )

    def start_painted(picture):
        return (
            background_around(picture)
            # nothing of the problem row yet: where it will be is plain background
            and all_of(picture, PLACES["number"], BACKGROUND)
            and all_of(picture, PLACES["row"], BACKGROUND)
            and all_of(picture, PLACES["mark"], BACKGROUND)
        )

    picture = drill.wait_for_picture("the start screen painted", start_painted)
    run.screenshot(picture, "start.png")
    x, y, width, height = drill.frame_rect()
    framed = run.session.screenshot().crop((x - 8, y - 8, x + width + 8, y + height + 8))
    framed.save(run.artefacts / f"desktop-{desktop}.png")
    return picture


def case_start_screen(run):
    """The window as it opens: title, fixed size, only the banner, 出題 and the credit, the
    focus on 出題 without help, and a window that keeps its size when asked to change it."""
    drill = run.start()
    session = run.session
    check(
        drill.client_rect()[2:] == CLIENT_SIZE,
        f"client area {drill.client_rect()[2:]}, not {CLIENT_SIZE}",
    )
    # desktops match a window to its menu entry: by the entry's file name on Wayland, by its
    # StartupWMClass on X11
    entry_path = next(SOURCE.glob("packaging/*.desktop"))
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(entry_path, encoding="utf-8")
    if session.kind in FOUND_ON_SCREEN:
        # the compositor is not asked about its windows: the title is what the program tells
        # AT-SPI
        check(drill.accessible.name == TITLE, f"the title is {drill.accessible.name!r}")
    elif session.kind == "sway":
        node = drill._sway_node()
        check(node["name"] == TITLE, f"the title is {node['name']!r}, not {TITLE}")
        check(node["type"] == "floating_con", f"a fixed-size window floats; it is {node['type']}")
        check(
            node["app_id"] == entry_path.stem,
            f"the window's app id {node['app_id']!r} names no desktop entry ({entry_path.name})",
        )
    else:
        properties = session.run(
            "xprop",
            "-id",
            str(drill.window),
            "WM_NAME",
            "_NET_WM_NAME",
            "WM_NORMAL_HINTS",
            "WM_CLASS",
        ).stdout
        wm_class = entry["Desktop Entry"]["StartupWMClass"]
        check(
            f'WM_CLASS(STRING) = "{wm_class}", "{wm_class}"' in properties,
            f"WM_CLASS is not the desktop entry's {wm_class}:\n{properties}",
        )
        check(
            f'WM_NAME(STRING) = "{TITLE}"' in properties, f"WM_NAME is not {TITLE}:\n{properties}"
        )
        check(
            f'_NET_WM_NAME(UTF8_STRING) = "{TITLE}"' in properties,
            f"_NET_WM_NAME is not {TITLE}:\n{properties}",
        )
        width, height = CLIENT_SIZE
        for bound in ("minimum", "maximum"):
            hint = f"program specified {bound} size: {width} by {height}"
            check(hint in properties, f"WM_NORMAL_HINTS lacks '{hint}':\n{properties}")
    start_screen_shown(run, drill, session.kind)

    # what a drag on the border asks of the window manager or compositor; under mutter the title
    # bar is the toolkit's own, whose maximise button shows although the window asks for none
    if session.kind == "mutter":
        before = drill.client_rect()
        x, y, width, _ = drill.frame_rect()
        drill.click_at(x + width + MAXIMISE_BUTTON[0], y + MAXIMISE_BUTTON[1])
        # The toolkit asks the compositor to maximise before the window can refuse: mutter may
        # move the window to the corner for a moment. Give a move the time to happen, then the
        # window must be back at its place, at its size.
        time.sleep(1.5)
        wait_for(
            lambda: drill.client_rect() == before
            or Pending(f"the window is at {drill.client_rect()}, not {before}"),
            "the maximise button leaves the window where it was",
        )
    elif session.kind == "kwin_wayland":
        # KWin maximises a window whose title bar is double-clicked, unless its size is fixed
        before = drill.client_rect()
        x, y, width, _ = drill.frame_rect()
        session.run(
            "xdotool", "mousemove", str(x + width // 4), str(y + 10), "click", "--repeat", "2", "1"
        )
        # a maximised window would move and grow at once: give that the time to happen
        time.sleep(1.5)
        wait_for(
            lambda: drill.client_rect() == before
            or Pending(f"the window is at {drill.client_rect()}, not {before}"),
            "a double click on the title bar leaves the window where it was",
        )
    elif session.kind == "sway":
        session.run("swaymsg", f"[pid={drill.pid}]", "resize", "set", "600", "400")
    elif session.kind != "xvfb":
        session.run("xdotool", "windowsize", str(drill.window), "600", "400")
    drill.wait_for(
        "the Start screen after a request to resize", showing=START, focus="pose", active=True
    )
    size = drill.size()
    check(size == CLIENT_SIZE, f"after a request to resize the window is {size}")
    if session.kind != "sway":
        # sway draws a larger frame round the unchanged window; elsewhere the window keeps its
        # own size on the screen
        check(
            drill.client_rect()[2:] == CLIENT_SIZE,
            f"after a request to resize the client area is {drill.client_rect()[2:]}",
        )


def case_keyboard_drill(run):
    """Several problems by keyboard alone, reading each off the screen and answering it."""
    drill = run.start()
    rights = 0
    problem = pose_by_keyboard(drill, 1)
    run.screenshot(drill.wait_for_picture("the problem row painted", asking_painted), "asking.png")

    for number in range(1, 7):
        problem.check_drawn_within(10 + rights)
        answer = str(problem.quotient)
        drill.type_text(answer)
        drill.wait_for("the answer typed", focus="box", box=answer)
        drill.keys("Return")
        drill.wait_for(
            "Enter in a filled box only moves on to 判定",
            showing=ASKING,
            focus="judge",
            box=answer,
            mark="",
            problem=problem.text,
        )
        # both keys a person would press on a button
        drill.keys("Return" if number % 2 else "space")
        drill.wait_for(
            "a right answer is marked ○ and 出題 comes back",
            showing=ANSWERED,
            focus="pose",
            mark="○",
            box=answer,
            problem=problem.text,
            number=f"第{number}問",
        )
        rights += 1
        if number == 1:
            marked = drill.wait_for_picture(
                "the mark painted", lambda p: count(p, PLACES["mark"], reddish) > 30
            )
            run.screenshot(marked, "answered.png")
        if number == 2:
            # into the box and back: it empties itself on gaining the focus
            drill.keys("Tab")
            drill.wait_for(
                "Tab from 出題 enters the box, emptying it",
                showing=ANSWERED,
                focus="box",
                box="",
                mark="○",
            )
            drill.keys("Return")
            drill.keys("shift+Tab")
            drill.wait_for(
                "Enter in the empty box does nothing; shift+Tab goes back to 出題",
                showing=ANSWERED,
                focus="pose",
                box="",
                mark="○",
            )
        problem = pose_by_keyboard(drill, number + 1, "Return" if number % 2 else "space")


def case_wrong_and_empty(run):
    """A wrong answer is marked × and the problem stays; an empty one is marked ？."""
    drill = run.start()
    problem = pose_by_keyboard(drill, 1)

    wrong = str(problem.quotient + 1)
    drill.keys("Return")  # in the empty box: nothing to move on with
    drill.type_text(wrong)
    drill.wait_for(
        "Enter in the empty box left the focus there",
        showing=ASKING,
        focus="box",
        box=wrong,
        mark="",
    )
    drill.keys("Return")
    drill.wait_for("Enter moves on to 判定", focus="judge", box=wrong, mark="")
    drill.keys("Return")
    drill.wait_for(
        "a wrong answer is marked × and the box emptied for another try",
        showing=ASKING,
        focus="box",
        box="",
        mark="×",
        number="第1問",
        problem=problem.text,
    )

    if problem.quotient != 0:
        # letters read as nothing, that is 0
        drill.type_text("abc")
        drill.keys("Return", "space")
        drill.wait_for(
            "a word for an answer is wrong",
            showing=ASKING,
            focus="box",
            box="",
            mark="×",
            problem=problem.text,
        )

    drill.keys("Tab")
    drill.wait_for("Tab leaves the empty box for 判定", focus="judge", box="", mark="×")
    drill.keys("space")
    drill.wait_for(
        "judging an empty box asks again with ？",
        showing=ASKING,
        focus="box",
        box="",
        mark="？",
        number="第1問",
        problem=problem.text,
    )

    answer = str(problem.quotient)
    drill.type_text(answer)
    drill.keys("Return")
    drill.wait_for("Enter moves on to 判定 with the answer", focus="judge", box=answer)
    drill.keys("shift+Tab")
    drill.wait_for(
        "going back into the box empties it", showing=ASKING, focus="box", box="", mark="？"
    )

    drill.type_text(answer)
    drill.keys("Return")
    drill.wait_for("Enter moves on to 判定", focus="judge", box=answer)
    drill.keys("Return")
    drill.wait_for(
        "the same problem answered right at last",
        showing=ANSWERED,
        focus="pose",
        mark="○",
        box=answer,
        number="第1問",
        problem=problem.text,
    )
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
    drill.type_text(wrong)
    drill.keys("Return", "Return")
    drill.wait_for("a wrong answer first, so that the mark shows ×", focus="box", box="", mark="×")

    for typed, lets_go in BOX_LIMIT_ROWS:
        drill.type_text(typed)
        drill.wait_for(f"{typed} typed", focus="box", box=typed)
        drill.keys("Return")
        if lets_go:
            drill.wait_for(
                f"the box lets go of {typed}",
                showing=ASKING,
                focus="judge",
                box=typed,
                mark="×",
                problem=problem.text,
            )
            drill.keys("shift+Tab")
            drill.wait_for("back in the box, which empties", focus="box", box="", mark="×")
        else:
            drill.wait_for(
                f"the box keeps the focus with {typed}, and empties on taking it back",
                showing=ASKING,
                focus="box",
                box="",
                mark="×",
                problem=problem.text,
            )

    for leave in ("Tab", "shift+Tab"):
        drill.type_text("1000")
        drill.keys(leave)
        drill.wait_for(
            f"{leave} cannot leave the box holding 1000",
            showing=ASKING,
            focus="box",
            box="",
            mark="×",
        )

    if not run.can_click:
        return
    # A click on 判定 the box refused must not judge: had it, the emptied box would show ？.
    drill.type_text("1000")
    drill.wait_for("1000 typed", focus="box", box="1000")
    drill.click("judge")
    drill.wait_for("the click on 判定 is refused", focus="box", box="")
    # keys reach the program after the click: once the digit shows, the click is all handled
    drill.type_text("7")
    drill.wait_for(
        "the refused click did nothing more",
        showing=ASKING,
        focus="box",
        box="7",
        mark="×",
        problem=problem.text,
    )


def case_mouse_drill(run):
    """Problems posed, answered and judged with the mouse; only the digits come from keys."""
    drill = run.start()
    drill.click("pose")
    drill.wait_for(
        "a click on 出題 poses problem 1",
        active=True,
        showing=ASKING,
        focus="box",
        number="第1問",
        box="",
        mark="",
    )
    for number in range(1, 4):
        problem = Problem(drill.read().value("problem"))
        if number == 2:
            drill.click("judge")
            drill.wait_for(
                "clicking 判定 with the box empty gives ？",
                showing=ASKING,
                focus="box",
                box="",
                mark="？",
                problem=problem.text,
            )
            wrong = str(-problem.quotient - 1)
            drill.type_text(wrong)
            drill.click("judge")
            drill.wait_for(
                "a wrong answer clicked in is marked ×",
                showing=ASKING,
                focus="box",
                box="",
                mark="×",
                problem=problem.text,
            )
        drill.click("box")
        answer = str(problem.quotient)
        drill.type_text(answer)
        drill.wait_for("the answer typed", focus="box", box=answer)
        drill.click("judge")
        drill.wait_for(
            "a right answer clicked in is marked ○",
            showing=ANSWERED,
            focus="pose",
            mark="○",
            box=answer,
            number=f"第{number}問",
            problem=problem.text,
        )
        if number == 1:
            drill.click("box")
            drill.wait_for(
                "clicking into the box empties it", showing=ANSWERED, focus="box", box="", mark="○"
            )
        drill.click("pose")
        drill.wait_for(
            f"a click on 出題 poses problem {number + 1}",
            showing=ASKING,
            focus="box",
            number=f"第{number + 1}問",
            box="",
            mark="",
        )


def case_close(run):
    """Closing the desktop's own way ends the program quietly with status 0, on every screen
    and mid-refusal; where the desktop draws a frame, its close button does too."""

    def asking(drill):
        pose_by_keyboard(drill, 1)

    def asking_on_judge(drill):
        pose_by_keyboard(drill, 1)
        drill.type_text("3")
        drill.keys("Return")
        drill.wait_for("3 typed and Enter", focus="judge", box="3")

    def answered(drill):
        problem = pose_by_keyboard(drill, 1)
        drill.type_text(str(problem.quotient))
        drill.keys("Return", "Return")
        drill.wait_for("a right answer", showing=ANSWERED, focus="pose", mark="○")

    def answered_in_box(drill):
        answered(drill)
        drill.keys("Tab")
        drill.type_text("12")
        drill.wait_for("12 typed after a right answer", showing=ANSWERED, focus="box", box="12")

    def held_1000(drill):
        pose_by_keyboard(drill, 1)
        drill.type_text("1000")
        drill.wait_for("1000 typed", focus="box", box="1000")

    def refused(drill):
        # a click on 判定 refused, the focus back in the box, and 1000 typed again
        held_1000(drill)
        drill.click("judge")
        drill.wait_for("the click on 判定 is refused", showing=ASKING, focus="box", box="")
        drill.type_text("1000")
        drill.wait_for("1000 typed again", focus="box", box="1000")

    screens = {
        "at the start": lambda drill: None,
        "while asking": asking,
        "with the focus on 判定": asking_on_judge,
        "after a right answer": answered,
        "with text in the box after a right answer": answered_in_box,
        "with 1000 held in the box": held_1000,
    }
    if run.can_click:
        screens["just after a refused click"] = refused
    ways = [(when, reach, "close") for when, reach in screens.items()]
    if run.session.kind in CLOSE_BUTTONS:
        ways += [
            ("at the start", screens["at the start"], "frame"),
            ("while asking", asking, "frame"),
        ]
    for when, reach, way in ways:
        drill = run.start()
        reach(drill)
        if way == "frame":
            x, y, width, _ = drill.frame_rect()
            dx, dy = CLOSE_BUTTONS[run.session.kind]
            drill.click_at(x + width + dx, y + dy)
            when += ", by the frame's close button"
            run.launcher.ended_quietly(when)
        else:
            run.launcher.close(when)
        print(f"closed {when}: status 0, nothing printed")


CASES = {
    "start_screen": case_start_screen,
    "keyboard_drill": case_keyboard_drill,
    "wrong_and_empty": case_wrong_and_empty,
    "box_limit": case_box_limit,
    "mouse_drill": case_mouse_drill,
    "close": case_close,
}


def arguments(parser):
    desktop_arguments(parser)
    parser.add_argument("cases", nargs="+", choices=sorted(CASES))


def main(args):
    if len(args.cases) > 1:
        common = ["--program", str(args.program), "--artefacts", str(args.artefacts)]
        return each_in_own_process(
            {name: [*common, "--desktop", args.desktop, name] for name in args.cases}
        )

    name = args.cases[0]
    artefacts = args.artefacts.resolve() / args.desktop / name
    print(f"{name} on {args.desktop} (logs in {artefacts})", flush=True)
    with Session(args.desktop, artefacts) as desktop:
        CASES[name](Run(desktop, args.program.resolve(), artefacts))


if __name__ == "__main__":
    # the whole session as an unprivileged user, as a pupil runs it (and sway refuses root)
    sys.exit(runner_main(main, arguments, unprivileged=True))
