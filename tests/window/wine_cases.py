#!/usr/bin/python3
"""The Windows build of the drill in a real window under Wine, on a private X server: the cases
of tests/window/cases.py, driven by real keystrokes and clicks through the X server, and read
from outside through UI Automation, as a screen reader on Windows reads the window, and from the
pixels on the screen.

    wine_cases.py --program build-windows/velmorand.exe --wine-run build-windows/wine-run \\
        --probe build-windows/uia_probe.exe --artefacts DIR [--desktop KIND] CASE...

There is no AT-SPI under Wine. uia_probe.exe, a console program built beside the drill, runs
under Wine for the whole session and prints a reading of the window whenever asked: each
control's type, name, description, place and keyboard focus, which Wine's UI Automation client
gets from the toolkit's provider in the drill's process. Wine 10 reads everything the Linux
cases read that way but the answer box's text (see DrawnBox): the box is read from the screen,
as empty or as showing so many characters. Text wider than the box shows only its last four or
so characters, and then reads only as clipped text; what the box holds is checked by what the
drill makes of it, ○ for the quotient typed, × for a wrong number.

The keyboard drill, the wrong and empty answers, the box's limit, the mouse drill and the
closing are the Linux cases themselves, run on these readings; the start screen has a case of
its own here, which compares both pictures with their files pixel for pixel. The toolkit's
warnings go to stderr (QT_FORCE_STDERR_LOGGING), where the close case looks for them.

Runs as the user who made the build's Wine prefix, as Wine refuses another user's prefix. The
programs of one prefix share one wineserver and one desktop process, which keeps the display it
was started with: nothing else may use the prefix while a case runs, and a case fails at once
when something does. Each case leaves its logs and screenshots in DIR/wine-KIND/CASE/.
"""

import json
import os
import select
import signal
import subprocess
import sys
import time
from dataclasses import dataclass, field
from pathlib import Path

import cases  # the Linux cases, whose bodies run here unchanged
from drill import (
    CLIENT_SIZE,
    PLACES,
    TITLE,
    Control,
    Drill,
    Launcher,
    Screen,
    file_control,
    identify,
)
from foreign import Wine
from session import DEADLINE, Pending, Session, check, wait_for
from session import each_in_own_process, runner_main

SOURCE = Path(__file__).resolve().parents[2]

DESKTOPS = ("xvfb", "openbox")

# UI Automation's control types, in the words drill.CONTROLS uses for AT-SPI's roles: the
# toolkit maps its roles to both, and a role UI Automation has no type for, such as the
# notification, to the custom type.
CONTROL_TYPES = {
    50000: "push button",
    50004: "text",
    50006: "image",
    50020: "label",
    50025: "notification",
}

# A reading of the probe, a line at most this long: a window has a handful of controls.
LINE_LIMIT = 1 << 16

# The answer box's text is the one thing Wine's UI Automation client does not read: it knows no
# type for the Value pattern's value (UIA_ValueValuePropertyId answers E_NOTIMPL) and gets no
# pattern at all (GetCurrentPattern is a stub). The box is read from its pixels instead: how many
# characters it draws, each a run of dark columns on the box's light ground, inside its edges.
BOX_INSET = 3
INK = 100  # a pixel darker than this in every channel is the text's
# what every gothic draws with room on both sides
DRAWN_APART = set("0123456789+-.")


@dataclass(frozen=True)
class DrawnBox:
    """The answer box as drawn: how many characters, and whether they run into its edges, as
    text too wide for the box does."""

    characters: int
    clipped: bool

    def shows(self, text):
        """Whether the box could be drawing text. Blanks draw nothing and digits and the ASCII
        signs draw apart; other characters may run together (dashes drawn to join, a tight pair
        of letters), so they draw at least one and at most as many as they are."""
        inked = [c for c in text if not c.isspace()]
        if not inked:
            return self.characters == 0
        if self.clipped or not all(c in DRAWN_APART for c in inked):
            return 0 < self.characters <= len(inked)
        return self.characters == len(inked)

    def __str__(self):
        if not self.characters:
            return "nothing"
        return f"{self.characters} characters" + (", clipped" if self.clipped else "")


def drawn_box(picture):
    """What the answer box draws in picture, the client area. The text is black, smoothed into
    the yellow ground; the text cursor is drawn inverted over that ground, dark blue, and is no
    ink here. Characters are counted inside the box's edges; text scrolled under an edge, even a
    sliver of a sign's stroke there, makes the text clipped."""
    x, y, width, height = PLACES["box"]
    top, bottom = y + BOX_INSET, y + height - BOX_INSET
    pixels = picture.load()
    inked = [
        any(max(pixels[column, row][:3]) < INK for row in range(top, bottom))
        for column in range(x, x + width)
    ]
    inside = inked[BOX_INSET : width - BOX_INSET]
    runs = sum(1 for i, ink in enumerate(inside) if ink and (i == 0 or not inside[i - 1]))
    return DrawnBox(runs, any(inked[: BOX_INSET + 1]) or any(inked[width - BOX_INSET - 1 :]))


class WineScreen(Screen):
    """A Screen whose answer box, where Wine does not read its text, is read from the pixels."""

    def __init__(self, active, controls, strays, drawn=None):
        super().__init__(active, controls, strays)
        self.drawn = drawn  # the box as drawn, a DrawnBox, where the box shows

    def shows(self, place, text):
        if place == "box" and self.value("box") is None and self.drawn is not None:
            return self.drawn.shows(text)
        return super().shows(place, text)

    def __str__(self):
        drawn = f"\n  the box draws {self.drawn}" if self.drawn is not None else ""
        return super().__str__() + drawn


@dataclass
class Reading:
    """What the probe printed for one request."""

    windows: int = 0
    window: dict = None
    elements: list = field(default_factory=list)
    errors: list = field(default_factory=list)
    lines: list = field(default_factory=list)

    def __str__(self):
        return "\n".join(f"  {line}" for line in self.lines)


class Probe:
    """uia_probe.exe under Wine for the whole session, asked for one reading at a time. It is a
    process of the session: the session ends it with the rest."""

    def __init__(self, wine, probe):
        session = wine.session
        self.name = "uia-probe"
        self.stderr_path = session.artefacts / f"{self.name}.stderr"
        with open(self.stderr_path, "wb") as err:
            self.process = subprocess.Popen(
                ["setpriv", "--pdeathsig", "KILL", "--", *wine.command(probe, TITLE)],
                env=session.env,
                cwd=session.artefacts,
                stdin=subprocess.PIPE,
                stdout=subprocess.PIPE,
                stderr=err,
                start_new_session=True,
            )
        self.pid = self.process.pid
        self.pending = b""
        session.processes.append(self)

    def read(self, deadline=DEADLINE):
        check(self.process.poll() is None, f"the probe ended: {self._stderr()}")
        self.process.stdin.write(b"read\n")
        self.process.stdin.flush()
        reading = Reading()
        while True:
            line = self._line(deadline)
            if line == "end":
                return reading
            reading.lines.append(line)
            item = json.loads(line)
            if "windows" in item:
                reading.windows = item["windows"]
            elif "window" in item:
                reading.window = item["window"]
            elif "element" in item:
                reading.elements.append(item["element"])
            elif "error" in item:
                reading.errors.append(item["error"])

    def _line(self, deadline):
        fd = self.process.stdout.fileno()
        end = time.monotonic() + deadline
        while b"\n" not in self.pending:
            left = end - time.monotonic()
            check(left > 0, f"the probe answered nothing in {deadline:.0f} s")
            if select.select([fd], [], [], left)[0]:
                chunk = os.read(fd, 4096)
                check(chunk, f"the probe ended while reading: {self._stderr()}")
                self.pending += chunk
                check(len(self.pending) < LINE_LIMIT, "the probe printed an endless line")
        line, _, self.pending = self.pending.partition(b"\n")
        return line.decode().strip()

    def _stderr(self):
        return self.stderr_path.read_text(errors="replace").strip() or "(nothing on stderr)"

    # what the session calls on every process it ends
    def end(self, grace=5.0):
        if self.process.poll() is None:
            # end of input ends the probe
            self.process.stdin.close()
            try:
                self.process.wait(timeout=grace)
            except subprocess.TimeoutExpired:
                pass
        try:
            os.killpg(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.process.stdout:
            self.process.stdout.close()


def started_probe(wine, probe):
    """The probe on the session, reading an empty desktop. Started first, so that Wine's own
    services start with it and not with the drill, whose output must stay the drill's alone."""
    started = Probe(wine, probe)
    reading = started.read(60)
    wine.check_prefix_is_ours()
    check(
        not reading.errors and reading.windows == 0,
        f"the probe does not read an empty desktop cleanly:\n{reading}",
    )
    return started


class WineDrill(Drill):
    """The Windows build on the session, started under Wine, read through the probe."""

    def __init__(self, wine, probe, program, name, env=None):
        super().__init__(wine.session, wine.command(program), name, env=env)
        self.probe = probe

    def wait_for_window(self):
        self.window = wait_for(self._probe_window, f"a window titled {TITLE}")
        if self.session.kind == "xvfb":
            # nothing else gives the window the keyboard without a window manager
            self.session.run("xdotool", "windowfocus", "--sync", str(self.window))
        return self

    def _probe_window(self):
        check(self.process.running(), "the program ended before showing its window")
        reading = self.probe.read()
        if reading.windows != 1 or not reading.window:
            return Pending(f"windows titled {TITLE} as Windows sees them:\n{reading}")
        found = self.session.run(
            "xdotool", "search", "--onlyvisible", "--name", f"^{TITLE}$", check_status=False
        ).stdout.split()
        # Wine runs the program in a process of its own, started by the one started here, in
        # its process group
        ours = [window for window in found if self._started_here(window)]
        return int(ours[0]) if len(ours) == 1 else Pending(f"X windows titled {TITLE}: {found}")

    def _started_here(self, window):
        pid = self.session.run("xdotool", "getwindowpid", window, check_status=False).stdout
        try:
            return os.getpgid(int(pid)) == self.pid
        except (ValueError, ProcessLookupError):
            return False

    def read(self) -> Screen:
        reading = self.probe.read()
        check(reading.windows == 1 and reading.window, f"the window is gone:\n{reading}")
        x0, y0, _, _ = reading.window["client"]
        controls, strays = {}, list(reading.errors)
        for element in reading.elements:
            depth = element["depth"]
            role = CONTROL_TYPES.get(element["type"], f"control type {element['type']}")
            name = element["name"] if isinstance(element["name"], str) else ""
            description = element["description"]
            description = description if isinstance(description, str) else ""
            # None where Wine does not read the box's text (see DrawnBox)
            text = element["value"] if isinstance(element["value"], str) else None
            value = text if role == "text" else name
            rect = element["rect"]
            if not isinstance(rect, list):
                strays.append(f"{role} {name!r} without a place: {rect}")
                continue
            rect = (rect[0] - x0, rect[1] - y0, rect[2], rect[3])
            control = Control(role, value, description, element["focus"] is True)
            place = identify(role, name, description) if depth == 1 else None
            file_control(controls, strays, place, rect, control)
        # the box's text, where Wine does not read it, from the screen just after
        drawn = None
        if "box" in controls and controls["box"].value is None:
            drawn = drawn_box(self.picture())
        return WineScreen(reading.window["foreground"], controls, strays, drawn)

    def size(self):
        """The client area's size, as Windows reports it."""
        reading = self.probe.read()
        check(reading.window, f"the window is gone:\n{reading}")
        return tuple(reading.window["client"][2:])


class WineLauncher(Launcher):
    """Starts the Windows build as Launcher starts the Linux one."""

    def __init__(self, wine, probe, program):
        # The toolkit on Windows logs to the debugger unless a console is attached: to stderr
        # here, so that a warning shows where the close case looks for it. Wine has no device
        # interface for a monitor, which the toolkit warns about as it starts: that warning is
        # Wine's, not the program's.
        env = {
            "QT_FORCE_STDERR_LOGGING": "1",
            "QT_LOGGING_RULES": "qt.qpa.screen.warning=false",
        }
        super().__init__(wine.session, program, env=env)
        self.wine = wine
        self.probe = probe

    def drill_named(self, name):
        return WineDrill(self.wine, self.probe, self.program, name, env=self.env)


class Run(cases.Run):
    """What a case gets, as in the Linux cases."""

    def __init__(self, wine, probe, program, artefacts):
        self.session, self.artefacts, self.probe = wine.session, artefacts, probe
        self.launcher = WineLauncher(wine, probe, program)
        self.can_click = True


# --- cases -----------------------------------------------------------------------------------


def differing_pixels(picture, place):
    """How many pixels of the picture at place differ from the picture file it shows."""
    from PIL import Image, ImageChops

    x, y, width, height = PLACES[place]
    with Image.open(SOURCE / "window" / "pictures" / f"{place}.gif") as file:
        expected = file.convert("RGB")
    check(expected.size == (width, height), f"{place}.gif is {expected.size}, not {width}x{height}")
    shown = picture.crop((x, y, x + width, y + height))
    difference = ImageChops.difference(shown, expected)
    return sum(1 for channels in difference.getdata() if any(channels)), shown


def case_start_screen(run):
    """The window as it opens: its title, the client area's size, only the banner, 出題 and the
    credit, the focus on 出題 without help, its colours, and both pictures as drawn."""
    drill = run.start()
    reading = run.probe.read()
    window = reading.window
    check(window["title"] == TITLE, f"the title is {window['title']!r}, not {TITLE}")
    check(
        tuple(window["client"][2:]) == CLIENT_SIZE,
        f"Windows gives the client area {window['client'][2:]}, not {CLIENT_SIZE}",
    )
    check(
        drill.client_rect()[2:] == CLIENT_SIZE,
        f"the X window is {drill.client_rect()[2:]}, not {CLIENT_SIZE}",
    )
    properties = run.session.run("xprop", "-id", str(drill.window), "WM_NAME", "_NET_WM_NAME")
    check(
        f'_NET_WM_NAME(UTF8_STRING) = "{TITLE}"' in properties.stdout,
        f"the X server has another title:\n{properties.stdout}",
    )
    # the window in its frame, as on the Linux desktops: the README's picture of Wine
    picture = cases.start_screen_shown(run, drill, "wine")
    for place in ("banner", "credit"):
        wrong, shown = differing_pixels(picture, place)
        if wrong:
            shown.save(run.artefacts / f"{place}-shown.png")
        check(not wrong, f"{wrong} pixels of the {place} differ from {place}.gif")


CASES = {
    "start_screen": case_start_screen,
    "keyboard_drill": cases.case_keyboard_drill,
    "wrong_and_empty": cases.case_wrong_and_empty,
    "box_limit": cases.case_box_limit,
    "mouse_drill": cases.case_mouse_drill,
    "close": cases.case_close,
}


def wine_arguments(parser, desktop):
    """What every runner of the Windows build's window takes; desktop is the default kind."""
    parser.add_argument("--program", type=Path, required=True, help="the built velmorand.exe")
    parser.add_argument("--wine-run", type=Path, required=True, help="the build's wine-run")
    parser.add_argument("--probe", type=Path, required=True, help="the built uia_probe.exe")
    parser.add_argument(
        "--artefacts", type=Path, required=True, help="where the logs and screenshots go"
    )
    parser.add_argument("--desktop", choices=DESKTOPS, default=desktop)


def arguments(parser):
    wine_arguments(parser, "xvfb")
    parser.add_argument("cases", nargs="+", choices=sorted(CASES))


def main(args):
    if len(args.cases) > 1:
        common = [
            *("--program", str(args.program), "--wine-run", str(args.wine_run)),
            *("--probe", str(args.probe), "--artefacts", str(args.artefacts)),
            *("--desktop", args.desktop),
        ]
        return each_in_own_process({name: [*common, name] for name in args.cases})

    name = args.cases[0]
    artefacts = args.artefacts.resolve() / f"wine-{args.desktop}" / name
    print(f"{name} under Wine on {args.desktop} (logs in {artefacts})", flush=True)
    with Session(args.desktop, artefacts, accessibility=False) as session:
        wine = Wine(session, args.wine_run)
        probe = started_probe(wine, args.probe.resolve())
        CASES[name](Run(wine, probe, args.program.resolve(), artefacts))


if __name__ == "__main__":
    sys.exit(runner_main(main, arguments))
