"""A private desktop for one real-window test: a display of a chosen kind, a session bus with the
accessibility bus on it, and every process the test starts on them, all ended when the test ends,
also when it fails or is killed.

Kinds: a bare Xvfb; Xvfb with the window managers openbox, xfwm4 or KWin; a headless sway with
programs on native Wayland; GNOME's mutter nested in an Xvfb with programs on native Wayland,
where the program draws its own title bar; and KDE's KWin on Wayland nested the same way, which
draws the frame. Nothing of the machine's own desktop is used or touched.

    with Session("openbox", artefacts) as session:
        program = session.spawn(["velmorand"], "velmorand")

AT-SPI binds a process to the first accessibility bus it reads: a process that reads the screen
over AT-SPI runs one session with accessibility, no more (each_in_own_process runs a runner once
for each of its sessions).
"""

import argparse
import os
import pwd
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback
from pathlib import Path

WAYLAND_KINDS = ("sway", "mutter", "kwin_wayland")
KINDS = ("xvfb", "openbox", "xfwm4", "kwin", *WAYLAND_KINDS)

# How long anything a program does in answer to one input may take on a loaded machine.
DEADLINE = 15.0
POLL = 0.05

# Sessions are recognised by their runtime folder, which every process they start inherits.
RUNTIME_PREFIX = "velmorand-session-"

# The user that runs desktops which refuse root (sway, mozc): nobody.
UNPRIVILEGED = 65534


class Failure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Pending(str):
    """What a probe saw when the condition did not hold yet: false, and said in the failure."""

    def __bool__(self):
        return False


def wait_for(probe, what, deadline=DEADLINE):
    """Calls probe() until it returns something true, and returns that."""
    end = time.monotonic() + deadline
    while True:
        seen = probe()
        if seen:
            return seen
        if time.monotonic() > end:
            detail = f"; last seen:\n{seen}" if isinstance(seen, Pending) and str(seen) else ""
            raise Failure(f"{what}: not so after {deadline:.0f} s{detail}")
        time.sleep(POLL)


def desktop_arguments(parser):
    """What every runner that drives the program on a desktop takes."""
    parser.add_argument("--program", type=Path, required=True, help="the built velmorand")
    parser.add_argument(
        "--artefacts", type=Path, required=True, help="where the logs and screenshots go"
    )
    parser.add_argument("--desktop", choices=KINDS, default="xvfb")


def runner_main(body, add_arguments, *, unprivileged=False):
    """The one entry of every test runner; returns its exit status.

    Reads the command line (add_arguments(parser) says what it takes besides nothing), runs the
    whole runner again as nobody where asked, leaves through the sessions' cleanup when CTest
    ends it with TERM, and reports: body(args) returns None when the test passed, or an exit
    status of its own (77: skipped); a Failure fails it with its message, anything else with its
    traceback."""
    parser = argparse.ArgumentParser(description=sys.modules["__main__"].__doc__.splitlines()[0])
    add_arguments(parser)
    args = parser.parse_args()
    if unprivileged:
        as_unprivileged_user(artefacts=args.artefacts, program=args.program)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    try:
        status = body(args)
    except Failure as failure:
        print(f"FAIL: {failure}")
        return 1
    except Exception:
        traceback.print_exc(file=sys.stdout)
        print("FAIL")
        return 1
    if status is None:
        print("PASS")
        return 0
    return status


def each_in_own_process(runs):
    """Runs the calling runner again for each of runs (a name, and the command line to run it
    with), one after the other, each in a process of its own: AT-SPI binds a process to the first
    accessibility bus it reads, so that one process reads one session only. Says how many
    passed; returns, as a runner's body does, None when every one did."""
    failed = []
    for name, arguments in runs.items():
        command = [sys.executable, os.path.abspath(sys.argv[0]), *arguments]
        if subprocess.run(command, stdin=subprocess.DEVNULL).returncode != 0:
            failed.append(name)
    print(
        f"{len(runs) - len(failed)} of {len(runs)} passed"
        + (f"; failed: {' '.join(failed)}" if failed else "")
    )
    return 1 if failed else None


def as_unprivileged_user(artefacts=None, program=None, programs=(), outputs=()):
    """Runs the calling script again as nobody when it runs as root, and exits with its status.

    sway and mozc refuse root, and a pupil's desktop is no root session: such tests run whole as
    an unprivileged user, display, buses and program alike. The build tree may lie in a folder
    nobody can enter (a clone in a fresh mktemp -d is 0700), so the program is copied to a
    staging folder and the artefacts are written there and copied back. The script must take
    them as --program PATH and --artefacts PATH. Further programs (each an argument of its own,
    alone or as NAME=PATH) are staged alike, and files the script writes (outputs, each an
    argument) are written in the staging folder and copied back."""
    if os.geteuid() != 0:
        return
    stage = Path(tempfile.mkdtemp(prefix="velmorand-unprivileged-"))
    try:
        stage.chmod(0o755)
        argv = [sys.executable, os.path.abspath(sys.argv[0]), *sys.argv[1:]]
        if program is not None and "--program" in argv:
            staged = stage / Path(program).name
            shutil.copy2(program, staged)
            argv[argv.index("--program") + 1] = str(staged)
        for path in programs:
            staged = stage / Path(path).name
            shutil.copy2(path, staged)
            argv = [_with_path_replaced(word, path, staged) for word in argv]
        staged_outputs = {}
        for path in outputs:
            staged = stage / f"output-{len(staged_outputs)}"
            staged.touch()
            os.chown(staged, UNPRIVILEGED, UNPRIVILEGED)
            argv = [str(staged) if word == path else word for word in argv]
            staged_outputs[staged] = path
        staged_artefacts = None
        if artefacts is not None and "--artefacts" in argv:
            staged_artefacts = stage / "artefacts"
            staged_artefacts.mkdir()
            os.chown(staged_artefacts, UNPRIVILEGED, UNPRIVILEGED)
            argv[argv.index("--artefacts") + 1] = str(staged_artefacts)
        elif artefacts is not None:
            # not passed on the command line: made writable where it is
            Path(artefacts).mkdir(parents=True, exist_ok=True)
            for path in (Path(artefacts), *Path(artefacts).rglob("*")):
                os.chown(path, UNPRIVILEGED, UNPRIVILEGED)
        # the scripts, and the desktop entry they compare the window with, must be readable
        script = Path(argv[1])
        if _hidden_from_others(script):
            source = next(folder for folder in script.parents if (folder / "tests").is_dir())
            for folder in ("tests", "packaging", "bench"):
                shutil.copytree(
                    source / folder,
                    stage / folder,
                    ignore=shutil.ignore_patterns("__pycache__", "*.cpp", "*.h"),
                )
            argv[1] = str(stage / script.relative_to(source))
        env = {k: v for k, v in os.environ.items() if k not in ("HOME", "XDG_RUNTIME_DIR")}
        env.update(HOME="/nonexistent", PYTHONDONTWRITEBYTECODE="1")
        if argv[1].startswith(str(stage)):
            env.update(PYTHONPATH=str(stage / "tests" / "session"))
            # a sanitizer's suppressions file among the tests: the staged copy's
            for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
                if name in env:
                    env[name] = env[name].replace(f"{source}/tests/", f"{stage}/tests/")
        child = subprocess.Popen(
            [
                "setpriv",
                f"--reuid={UNPRIVILEGED}",
                f"--regid={UNPRIVILEGED}",
                "--clear-groups",
                "--pdeathsig",
                "KILL",
                "--",
                *argv,
            ],
            env=env,
            stdin=subprocess.DEVNULL,
            cwd=stage,
        )
        # a CTest time-out ends the runner with TERM: pass it on so the child cleans up
        signal.signal(signal.SIGTERM, lambda *_: child.send_signal(signal.SIGTERM))
        status = child.wait()
        if staged_artefacts is not None:
            shutil.copytree(staged_artefacts, artefacts, dirs_exist_ok=True)
        for staged, path in staged_outputs.items():
            shutil.copyfile(staged, path)
    finally:
        shutil.rmtree(stage, ignore_errors=True)
    sys.exit(status)


def _with_path_replaced(word, path, replacement):
    """word, or NAME=word, with path in it replaced."""
    name, equals, value = word.partition("=")
    if word == path:
        return str(replacement)
    return f"{name}={replacement}" if equals and value == path else word


def _hidden_from_others(path):
    """Whether some folder above path keeps other users out."""
    for folder in Path(path).resolve().parents:
        if not folder.stat().st_mode & 0o001:
            return True
    return False


# --- processes -----------------------------------------------------------------------------------


class Process:
    """A program of the session, in its own process group, which dies with the runner even when
    the runner is killed outright, and is ended group and all."""

    def __init__(self, argv, env, artefacts, name, cwd=None, pass_fds=()):
        self.name = name
        self.stdout_path = artefacts / f"{name}.stdout"
        self.stderr_path = artefacts / f"{name}.stderr"
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.process = subprocess.Popen(
                ["setpriv", "--pdeathsig", "KILL", "--", *argv],
                env=env,
                cwd=cwd,
                stdin=subprocess.DEVNULL,
                stdout=out,
                stderr=err,
                pass_fds=pass_fds,
                start_new_session=True,
            )
        self.pid = self.process.pid

    def running(self):
        return self.process.poll() is None

    def wait(self, deadline=DEADLINE):
        try:
            return self.process.wait(timeout=deadline)
        except subprocess.TimeoutExpired:
            raise Failure(f"{self.name} still runs after {deadline:.0f} s") from None

    def signal_group(self, sig):
        try:
            os.killpg(self.pid, sig)
        except ProcessLookupError:
            pass

    def end(self, grace=5.0):
        if self.running():
            self.signal_group(signal.SIGTERM)
            try:
                self.process.wait(timeout=grace)
            except subprocess.TimeoutExpired:
                pass
        # what the leader started may outlive it
        self.signal_group(signal.SIGKILL)
        if self.running():
            self.process.kill()
            self.process.wait()

    def output(self):
        return self.stdout_path.read_bytes(), self.stderr_path.read_bytes()


def _read_line(fd, deadline, what):
    data = b""
    end = time.monotonic() + deadline
    while not data.endswith(b"\n"):
        left = end - time.monotonic()
        check(left > 0, f"{what}: nothing after {deadline:.0f} s")
        if select.select([fd], [], [], left)[0]:
            chunk = os.read(fd, 256)
            check(chunk, f"{what}: the process ended first")
            data += chunk
    return data.decode().strip()


def _processes_of_runtime(test):
    """Processes of this user whose runtime folder passes test(folder)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            environ = Path(f"/proc/{entry}/environ").read_bytes()
        except OSError:
            continue
        for variable in environ.split(b"\0"):
            if variable.startswith(b"XDG_RUNTIME_DIR="):
                folder = variable.split(b"=", 1)[1].decode(errors="replace")
                if Path(folder).name.startswith(RUNTIME_PREFIX) and test(folder):
                    found.append(int(entry))
                break
    return found


def _abandoned(folder):
    # A folder that this file system does not have belongs to a session in another root (a
    # chroot sharing the machine's process list): not this runner's to end.
    if not Path(folder).is_dir():
        return False
    try:
        owner = int(Path(folder, "owner").read_text())
    except (OSError, ValueError):
        return True
    return owner != os.getpid() and not Path(f"/proc/{owner}").exists()


def _kill(pids):
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass


# --- the session ---------------------------------------------------------------------------------


class Session:
    def __init__(
        self,
        kind,
        artefacts,
        *,
        screen="1024x768x24",
        accessibility=True,
        spare_keys="",
        protocol_log=False,
    ):
        check(kind in KINDS, f"no desktop kind {kind!r}; kinds: {', '.join(KINDS)}")
        self.kind = kind
        self.wayland = kind in WAYLAND_KINDS
        # A Wayland compositor's log of every message, in its stderr file: what the benchmarks
        # see a program's window by, from outside the program.
        self.protocol_log = {"WAYLAND_DEBUG": "server"} if protocol_log else {}
        self.artefacts = Path(artefacts).resolve()
        self.screen = screen
        self.accessibility = accessibility
        # characters that no keyboard has, each given a key of its own for the whole session
        self.spare_keys = spare_keys
        self.processes = []
        self.runtime = None
        self.home = None
        self.env = {}
        self.window_manager = None
        self.keyboard = None

    # starting

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, exc_type, *exc):
        # A failure's evidence in the test's own output, which CI keeps: the artefacts folder
        # may not outlive the machine.
        if exc_type is not None:
            self.print_logs()
        self.stop()
        return False

    def print_logs(self, lines=20):
        """The last lines of what every program of the session printed."""
        for path in sorted(self.artefacts.glob("*.std*")):
            try:
                tail = path.read_text(errors="replace").splitlines()[-lines:]
            except OSError:
                continue
            if tail:
                print(f"--- the last {len(tail)} lines of {path.name}:")
                print("\n".join(f"    {line}" for line in tail), flush=True)

    def start(self):
        self.artefacts.mkdir(parents=True, exist_ok=True)
        # processes of sessions whose runner was killed before it could end them
        _kill(_processes_of_runtime(_abandoned))
        self.runtime = Path(tempfile.mkdtemp(prefix=RUNTIME_PREFIX))  # mode 0700
        (self.runtime / "owner").write_text(str(os.getpid()))
        self.home = self.runtime / "home"
        (self.home / ".config").mkdir(parents=True, mode=0o700)
        # the sanitizers' options, for a program built with them
        keep = (
            "PATH",
            "LANG",
            "LC_ALL",
            "TERM",
            "TZ",
            "PYTHONDONTWRITEBYTECODE",
            "ASAN_OPTIONS",
            "UBSAN_OPTIONS",
            "LSAN_OPTIONS",
            # the Wine prefix a Windows build's programs run in
            "VELMORAND_WINEPREFIX",
        )
        self.env = {k: v for k, v in os.environ.items() if k in keep}
        self.env.setdefault("PATH", "/usr/local/bin:/usr/bin:/bin")
        self.env.update(
            XDG_RUNTIME_DIR=str(self.runtime),
            HOME=str(self.home),
            USER=pwd.getpwuid(os.getuid()).pw_name,
            XDG_SESSION_TYPE="tty",
        )

        self._start_session_bus()
        if self.accessibility:
            self._start_accessibility_bus()
        if self.kind == "sway":
            self._start_sway()
            self._tell_bus("WAYLAND_DISPLAY", "QT_QPA_PLATFORM")
        else:
            self._start_xvfb()
            # before any compositor, which may read the keyboard's map only as it starts
            self._bind_spare_keys()
            # what the session bus starts on demand (KWin's shortcut daemon, xfwm4's settings)
            # must find the display too
            self._tell_bus("DISPLAY", "QT_QPA_PLATFORM")
            if self.kind == "mutter":
                self._start_mutter()
            elif self.kind == "kwin_wayland":
                self._start_kwin_wayland()
            elif self.kind != "xvfb":
                self._start_window_manager()
        self.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"

        # pyatspi in this process reads this desktop through these
        for variable in (
            "DISPLAY",
            "WAYLAND_DISPLAY",
            "DBUS_SESSION_BUS_ADDRESS",
            "AT_SPI_BUS_ADDRESS",
            "XDG_RUNTIME_DIR",
            "HOME",
        ):
            os.environ.pop(variable, None)
        os.environ.update(
            {
                k: v
                for k, v in self.env.items()
                if k
                in (
                    "DISPLAY",
                    "WAYLAND_DISPLAY",
                    "DBUS_SESSION_BUS_ADDRESS",
                    "XDG_RUNTIME_DIR",
                    "HOME",
                )
            }
        )

    def _spawn_service(self, argv, name, report=False, env=None):
        """Starts a service. With report, "{fd}" in argv names a descriptor on which the service
        writes where it can be reached, and that line is returned."""
        if not report:
            process = Process(argv, env or self.env, self.artefacts, name)
            self.processes.append(process)
            return process
        read_end, write_end = os.pipe()
        try:
            argv = [word.replace("{fd}", str(write_end)) for word in argv]
            process = Process(argv, env or self.env, self.artefacts, name, pass_fds=(write_end,))
            self.processes.append(process)
            os.close(write_end)
            write_end = -1
            return _read_line(read_end, 30, f"{name} to say where it is")
        finally:
            os.close(read_end)
            if write_end >= 0:
                os.close(write_end)

    def _start_session_bus(self):
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self._spawn_service(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address={fd}"],
            "session-bus",
            report=True,
        )

    def _tell_bus(self, *names):
        pairs = ",".join(f"{name},{self.env[name]}" for name in names)
        self.run(
            "dbus-send",
            "--session",
            "--dest=org.freedesktop.DBus",
            "--type=method_call",
            "--print-reply",
            "/org/freedesktop/DBus",
            "org.freedesktop.DBus.UpdateActivationEnvironment",
            f"dict:string:string:{pairs}",
        )

    def _start_accessibility_bus(self):
        # Started here rather than activated, so that it is ours to end; the registry is
        # activated on the accessibility bus and carries this session's runtime folder.
        self._spawn_service(
            ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], "accessibility-bus"
        )
        wait_for(
            lambda: self.bus_name_has_owner("org.a11y.Bus") or Pending("org.a11y.Bus has no owner"),
            "the accessibility bus",
            30,
        )

    def _start_xvfb(self):
        number = self._spawn_service(
            [
                "Xvfb",
                "-nolisten",
                "tcp",
                "-noreset",
                "-screen",
                "0",
                self.screen,
                "-displayfd",
                "{fd}",
            ],
            "xvfb",
            report=True,
        )
        self.env["DISPLAY"] = f":{number}"
        self.env["QT_QPA_PLATFORM"] = "xcb"

    def _start_window_manager(self):
        commands = {
            "openbox": ["openbox", "--sm-disable"],
            "xfwm4": ["xfwm4", "--compositor=off", "--sm-client-disable"],
            # KWin draws no frame without its decoration plugin (kwin-style-breeze), and wants
            # no compositing on a server without OpenGL
            "kwin": ["kwin_x11", "--no-kactivities", "--lock"],
        }
        env = dict(self.env)
        if self.kind == "kwin":
            env.update(KWIN_COMPOSE="N", QT_QPA_PLATFORM="xcb")
        self._spawn_service(commands[self.kind], self.kind, env=env)

        def managed():
            # a window manager announces itself on the root window once it manages the screen
            root = self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check_status=False)
            match = re.search(r"window id # (0x[0-9a-f]+)", root.stdout)
            if not match:
                return Pending(root.stdout + root.stderr)
            name = self.run("xprop", "-id", match[1], "_NET_WM_NAME", check_status=False).stdout
            return name if "=" in name else Pending(name)

        self.window_manager = wait_for(managed, f"{self.kind} to manage the screen", 30)
        self._wait_until_new_windows_are_managed()

    def _wait_until_new_windows_are_managed(self):
        """A window manager announces itself before it is ready for new windows: one mapped too
        early is adopted as if it had been there before, and not given the focus. A probe window
        is mapped and waited for until the manager has taken it (WM_STATE), then destroyed.

        Openbox 3.6 reads the events that arrive while it starts into a queue of its own, then
        waits for the X connection to have more: the probe's map request can sit there until
        some other event comes (one start in four, under load). A property of the root window,
        changed on every look, is that event."""
        from Xlib import X, Xatom, display

        connection = display.Display(self.env["DISPLAY"])
        try:
            root = connection.screen().root
            probe = root.create_window(0, 0, 10, 10, 0, X.CopyFromParent)
            probe.set_wm_name("session probe")
            probe.map()
            connection.sync()
            wm_state = connection.intern_atom("WM_STATE")
            wake = connection.intern_atom("_VELMORAND_SESSION_PROBE")

            def managed():
                if probe.get_full_property(wm_state, X.AnyPropertyType) is not None:
                    return True
                root.change_property(wake, Xatom.CARDINAL, 32, [0])
                connection.sync()
                return Pending("the probe window has no WM_STATE")

            wait_for(managed, f"{self.kind} to manage a new window", 30)
            root.delete_property(wake)
            probe.destroy()
            connection.sync()
        finally:
            connection.close()

    def _start_mutter(self):
        # A nested compositor shows its output as one X window of the Xvfb, at the top left: the
        # X server's keys and pointer reach it there, and its pixels are the Xvfb's.
        # Mutter 48 centres every new window, as mutter 43 did not: another program would open
        # under the drill, hidden as soon as the drill is clicked. New windows go where they
        # cover least, as under the other desktops.
        settings = self.home / ".config" / "glib-2.0" / "settings"
        settings.mkdir(parents=True)
        (settings / "keyfile").write_text("[org/gnome/mutter]\ncenter-new-windows=false\n")
        self._spawn_service(
            ["mutter", "--nested", "--wayland", "--no-x11", "--wayland-display=wayland-mutter"],
            "mutter",
            env=dict(
                self.env,
                XDG_SESSION_TYPE="wayland",
                GSETTINGS_BACKEND="keyfile",
                **self.protocol_log,
            ),
        )
        self._use_nested_output("wayland-mutter", "mutter")

    def _use_nested_output(self, socket, title):
        """Waits for a nested compositor's socket and for the X window that shows its output,
        titled title (a pattern), and gives that window the keyboard."""
        wait_for(
            lambda: (self.runtime / socket).exists() or Pending(f"no {socket} socket"),
            f"{self.kind}'s socket",
            30,
        )

        def output_window():
            tree = self.run("xwininfo", "-root", "-children").stdout
            match = re.search(rf"^\s+(0x[0-9a-f]+) \"{title}\"", tree, re.M)
            if not match:
                return Pending(tree)
            # the window exists before it is mapped, and the X server refuses the focus to it
            # until then (BadMatch)
            state = self.run("xwininfo", "-id", match[1], check_status=False).stdout
            return match[1] if "IsViewable" in state else Pending(state)

        # the monitor the compositor shows on has the keyboard, as a real screen would
        self.run(
            "xdotool", "windowfocus", "--sync", wait_for(output_window, f"{self.kind}'s output", 30)
        )
        self.env.update(WAYLAND_DISPLAY=socket, QT_QPA_PLATFORM="wayland")

    def _start_kwin_wayland(self):
        # KWin nested like mutter, in its window backend. Debian gives the installed program a
        # file capability, which an unprivileged process in a container cannot be granted: it
        # would not even start. A copy has none; it keeps the name, by which KWin finds its
        # platform plugin.
        folder = self.runtime / "kwin"
        folder.mkdir()
        program = folder / "kwin_wayland"
        shutil.copy(shutil.which("kwin_wayland"), program)
        width, height = self.screen.split("x")[:2]
        # Each new window where it covers the others least, as a window manager on X places
        # them: KWin's default centres every one, so that a program started again hides the rest.
        (self.home / ".config" / "kwinrc").write_text("[Windows]\nPlacement=Smart\n")
        # no OpenGL on the Xvfb; KWin picks its own Qt platform
        env = dict(self.env, XDG_SESSION_TYPE="wayland", KWIN_COMPOSE="Q", **self.protocol_log)
        env.pop("QT_QPA_PLATFORM")
        self._spawn_service(
            [
                str(program),
                "--x11-display",
                self.env["DISPLAY"],
                "--socket",
                "wayland-kwin",
                "--width",
                width,
                "--height",
                height,
                "--no-lockscreen",
                "--no-kactivities",
            ],
            "kwin_wayland",
            env=env,
        )
        self._use_nested_output("wayland-kwin", r"KDE Wayland Compositor[^\"]*")

    def _start_sway(self):
        width, height = self.screen.split("x")[:2]
        config = self.runtime / "sway.config"
        # no bar, no background program, no Xwayland: only the compositor and its output
        config.write_text(
            f"output HEADLESS-1 resolution {width}x{height} position 0 0\n"
            "xwayland disable\n"
            "focus_follows_mouse no\n"
        )
        env = dict(
            self.env,
            WLR_BACKENDS="headless",
            WLR_LIBINPUT_NO_DEVICES="1",
            WLR_RENDERER="pixman",
            **self.protocol_log,
        )
        self._spawn_service(["sway", "--config", str(config)], "sway", env=env)

        def ready():
            sockets = sorted(self.runtime.glob("wayland-[0-9]"))
            ipc = sorted(self.runtime.glob("sway-ipc.*.sock"))
            return (sockets and ipc and (sockets[0], ipc[0])) or Pending(
                f"in {self.runtime}: {sorted(p.name for p in self.runtime.iterdir())}"
            )

        socket, ipc = wait_for(ready, "sway's sockets", 30)
        self.env.update(WAYLAND_DISPLAY=socket.name, SWAYSOCK=str(ipc), QT_QPA_PLATFORM="wayland")
        wait_for(
            lambda: self.run("swaymsg", "-t", "get_outputs", check_status=False).returncode == 0,
            "sway to answer",
            30,
        )
        # The headless seat has no keyboard: one virtual keyboard for the whole session types
        # every key, so that the focused window stays active between keys and never sees a
        # keyboard without a keymap (see virtualkeyboard.py).
        from virtualkeyboard import VirtualKeyboard  # which reports with this module's Failure

        self.keyboard = VirtualKeyboard(socket)
        self._bind_spare_keys()
        wait_for(
            lambda: "keyboard" in self.run("swaymsg", "-t", "get_inputs").stdout
            or Pending("no keyboard on the seat"),
            "the virtual keyboard",
            30,
        )

    def _bind_spare_keys(self):
        """Gives each spare character a key of its own for the whole session. Otherwise each is
        bound to a spare key for the moment of its press (xdotool) or comes with a new keymap
        (the virtual keyboard), and the program, which reads the new map when the key is already
        handled, drops or mistypes it now and then."""
        chars = self.spare_keys
        if not chars:
            return
        if self.kind == "sway":
            self.keyboard.add_keys(f"U{ord(c):04X}" for c in chars)
            return
        from Xlib import display

        connection = display.Display(self.env["DISPLAY"])
        try:
            first = connection.display.info.min_keycode
            count = connection.display.info.max_keycode - first + 1
            mapping = connection.get_keyboard_mapping(first, count)
            free = [first + i for i, keysyms in enumerate(mapping) if not any(keysyms)]
            # two characters a key, the second with Shift; the last free keys stay free for
            # xdotool's own use
            pairs = [chars[i : i + 2] for i in range(0, len(chars), 2)]
            check(
                len(free) >= len(pairs) + 4,
                f"{len(free)} free keys, too few for {len(chars)} characters",
            )
            for code, pair in zip(reversed(free), pairs):
                # what the names Uxxxx stand for
                keysyms = [0x01000000 + ord(c) for c in pair]
                connection.change_keyboard_mapping(code, [(keysyms[0], keysyms[-1])])
            connection.sync()
        finally:
            connection.close()

    # using it

    def spawn(self, argv, name, *, env=None, cwd=None):
        process = Process(
            argv, dict(self.env, **(env or {})), self.artefacts, name, cwd=cwd or self.artefacts
        )
        self.processes.append(process)
        return process

    def run(self, *argv, check_status=True, timeout=60, env=None):
        result = subprocess.run(
            argv,
            env=dict(self.env, **(env or {})),
            stdin=subprocess.DEVNULL,
            capture_output=True,
            text=True,
            timeout=timeout,
        )
        if check_status:
            check(
                result.returncode == 0,
                f"{' '.join(argv)} failed ({result.returncode}): {result.stderr.strip()}",
            )
        return result

    def bus_name_has_owner(self, name):
        reply = self.run(
            "dbus-send",
            "--session",
            "--dest=org.freedesktop.DBus",
            "--print-reply=literal",
            "/org/freedesktop/DBus",
            "org.freedesktop.DBus.NameHasOwner",
            f"string:{name}",
            check_status=False,
        )
        return reply.returncode == 0 and reply.stdout.split()[-1:] == ["true"]

    def keys(self, *names):
        """Presses keys, by xdotool's names, in the focused window."""
        if self.kind != "sway":
            self.run("xdotool", "key", "--delay", "30", *names)
            return
        for name in names:
            *modifiers, key = name.split("+")
            self.keyboard.press(key, [modifier.lower() for modifier in modifiers])
            time.sleep(0.03)

    def type_text(self, text):
        """Types each character by its own key; one no keyboard has (full-width digits, other
        minus signs) by its Unicode keysym, which xdotool and the virtual keyboard map to a key."""
        names = {"-": "minus", "+": "plus", ".": "period", " ": "space", "=": "equal"}
        self.keys(
            *(names.get(c, c if c.isascii() and c.isalnum() else f"U{ord(c):04X}") for c in text)
        )

    def screenshot(self):
        """The whole screen, as a PIL image in RGB."""
        from PIL import Image

        if self.kind == "sway":
            path = self.runtime / "screenshot.png"
            self.run("grim", str(path))
            with Image.open(path) as image:
                return image.convert("RGB")
        from Xlib import X, display

        connection = display.Display(self.env["DISPLAY"])
        try:
            root = connection.screen().root
            size = root.get_geometry()
            raw = root.get_image(0, 0, size.width, size.height, X.ZPixmap, 0xFFFFFFFF)
            return Image.frombytes("RGB", (size.width, size.height), raw.data, "raw", "BGRX")
        finally:
            connection.close()

    # ending

    def stop(self):
        if self.keyboard:
            self.keyboard.close()
            self.keyboard = None
        for process in reversed(self.processes):
            process.end()
        self.processes.clear()
        if self.runtime:
            # what the buses started on their own: the registry, configuration daemons
            folder = str(self.runtime)
            _kill(_processes_of_runtime(lambda f: f == folder))
            shutil.rmtree(self.runtime, ignore_errors=True)
            self.runtime = None
