#!/usr/bin/python3
"""Runs a command, the start-up probe, inside a session of the real-window tests' fixture
(tests/session/session.py) and ends the session after, also when the command fails or this script
is ended.

    bench/run-in-session.py [--session | --wayland KIND] [--wine WINDOWS_BUILD] COMMAND [ARG...]

Without --session: a bare Xvfb, and no session bus for the programs. With it: Xvfb with openbox,
the session bus and the accessibility bus, the programs told to speak to it. The command gets the
session's environment (display, buses, runtime folder and home); its status is this script's.

With --wayland: the session on that Wayland compositor (sway, mutter or kwin_wayland), its buses
as with --session, the compositor logging every message; the command is given that log as
--protocol-log FILE. The whole session runs as nobody, as sway must: the command and every
NAME=PROGRAM argument are staged where nobody can read them, and --tsv FILE is copied back.

With --wine: every NAME=PROGRAM argument is a program of that Windows build, and the command is
given instead a small script that runs it through the build's wine-run, in the build's Wine prefix
(made first by its test wine_prefix). A Windows command prompt started first and ended last
keeps that prefix's wineserver running, with Wine's own services and desktop process, so that no
program pays for starting them or for their end. Nothing else should use the prefix meanwhile: it
would share them, and the machine.
"""

import argparse
import contextlib
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
from pathlib import Path

from foreign import Wine
from session import WAYLAND_KINDS, Session, as_unprivileged_user

# Without a session bus named, the bus library may start one through the X server: a daemon that
# outlives the run and that only the first program would pay for. And the session's own bus would
# start the accessibility bus at a program's first question: a bare run has neither.
NO_BUS = "unix:path=/nonexistent/bench-no-bus"


def wine_launcher(wine, word, folder, number):
    """NAME=PROGRAM.exe as NAME=a script that runs the program under Wine: the probe starts a
    program by its path alone. Other words stay as they are."""
    if "=" not in word or word[0] == "-":
        return word
    name, program = word.split("=", 1)
    script = folder / f"wine-program-{number}"
    script.write_text(f"#!/bin/sh\nexec {shlex.join(wine.command(Path(program).resolve()))}\n")
    script.chmod(0o755)
    return f"{name}={script}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    where = parser.add_mutually_exclusive_group()
    where.add_argument(
        "--session", action="store_true", help="openbox, the session bus and the accessibility bus"
    )
    where.add_argument(
        "--wayland", choices=WAYLAND_KINDS, help="a Wayland session on this compositor"
    )
    parser.add_argument(
        "--wine",
        metavar="WINDOWS_BUILD",
        type=Path,
        help="run each NAME=PROGRAM.exe of this Windows build under Wine, on X11",
    )
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    if not args.command:
        parser.error("no command")
    if args.wine and args.wayland:
        parser.error("--wine runs on X11: --wayland goes without it")
    wine_run = args.wine.resolve() / "wine-run" if args.wine else None
    if wine_run and not wine_run.is_file():
        sys.exit(
            f"run-in-session.py: {args.wine} has no wine-run; configure it with -DBUILD_TESTING=ON"
        )
    if args.wayland:
        command = args.command
        programs = [command[0]] + [
            word.split("=", 1)[1] for word in command[1:] if "=" in word and word[0] != "-"
        ]
        outputs = [command[i + 1] for i, word in enumerate(command[:-1]) if word == "--tsv"]
        as_unprivileged_user(programs=programs, outputs=outputs)

    # a CTest time-out ends this script with TERM: leave through the session's cleanup
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    logs = Path(tempfile.mkdtemp(prefix="velmorand-bench-"))
    status = 1
    try:
        kind = args.wayland or ("openbox" if args.session else "xvfb")
        with contextlib.ExitStack() as stack:
            session = stack.enter_context(
                Session(
                    kind, logs, accessibility=kind != "xvfb", protocol_log=kind in WAYLAND_KINDS
                )
            )
            wine = Wine(session, wine_run) if wine_run else None
            if wine and not (wine.prefix / "system.reg").is_file():
                sys.exit(
                    f"run-in-session.py: no Wine prefix in {wine.prefix}; make it with "
                    f"`ctest --test-dir {args.wine} -R wine_prefix`"
                )
            env = dict(session.env)
            command = args.command
            if kind == "xvfb":
                env["DBUS_SESSION_BUS_ADDRESS"] = NO_BUS
                env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
            if kind in WAYLAND_KINDS:
                command = [command[0], "--protocol-log", str(logs / f"{kind}.stderr"), *command[1:]]
            if wine:
                stack.enter_context(wine.kept_running(env))
                command = [
                    command[0],
                    *(wine_launcher(wine, word, logs, i) for i, word in enumerate(command[1:])),
                ]
            # dies with this script even when it is killed outright
            probe = subprocess.Popen(
                ["setpriv", "--pdeathsig", "KILL", "--", *command],
                env=env,
                stdin=subprocess.DEVNULL,
            )
            try:
                status = probe.wait()
                if status < 0:  # ended by a signal, as a shell would say it
                    status = 128 - status
            finally:
                if probe.poll() is None:
                    probe.terminate()
                    probe.wait()
    finally:
        if status == 0:
            shutil.rmtree(logs, ignore_errors=True)
        else:
            print(f"run-in-session.py: the session's logs are in {logs}", file=sys.stderr)
    return status


if __name__ == "__main__":
    sys.exit(main())
