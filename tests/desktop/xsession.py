"""A private desktop for the real-window tests: a virtual X server and, on request, a D-Bus
session with the accessibility bus, so that nothing of the machine's own desktop is touched.

Every process started here is ended by its pid on leaving the session, also when a test fails:
those started directly, and the accessibility bus and registry that D-Bus starts on demand.
"""

import os
import select
import signal
import shutil
import subprocess
import tempfile
import time

XVFB_SCREEN = "1280x1024x24"


class SessionError(RuntimeError):
    pass


def wait_for(condition, timeout, what, interval=0.05):
    """Polls `condition` until it returns something true, or fails after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise SessionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def _read_line_from(fd, timeout, what):
    """One line a child writes to the pipe `fd`: how Xvfb and dbus-daemon say where they are."""
    deadline = time.monotonic() + timeout
    data = b""
    while not data.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise SessionError(f"timed out waiting for {what}")
        chunk = os.read(fd, 4096)
        if not chunk:
            raise SessionError(f"{what}: the process ended without saying")
        data += chunk
    return data.decode().strip()


def _stat(pid):
    """(state, parent pid) of a process, from /proc; None once it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            # the name in parentheses may hold spaces: the fields follow the last ')'
            fields = stat.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    return fields[0], int(fields[1])


def _alive(pid):
    stat = _stat(pid)
    return stat is not None and stat[0] != "Z"


def _children(pid):
    return [int(entry) for entry in os.listdir("/proc")
            if entry.isdigit() and (_stat(int(entry)) or ("", 0))[1] == pid]


def _end(pid):
    """Ends a process that is not our child, by its pid: politely, then by force."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.kill(pid, sig)
        except ProcessLookupError:
            return
        deadline = time.monotonic() + 5
        while _alive(pid) and time.monotonic() < deadline:
            time.sleep(0.02)
        if not _alive(pid):
            return


class Session:
    def __init__(self, accessibility=False, screen=XVFB_SCREEN):
        self.accessibility = accessibility
        self.screen = screen
        self.services = []  # Popen: Xvfb, dbus-daemon, in the order started
        self.programs = []  # Popen: whatever a test starts on this desktop
        self.env = {}
        self._accessibility_bus = None
        self._runtime_dir = None

    # --- starting -------------------------------------------------------------------------------

    def __enter__(self):
        try:
            # Qt, D-Bus and the accessibility bus keep their sockets here, not in the user's own
            self._runtime_dir = tempfile.mkdtemp(prefix="velmorand-desktop-")
            self.env["XDG_RUNTIME_DIR"] = self._runtime_dir
            self._start_x()
            if self.accessibility:
                self._start_dbus()
                self._start_accessibility_bus()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def _start_reporting(self, argv, option, what, **kwargs):
        """Starts a service that writes where it can be reached to the descriptor it is given."""
        read, write = os.pipe()
        try:
            self.services.append(subprocess.Popen(
                [*argv, option.format(write)], pass_fds=(write,), stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kwargs))
            os.close(write)
            write = -1
            return _read_line_from(read, 30, what)
        finally:
            os.close(read)
            if write >= 0:
                os.close(write)

    def _start_x(self):
        number = self._start_reporting(
            ["Xvfb", "-screen", "0", self.screen, "-nolisten", "tcp", "-noreset", "-displayfd"],
            "{}", "Xvfb to report its display")
        self.env["DISPLAY"] = f":{number}"

    def _start_dbus(self):
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self._start_reporting(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile"], "--print-address={}",
            "dbus-daemon to report its address", env=self.environment())

    def _dbus(self, bus, *args):
        result = subprocess.run(["dbus-send", bus, "--print-reply=literal", *args],
                                env=self.environment(), capture_output=True, text=True,
                                timeout=10)
        return result.stdout.strip() if result.returncode == 0 else None

    def _start_accessibility_bus(self):
        # asking for the bus's address starts it, through the session bus's own activation
        self._accessibility_bus = wait_for(
            lambda: self._dbus("--session", "--dest=org.a11y.Bus", "/org/a11y/bus",
                               "org.a11y.Bus.GetAddress"),
            30, "the accessibility bus")

    def _owner_pid(self, bus, name):
        reply = self._dbus(bus, "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus.GetConnectionUnixProcessID", f"string:{name}")
        return int(reply.split()[-1]) if reply else None

    def _accessibility_pids(self):
        """The registry, the accessibility bus's daemon and its launcher, deepest first: D-Bus
        started them, so they are no children of ours."""
        if not self._accessibility_bus:
            return []
        registry = self._owner_pid(f"--bus={self._accessibility_bus}", "org.a11y.atspi.Registry")
        launcher = self._owner_pid("--session", "org.a11y.Bus")
        pids = [registry] if registry else []
        if launcher:
            pids += _children(launcher) + [launcher]
        return pids

    def environment(self, **extra):
        """The environment for a program of this desktop: the caller's own, less anything that
        would lead it to another display or bus or change how Qt draws."""
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("QT_", "DBUS_", "AT_SPI", "WAYLAND", "XDG_SESSION"))
               and key not in ("DISPLAY", "XAUTHORITY", "XDG_RUNTIME_DIR", "SESSION_MANAGER")}
        env.update(self.env)
        env["QT_QPA_PLATFORM"] = "xcb"
        env.update(extra)
        return env

    def start(self, argv, **extra_env):
        """Starts a program on this desktop, its output collected; ended with the session."""
        program = subprocess.Popen(argv, env=self.environment(**extra_env),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT)
        self.programs.append(program)
        return program

    # --- the X side -----------------------------------------------------------------------------

    def xdotool(self, *args, check=True):
        result = subprocess.run(["xdotool", *args], env=self.environment(),
                                capture_output=True, text=True, timeout=30)
        if check and result.returncode != 0:
            raise SessionError(f"xdotool {' '.join(args)}: {result.stderr.strip()}")
        return result.stdout.strip()

    def find_window(self, pid, name="Velmorand", timeout=30):
        """The id of the mapped top-level window titled `name` that belongs to process `pid`."""
        def search():
            found = self.xdotool("search", "--onlyvisible", "--name", f"^{name}$", check=False)
            for window in found.split():
                if self.xdotool("getwindowpid", window, check=False) == str(pid):
                    return window
            return None

        return wait_for(search, timeout, f"a window named {name} of process {pid}")

    def window_geometry(self, window):
        """(x, y, width, height) of a window, in the screen's device pixels."""
        values = dict(line.split("=", 1) for line in
                      self.xdotool("getwindowgeometry", "--shell", window).splitlines())
        return tuple(int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))

    def close_window(self, window):
        """Asks a window to close the way a window manager does: WM_DELETE_WINDOW."""
        from Xlib import X, display, protocol

        screen = display.Display(self.env["DISPLAY"])
        try:
            target = screen.create_resource_object("window", int(window))
            message = protocol.event.ClientMessage(
                window=target, client_type=screen.intern_atom("WM_PROTOCOLS"),
                data=(32, [screen.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
            target.send_event(message, event_mask=X.NoEventMask)
            screen.sync()
        finally:
            screen.close()

    def screenshot(self, window):
        """What a window shows, as a PIL image in device pixels (no compositor: straight from
        the X server's frame buffer)."""
        from PIL import Image
        from Xlib import X, display

        screen = display.Display(self.env["DISPLAY"])
        try:
            target = screen.create_resource_object("window", int(window))
            size = target.get_geometry()
            raw = target.get_image(0, 0, size.width, size.height, X.ZPixmap, 0xFFFFFFFF)
        finally:
            screen.close()
        return Image.frombytes("RGB", (size.width, size.height), raw.data, "raw", "BGRX")

    # --- ending ---------------------------------------------------------------------------------

    def close(self):
        for program in self.programs:
            _stop(program)
        for pid in self._accessibility_pids():
            _end(pid)
        # the bus before the X server it may have been told about
        for service in reversed(self.services):
            _stop(service)
        self.programs.clear()
        self.services.clear()
        self._accessibility_bus = None
        if self._runtime_dir:
            shutil.rmtree(self._runtime_dir, ignore_errors=True)
            self._runtime_dir = None


def _stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    if process.stdout:
        process.stdout.close()
