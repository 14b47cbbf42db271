"""Programs built for another platform than the Linux desktop, run on a Session: the command that
starts one there, and what that platform needs around it while the session lasts. So far Windows
programs under Wine; a Drill started with such a command is the drill on that platform.

Each platform is a class with command(program, *arguments), the argv that starts the program on
the session, and prepares the session's environment for it as it is made."""

import contextlib
import os
import subprocess
import sys
from pathlib import Path

from session import check

# The session's toolkit settings are the Linux build's; a foreign build picks its own.
LINUX_TOOLKIT = ("QT_QPA_PLATFORM", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON")


def windows_path(path):
    """The host's root is Wine's drive Z:."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


class Wine:
    """Windows programs under Wine on a session, through a Windows build's wine-run: in the
    build's Wine prefix (or `prefix`), with the build's libraries on Wine's search path (or
    `library_path`, "" for none), Wine's server started apart from the programs, and the host's
    QT_ variables handed on. The session's environment takes the prefix and loses the Linux
    toolkit's settings."""

    def __init__(self, session, wine_run, prefix=None, library_path=None):
        self.session = session
        self.wine_run = Path(wine_run).resolve()
        check(self.wine_run.is_file(), f"{self.wine_run} is no wine-run")
        for name in LINUX_TOOLKIT:
            session.env.pop(name, None)
        if prefix is not None:
            session.env["VELMORAND_WINEPREFIX"] = str(Path(prefix).resolve())
        if library_path is not None:
            session.env["VELMORAND_WINEPATH"] = library_path
        self.prefix = Path(self.run("--prefix").stdout.strip())

    def command(self, program, *arguments):
        return [str(self.wine_run), str(program), *map(str, arguments)]

    def run(self, *argv, check_status=True, timeout=120):
        return self.session.run(*self.command(*argv), check_status=check_status, timeout=timeout)

    def make_prefix(self):
        """The prefix made anew, reporting Windows 10."""
        self.session.run(str(self.wine_run), "--make-prefix", timeout=300)

    def settle(self, timeout=120):
        """Waits for Wine's server to end, which writes the registry out to the prefix."""
        self.session.run(
            "wineserver", "--wait", timeout=timeout, env={"WINEPREFIX": str(self.prefix)}
        )

    @contextlib.contextmanager
    def kept_running(self, env=None):
        """Wine's server, its services and its desktop process kept running while this lasts, so
        that no program pays for starting them or for their end; env: the programs' environment,
        the session's by default."""
        env = dict(env or self.session.env)
        # Without a program of the prefix, the server ends a few seconds after the last one, with
        # Wine's services and its desktop process. A command prompt reading from a pipe, which
        # ends when the pipe closes; it dies with this process.
        holder = subprocess.Popen(
            ["setpriv", "--pdeathsig", "KILL", "--", *self.command("cmd")],
            env=env,
            stdin=subprocess.PIPE,
            stdout=subprocess.DEVNULL,
        )
        try:
            # The desktop process starts with the first window of a prefix: here the hidden
            # window of a program of Wine's own, which then calls a function that does nothing
            # but need the desktop.
            subprocess.run(
                self.command("rundll32", "user32.dll,GetDesktopWindow"),
                env=env,
                stdin=subprocess.DEVNULL,
                check=True,
                timeout=120,
            )
            yield
        finally:
            holder.stdin.close()
            try:
                holder.wait(timeout=30)
            except subprocess.TimeoutExpired:
                holder.kill()
                holder.wait()
            # the server and Wine's own processes end before the display they use does
            try:
                self.settle(timeout=60)
            except (subprocess.TimeoutExpired, AssertionError):
                print("another program keeps Wine's server", file=sys.stderr, flush=True)

    def check_prefix_is_ours(self):
        """Fails at once when a program of another session uses the prefix: this session's
        programs would join its wineserver, whose desktop lacks this display, and no window of
        theirs could open."""
        ours = str(self.session.runtime)
        others = []
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                environment = _environment(int(entry))
                if environment.get("WINEPREFIX") == str(self.prefix):
                    if environment.get("XDG_RUNTIME_DIR") != ours:
                        others.append(entry)
        check(
            not others,
            f"processes {', '.join(others)} of another session use the Wine prefix "
            f"{self.prefix}: run the tests on that prefix one at a time",
        )


def _environment(pid):
    try:
        raw = Path(f"/proc/{pid}/environ").read_bytes()
    except OSError:
        return {}
    pairs = (item.split(b"=", 1) for item in raw.split(b"\0") if b"=" in item)
    return {name.decode(errors="replace"): value.decode(errors="replace") for name, value in pairs}
