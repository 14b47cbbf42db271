#!/usr/bin/python3
"""Runs a command, the start-up probe, inside a session of the real-window tests' fixture
(tests/session/session.py) and ends the session after, also when the command fails or this script
is ended.

    bench/run-in-session.py [--session] COMMAND [ARG...]

Without --session: a bare Xvfb, and no session bus for the programs. With it: Xvfb with openbox,
the session bus and the accessibility bus, the programs told to speak to it. The command gets the
session's environment (display, buses, runtime folder and home); its status is this script's.
"""

import argparse
import shutil
import signal
import subprocess
import sys
import tempfile
from pathlib import Path

from session import Session

# Without a session bus named, the bus library may start one through the X server: a daemon that
# outlives the run and that only the first program would pay for. And the session's own bus would
# start the accessibility bus at a program's first question: a bare run has neither.
NO_BUS = "unix:path=/nonexistent/bench-no-bus"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument(
        "--session", action="store_true", help="openbox, the session bus and the accessibility bus"
    )
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    if not args.command:
        parser.error("no command")

    # a CTest time-out ends this script with TERM: leave through the session's cleanup
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    logs = Path(tempfile.mkdtemp(prefix="velmorand-bench-"))
    status = 1
    try:
        kind = "openbox" if args.session else "xvfb"
        with Session(kind, logs, accessibility=args.session) as session:
            env = dict(session.env)
            if not args.session:
                env["DBUS_SESSION_BUS_ADDRESS"] = NO_BUS
                del env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"]
            # dies with this script even when it is killed outright
            probe = subprocess.Popen(
                ["setpriv", "--pdeathsig", "KILL", "--", *args.command],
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
