"""The built drill in its window on a Session: started as the README starts it, found over
AT-SPI by what each control is, driven by real keys and clicks, read the way a screen reader
reads it and from the pixels on the screen, and closed the way each desktop closes a window.
A Launcher starts it on a session as often as a test needs, one process after another."""

import json
import re
import time
from dataclasses import dataclass
from pathlib import Path

from session import DEADLINE, Failure, Pending, check, wait_for

TITLE = "Velmorand"
APP_ID = "io.github.velmorand.Velmorand"
CLIENT_SIZE = (416, 207)

# Where each control sits in the window, in pixels from the top-left corner of the client area,
# as the window is described: the banner across the top, the problem number, 出題 and 判定 on
# one line, the yellow problem row with the answer box at its right end, the mark beside it and
# the credit strip near the bottom.
PLACES = {
    "banner": (8, 8, 401, 65),
    "number": (8, 80, 153, 33),
    "pose": (248, 80, 81, 33),
    "judge": (328, 80, 81, 33),
    "row": (8, 120, 337, 49),
    "problem": (8, 128, 265, 41),
    "box": (272, 128, 73, 33),
    "mark": (352, 120, 57, 49),
    "credit": (136, 176, 277, 26),
}

# What each screen shows: the start screen, a problem asked, a problem answered.
START = {"banner", "pose", "credit"}
ASKING = {"banner", "number", "judge", "row", "problem", "box", "mark", "credit"}
ANSWERED = {"banner", "number", "pose", "row", "problem", "box", "mark", "credit"}

BACKGROUND = (192, 255, 192)
RED = (255, 0, 0)
YELLOW = (255, 255, 128)

# Parts of the window that show no control on any screen.
EMPTY_SPOTS = ((2, 2), (412, 100), (2, 204), (413, 5), (200, 72))

# Two clicks on one spot further apart than the double-click time: a double click in the box would
# select a word, which no pupil's single clicks do.
CLICK_GAP = 0.5

# Nested compositors whose windows the tests find by their pixels: mutter tells nothing of its
# windows, and KWin would tell them only to a script loaded into it.
FOUND_ON_SCREEN = ("mutter", "kwin_wayland")

# How the tests recognise each control over AT-SPI: (role, name, description), None for any.
# The pictures carry the words they show; the labels say what they are, the mark too when it is
# empty; the backdrop of the problem row is a notification.
CONTROLS = {
    "banner": ("image", None, "Velmorand"),
    "credit": ("image", None, "© Velmorand authors"),
    "pose": ("push button", "出題", None),
    "judge": ("push button", "判定", None),
    "box": ("text", None, None),
    "number": ("label", None, "問題番号"),
    "problem": ("label", None, "問題"),
    "mark": ("label", None, re.compile(r"判定|正解|不正解|未入力")),
    # where the window announces what the answer box refuses
    "row": ("notification", None, ""),
}


# AT-SPI's role numbers, which every version keeps; their names do not (at-spi2-core 2.50 and
# later call a push button "button").
ROLES = {27: "image", 29: "label", 43: "push button", 61: "text", 101: "notification"}


def role_of(accessible):
    """The role of an accessible, in the words CONTROLS uses, whatever the AT-SPI version."""
    return ROLES.get(int(accessible.getRole()), accessible.getRoleName())


def identify(role, name, description):
    for place, (want_role, want_name, want_description) in CONTROLS.items():
        if role != want_role:
            continue
        if want_name is not None and name != want_name:
            continue
        if isinstance(want_description, re.Pattern):
            if not want_description.search(description):
                continue
        elif want_description is not None and description != want_description:
            continue
        return place
    return None


# "(+56)÷(-7)＝", "0÷(+3)＝": a non-zero number always carries its sign in brackets, a zero
# dividend stands bare, and there is no blank, no leading zero and no other sign anywhere.
PROBLEM = re.compile(r"(0|\(([+-])([1-9][0-9]*)\))÷\(([+-])([1-9][0-9]*)\)＝")


class Problem:
    def __init__(self, text):
        match = PROBLEM.fullmatch(text or "")
        check(match, f"the problem reads {text!r}, not like (+56)÷(-7)＝")
        self.text = text
        self.dividend = 0 if match[1] == "0" else int(match[2] + match[3])
        self.divisor = int(match[4] + match[5])
        check(self.dividend % self.divisor == 0, f"{text} does not come out whole")
        self.quotient = self.dividend // self.divisor

    def check_drawn_within(self, range_limit):
        n = range_limit
        check(
            -n <= self.divisor < n and -n <= self.quotient < n,
            f"{self.text}: divisor or quotient outside {-n}..{n - 1}",
        )
        check(abs(self.dividend) <= 150, f"{self.text}: the dividend is larger than 150")


ANY = object()


@dataclass(frozen=True)
class Control:
    role: str
    value: str  # a text box's text, otherwise the accessible name
    description: str
    focused: bool


def file_control(controls, strays, place, rect, control):
    """A control read from the window, identified as place (None: unknown), filed under that
    place where it stands there and no other control has it, among the strays otherwise."""
    if place == "row" and rect == PLACES["mark"]:
        # an empty mark is a blank label like the backdrop: told apart by where it sits
        place = "mark"
    if place is None or place in controls or PLACES[place] != rect:
        strays.append(
            f"{place or 'unknown'}: {control.role} {control.value!r} ({control.description}) "
            f"at {rect}"
        )
    else:
        controls[place] = control


class Screen:
    """One reading of the window over AT-SPI: the showing controls, each by what it is."""

    def __init__(self, active, controls, strays):
        self.active = active
        self.controls = controls  # place -> Control, only those showing at their place
        self.strays = strays  # showing controls not recognised, or not where they belong

    @property
    def showing(self):
        return set(self.controls)

    @property
    def focus(self):
        """The focused control's place, None for none, a tuple if more claim it."""
        focused = tuple(place for place, control in self.controls.items() if control.focused)
        return focused[0] if len(focused) == 1 else (focused or None)

    def value(self, place):
        control = self.controls.get(place)
        return control.value if control else None

    def shows(self, place, text):
        """Whether the control at place reads text."""
        return self.value(place) == text

    def __str__(self):
        lines = [f"  window {'active' if self.active else 'not active'}"]
        for place in PLACES:
            control = self.controls.get(place)
            if control:
                lines.append(
                    f"  {place:8} {control.role:12} {control.value!r} "
                    f"({control.description}){'  <focus>' if control.focused else ''}"
                )
        lines += [f"  stray: {stray}" for stray in self.strays]
        return "\n".join(lines)


def reddish(pixel):
    # the mark's red ink, anti-aliased against the yellow behind it
    r, g, b = pixel[:3]
    return r > 200 and g < 120 and b < 120


def count(picture, rect, wanted):
    x0, y0, w, h = rect
    pixels = picture.load()
    return sum(1 for y in range(y0, y0 + h) for x in range(x0, x0 + w) if wanted(pixels[x, y]))


def send_delete_window(session, window):
    """What a window manager sends a window when its close button is pressed."""
    from Xlib import X, display, protocol

    connection = display.Display(session.env["DISPLAY"])
    try:
        target = connection.create_resource_object("window", window)
        event = protocol.event.ClientMessage(
            window=target,
            client_type=connection.intern_atom("WM_PROTOCOLS"),
            data=(32, [connection.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]),
        )
        target.send_event(event, event_mask=X.NoEventMask)
        connection.sync()
    finally:
        connection.close()


class Drill:
    """The built program on a session, started with no arguments, as the README starts it:
    command is what starts it there, [the program] on the Linux desktop (see foreign.py for the
    others)."""

    def __init__(self, session, command, name="velmorand", env=None):
        self.session = session
        self.process = session.spawn([str(word) for word in command], name, env=env)
        self.pid = self.process.pid
        # the X window id, sway's container id, or under a nested compositor where the client
        # area was found on the screen
        self.window = None
        self.accessible = None
        self.last_click = (None, 0.0)

    # finding the window

    def wait_for_window(self):
        self.window = wait_for(self._probe_window, f"a window titled {TITLE}")
        if self.session.accessibility:
            self.accessible = wait_for(self._probe_frame, "the window seen through AT-SPI")
        if self.session.kind == "xvfb":
            # Without a window manager nothing gives the window the keyboard: this is what a
            # click on its title bar would do. Everywhere else getting it is the program's job.
            self.session.run("xdotool", "windowfocus", "--sync", str(self.window))
        return self

    def _probe_window(self):
        check(self.process.running(), "the program ended before showing its window")
        if self.session.kind in FOUND_ON_SCREEN:
            return self._client_on_screen()
        if self.session.kind == "sway":
            node = self._sway_node()
            return node["id"] if node else Pending("no window of the program in sway's tree")
        found = self.session.run(
            "xdotool",
            "search",
            "--onlyvisible",
            "--pid",
            str(self.pid),
            "--name",
            f"^{TITLE}$",
            check_status=False,
        ).stdout.split()
        return int(found[0]) if len(found) == 1 else Pending(f"windows titled {TITLE}: {found}")

    def _client_on_screen(self):
        """The client area under a nested compositor: the one patch of the window's light
        green, whose corners are never covered by a control."""
        from PIL import ImageChops

        bands = self.session.screenshot().split()
        red, green, blue = (
            band.point(lambda v, wanted=wanted: 255 if v == wanted else 0).convert("1")
            for band, wanted in zip(bands, BACKGROUND)
        )
        mask = ImageChops.logical_and(ImageChops.logical_and(red, green), blue)
        box = mask.getbbox()
        if not box:
            return Pending("no window on the screen")
        rect = (box[0], box[1], box[2] - box[0], box[3] - box[1])
        return rect if rect[2:] == CLIENT_SIZE else Pending(f"the window's green spans {rect}")

    def _sway_node(self):
        tree = json.loads(self.session.run("swaymsg", "-t", "get_tree", "--raw").stdout)
        nodes = [tree]
        while nodes:
            node = nodes.pop()
            if node.get("pid") == self.pid and node.get("app_id") == APP_ID:
                return node
            nodes += node.get("nodes", []) + node.get("floating_nodes", [])
        return None

    def _probe_frame(self):
        import pyatspi

        names = []
        for application in pyatspi.Registry.getDesktop(0):
            if application is None:
                continue
            names.append(f"{application.name} ({application.get_process_id()})")
            if application.get_process_id() != self.pid:
                continue
            application.set_cache_mask(0)  # read live values, never what an event left behind
            for child in application:
                if child is not None and child.name == TITLE:
                    return child
        return Pending(f"applications on the accessibility bus: {names}")

    # reading

    def read(self) -> Screen:
        import pyatspi

        frame = self.accessible
        frame.clear_cache()
        origin = frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        active = frame.getState().contains(pyatspi.STATE_ACTIVE)
        controls, strays = {}, []
        for child in frame:
            states = child.getState()
            if not (
                states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE)
            ):
                continue
            box = child.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            # under a window manager positions are the screen's: compare them within the window
            rect = (box.x - origin.x, box.y - origin.y, box.width, box.height)
            role, name, description = role_of(child), child.name, child.description
            if role == "text":
                text = child.queryText()
                value = text.getText(0, text.characterCount)
            else:
                value = name
            control = Control(role, value, description, states.contains(pyatspi.STATE_FOCUSED))
            place = identify(role, name, description)
            file_control(controls, strays, place, rect, control)
        return Screen(active, controls, strays)

    def size(self):
        """The window's own size, as the program reports it over AT-SPI."""
        import pyatspi

        extents = self.accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return extents.width, extents.height

    def box_text(self):
        return self.read().value("box")

    def wait_for(self, what, *, showing=None, focus=ANY, active=None, deadline=DEADLINE, **values):
        """Waits until the screen reads as described: the set of showing places, the place with
        the focus (None: no control has it), whether the window is active, and the value at any
        place by name."""

        def probe():
            screen = self.read()
            wrong = []
            if showing is not None and (screen.showing != set(showing) or screen.strays):
                wrong.append(f"showing {sorted(screen.showing)} instead of {sorted(showing)}")
            if focus is not ANY and screen.focus != focus:
                wrong.append(f"focus on {screen.focus} instead of {focus}")
            if active is not None and screen.active != active:
                wrong.append(f"the window is {'' if screen.active else 'not '}active")
            for place, expected in values.items():
                if not screen.shows(place, expected):
                    wrong.append(f"{place} reads {screen.value(place)!r} instead of {expected!r}")
            return screen if not wrong else Pending("\n".join(wrong) + "\n" + str(screen))

        return wait_for(probe, what, deadline)

    # the window on the screen

    def client_rect(self):
        """(x, y, width, height) of the client area on the screen."""
        if self.session.kind in FOUND_ON_SCREEN:
            self.window = wait_for(self._client_on_screen, "the window on the screen")
            return self.window
        if self.session.kind == "sway":
            node = self._sway_node()
            check(node, "the window is gone from sway's tree")
            rect, inner = node["rect"], node["window_rect"]
            return (rect["x"] + inner["x"], rect["y"] + inner["y"], inner["width"], inner["height"])
        from Xlib import display

        connection = display.Display(self.session.env["DISPLAY"])
        try:
            window = connection.create_resource_object("window", self.window)
            # where the window's own origin lies on the screen, whatever frame holds it
            origin = connection.screen().root.translate_coords(window, 0, 0)
            size = window.get_geometry()
            return origin.x, origin.y, size.width, size.height
        finally:
            connection.close()

    def frame_rect(self):
        """(x, y, width, height) of the window with the frame the desktop draws round it."""
        x, y, width, height = self.client_rect()
        if self.session.kind == "mutter":
            # the title bar and the thin border that the toolkit draws itself
            return x - 3, y - 31, width + 6, height + 34
        if self.session.kind == "kwin_wayland":
            return self._frame_on_screen(x, y, width, height)
        if self.session.kind == "sway":
            node = self._sway_node()
            rect, deco = node["rect"], node["deco_rect"]
            top = deco["height"]
            return rect["x"], rect["y"] - top, rect["width"], rect["height"] + top
        extents = self.session.run("xprop", "-id", str(self.window), "_NET_FRAME_EXTENTS").stdout
        match = re.search(r"= (\d+), (\d+), (\d+), (\d+)", extents)
        left, right, top, bottom = (int(n) for n in match.groups()) if match else (0, 0, 0, 0)
        return x - left, y - top, width + left + right, height + top + bottom

    def _frame_on_screen(self, x, y, width, height):
        """The frame KWin draws round the client area: what is not its black desktop, from the
        client area outwards (its theme differs between releases), clear of the title."""
        shot = self.session.screenshot()
        pixels = shot.load()
        column, row = x + width // 4, y + height // 2

        def reach(start, step, inside, at):
            n = start
            while inside(n + step) and pixels[at(n + step)][:3] != (0, 0, 0):
                n += step
            return n

        top = reach(y, -1, lambda n: n >= 0, lambda n: (column, n))
        bottom = reach(y + height - 1, 1, lambda n: n < shot.height, lambda n: (column, n))
        left = reach(x, -1, lambda n: n >= 0, lambda n: (n, row))
        right = reach(x + width - 1, 1, lambda n: n < shot.width, lambda n: (n, row))
        return left, top, right - left + 1, bottom - top + 1

    def picture(self):
        """The client area as it is on the screen, a PIL image."""
        x, y, width, height = self.client_rect()
        return self.session.screenshot().crop((x, y, x + width, y + height))

    def wait_for_picture(self, what, test, deadline=DEADLINE):
        """Waits until test(picture) holds: painting lags behind what AT-SPI reports."""
        last = None

        def probe():
            nonlocal last
            last = self.picture()
            return test(last) or Pending("the picture in failed-picture.png")

        try:
            wait_for(probe, what, deadline)
        except Failure:
            if last is not None:
                last.save(self.session.artefacts / "failed-picture.png")
            raise
        return last

    # input, as a person gives it

    def keys(self, *names):
        self.session.keys(*names)

    def type_text(self, text):
        self.session.type_text(text)

    def click_at(self, x, y):
        """A click of the first button at (x, y) on the screen, never the second of a double
        click."""
        wait = self.last_click[1] + CLICK_GAP - time.monotonic()
        if self.last_click[0] == (x, y) and wait > 0:
            time.sleep(wait)
        if self.session.kind == "sway":
            for command in (
                ("cursor", "set", str(x), str(y)),
                ("cursor", "press", "button1"),
                ("cursor", "release", "button1"),
            ):
                self.session.run("swaymsg", "seat", "-", *command)
        else:
            # no --sync: it waits for a move even when the pointer is there already
            self.session.run("xdotool", "mousemove", str(x), str(y), "click", "1")
        self.last_click = ((x, y), time.monotonic())

    def click(self, place):
        x, y, _, _ = self.client_rect()
        left, top, width, height = PLACES[place]
        self.click_at(x + left + width // 2, y + top + height // 2)

    # closing

    def close(self):
        """Asks the window to close the desktop's own way."""
        if self.session.kind == "sway":
            self.session.run("swaymsg", f"[pid={self.pid}]", "kill")
        elif self.session.kind in ("mutter", "kwin_wayland"):
            # the compositor's own key for closing the active window
            self.session.keys("alt+F4")
        elif self.session.kind == "xvfb":
            send_delete_window(self.session, self.window)
        else:
            # the window manager's close command, which it turns into WM_DELETE_WINDOW
            self.session.run("wmctrl", "-i", "-c", hex(self.window))

    def wait_for_exit(self, deadline=DEADLINE):
        return self.process.wait(deadline)

    def output(self):
        return self.process.output()


class Launcher:
    """The built program on one session, started as often as a test needs, one process at a
    time: closed or ended, it is started anew. Each start keeps its output apart
    (velmorand-1.stderr, velmorand-2.stderr, ... among the session's artefacts), and every close
    must end the program quietly."""

    def __init__(self, session, program, env=None):
        self.session = session
        self.program = Path(program).resolve()
        self.env = env
        self.starts = 0
        self.drill = None

    def start(self, deadline=DEADLINE):
        """Starts the program and returns its Drill once the window shows the start screen,
        active, with the focus on 出題 without help."""
        self.starts += 1
        name = f"velmorand-{self.starts}"
        self.drill = self.drill_named(name).wait_for_window()
        self.drill.wait_for(
            "the window opens active on the start screen, with the focus on 出題",
            showing=START,
            focus="pose",
            active=True,
            deadline=deadline,
        )
        return self.drill

    def drill_named(self, name):
        """The program started once more, under `name` among the session's processes."""
        return Drill(self.session, [self.program], name, env=self.env)

    def close(self, when="", deadline=DEADLINE):
        """Closes the window the desktop's own way; the program must end quietly."""
        self.drill.close()
        self.ended_quietly(when, deadline)

    def ended_quietly(self, when="", deadline=DEADLINE):
        """Once the window was asked to close, by close() or by a click on the frame's close
        button: the program must end with status 0 and have printed nothing (a sanitizer's
        report, a warning of the toolkit). when says in a failure what was closed."""
        closed = f"closed {when}" if when else "closed"
        try:
            status = self.drill.wait_for_exit(deadline)
        except Failure as failure:
            raise Failure(f"{closed}, {failure}") from None
        out, err = self.drill.output()
        printed = (out + err).decode(errors="replace")
        check(
            status == 0 and not printed,
            f"{closed}, the program exited with {status}"
            + (f" and printed:\n{printed}" if printed else ""),
        )
        self.drill = None

    def end(self):
        """Ends the program without asking, for a fresh start."""
        if self.drill:
            self.drill.process.end()
            self.drill = None
