#!/usr/bin/python3
"""Closes the built drill on each of its screens, as a window manager does, and checks that it
ends cleanly: exit status 0 and nothing printed.

Runs under a virtual X server of its own: keys and clicks go in through XTEST (xdotool), the
screen is read back from the window's pixels, and the close is a WM_DELETE_WINDOW message.

    closing.py PROGRAM [SCREEN...]
"""

import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

from Xlib import X, display, protocol

GREEN = (192, 255, 192)  # the window's background
YELLOW = (255, 255, 128)  # the problem row, the box and the mark

# Where the controls stand, in pixels (twips / 15), less a margin.
POSE = (254, 84, 322, 109)  # 出題
JUDGE = (334, 84, 402, 109)  # 判定
ROW = (12, 124, 40, 160)  # the left end of the problem row
BOX = (276, 130, 342, 159)  # inside the answer box


class Failure(Exception):
    pass


def wait_for(condition, what, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.05)
    raise Failure("timed out waiting for " + what)


class Server:
    """Xvfb on a display number of its own choosing."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 30
        while not number.endswith(b"\n"):
            if not select.select([read_end], [], [], max(0, deadline - time.monotonic()))[0]:
                os.close(read_end)
                raise Failure("the X server gave no display number")
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip():
            raise Failure("the X server did not start")
        self.name = ":" + number.decode().strip()
        self.display = display.Display(self.name)

    def close(self):
        try:
            self.display.close()
        except Exception:
            pass
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class Drill:
    """One run of the program, read and driven from outside."""

    def __init__(self, program, server, home):
        self.server = server
        self.output = tempfile.TemporaryFile()
        runtime = os.path.join(home, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
                       "DISPLAY": server.name, "XDG_RUNTIME_DIR": runtime, "LANG": "C.UTF-8"}
        self.process = subprocess.Popen([program], env=environment, stdin=subprocess.DEVNULL,
                                        stdout=self.output, stderr=subprocess.STDOUT)
        self.window = None

        def found():
            if self.process.poll() is not None:
                raise Failure("the program ended before showing its window")
            search = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                                     str(self.process.pid)],
                                    env=environment, capture_output=True, text=True,
                                    timeout=30)
            ids = search.stdout.split()
            if ids:
                self.window = int(ids[0])
            return self.window is not None

        self.environment = environment
        wait_for(found, "the window")
        self.xdotool("windowfocus", "--sync", str(self.window))
        wait_for(lambda: self.shows(POSE) and not self.shows(JUDGE), "the start screen")

    def xdotool(self, *arguments):
        subprocess.run(["xdotool", *arguments], env=self.environment, check=True, timeout=30,
                       stdout=subprocess.DEVNULL)

    def pixels(self, area):
        left, top, right, bottom = area
        window = self.server.display.create_resource_object("window", self.window)
        image = window.get_image(left, top, right - left, bottom - top, X.ZPixmap, 0xFFFFFFFF)
        data = image.data
        width = right - left
        return [[(data[(y * width + x) * 4 + 2], data[(y * width + x) * 4 + 1],
                  data[(y * width + x) * 4]) for x in range(width)]
                for y in range(bottom - top)]

    def shows(self, area, background=GREEN):
        """Whether anything but the background is drawn in the area."""
        try:
            return any(p != background for row in self.pixels(area) for p in row)
        except Exception:
            return False

    def box_holds_text(self):
        # the text cursor is a column or two; a number is many
        try:
            rows = self.pixels(BOX)
        except Exception:
            return False
        columns = {x for row in rows for x, p in enumerate(row) if p != YELLOW}
        return len(columns) >= 5

    def asking(self):
        return self.shows(JUDGE) and not self.shows(POSE) and self.shows(ROW)

    def answered(self):
        return self.shows(POSE) and not self.shows(JUDGE) and self.shows(ROW)

    def pose(self):
        self.xdotool("key", "Return")
        wait_for(lambda: self.asking() and not self.box_holds_text(), "a problem")

    def type(self, text):
        self.xdotool("type", "--delay", "30", "--", text)
        wait_for(self.box_holds_text, "the typing to show")

    def answer_rightly(self):
        # the first problem's answer lies between -10 and 9: try them in turn
        for value in range(-10, 10):
            self.type(str(value))
            self.xdotool("key", "Return")
            self.xdotool("key", "Return")
            wait_for(lambda: self.answered() or not self.box_holds_text(), "a judgement")
            if self.answered():
                return
        raise Failure("no answer from -10 to 9 was right")

    def close(self):
        """Asks the window to close, as a window manager does, and waits for the program to end."""
        d = self.server.display
        window = d.create_resource_object("window", self.window)
        message = protocol.event.ClientMessage(
            window=window, client_type=d.intern_atom("WM_PROTOCOLS"),
            data=(32, [d.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        window.send_event(message)
        d.flush()
        try:
            status = self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end after its window was closed")
        self.output.seek(0)
        return status, self.output.read().decode(errors="replace")

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.output.close()


def reach(drill, screen):
    if screen == "start":
        return
    drill.pose()
    if screen == "asking":
        return
    if screen == "asking-on-judge":
        drill.type("3")
        drill.xdotool("key", "Return")
        return
    if screen == "refused":
        # 1000 in the box, a click on 判定 refused, the focus back in the box, and 1000 again
        drill.type("1000")
        drill.xdotool("mousemove", "--window", str(drill.window), "368", "96", "click", "1")
        wait_for(lambda: not drill.box_holds_text(), "the box to take the focus back")
        if not drill.asking():
            raise Failure("the refused click judged")
        drill.type("1000")
        return
    drill.answer_rightly()
    if screen == "answered-in-box":
        drill.xdotool("mousemove", "--window", str(drill.window), "308", "144", "click", "1")
        drill.type("12")


SCREENS = ["start", "asking", "asking-on-judge", "answered", "answered-in-box", "refused"]


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    program = sys.argv[1]
    screens = sys.argv[2:] or SCREENS
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            print(f"{tool} is missing: install the packages in scripts/packages/", file=sys.stderr)
            return 1
    failures = 0
    server = Server()
    home = tempfile.mkdtemp(prefix="velmorand-closing-")
    try:
        for screen in screens:
            drill = None
            started = time.monotonic()
            try:
                drill = Drill(program, server, home)
                reach(drill, screen)
                status, printed = drill.close()
                if status != 0 or printed:
                    failures += 1
                    print(f"FAIL closed on {screen}: exit status {status}, printed: {printed!r}")
                else:
                    print(f"closed on {screen}: exit status 0, nothing printed "
                          f"({time.monotonic() - started:.1f} s)")
            except (Failure, subprocess.SubprocessError) as failure:
                failures += 1
                print(f"FAIL on {screen}: {failure}")
            finally:
                if drill:
                    drill.stop()
    finally:
        server.close()
        shutil.rmtree(home, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
