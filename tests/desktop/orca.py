#!/usr/bin/python3
"""The drill with the screen reader Orca, as a pupil who cannot see the screen uses it: Orca runs
on a private desktop before the drill starts, the drill is driven by real keys through a whole
round (wrong, wrong again, empty twice, 1000 refused by Enter and by Tab, right, a second
problem right, a third), and after each step the test waits for what Orca says and checks it.

    orca.py --program build/velmorand --artefacts DIR [--desktop KIND]

Orca finds no speech server here (the one it would start is /bin/false): every utterance is a
line SPEECH OUTPUT: '...' in its debug log, which lands in DIR/orca.debug. What it said at each
step is printed at the end. (With speech turned off instead, -d speech, Orca 48 drops its messages:
announcements and notifications.)
"""

import os
import pty
import re
import signal
import sys
import threading
import time
import tty

from drill import Drill, Problem
from session import (
    DEADLINE,
    Failure,
    Pending,
    Session,
    check,
    desktop_arguments,
    runner_main,
    wait_for,
)

SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*?)'(?: ?\{.*\})?$")
# Orca listening: Orca 43 logs "Startup complete notification made", Orca 48 "Starting Atspi main
# event loop".
STARTED = re.compile(r"ORCA: (Startup complete|Starting Atspi main event loop)")
# The drill's verdicts in words; 不正解 first, which holds 正解.
VERDICT = re.compile("不正解|未入力|正解")


def button(name):
    """A push button as Orca says it: at-spi2-core 2.50 and later name the role (number 43)
    "button", earlier ones "push button". A phrase is a text or a tuple of texts that mean the
    same."""
    return (f"{name} push button", f"{name} button")


def alternatives(phrase):
    return phrase if isinstance(phrase, tuple) else (phrase,)


def find(spoken, phrase, at):
    """(start, end) of the first of the phrase's alternatives said from `at` on, or None."""
    found = [
        (start, start + len(text))
        for text in alternatives(phrase)
        if (start := spoken.find(text, at)) >= 0
    ]
    return min(found, default=None)


class Orca:
    """Orca on a session, with what it says read as it says it."""

    def __init__(self, desktop, artefacts):
        self.desktop = desktop
        self.lines = []
        self._lock = threading.Lock()
        settings = desktop.home / "orca"  # empty: Orca writes its own, and asks nothing
        settings.mkdir()
        # Orca writes its debug log through a buffered file, unless the file is a terminal: a
        # pseudo-terminal of this test's own has every line arrive as it is written.
        self._master, self._terminal = pty.openpty()
        tty.setraw(self._terminal)
        self._log = open(artefacts / "orca.debug", "wb")
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        # its own words ("button", "text") in English, whatever the machine's language
        self.process = desktop.spawn(
            ["orca", "-u", str(settings), f"--debug-file={os.ttyname(self._terminal)}"],
            "orca",
            env={
                "LC_ALL": "C.UTF-8",
                "LANGUAGE": "",
                "SPEECHD_CMD": "/bin/false",
                "SPEECHD_ADDRESS": f"unix_socket:{desktop.home / 'no-speech-dispatcher'}",
            },
        )
        try:
            wait_for(self._started, "Orca to start", deadline=30)
        except BaseException:
            self.stop()
            raise

    def _started(self):
        with self._lock:
            if any(STARTED.search(line) for line in self.lines):
                return True
        # Orca 43 needs an X display (it reads the keymap with xkbcomp): none on bare Wayland
        check(
            self.process.running(),
            "Orca ended as it started: "
            + self.process.output()[1].decode(errors="replace").strip()[-600:],
        )
        return Pending(self._tail())

    def _read(self):
        pending = b""
        while True:
            try:
                chunk = os.read(self._master, 65536)
            except OSError:  # every writer closed its end
                break
            if not chunk:
                break
            self._log.write(chunk)
            self._log.flush()
            pending += chunk
            *complete, pending = pending.split(b"\n")
            with self._lock:
                self.lines += (line.decode(errors="replace") for line in complete)
        self._log.close()

    def _tail(self):
        with self._lock:
            return "\n".join(self.lines[-5:])

    def said(self):
        """Every utterance so far."""
        with self._lock:
            return [match[1] for match in map(SPOKEN.search, self.lines) if match]

    def mark(self):
        return len(self.said())

    def wait_to_say(self, since, phrases, what, verdict=None):
        """Waits until Orca, since the mark `since`, has said the phrases in this order, each
        within one utterance or across the ones that follow, and, with a verdict, said that
        verdict last of all verdicts after the first phrase (within the control's description or
        after it); returns what it said."""

        def probe():
            said = self.said()[since:]
            spoken = " | ".join(said)
            at = 0
            first = None
            for phrase in phrases:
                span = find(spoken, phrase, at)
                if span is None:
                    return Pending(f"Orca said {said}")
                first = span[0] if first is None else first
                at = span[1]
            if verdict is not None:
                verdicts = VERDICT.findall(spoken, first)
                if not verdicts or verdicts[-1] != verdict:
                    return Pending(f"Orca said {said}, no {verdict} last")
            return said

        wanted = " … ".join(alternatives(phrase)[0] for phrase in phrases)
        if verdict is not None:
            wanted += f", and then {verdict}"
        return wait_for(probe, f"{what}: Orca to say {wanted}")

    def stop(self):
        """Ends Orca with its log complete. On TERM Orca only acts when an accessibility event
        comes in: a key press every half second gives it one. Under a loaded machine it now and
        then waits out even those, on an application that does not answer; what it said is in by
        then, so it is killed, and only its log may lack its last lines."""
        try:
            if self.process.running():
                self.process.signal_group(signal.SIGTERM)

                def ended():
                    if not self.process.running():
                        return True
                    self.desktop.run("xdotool", "key", "shift", check_status=False)
                    time.sleep(0.5)
                    return Pending("Orca still runs")

                try:
                    wait_for(ended, "Orca to end on TERM", deadline=DEADLINE)
                except Failure as failure:
                    print(f"{failure}; killed", flush=True)
                    self.process.signal_group(signal.SIGKILL)
                    self.process.wait()
        finally:
            os.close(self._terminal)
            self._reader.join(DEADLINE)
            os.close(self._master)


def spoken_number(number):
    """A number as the drill says it: the sign as a word."""
    if number == 0:
        return "0"
    return ("プラス" if number > 0 else "マイナス") + str(abs(number))


def spoken_problem(number, problem):
    dividend, divisor = spoken_number(problem.dividend), spoken_number(problem.divisor)
    return f"第{number}問 {dividend} わる {divisor} は"


class Round:
    """One round of the drill with Orca listening, each step checked against what it said."""

    def __init__(self, drill, orca, transcript):
        self.drill, self.orca = drill, orca
        self.steps = transcript  # (what, utterances)

    def step(self, what, keys=(), typed=None, says=(), verdict=None, never=(), focus=None):
        since = self.orca.mark()
        if typed is not None:
            self.drill.type_text(typed)
        if keys:
            self.drill.keys(*keys)
        said = self.orca.wait_to_say(since, says, what, verdict) if says else []
        if focus:
            self.drill.wait_for(f"{what}: the focus on {focus}", focus=focus)
        if typed is not None and not says:
            self.drill.wait_for(f"{what}: {typed} in the box", box=typed)
        said = self.orca.said()[since:] if not says else said
        for phrase in never:
            for text in alternatives(phrase):
                check(
                    not any(text in utterance for utterance in said),
                    f"{what}: Orca said {text!r}: {said}",
                )
        self.steps.append((what, said))
        return said

    def pose(self, number):
        """Enter on 出題: the problem is said as the focus gets to the box."""
        since = self.orca.mark()
        self.drill.keys("Return")
        self.drill.wait_for(f"problem {number} posed", focus="box", number=f"第{number}問")
        problem = Problem(self.drill.read().value("problem"))
        said = self.orca.wait_to_say(
            since, [spoken_problem(number, problem), "text", "答えの欄"], f"problem {number}"
        )
        for phrase in ("正解", "未入力", "999"):
            check(
                not any(phrase in utterance for utterance in said),
                f"problem {number}: Orca said {phrase!r}: {said}",
            )
        self.steps.append((f"Enter on 出題 ({number})", said))
        return problem


def drill_round(desktop, program, artefacts, transcript):
    orca = Orca(desktop, artefacts)
    drill = None
    try:
        drill = Drill(desktop, [program]).wait_for_window()
        drill.wait_for("the window with the focus on 出題", focus="pose")
        transcript.append(("start", orca.wait_to_say(0, [button("出題"), "出題ボタン"], "start")))
        run = Round(drill, orca, transcript)

        # the problem and the box it is answered in, as the focus gets there
        first = run.pose(1)
        text = spoken_problem(1, first)

        # wrong, and wrong again: the verdict is said with the problem each time; then judged
        # with the box empty, twice, reaching 判定 by Tab
        for attempt, answer in (
            ("wrong", first.quotient + 1),
            ("wrong again", first.quotient + 2),
            ("empty", None),
            ("empty again", None),
        ):
            wrong = answer is not None
            if wrong:
                run.step(f"typing {answer}", typed=str(answer))
            run.step(
                "Enter in the box" if wrong else "Tab to 判定",
                keys=["Return" if wrong else "Tab"],
                says=[button("判定"), "判定ボタン"],
                focus="judge",
            )
            run.step(
                f"Enter on 判定 ({attempt}, {'×' if wrong else '？'})",
                keys=["Return"],
                says=[text, "text", "答えの欄"],
                verdict="不正解" if wrong else "未入力",
                never=[button("判定")] if wrong else (),
                focus="box",
            )

        # 1000 is refused and the box takes the focus back, by Enter and by Tab: no word of
        # 判定, which never really has the focus
        for key in ("Return", "Tab"):
            run.step("typing 1000", typed="1000")
            run.step(
                f"{key} with 1000",
                keys=[key],
                says=["999より大きい数は入りません"],
                never=["判定"],
                focus="box",
            )
            check(drill.box_text() == "", "the refused 1000 is out of the box")

        # right, then right again on the next problem: the verdict goes with the focus to 出題
        # each time; then a third problem
        problem = first
        for number, attempt in ((2, "right"), (3, "right again")):
            run.step(f"typing {problem.quotient}", typed=str(problem.quotient))
            run.step(
                "Enter in the box",
                keys=["Return"],
                says=[button("判定"), "判定ボタン"],
                focus="judge",
            )
            run.step(
                f"Enter on 判定 ({attempt}, ○)",
                keys=["Return"],
                says=[button("出題"), "出題ボタン"],
                verdict="正解",
                never=["不正解", "未入力"],
                focus="pose",
            )
            problem = run.pose(number)
    finally:
        orca.stop()
        if drill is not None and drill.process.running():
            drill.close()
            check(drill.wait_for_exit() == 0, "the program ends when its window is closed")


def main(args):
    artefacts = args.artefacts.resolve() / args.desktop
    artefacts.mkdir(parents=True, exist_ok=True)
    transcript = []
    started = time.monotonic()
    try:
        with Session(args.desktop, artefacts) as desktop:
            drill_round(desktop, args.program.resolve(), artefacts, transcript)
    finally:
        print("What Orca said, step by step:")
        for what, said in transcript:
            print(f"  {what:32} " + "  ".join(repr(utterance) for utterance in said))
        print(
            f"on {args.desktop} in {time.monotonic() - started:.1f} s; Orca's log is "
            f"{args.desktop}/orca.debug among the artefacts"
        )


if __name__ == "__main__":
    # a pupil's desktop is no root session; and Orca runs once per user on the whole machine
    sys.exit(runner_main(main, desktop_arguments, unprivileged=True))
