#!/usr/bin/python3
"""The drill typed into with a Japanese input method switched on, as a pupil in Japan types: mozc
in its hiragana mode through fcitx5 or through IBus, on a bare X server, keys pressed for real
and the window read over AT-SPI.

With the input method on, what is typed is first composed and shows only in the box on the
screen; the first Enter hands it to the box (the focus stays there), the second goes on to 判定
and the third judges. mozc writes digits full-width, "-" before digits as U+2212 and "+" as
U+FF0B; turned into katakana a "-" is the long-vowel mark.

A second session puts mozc in its full-width alphanumeric mode, through a key of mozc's own
configuration. A third, under openbox (another window to switch to), cuts compositions short:
the pupil does something else while a wrong answer is being composed, closes the window, or the
input method itself goes away (IBus is then started again: without it, Qt's IBus plugin drops
most keys).

mozc refuses root, so the whole session runs as nobody.

Usage: inputmethod.py fcitx5|ibus --program PATH --artefacts DIR
"""

import signal
import sys
import time
from pathlib import Path

from drill import PLACES, Launcher, Problem
from elsewhere import Elsewhere
from session import (
    DEADLINE,
    Failure,
    Pending,
    Session,
    check,
    each_in_own_process,
    runner_main,
    wait_for,
)

FULL_WIDTH = str.maketrans("0123456789", "０１２３４５６７８９")

# The key bound in mozc's configuration to its full-width alphanumeric mode.
FULL_WIDTH_MODE_KEY = "F12"

MODES = ("hiragana", "full-width", "cut-short")

# Dark pixels in the box: the cursor alone makes 25, one full-width digit 150 more.
INK = 60

# Problems posed before giving up on one of the sign a case needs: quotients are drawn from
# -10..9 at first.
MOST_PROBLEMS = 40


def mozc_keymap():
    """mozc's custom key map: typing and Enter as in mozc's own maps, and a key for the full-width
    alphanumeric mode, which none of its ready-made maps has."""
    rows = [
        ("status", "key", "command"),
        ("Precomposition", "ASCII", "InsertCharacter"),
        ("Precomposition", FULL_WIDTH_MODE_KEY, "InputModeFullAlphanumeric"),
        ("Composition", "ASCII", "InsertCharacter"),
        ("Composition", "Enter", "Commit"),
    ]
    return "".join("\t".join(row) + "\n" for row in rows)


def protobuf_field(number, wire_type, payload):
    def varint(value):
        out = bytearray()
        while True:
            out.append((value & 0x7F) | (0x80 if value > 0x7F else 0))
            value >>= 7
            if not value:
                return bytes(out)

    if wire_type == 0:
        return varint(number << 3) + varint(payload)
    return varint(number << 3 | 2) + varint(len(payload)) + payload


def mozc_config_with_keymap():
    """mozc.config.Config, serialised: session_keymap (41) = CUSTOM (0) and custom_keymap_table
    (42), the only two fields set."""
    return protobuf_field(41, 0, 0) + protobuf_field(42, 2, mozc_keymap().encode())


# --- the input methods ---------------------------------------------------------------------------
#
# Each starts the input method on the session and returns the drill's environment and a probe
# that holds once the input method serves the focused answer box. The toolkit makes its input
# context only when the box first takes the focus, and keys typed before the input method knows
# of it reach the box plain ("-８" instead of "−８").


def fcitx5_contexts(session):
    """fcitx5's own account of its input contexts, each with the program it serves."""
    return session.run(
        "dbus-send",
        "--session",
        "--dest=org.fcitx.Fcitx5",
        "--print-reply=literal",
        "/controller",
        "org.fcitx.Fcitx.Controller1.DebugInfo",
    ).stdout


def start_fcitx5(session):
    # mozc first in the only group: every input field starts in mozc, nothing to switch
    profile = session.home / ".config" / "fcitx5" / "profile"
    profile.parent.mkdir(parents=True, exist_ok=True)
    profile.write_text(
        "[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=mozc\n\n"
        "[Groups/0/Items/0]\nName=mozc\nLayout=\n\n"
        "[Groups/0/Items/1]\nName=keyboard-us\nLayout=\n\n"
        "[GroupOrder]\n0=Default\n"
    )
    fcitx5 = session.spawn(["fcitx5"], "fcitx5")
    # Never asked through fcitx5-remote: the bus would start a second fcitx5 from its service
    # file, which would take the name from ours.
    wait_for(
        lambda: session.bus_name_has_owner("org.fcitx.Fcitx5")
        or Pending(f"org.fcitx.Fcitx5 has no owner; fcitx5 running: {fcitx5.running()}"),
        "fcitx5 on the session bus",
    )

    def serves_box():
        # It may mark the drill's input context as focused only with the first key, which the
        # input context then composes.
        info = fcitx5_contexts(session)
        return "program:velmorand " in info or Pending(info)

    serves_box.restart = lambda: None  # a closed drill's input context goes with it
    serves_box.kill = lambda: fcitx5.signal_group(signal.SIGKILL)
    return {"QT_IM_MODULE": "fcitx", "XMODIFIERS": "@im=fcitx"}, serves_box


def start_ibus(session):
    (session.home / ".config" / "mozc" / "ibus_config.textproto").write_text(
        'engines {\n  name: "mozc-jp"\n  longname: "Mozc"\n  layout: "default"\n'
        '  layout_variant: ""\n  layout_option: ""\n  rank: 80\n}\n'
        "active_on_launch: True\n"
    )  # else mozc starts in direct input
    env = {"GSETTINGS_BACKEND": "memory"}
    daemons = []

    def start():
        daemons.append(
            session.spawn(
                [
                    "ibus-daemon",
                    "--panel",
                    "disable",
                    "--emoji-extension",
                    "disable",
                    "--config",
                    "/usr/libexec/ibus-memconf",
                ],
                "ibus-daemon" + (f"-{len(daemons) + 1}" if daemons else ""),
                env=env,
            )
        )

        def address():
            # until the daemon has written its address, Qt falls back to plain keys without a word
            printed = session.run("ibus", "address", check_status=False, env=env).stdout.strip()
            return printed.startswith("unix:") or Pending(
                f"ibus address: {printed!r}; ibus-daemon running: {daemons[-1].running()}"
            )

        wait_for(address, "IBus to say its address")

        def engine():
            # "ibus engine NAME" exits 1 even when it has switched: the engine in use says
            session.run("ibus", "engine", "mozc-jp", check_status=False, env=env)
            current = session.run("ibus", "engine", check_status=False, env=env).stdout.strip()
            return current == "mozc-jp" or Pending(f"the engine is {current!r}")

        # memconf keeps nothing: a daemon started again starts without mozc
        wait_for(engine, "IBus to use mozc")

    start()

    def focused_context():
        bus = session.run("ibus", "address", env=env).stdout.strip()
        return session.run(
            "dbus-send",
            f"--bus={bus}",
            "--dest=org.freedesktop.IBus",
            "--print-reply=literal",
            "/org/freedesktop/IBus",
            "org.freedesktop.DBus.Properties.Get",
            "string:org.freedesktop.IBus",
            "string:CurrentInputContext",
            check_status=False,
        ).stdout.strip()

    # the ibus command's own, or a closed drill's, before the drill runs
    before = [focused_context()]

    def serves_box():
        current = focused_context()
        return (current != before[0] and "InputContext_" in current) or Pending(
            f"the focused input context is {current!r}, as before the drill started"
        )

    serves_box.restart = lambda: before.__setitem__(0, focused_context())
    serves_box.kill = lambda: daemons[-1].signal_group(signal.SIGKILL)
    serves_box.start_again = start
    return {"QT_IM_MODULE": "ibus", **env}, serves_box


START = {"fcitx5": start_fcitx5, "ibus": start_ibus}


# --- the pupil at the keyboard ------------------------------------------------------------------


class Pupil:
    def __init__(self, drill, serves_box):
        self.drill = drill
        self.serves_box = serves_box
        self.posed = 0
        self.mark = ""  # stays until the next judging or problem

    def pose(self):
        """Presses Enter on 出題 and returns the problem shown."""
        check(
            self.posed < MOST_PROBLEMS,
            f"{MOST_PROBLEMS} problems posed, none of the sign a case needs",
        )
        self.posed += 1
        self.drill.keys("Return")
        screen = self.drill.wait_for(
            "a problem posed, the focus in the box",
            focus="box",
            box="",
            mark="",
            number=f"第{self.posed}問",
        )
        self.mark = ""
        wait_for(self.serves_box, "the input method to serve the answer box")
        if self.posed == 1:
            self.input_method_takes_keys()
        return Problem(screen.value("problem"))

    def input_method_takes_keys(self):
        """Sees a digit composed, commits it and empties the box again, before any answer is
        typed. fcitx5 loads mozc only once the box first has the focus, and a key that arrives
        meanwhile may be lost; a case's answer must not be the one to find that out."""
        for attempt in range(1, 6):
            self.drill.keys("1")
            try:
                self.drill.wait_for_picture(
                    "a digit composed", lambda picture: self.box_ink(picture) > INK, deadline=3
                )
                if self.drill.box_text() == "":
                    break
            except Failure:
                pass
            print(
                f"  the input method did not compose the first key (try {attempt}; "
                f"box {self.drill.box_text()!r}): the box emptied, the key typed again",
                flush=True,
            )
            self.drill.keys("Escape", *["BackSpace"] * 4)
            self.drill.wait_for("the box empty", focus="box", box="", mark=self.mark)
        else:
            raise Failure("the input method composed none of five keys")
        self.drill.keys("Return")

        def committed():
            screen = self.drill.read()
            text = screen.value("box")
            if screen.focus == "box" and text and set(text) == {"１"}:
                return screen
            return Pending(str(screen))

        text = wait_for(committed, "the composed digit committed to the box").value("box")
        self.drill.keys(*["BackSpace"] * len(text))
        self.drill.wait_for("the box empty again", focus="box", box="", mark=self.mark)

    def box_ink(self, picture):
        """The dark pixels inside the box: the strokes of its text, composed or not; the blinking
        cursor alone is one thin line of them."""
        x, y, width, height = PLACES["box"]
        pixels = picture.load()
        return sum(
            1
            for i in range(x + 4, x + width - 4)
            for j in range(y + 4, y + height - 4)
            if sum(pixels[i, j][:3]) < 300
        )

    def composing_shows(self):
        """Waits until the composition shows in the box on the screen, while the box itself
        still holds nothing: only then has the input method taken every key typed."""
        self.drill.wait_for_picture(
            "the composition to show in the box", lambda picture: self.box_ink(picture) > INK
        )
        check(self.drill.box_text() == "", "text being composed is not yet the box's text")

    def composing_gone(self):
        self.drill.wait_for_picture(
            "the composition to go from the box", lambda picture: self.box_ink(picture) <= INK
        )

    def commit(self, keys, expected):
        """Types keys, commits them with Enter, and sees them land in the box, the focus still
        there and nothing judged."""
        self.drill.keys(*keys, "Return")
        self.drill.wait_for(
            f"{expected!r} committed to the box, the focus still in it",
            focus="box",
            box=expected,
            mark=self.mark,
        )

    def judge(self, mark, answer):
        """The second Enter goes on to 判定, the third judges."""
        self.drill.keys("Return")
        self.drill.wait_for("the focus on 判定", focus="judge", box=answer, mark=self.mark)
        self.drill.keys("Return")
        self.after_judging(mark, answer)

    def after_judging(self, mark, answer):
        self.mark = mark
        if mark == "○":
            self.drill.wait_for(
                "○, the answer kept, the focus on 出題", focus="pose", mark="○", box=answer
            )
        else:
            self.drill.wait_for(
                f"{mark}, the box emptied, the focus back in it", focus="box", mark=mark, box=""
            )


def keys_for(number):
    return [*("minus" if c == "-" else c for c in str(number))]


def full_width(number):
    # mozc's forms: full-width digits, U+2212 for a minus before them
    return str(number).replace("-", "−").translate(FULL_WIDTH)


def hiragana_mode(drill, serves_box):
    pupil = Pupil(drill, serves_box)
    needed = {"positive", "negative", "signed", "long-vowel", "wrong", "click", "tab", "thousand"}
    while needed:
        q = pupil.pose().quotient

        if "wrong" in needed:
            print(f"{q}: a wrong answer, {q + 1}")
            pupil.commit(keys_for(q + 1), full_width(q + 1))
            pupil.judge("×", full_width(q + 1))
            needed.discard("wrong")

        if "thousand" in needed:
            # 999 is the largest answer the box lets go of
            print("１０００ committed, then Tab")
            pupil.commit(keys_for(1000), "１０００")
            drill.keys("Tab")
            drill.wait_for(
                "the box refused and emptied, the focus back in it",
                focus="box",
                box="",
                mark=pupil.mark,
            )
            needed.discard("thousand")

        if "tab" in needed:
            # The input method takes Tab to convert what is composed, and Escape twice to drop
            # the conversion and then the composition; had Tab left the box, the composition
            # would be in it and the focus on 判定.
            print(f"Tab while {q} is composed, then Escape twice")
            drill.keys(*keys_for(q))
            pupil.composing_shows()
            drill.keys("Tab", "Escape", "Escape")
            pupil.composing_gone()
            drill.wait_for(
                "the focus still in the box, nothing in it", focus="box", box="", mark=pupil.mark
            )
            needed.discard("tab")

        if q > 0 and "positive" in needed:
            print(f"{q}: typed as digits")
            pupil.commit(keys_for(q), full_width(q))
            pupil.judge("○", full_width(q))
            needed.discard("positive")
        elif q > 0 and "signed" in needed:
            print(f"{q}: typed with +")
            pupil.commit(["plus", *keys_for(q)], "＋" + full_width(q))
            pupil.judge("○", "＋" + full_width(q))
            needed.discard("signed")
        elif q < 0 and "negative" in needed:
            print(f"{q}: typed with -")
            pupil.commit(keys_for(q), full_width(q))
            pupil.judge("○", full_width(q))
            needed.discard("negative")
        elif q < 0 and "long-vowel" in needed:
            # F7 turns the composition into katakana: the minus becomes the long-vowel mark
            answer = "ー" + full_width(-q)
            print(f"{q}: typed with -, turned into katakana: {answer}")
            pupil.commit([*keys_for(q), "F7"], answer)
            pupil.judge("○", answer)
            needed.discard("long-vowel")
        elif "click" in needed:
            print(f"{q}: still composed when 判定 is clicked")
            drill.keys(*keys_for(q))
            pupil.composing_shows()
            drill.click("judge")
            pupil.after_judging("○", full_width(q))
            needed.discard("click")
        else:
            pupil.commit(keys_for(q), full_width(q))
            pupil.judge("○", full_width(q))
        drill.wait_for("出題 showing, with the focus", focus="pose")


def full_width_mode(drill, serves_box):
    pupil = Pupil(drill, serves_box)
    # the mode is mozc's, kept for the box while the drill moves the focus about
    q = pupil.pose().quotient
    drill.keys(FULL_WIDTH_MODE_KEY)
    while q >= 0:
        pupil.commit(keys_for(q), full_width(q))
        pupil.judge("○", full_width(q))
        q = pupil.pose().quotient
    print(f"{q}: ａ, then {full_width(q)}")
    pupil.commit(["a"], "ａ")
    pupil.judge("×", "ａ")
    pupil.commit(keys_for(q), full_width(q))
    pupil.judge("○", full_width(q))


# --- compositions cut short --------------------------------------------------------------------
#
# A wrong answer is being composed (shown in the box, not yet its text) when the pupil does
# something else. Whatever happens to it, the pupil must see it: what is judged is what the box
# shows, nothing comes back later, and the next answer lands in the box alone.

COMPOSED = "composed"  # in an outcome: the composition, now the box's text


class Outcome:
    """What shows once the composition was cut short: where the focus is, the box's text, whether
    a composition still shows in it, and the mark (None: as before)."""

    def __init__(self, focus="box", box="", composing=False, mark=None):
        self.focus, self.box, self.composing, self.mark = focus, box, composing, mark


def switch_away_and_back(run):
    other = Elsewhere(run.session)
    other.away_and_back(run.drill)
    other.end()


def click_judge_on_candidates(run):
    # the first Space converts, the second opens the candidate window
    run.drill.keys("space", "space")
    run.drill.click("judge")


# Each IM's own on/off key: fcitx5's trigger key, and mozc's own under IBus.
TOGGLE = {"fcitx5": "ctrl+space", "ibus": "Zenkaku_Hankaku"}


class Case:
    """What the pupil does while a wrong answer is composed (a long one: a minus and three
    digits), what then shows under each input method, and what is done after that."""

    def __init__(self, name, action, *, fcitx5, ibus, afterwards=None, long=False, converted=False):
        self.name, self.action, self.afterwards, self.long = name, action, afterwards, long
        # a candidate may be no number at all, which reads as 0: then 0 must be no right answer
        self.converted = converted
        # one outcome, or a list of those that either release may show
        self.outcomes = {
            method: outcome if isinstance(outcome, list) else [outcome]
            for method, outcome in (("fcitx5", fcitx5), ("ibus", ibus))
        }


CUT_SHORT = [
    # mozc keeps Shift+Tab, as it keeps Tab; once, under fcitx5 5.1 (Debian 13) in a loaded run,
    # it passed it on, and the composition went into the box as the focus moved on to 判定
    Case(
        "shift-tab",
        lambda run: run.drill.keys("shift+Tab"),
        fcitx5=[Outcome(composing=True), Outcome(focus="judge", box=COMPOSED)],
        ibus=Outcome(composing=True),
    ),
    Case(
        "escape, enter",
        lambda run: run.drill.keys("Escape", "Return"),
        fcitx5=Outcome(),
        ibus=Outcome(),
    ),
    Case(
        "escape, click on judge",
        lambda run: (run.drill.keys("Escape"), run.drill.click("judge")),
        fcitx5=Outcome(mark="？"),
        ibus=Outcome(mark="？"),
    ),
    Case(
        "click on the problem",
        lambda run: run.drill.click("problem"),
        fcitx5=Outcome(composing=True),
        ibus=Outcome(composing=True),
    ),
    Case(
        "another window and back",
        switch_away_and_back,
        fcitx5=Outcome(box=COMPOSED),
        ibus=Outcome(box=COMPOSED),
    ),
    Case(
        "click on judge",
        lambda run: run.drill.click("judge"),
        fcitx5=Outcome(mark="×"),
        ibus=Outcome(mark="×"),
    ),
    Case(
        "click on judge, a long composition",
        lambda run: run.drill.click("judge"),
        fcitx5=Outcome(mark="×"),
        ibus=Outcome(mark="×"),
        long=True,
    ),
    Case(
        "click on judge, candidates open",
        click_judge_on_candidates,
        fcitx5=Outcome(mark="×"),
        ibus=Outcome(mark="×"),
        converted=True,
    ),
    # on again for what follows; fcitx5 5.0 (Debian 12) drops the composition, 5.1 (Debian 13)
    # commits it
    Case(
        "input method off",
        lambda run: run.drill.keys(TOGGLE[run.method]),
        fcitx5=[Outcome(), Outcome(box=COMPOSED)],
        ibus=Outcome(box=COMPOSED),
        afterwards=lambda run: run.drill.keys(TOGGLE[run.method]),
    ),
]


def map_key(session, keysym_name):
    """Gives a keysym the default keymap lacks a key of its own, before the drill reads the
    keymap: xdotool would otherwise map one for each press, which the toolkit may not see in
    time."""
    from Xlib import XK, display

    connection = display.Display(session.env["DISPLAY"])
    try:
        keysym = XK.string_to_keysym(keysym_name)
        if connection.keysym_to_keycode(keysym):
            return
        first = connection.display.info.min_keycode
        count = connection.display.info.max_keycode - first + 1
        table = connection.get_keyboard_mapping(first, count)
        free = next(first + i for i, syms in enumerate(table) if not any(syms))
        connection.change_keyboard_mapping(free, [[keysym] * len(table[0])])
        connection.sync()
    finally:
        connection.close()


class CutShort:
    def __init__(self, method, session, program, env, serves_box):
        self.method, self.session = method, session
        self.launcher = Launcher(session, program, env)
        self.serves_box = serves_box
        self.drill = None
        self.pupil = None
        self.wrong = []

    def start(self):
        self.serves_box.restart()
        self.drill = self.launcher.start()
        self.pupil = Pupil(self.drill, self.serves_box)

    def compose_wrong_answer(self, long=False, converted=False):
        """Poses a problem and composes a wrong answer; returns the problem and that answer as
        the box would hold it."""
        q = self.pupil.pose().quotient
        while converted and q == 0:
            self.pupil.commit(keys_for(q), full_width(q))
            self.pupil.judge("○", full_width(q))
            q = self.pupil.pose().quotient
        # quotients stay far below 900 in so few problems
        wrong = -987 if long else abs(q) + 1 + q % 7
        self.drill.keys(*keys_for(wrong))
        self.pupil.composing_shows()
        return q, full_width(wrong)

    def seen(self, outcomes, composed):
        """Waits for one of the outcomes; if none comes, records what shows instead."""

        def wanted(outcome):
            box = composed if outcome.box == COMPOSED else outcome.box
            mark = self.pupil.mark if outcome.mark is None else outcome.mark
            return {"focus": outcome.focus, "box": box, "mark": mark}

        def probe():
            screen = self.drill.read()
            shown = {
                "focus": screen.focus,
                "box": screen.value("box"),
                "mark": screen.value("mark"),
            }
            found = next((o for o in outcomes if wanted(o) == shown), None)
            return found or Pending(
                f"{shown} instead of any of " f"{[wanted(o) for o in outcomes]}\n{screen}"
            )

        try:
            outcome = wait_for(probe, "the outcome")
            if not wanted(outcome)["box"]:
                ink = self.pupil.box_ink(self.drill.picture())
                check(
                    (ink > INK) == outcome.composing,
                    f"{ink} dark pixels in the box: a composition "
                    f"{'does not show' if outcome.composing else 'shows'}",
                )
        except Failure as failure:
            return str(failure)
        return None

    def answer_right(self, q):
        """Empties the box the pupil's way, then answers right: the box must then hold that
        answer alone."""
        screen = self.drill.read()
        if screen.focus != "box" and screen.value("box") == "":
            self.drill.click("box")
        if self.pupil.box_ink(self.drill.picture()) > INK and not self.drill.box_text():
            self.drill.keys("Return")  # a composition still open: into the box with it
            self.drill.wait_for("the composition in the box", focus="box")
        if self.drill.box_text():
            if self.drill.read().focus == "box":
                self.drill.keys("Return")
            self.drill.wait_for("the focus on 判定", focus="judge")
            self.drill.keys("Return")
            self.pupil.after_judging("×", "")
        self.pupil.commit(keys_for(q), full_width(q))
        self.pupil.judge("○", full_width(q))

    def case(self, case):
        q, composed = self.compose_wrong_answer(case.long, case.converted)
        print(f"{case.name}: {composed} composed", flush=True)
        case.action(self)
        problem = self.seen(case.outcomes[self.method], composed)
        if problem:
            # the other cases still tell something
            print(f"  not as expected: {problem}", flush=True)
            self.wrong.append(f"{case.name}: {problem}")
        self.pupil.mark = self.drill.read().value("mark")
        if case.afterwards:
            case.afterwards(self)
        self.answer_right(q)

    def close(self):
        self.launcher.close()


def answer_once_ibus_is_back(run, serves_box, q):
    """IBus killed under the drill, and started again, as a pupil's desktop or teacher would.

    Until IBus writes its address anew, the toolkit's IBus plugin drops the keys it asks the dead
    daemon about (Qt 6.4 and 6.8: a failed call is dropped once it is answered, and a key passes
    only where the failure is already back as the plugin asks, which a busy machine makes more
    likely): the box shows little or nothing of what was typed, and the dead composition stays on
    show. Once IBus is back the pupil empties the box and answers again: the dead composition must
    not come back into what is judged."""
    print(f"  {run.drill.box_text()!r} in the box while IBus is away", flush=True)
    serves_box.start_again()
    # mozc composes a digit and Enter hands it to the box only once the plugin has found the new
    # daemon; until then a key may be dropped, or pass as it is
    give_up = time.monotonic() + 4 * DEADLINE
    while True:
        if run.drill.read().focus != "box":
            run.drill.click("box")
        run.drill.keys(*["BackSpace"] * len(run.drill.box_text()), "1", "Return")
        try:
            run.drill.wait_for(
                "a digit composed and handed to the box", focus="box", box="１", mark="", deadline=3
            )
            break
        except Failure:
            if time.monotonic() > give_up:
                raise
            print(f"  {run.drill.box_text()!r} in the box; emptied, typed again", flush=True)
    run.drill.keys("BackSpace")
    run.drill.wait_for("the box empty", focus="box", box="", mark="")
    run.answer_right(q)


def cut_short(method, session, program, env, serves_box):
    map_key(session, TOGGLE[method].split("+")[-1])
    run = CutShort(method, session, program, env, serves_box)
    run.start()
    for case in CUT_SHORT:
        run.case(case)
    # the window closed while a composition shows
    q, composed = run.compose_wrong_answer()
    print(f"window closed: {composed} composed", flush=True)
    run.close()
    # The input method killed while a composition shows. Under fcitx5 the dead composition
    # stays on show and is committed after what is typed next, as the focus leaves the box: it is
    # in the box before judging, where the pupil sees it.
    run.start()
    q, composed = run.compose_wrong_answer()
    print(f"input method killed: {composed} composed, then {q} typed", flush=True)
    serves_box.kill()
    run.drill.keys(*keys_for(q), "Return")
    if method == "ibus":
        answer_once_ibus_is_back(run, serves_box, q)
    else:
        answer = run.drill.wait_for("the focus on 判定", focus="judge", mark="").value("box")
        check(
            answer == f"{q}{composed}",
            f"{answer!r} to judge after {q} typed, {composed} composed before the input method "
            "went",
        )
        run.drill.keys("Return")
        run.pupil.after_judging("×", answer)
    run.close()
    check(not run.wrong, "\n".join(run.wrong))


def run(method, program, artefacts, mode):
    # another window to switch to needs a window manager
    with Session("openbox" if mode == "cut-short" else "xvfb", artefacts / mode) as session:
        mozc = session.home / ".config" / "mozc"
        mozc.mkdir(parents=True, exist_ok=True)
        if mode == "full-width":
            (mozc / "config1.db").write_bytes(mozc_config_with_keymap())
        # Started here rather than by the first key the input method passes on, so that the
        # first answer does not wait on it: it says it is ready by writing where it listens.
        server = session.spawn(["/usr/lib/mozc/mozc_server"], "mozc_server")
        wait_for(
            lambda: (mozc / ".session.ipc").exists()
            or Pending(f"mozc_server running: {server.running()}"),
            "mozc_server to listen",
        )
        env, serves_box = START[method](session)
        if mode == "cut-short":
            try:
                cut_short(method, session, program, env, serves_box)
            except Failure:
                session.screenshot().save(session.artefacts / "failure.png")
                raise
            return
        launcher = Launcher(session, program, env)
        drill = launcher.start()
        try:
            (hiragana_mode if mode == "hiragana" else full_width_mode)(drill, serves_box)
        except Failure:
            # a composition shows only on the screen
            session.screenshot().save(session.artefacts / "failure.png")
            raise
        launcher.close()


def arguments(parser):
    parser.add_argument("method", choices=sorted(START))
    parser.add_argument("--program", required=True, type=Path)
    parser.add_argument("--artefacts", required=True, type=Path)
    parser.add_argument("--mode", choices=MODES, help="only this one (default: each in turn)")


def main(args):
    if args.mode is None:
        return each_in_own_process({mode: [*sys.argv[1:], "--mode", mode] for mode in MODES})
    print(f"--- {args.method} + mozc, {args.mode} mode", flush=True)
    run(args.method, args.program, args.artefacts.resolve(), args.mode)


if __name__ == "__main__":
    sys.exit(runner_main(main, arguments, unprivileged=True))
