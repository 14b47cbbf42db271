"""A private desktop for the built drill: a virtual X server, a session bus with the
accessibility bus on it, and the program in a real window, driven from outside the way a
person drives it (xdotool keys and clicks) and read the way a person or a screen reader reads
it (AT-SPI and the pixels on the screen)."""

import os
import re
import select
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import zlib
from dataclasses import dataclass
from pathlib import Path

TITLE = "Velmorand"
CLIENT_SIZE = (416, 207)

# Where each control sits in the window, in pixels: the layout table divided by 15 twips a pixel.
PLACES = {
    "banner": (8, 8, 401, 65),  # Image2
    "number": (8, 80, 153, 33),  # Label2, 第n問
    "pose": (248, 80, 81, 33),  # Command1, 出題
    "judge": (328, 80, 81, 33),  # Command2, 判定
    "row": (8, 120, 337, 49),  # Label5, the yellow backdrop of the problem
    "problem": (8, 128, 265, 41),  # Label3
    "box": (272, 128, 73, 33),  # Text1
    "mark": (352, 120, 57, 49),  # Label4
    "credit": (136, 176, 277, 26),  # Image1
}

BACKGROUND = (192, 255, 192)
RED = (255, 0, 0)
YELLOW = (255, 255, 128)

# How long anything the program does in answer to one input may take on a loaded machine.
DEADLINE = 15.0
POLL = 0.05

# Variables of the calling shell that would put the program somewhere other than this desktop.
FOREIGN_VARIABLES = (
    "WAYLAND_DISPLAY", "AT_SPI_BUS_ADDRESS", "QT_QPA_PLATFORM", "QT_QPA_PLATFORMTHEME",
    "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
    "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI", "QT_ACCESSIBILITY", "XAUTHORITY",
    "DBUS_SESSION_BUS_ADDRESS", "SESSION_MANAGER", "QT_LOGGING_RULES", "QT_DEBUG_PLUGINS",
)


ANY = object()


class Failure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(probe, what, deadline=DEADLINE):
    """Calls probe() until it returns (True, observed); raises with the last observation."""
    end = time.monotonic() + deadline
    while True:
        ok, observed = probe()
        if ok:
            return observed
        if time.monotonic() > end:
            raise Failure(f"{what}: not so after {deadline:.0f} s; last seen:\n{observed}")
        time.sleep(POLL)


# --- processes -------------------------------------------------------------------------------

class Spawned:
    """A process started in its own process group, which dies with this runner even when the
    runner is killed outright (a CTest time-out), and is ended, group and all, by its own id."""

    def __init__(self, command, env, log, cwd=None, pass_fds=(), stdout=None, pdeathsig="KILL"):
        with open(log, "wb") as sink:
            self.process = subprocess.Popen(
                ["setpriv", "--pdeathsig", pdeathsig, "--", *command],
                env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                stdout=stdout if stdout is not None else sink, stderr=sink,
                pass_fds=pass_fds, start_new_session=True)
        self.pid = self.process.pid

    def running(self):
        return self.process.poll() is None

    def end(self, grace=5.0):
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(self.pid, sig)
            except ProcessLookupError:
                break
            try:
                self.process.wait(timeout=grace)
            except subprocess.TimeoutExpired:
                continue
            # what the leader started may outlive it; the group's id stays taken while it does
            try:
                os.killpg(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            break


def read_line(fd, deadline, what):
    data = b""
    end = time.monotonic() + deadline
    while not data.endswith(b"\n"):
        left = end - time.monotonic()
        check(left > 0, f"{what}: nothing after {deadline:.0f} s")
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            chunk = os.read(fd, 256)
            check(chunk, f"{what}: the process ended first")
            data += chunk
    return data.decode().strip()


class Desktop:
    """Xvfb, a session bus and the accessibility bus, all private to one run."""

    def __init__(self, artefacts: Path):
        self.artefacts = artefacts
        self.artefacts.mkdir(parents=True, exist_ok=True)
        self.processes = []
        self.runtime = Path(tempfile.mkdtemp(prefix="velmorand-window-"))  # mode 0700
        self.env = {k: v for k, v in os.environ.items() if k not in FOREIGN_VARIABLES}
        self.env["XDG_RUNTIME_DIR"] = str(self.runtime)

    def start(self):
        for tool, package in (("Xvfb", "xvfb"), ("xdotool", "xdotool"), ("xprop", "x11-utils"),
                              ("xwininfo", "x11-utils"), ("dbus-daemon", "dbus"),
                              ("setpriv", "util-linux")):
            check(shutil.which(tool), f"{tool} is missing: install the Debian package {package}")
        check(Path("/usr/libexec/at-spi-bus-launcher").exists(),
              "at-spi-bus-launcher is missing: install the Debian package at-spi2-core")

        read_end, write_end = os.pipe()
        try:
            self.processes.append(Spawned(
                ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-noreset",
                 "-screen", "0", "1024x768x24"],
                self.env, self.artefacts / "xvfb.log", pass_fds=(write_end,)))
            os.close(write_end)
            self.display = ":" + read_line(read_end, 30, "Xvfb's display number")
        finally:
            os.close(read_end)
        self.env["DISPLAY"] = self.display

        read_end, write_end = os.pipe()
        try:
            self.processes.append(Spawned(
                ["dbus-daemon", "--session", "--nofork", f"--print-address={write_end}"],
                self.env, self.artefacts / "session-bus.log", pass_fds=(write_end,)))
            os.close(write_end)
            self.bus = read_line(read_end, 30, "the session bus's address")
        finally:
            os.close(read_end)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus

        # Started here rather than activated, so that it is ours to end; it starts the
        # accessibility bus, on which the registry is activated. Neither of those dies with the
        # launcher, so a shell holds the group together and ends it all when this runner dies.
        self.processes.append(Spawned(
            ["sh", "-c", 'trap "kill -KILL 0" TERM; '
             "/usr/libexec/at-spi-bus-launcher --launch-immediately & wait"],
            self.env, self.artefacts / "accessibility-bus.log", pdeathsig="TERM"))
        self._wait_for_accessibility_bus()

        # The reading side of AT-SPI in this process finds the buses through these.
        os.environ.clear()
        os.environ.update(self.env)

    def _wait_for_accessibility_bus(self):
        import gi
        gi.require_version("Gio", "2.0")
        from gi.repository import Gio, GLib

        connection = Gio.DBusConnection.new_for_address_sync(
            self.bus, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

        def probe():
            reply = connection.call_sync(
                "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "NameHasOwner", GLib.Variant("(s)", ("org.a11y.Bus",)), None,
                Gio.DBusCallFlags.NONE, -1, None)
            owned = reply.unpack()[0]
            return owned, "org.a11y.Bus has no owner on the session bus"

        try:
            wait_until(probe, "the accessibility bus is up", 30)
        finally:
            connection.close_sync(None)

    def run(self, *command, check_status=True):
        result = subprocess.run(command, env=self.env, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=60)
        if check_status:
            check(result.returncode == 0,
                  f"{' '.join(command)} failed ({result.returncode}): {result.stderr.strip()}")
        return result

    def stop(self):
        for process in reversed(self.processes):
            process.end()
        self.processes.clear()
        shutil.rmtree(self.runtime, ignore_errors=True)


# --- what is on the screen -------------------------------------------------------------------

@dataclass(frozen=True)
class Control:
    role: str
    value: str  # a text box's text, otherwise the accessible name
    focused: bool


class Screen:
    """One reading of the window through AT-SPI: the showing controls by their place."""

    def __init__(self, active, controls, strays):
        self.active = active
        self.controls = controls  # place -> Control, only those showing
        self.strays = strays  # showing controls at no known place

    @property
    def showing(self):
        return set(self.controls)

    @property
    def focus(self):
        """The place of the focused control, None for none, a tuple if more claim it."""
        focused = tuple(place for place, control in self.controls.items() if control.focused)
        return focused[0] if len(focused) == 1 else (focused or None)

    def value(self, place):
        control = self.controls.get(place)
        return control.value if control else None

    def __str__(self):
        lines = [f"  window {'active' if self.active else 'not active'}"]
        for place in PLACES:
            control = self.controls.get(place)
            if control:
                lines.append(f"  {place:8} {control.role:12} {control.value!r}"
                             f"{'  <focus>' if control.focused else ''}")
        lines += [f"  stray: {stray}" for stray in self.strays]
        return "\n".join(lines)


class Picture:
    """The window's client area as it is on the screen."""

    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, pixels  # packed RGB

    def at(self, x, y):
        offset = 3 * (y * self.width + x)
        return tuple(self.pixels[offset:offset + 3])

    def count(self, rect, wanted):
        x0, y0, w, h = rect
        return sum(1 for y in range(y0, y0 + h) for x in range(x0, x0 + w) if wanted(self.at(x, y)))

    def save_png(self, path: Path):
        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        stride = 3 * self.width
        # each row behind a filter byte of 0: stored as it is
        raw = b"".join(b"\0" + self.pixels[y * stride:(y + 1) * stride] for y in range(self.height))
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)  # 8-bit RGB
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                         + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


# --- the program -----------------------------------------------------------------------------

# xdotool's names for the characters a pupil types
KEY_NAMES = {"-": "minus", "+": "plus", ".": "period", " ": "space"}


class Drill:
    """The built program in its window on a Desktop."""

    def __init__(self, desktop: Desktop, program: Path, label="program"):
        self.desktop = desktop
        self.out_log = desktop.artefacts / f"{label}.stdout"
        self.err_log = desktop.artefacts / f"{label}.stderr"
        env = dict(desktop.env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        # the program as the README starts it: the binary and no arguments
        with open(self.out_log, "wb") as out:
            self.spawned = Spawned([str(program)], env, self.err_log, cwd=desktop.artefacts,
                                   stdout=out)
        desktop.processes.append(self.spawned)
        self.window = None
        self.frame = None

    # finding the window

    def wait_for_window(self):
        self.window = wait_until(self._probe_window, f"a window titled {TITLE}")
        self.frame = wait_until(self._probe_frame, "the window seen through AT-SPI")
        return self.window

    def _probe_window(self):
        check(self.spawned.running(), "the program ended before showing its window")
        found = self.desktop.run("xdotool", "search", "--onlyvisible", "--pid",
                                 str(self.spawned.pid), "--name", f"^{TITLE}$",
                                 check_status=False).stdout.split()
        if len(found) == 1:
            return True, int(found[0])
        return False, f"windows titled {TITLE}: {found}"

    def _probe_frame(self):
        import pyatspi

        names = []
        for application in pyatspi.Registry.getDesktop(0):
            if application is None:
                continue
            names.append(f"{application.name} ({application.get_process_id()})")
            if application.name != "velmorand" or application.get_process_id() != self.spawned.pid:
                continue
            application.set_cache_mask(0)  # read live values, never what an event left behind
            for child in application:
                if child is not None and child.name == TITLE:
                    return True, child
        return False, f"applications on the accessibility bus: {names}"

    # reading

    def read(self) -> Screen:
        import pyatspi

        frame = self.frame
        frame.clear_cache()
        active = frame.getState().contains(pyatspi.STATE_ACTIVE)
        controls, strays = {}, []
        for child in frame:
            states = child.getState()
            if not all(states.contains(s) for s in (pyatspi.STATE_SHOWING, pyatspi.STATE_VISIBLE)):
                continue
            box = child.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
            rect = (box.x, box.y, box.width, box.height)
            role = child.getRoleName()
            if role == "text":
                text = child.queryText()
                value = text.getText(0, text.characterCount)
            else:
                value = child.name
            control = Control(role, value, states.contains(pyatspi.STATE_FOCUSED))
            place = next((p for p, r in PLACES.items() if r == rect), None)
            if place is None or place in controls:
                strays.append(f"{role} {value!r} at {rect}")
            else:
                controls[place] = control
        return Screen(active, controls, strays)

    def wait_for(self, what, *, showing=None, focus=ANY, active=None, **values):
        """Waits until the screen reads as described: the set of showing places, the place
        with the focus (None: no control has it), and the value at any place by name."""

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
                if screen.value(place) != expected:
                    wrong.append(f"{place} reads {screen.value(place)!r} instead of {expected!r}")
            return (True, screen) if not wrong else (False, "\n".join(wrong) + "\n" + str(screen))

        return wait_until(probe, what)

    def picture(self) -> Picture:
        from Xlib import X, display

        connection = display.Display(self.desktop.display)
        try:
            window = connection.create_resource_object("window", self.window)
            width, height = CLIENT_SIZE
            image = window.get_image(0, 0, width, height, X.ZPixmap, 0xFFFFFFFF)
            check(image.depth == 24 and len(image.data) == 4 * width * height,
                  f"unexpected image format: depth {image.depth}, {len(image.data)} bytes")
            data = image.data
            rgb = bytearray(3 * width * height)
            # 32 bits a pixel, least significant byte first: blue, green, red, padding
            rgb[0::3] = data[2::4]
            rgb[1::3] = data[1::4]
            rgb[2::3] = data[0::4]
            return Picture(width, height, bytes(rgb))
        finally:
            connection.close()

    def wait_for_picture(self, what, test):
        """Waits until test(picture) holds: painting lags behind what AT-SPI reports."""
        last = None

        def probe():
            nonlocal last
            last = self.picture()
            return test(last), "the picture in failed-picture.png"

        try:
            wait_until(probe, what)
        except Failure:
            if last is not None:
                last.save_png(self.desktop.artefacts / "failed-picture.png")
            raise
        return last

    # input, as a person gives it

    def focus_window(self):
        # what a click on the title bar would do if there were a window manager
        self.desktop.run("xdotool", "windowfocus", "--sync", str(self.window))

    def keys(self, *names):
        self.desktop.run("xdotool", "key", "--delay", "30", *names)

    def type(self, text):
        self.keys(*(KEY_NAMES.get(c, c) for c in text))

    def click(self, place):
        x, y, w, h = PLACES[place]
        # no --sync: it waits for a move even when the pointer is already there; the server
        # handles the move before the click anyway
        self.desktop.run("xdotool", "mousemove", "--window", str(self.window),
                         str(x + w // 2), str(y + h // 2), "click", "1")

    def request_close(self):
        """What a window manager sends when the close button is pressed."""
        from Xlib import X, display, protocol

        connection = display.Display(self.desktop.display)
        try:
            window = connection.create_resource_object("window", self.window)
            protocols = connection.intern_atom("WM_PROTOCOLS")
            delete = connection.intern_atom("WM_DELETE_WINDOW")
            event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                                 data=(32, [delete, X.CurrentTime, 0, 0, 0]))
            window.send_event(event, event_mask=X.NoEventMask)
            # a round trip: with only a flush before closing, the request was now and then lost
            connection.sync()
        finally:
            connection.close()

    def wait_for_exit(self, deadline=DEADLINE):
        try:
            return self.spawned.process.wait(timeout=deadline)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program still runs {deadline:.0f} s after the close request")

    def output(self):
        return self.out_log.read_bytes(), self.err_log.read_bytes()

    # the window as the X server knows it

    def x_properties(self, *names):
        return self.desktop.run("xprop", "-id", str(self.window), *names).stdout

    def x_geometry(self):
        info = self.desktop.run("xwininfo", "-id", str(self.window)).stdout
        width = int(re.search(r"^\s*Width: (\d+)", info, re.M).group(1))
        height = int(re.search(r"^\s*Height: (\d+)", info, re.M).group(1))
        return width, height
