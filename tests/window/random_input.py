#!/usr/bin/python3
"""Seeded random input to the real program on a real desktop, checked from outside at each step.

    random_input.py --program P --artefacts A --desktop KIND [--steps N] [--seed S]
    random_input.py --program P --artefacts A --desktop KIND --replay FILE

A pupil's hands from outside: digits and minus signs of every form the drill reads, full-width
digits, letters and blanks, Return and the keypad's Enter, Tab, Shift+Tab, Space, Escape,
BackSpace, clicks on every control and on empty parts of the window (not on sway, whose headless
seat has no pointer), the focus taken by another program and given back, and the window closed
the desktop's way and the program started again. Mostly sensible input, so that problems move on,
with some noise.

After each step the window is read over AT-SPI and compared with a model of the drill: which
controls show, where the focus is, the box, the mark, the problem number, every new problem well
formed and drawn within the range reached. Each close must end the program with status 0 and
nothing printed.

The focus goes to a small GTK window and back, each desktop's way (see elsewhere.py).

Actions, as a failure prints them: ("type", text), ("answer", off, style): the quotient of the
problem shown, off by off, in a form drawn by style (the drill draws its problems from the clock,
so a replay meets other problems), ("key", name), ("click", place or (x, y) in the window),
("away",) and ("close",).

A failure prints the seed and the shortest list of actions that still fails, found by replaying
cut-down lists on a fresh start of the program; the list is also written to
A/KIND/random/failure.actions, which --replay reads back.
"""

import ast
import random
import sys
import time
import unicodedata
from pathlib import Path

from drill import ANSWERED, ASKING, DEADLINE, EMPTY_SPOTS, PLACES, START, Launcher, Problem
from elsewhere import Elsewhere
from session import Failure, Session, desktop_arguments, runner_main

SHOWING = {"start": START, "asking": ASKING, "answered": ANSWERED}
# the focus chain, in tab order, and which of its controls each screen shows
CHAIN = ("pose", "box", "judge")
FOCUSABLE = {"start": ("pose",), "asking": ("box", "judge"), "answered": ("pose", "box")}

# Every minus the drill reads before a number; full-width digits; blanks.
MINUS_FORMS = "-－−ーｰ\u2010\u2011\u2012\u2013\u2014\u2015\ufe63"
FULL_WIDTH = "０１２３４５６７８９"
KEYS = ("Return", "KP_Enter", "Tab", "shift+Tab", "space", "Escape", "BackSpace")

# How many of the steps before a failure it prints as they were taken, before cutting them down.
LAST_STEPS = 12
# How many cut-down lists a failure may replay, and for how long in all: each one is real-window
# time.
REPLAYS = 40
SHRINK_SECONDS = 300
# When the window does not read as the model says, how long before it is a failure; shorter while
# shrinking, where a replay that fails at all is expected.
SETTLE = DEADLINE
SETTLE_WHILE_SHRINKING = 5.0

# --- how the drill reads a number (window/numbertext.cpp) ----------------------------------------


def _is_space(c):
    # QChar::isSpace: the separators and the control characters that space text
    return c in "\t\n\v\f\r\x85" or unicodedata.category(c) in ("Zs", "Zl", "Zp")


def _digit(c):
    if "0" <= c <= "9":
        return ord(c) - ord("0")
    if "０" <= c <= "９":
        return ord(c) - ord("０")
    return -1


def read_number(text):
    """The value the drill reads in the box: an optional sign and the digits after any blanks,
    with one decimal point followed by a digit; 0 where no digit follows."""
    at = 0
    while at < len(text) and _is_space(text[at]):
        at += 1
    negative = False
    if at < len(text):
        if text[at] in MINUS_FORMS:
            negative = True
            at += 1
        elif text[at] in "+＋":
            at += 1
    digits = ""
    while at < len(text) and _digit(text[at]) >= 0:
        digits += str(_digit(text[at]))
        at += 1
    if at + 1 < len(text) and text[at] in ".．" and _digit(text[at + 1]) >= 0:
        digits += "."
        at += 1
        while at < len(text) and _digit(text[at]) >= 0:
            digits += str(_digit(text[at]))
            at += 1
    if not digits:
        return 0.0
    value = float(digits)
    if 0 < value < sys.float_info.min:
        # below the normal range the standard library reports it out of range: read as 0
        value = 0.0
    return -value if negative else value


# --- the model -----------------------------------------------------------------------------------


class Model:
    """What the window should show, moved on by each key and click as the drill moves on. The
    box is a set of (text, cursor) pairs: a click into the focused box puts the cursor where the
    pointer is, and a read of the box later tells which of them it was."""

    def __init__(self):
        self.screen = "start"
        self.focus = "pose"
        self.boxes = {("", 0)}
        self.mark = ""
        self.number = 0
        self.problem = None  # the Problem shown, None until read after posing
        self.rights = 0

    # what shows

    def texts(self):
        return {text for text, _ in self.boxes}

    def view(self):
        return (self.screen, self.focus, frozenset(self.texts()), self.mark, self.number)

    def differences(self, screen):
        """What of the screen disagrees with the model, as (what, line); empty when all
        agrees."""
        wrong = []
        showing = SHOWING[self.screen]
        if screen.showing != showing or screen.strays:
            wrong.append(
                (
                    "showing",
                    f"showing {sorted(screen.showing)} instead of "
                    f"{sorted(showing)}" + (f", strays {screen.strays}" if screen.strays else ""),
                )
            )
        if not screen.active:
            wrong.append(("active", "the window is not active"))
        if screen.focus != self.focus:
            wrong.append(("focus", f"the focus on {screen.focus} instead of {self.focus}"))
        if self.screen != "start":
            if not any(screen.shows("box", text) for text in self.texts()):
                wrong.append(
                    (
                        "box",
                        f"the box holds {screen.value('box')!r} instead of "
                        f"{' or '.join(repr(t) for t in sorted(self.texts()))}",
                    )
                )
            if screen.value("mark") != self.mark:
                wrong.append(
                    ("mark", f"the mark is {screen.value('mark')!r} instead of " f"{self.mark!r}")
                )
            if screen.value("number") != f"第{self.number}問":
                wrong.append(
                    (
                        "number",
                        f"the number reads {screen.value('number')!r} instead "
                        f"of 第{self.number}問",
                    )
                )
            shown = screen.value("problem")
            if self.problem is not None and shown != self.problem.text:
                wrong.append(
                    ("problem", f"the problem reads {shown!r} instead of " f"{self.problem.text!r}")
                )
        return wrong

    def adopt(self, screen):
        """Takes from an agreeing screen what the model could not know: the new problem, and
        where the cursor was."""
        if "box" in screen.showing:
            self.boxes = {(t, c) for t, c in self.boxes if screen.shows("box", t)}
        if self.screen != "start" and self.problem is None:
            problem = Problem(screen.value("problem"))
            # the range starts at 10 and widens by one with each right answer
            problem.check_drawn_within(10 + self.rights)
            self.problem = problem

    # moving on

    def act(self, action):
        kind = action[0]
        if kind == "type":
            for c in action[1]:
                self.key("space" if c == " " else c)
        elif kind == "key":
            self.key(action[1])
        elif kind == "click":
            self.click(action[1])
        # "away" and "close" change nothing the window shows

    def key(self, name):
        if name in ("Tab", "shift+Tab"):
            self.tab(1 if name == "Tab" else -1)
        elif self.focus == "box":
            if name in ("Return", "KP_Enter"):
                # only a filled box moves on, and only to a shown 判定
                if self.texts() != {""} and self.screen == "asking":
                    self.move_focus("judge")
            elif name == "BackSpace":
                self.boxes = {(t[: c - 1] + t[c:], c - 1) if c else (t, c) for t, c in self.boxes}
            elif name == "Escape":
                pass
            else:
                typed = " " if name == "space" else name
                self.boxes = {(t[:c] + typed + t[c:], c + 1) for t, c in self.boxes}
        elif name in ("Return", "KP_Enter", "space"):
            # auto-default buttons answer Enter as they answer Space
            self.press(self.focus)

    def tab(self, step):
        shown = [place for place in CHAIN if place in FOCUSABLE[self.screen]]
        at = shown.index(self.focus)
        self.move_focus(shown[(at + step) % len(shown)])

    def move_focus(self, to):
        if to == self.focus:
            return
        if self.focus == "box":
            (text,) = self.texts()
            if read_number(text) > 999:
                # the box takes the focus back, and empties as it does on every gain
                self.boxes = {("", 0)}
                return
        if to == "box":
            self.boxes = {("", 0)}
        self.focus = to

    def click(self, place):
        if place not in FOCUSABLE[self.screen]:
            return  # a label, a picture, the background: nothing takes the focus
        if place == "box":
            if self.focus == "box":
                self.boxes = {(t, c) for t, _ in self.boxes for c in range(len(t) + 1)}
            self.move_focus("box")
            return
        self.move_focus(place)
        if self.focus == place:  # not when the box kept the focus: then the click does nothing
            self.press(place)

    def press(self, button):
        if button == "pose":
            self.number += 1
            self.problem = None
            self.boxes = {("", 0)}
            self.mark = ""
            self.screen = "asking"
            self.focus = "box"
            return
        (text,) = self.texts()
        if text == "":
            self.mark = "？"
            self.move_focus("box")
        elif read_number(text) == self.problem.quotient:
            self.rights += 1
            self.mark = "○"
            self.screen = "answered"
            self.focus = "pose"
        else:
            self.mark = "×"
            self.boxes = {("", 0)}
            self.focus = "box"


# --- typing ---------------------------------------------------------------------------------------

# What the hands type that no keyboard has: each on a key of its own for the whole session (see
# Session's spare_keys).
WIDE = "".join(c for c in MINUS_FORMS + FULL_WIDTH + "　．＋" if not c.isascii())
# what stands in for each where they cannot be typed (the same value to the drill)
ASCII_TWINS = str.maketrans(
    {
        **{c: "-" for c in MINUS_FORMS},
        **{c: str(i) for i, c in enumerate(FULL_WIDTH)},
        "　": " ",
        "．": ".",
        "＋": "+",
    }
)


# --- the random hands ----------------------------------------------------------------------------


def number_text(rng, value, sensible=True):
    """value written as a pupil might type it, in forms the drill reads as that value."""
    digits = str(abs(value))
    if rng.random() < 0.2:
        digits = "".join(FULL_WIDTH[int(d)] if rng.random() < 0.7 else d for d in digits)
    sign = ""
    if value < 0:
        sign = "-" if rng.random() < 0.6 else rng.choice(MINUS_FORMS)
    elif rng.random() < 0.05:
        sign = rng.choice("+＋")
    text = sign + digits
    if not sensible:
        return text
    roll = rng.random()
    if roll < 0.05:
        text += ".0"
    elif roll < 0.08:
        text = " " + text
    elif roll < 0.10:
        text += rng.choice("abc")
    elif roll < 0.12 and value != 0:
        text = sign + "0" + digits
    return text


def noise(rng, can_click):
    roll = rng.random()
    if roll < 0.25:
        return ("key", rng.choice(KEYS))
    if roll < 0.40:
        alphabet = "abcxyz 0123456789.+　．" + MINUS_FORMS + FULL_WIDTH
        return ("type", "".join(rng.choice(alphabet) for _ in range(rng.randint(1, 5))))
    if roll < 0.50:
        return ("type", number_text(rng, rng.choice((999, 1000, -1000, 1234, 99999)), False))
    if roll < 0.80 and can_click:
        if rng.random() < 0.3:
            return ("click", rng.choice(EMPTY_SPOTS))
        return ("click", rng.choice(sorted(PLACES)))
    if roll < 0.93:
        return ("away",)
    return ("close",)


def sensible(rng, model, can_click):
    """What a pupil doing the drill would do next on this screen."""
    press = (
        ("click", model.focus)
        if can_click and rng.random() < 0.25
        else ("key", rng.choice(("Return", "Return", "KP_Enter", "space")))
    )
    # now and then back into the box, to look again or put it right
    back = (
        ("click", "box")
        if can_click and rng.random() < 0.4
        else ("key", "Tab" if model.focus == "pose" else "shift+Tab")
    )
    if model.screen in ("start", "answered") and model.focus == "pose":
        return back if model.screen == "answered" and rng.random() < 0.1 else press
    if model.screen == "answered":
        return ("key", "shift+Tab")
    if model.focus == "judge":
        return back if rng.random() < 0.1 else press
    if model.texts() == {""}:
        if model.problem is None:
            return ("key", "Return")
        # the answer by how far it is off, so that a replay on other problems answers as right
        # or as wrong as the run did
        off = rng.choice((-2, -1, 1, 2)) if rng.random() < 0.2 else 0
        return ("answer", off, rng.randrange(1000))
    if can_click and rng.random() < 0.3:
        return ("click", "judge")
    return ("key", "Return" if rng.random() < 0.8 else "KP_Enter")


def next_action(rng, hands):
    if rng.random() < 0.75:
        return sensible(rng, hands.model, hands.can_click)
    return noise(rng, hands.can_click)


# --- the run -------------------------------------------------------------------------------------


class StepFailure(Failure):
    def __init__(self, kind, message):
        super().__init__(message)
        self.kind = kind


class Hands:
    """The program on the session, one action at a time, each checked as it settles."""

    def __init__(self, session, program, settle=SETTLE):
        self.session = session
        self.launcher = Launcher(session, program)
        self.settle = settle
        self.can_click = session.kind != "sway"
        # KWin nested in an X server turns the keys it gets into characters by a keymap of its
        # own, which has none of the spare keys: there the hands type the ASCII twin of each
        self.can_type_wide = session.kind != "kwin_wayland"
        self.elsewhere = None
        self.drill = None
        self.model = None
        self.rect = None
        self.figures = dict(steps=0, closes=0, problems=0, rights=0)

    # the program

    def start(self):
        self.drill = self.launcher.start(self.settle)
        self.model = Model()
        # the window does not move: found once, not at every click (under mutter it takes a
        # screenshot)
        self.rect = self.drill.client_rect() if self.can_click else None

    def end(self):
        """Ends the program without asking, for a fresh start."""
        self.launcher.end()
        self.drill = None

    # checking

    def expect(self, what, action, changed=True):
        """Waits until the window reads as the model says: at once where the model says it
        changed, after two agreeing reads where it says nothing changed."""
        model, drill = self.model, self.drill
        agreeing = 0
        end = time.monotonic() + self.settle
        while True:
            if not drill.process.running():
                raise StepFailure(
                    "ended",
                    f"after {action!r} the program ended with status "
                    f"{drill.process.process.poll()}",
                )
            screen = drill.read()
            wrong = model.differences(screen)
            agreeing = 0 if wrong else agreeing + 1
            if agreeing >= (1 if changed else 2):
                break
            if wrong and time.monotonic() > end:
                raise StepFailure(
                    wrong[0][0],
                    f"after {action!r} ({what}):\n  "
                    + "\n  ".join(line for _, line in wrong)
                    + f"\nthe window:\n{screen}",
                )
            time.sleep(0.01)
        had_problem = model.problem is not None
        try:
            model.adopt(screen)
        except Failure as failure:
            raise StepFailure("problem", f"after {action!r}: {failure}") from None
        if not had_problem and model.problem is not None:
            self.figures["problems"] += 1

    # acting

    def do(self, action):
        if action[0] == "answer":
            # ("answer", off, style): the quotient of the problem shown, off by off, written in
            # the form the style draws
            _, off, style = action
            value = (self.model.problem.quotient if self.model.problem else 0) + off
            action = ("type", number_text(random.Random(style), value))
        if action[0] == "type" and not self.can_type_wide:
            action = ("type", action[1].translate(ASCII_TWINS))
        kind = action[0]
        if kind == "close":
            self.close()
            return
        if kind == "type":
            self.drill.type_text(action[1])
        elif kind == "key":
            self.drill.keys(action[1])
        elif kind == "click":
            self.click(action[1])
        elif kind == "away":
            self.away()
        before, rights = self.model.view(), self.model.rights
        self.model.act(action)
        self.expect("as the drill moves on", action, self.model.view() != before)
        self.figures["steps"] += 1
        self.figures["rights"] += self.model.rights - rights

    def click(self, target):
        if not self.can_click:
            return
        x, y, _, _ = self.rect
        if isinstance(target, str):
            left, top, width, height = PLACES[target]
            target = (left + width // 2, top + height // 2)
        self.drill.click_at(x + target[0], y + target[1])

    def away(self):
        """The focus to another program and back; the window must come back as it was. The other
        program is started at the first need."""
        if self.elsewhere is None:
            self.elsewhere = Elsewhere(self.session)
        self.elsewhere.away_and_back(self.drill, self.rect)

    def close(self):
        try:
            self.launcher.close(deadline=self.settle)
        except Failure as failure:
            raise StepFailure("close", str(failure)) from None
        self.figures["closes"] += 1
        self.figures["steps"] += 1
        self.start()


def play(hands, actions):
    """Runs actions on a fresh start of the program; returns the failure, or None."""
    hands.end()
    try:
        hands.start()
        for action in actions:
            hands.do(action)
    except Failure as failure:
        return failure
    return None


def kind_of(failure):
    return getattr(failure, "kind", "other")


def shrink(hands, actions, failure):
    """The shortest list that fails the same way, by delta debugging (ddmin), with at most
    REPLAYS replays on a fresh start each, for at most SHRINK_SECONDS."""
    replays = 0
    best, best_failure = list(actions), failure
    parts = 2
    end = time.monotonic() + SHRINK_SECONDS
    while len(best) >= 2 and replays < REPLAYS and time.monotonic() < end:
        size = -(-len(best) // parts)
        chunks = [best[i : i + size] for i in range(0, len(best), size)]
        # each part alone, then everything but each part
        candidates = chunks + (
            [sum(chunks[:i] + chunks[i + 1 :], []) for i in range(len(chunks))]
            if len(chunks) > 2
            else []
        )
        for candidate in candidates:
            if replays >= REPLAYS or time.monotonic() > end:
                break
            replays += 1
            found = play(hands, candidate)
            if found is not None and kind_of(found) == kind_of(failure):
                best, best_failure = candidate, found
                parts = 2 if candidate in chunks else max(parts - 1, 2)
                break
        else:
            if parts >= len(best):
                break
            parts = min(parts * 2, len(best))
    print(
        f"shrinking: {replays} replays, {len(actions)} actions cut down to {len(best)}", flush=True
    )
    return best, best_failure


def arguments(parser):
    desktop_arguments(parser)
    parser.add_argument("--steps", type=int, default=300)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--replay", type=Path, help="a list of actions a failure printed")


def main(args):
    return run(args, args.desktop, lambda session: Hands(session, args.program.resolve()))


def run(args, label, hands_for, **session_options):
    """The run main describes, on a session of args.desktop with the hands that hands_for gives
    it; label names the run in the artefacts (A/label/random/) and in what it prints."""
    seed = args.seed if args.seed is not None else time.time_ns() % 1_000_000_000
    print(f"seed {seed}", flush=True)
    artefacts = args.artefacts.resolve() / label / "random"
    print(f"random input on {label} (logs in {artefacts})", flush=True)
    rng = random.Random(seed)
    began = time.monotonic()
    with Session(args.desktop, artefacts, spare_keys=WIDE, **session_options) as session:
        hands = hands_for(session)
        if args.replay:
            actions = ast.literal_eval(args.replay.read_text())
            failure = play(hands, actions)
            if failure:
                raise Failure(f"the replay of {len(actions)} actions fails: {failure}")
            print(f"the replay of {len(actions)} actions passes")
            return None
        segment = []  # the actions since the program last started
        stepping = time.monotonic()
        hands.start()
        failure = None
        try:
            for _ in range(args.steps):
                action = next_action(rng, hands)
                segment.append(action)
                hands.do(action)
                if action[0] == "close":
                    segment = []
        except Failure as found:
            failure = found
        now = time.monotonic()
        f = hands.figures
        # steps a second without the desktop's start
        print(
            f"figures: {f['steps']} steps, {hands.launcher.starts} starts, {f['closes']} closes, "
            f"{f['problems']} problems, {f['rights']} right answers, {now - began:.1f} s, "
            f"{f['steps'] / (now - stepping):.2f} steps/s",
            flush=True,
        )
        if failure is None:
            hands.end()
            return None
        print(f"FAILED with seed {seed} at step {f['steps'] + 1}: {failure}", flush=True)
        print("the last steps, the failing one last:")
        print("".join(f"    {action!r}\n" for action in segment[-LAST_STEPS:]), end="", flush=True)
        hands.settle = SETTLE_WHILE_SHRINKING
        shortest, last = shrink(hands, segment, failure)
        hands.end()
        literal = "[\n" + "".join(f"    {action!r},\n" for action in shortest) + "]\n"
        (artefacts / "failure.actions").write_text(literal)
        # (the artefacts folder named, not the staging copy this runs in as nobody)
        raise Failure(
            f"seed {seed}; the shortest list of actions that fails "
            f"({len(shortest)} of {len(segment)}), for --replay in "
            f"{label}/random/failure.actions of the artefacts:\n{literal}"
            f"fails with: {last}"
        )


if __name__ == "__main__":
    # the whole session as an unprivileged user, as a pupil runs it (and sway refuses root)
    sys.exit(runner_main(main, arguments, unprivileged=True))
