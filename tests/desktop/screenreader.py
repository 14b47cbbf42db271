#!/usr/bin/python3
"""The built program read the way a screen reader reads it: over AT-SPI, on a private desktop,
driven by real keys. In each state of the drill every showing control must say what the screen
shows (its name or text) and what it is (its role and description); and the events a screen
reader acts on must tell the truth:
- a new mark or problem is announced by a property change, without the focus moving to it;
- the answer box sends no text events while it is emptied on a focus move into it (a screen
  reader following the caret would take it as focused already and say nothing of the move);
- no focus event goes to 判定 when the box takes the focus straight back from it, and the
  refusal is announced after the box's own focus event;
- with Qt 6.8 and later each verdict is announced after the focus has moved, and the refusal too;
  up to Qt 6.4 the control the focus goes to carries the verdict in its description, and the
  refusal is the backdrop's notification showing.

    screenreader.py --program build/velmorand --artefacts DIR [--desktop KIND]
"""

import sys
from dataclasses import dataclass

from drill import Drill, Problem, identify, role_of
from session import Failure, Pending, Session, check, desktop_arguments, runner_main, wait_for

EVENTS = (
    "object:property-change:accessible-name",
    "object:property-change:accessible-description",
    "object:state-changed:focused",
    "object:state-changed:showing",
    "object:text-changed",
    "object:text-caret-moved",
)

# What each control says, written from the window's description: (role, name or text,
# description); the box's own name, the problem as it is said, is checked on its own. Roles in the
# words of at-spi2-core before 2.50, which calls a push button what later ones call "button".
BANNER = ("image", "", "Velmorand")
CREDIT = ("image", "", "© Velmorand authors")
POSE = ("push button", "出題", "出題ボタン")
JUDGE = ("push button", "判定", "判定ボタン")
BACKDROP = ("notification", "", "")


@dataclass(frozen=True)
class Heard:
    kind: str  # the event type without "object:"
    place: str
    detail1: int
    name: str
    description: str
    said: str = ""  # what an announcement says


class Reader:
    """The drill's window as a screen reader knows it, and the events it has heard."""

    def __init__(self, drill):
        import pyatspi
        from gi.repository import GLib

        self.drill = drill
        self.context = GLib.MainContext.default()
        self.heard = []
        # Qt 6.8 and later announce; the AT-SPI of the releases before knows no announcements
        version = drill.accessible.get_application().get_toolkit_version()
        self.announces = tuple(int(part) for part in version.split(".")[:2]) >= (6, 8)
        print(
            f"Qt {version}: verdicts and the refusal "
            f"{'announced' if self.announces else 'in descriptions and a notification'}"
        )
        events = EVENTS + (("object:announcement",) if self.announces else ())
        pyatspi.Registry.registerEventListener(self._hear, *events)

    def _hear(self, event):
        source = event.source
        try:
            if source.get_process_id() != self.drill.pid:
                return
            place = identify(role_of(source), source.name, source.description)
            said = event.any_data if isinstance(event.any_data, str) else ""
            self.heard.append(
                Heard(
                    event.type.removeprefix("object:"),
                    place or "unknown",
                    event.detail1,
                    source.name,
                    source.description,
                    said,
                )
            )
        except Exception as error:  # a control gone while its event was on the way
            self.heard.append(Heard(event.type, f"unreadable: {error}", 0, "", ""))

    def pump(self):
        while self.context.iteration(False):
            pass

    def wait_to_hear(self, kind, place, **values):
        """Waits for an event of that kind from that place, with these values (name=...,
        description=..., detail1=...), and returns its index in what was heard."""

        def probe():
            self.pump()
            for index, heard in enumerate(self.heard):
                if (
                    heard.kind == kind
                    and heard.place == place
                    and all(getattr(heard, key) == value for key, value in values.items())
                ):
                    return index + 1
            return Pending("heard:\n" + "\n".join(map(str, self.heard)))

        return wait_for(probe, f"{kind} from the {place} with {values}") - 1

    def clear(self):
        self.pump()
        self.heard.clear()

    def heard_from(self, place, *kinds):
        self.pump()
        return [h for h in self.heard if h.place == place and h.kind.startswith(kinds)]

    def showing(self, screen):
        """{place: (role, name or text, description)} of the showing controls."""
        return {
            place: (
                "push button" if control.role == "button" else control.role,
                control.value,
                control.description,
            )
            for place, control in screen.controls.items()
        }

    def name_of(self, place):
        """The accessible name of a showing control (Screen gives a text box's text)."""
        for child in self.drill.accessible:
            if identify(role_of(child), child.name, child.description) == place:
                return child.name
        raise Failure(f"no {place} in the window")

    def with_verdict(self, verdict, description):
        """The description of the control the focus goes to after a judgement."""
        return description if self.announces else f"{verdict}、{description}"

    def wait_for_verdict(self, verdict, focus_place):
        """With announcements, waits for the verdict to be announced after the focus event of
        the control the focus went to."""
        if not self.announces:
            return
        said = self.wait_to_hear("announcement", "row", said=verdict)
        focused = [
            i
            for i, h in enumerate(self.heard)
            if h.kind == "state-changed:focused" and h.detail1 and h.place == focus_place
        ]
        check(
            focused and focused[-1] < said,
            f"{verdict} was announced before the focus reached the {focus_place}: {self.heard}",
        )


def expect(reader, screen, expected, state):
    seen = reader.showing(screen)
    check(not screen.strays, f"{state}: controls not recognised or out of place: {screen.strays}")
    for place in expected.keys() | seen.keys():
        check(
            seen.get(place) == expected.get(place),
            f"{state}: the {place} reads {seen.get(place, 'nothing (hidden)')}, not "
            f"{expected.get(place, 'nothing (hidden)')}",
        )
    print(f"--- {state}: what a screen reader reads\n{screen}")


def spoken(number):
    return "0" if number == 0 else ("プラス" if number > 0 else "マイナス") + str(abs(number))


def box_name(number, problem):
    return f"第{number}問 {spoken(problem.dividend)} わる {spoken(problem.divisor)} は"


def no_text_events_from_box(reader, state):
    text_events = reader.heard_from("box", "text-changed", "text-caret-moved")
    check(not text_events, f"{state}: the box sent text events as it was emptied: {text_events}")
    focus = reader.heard_from("box", "state-changed:focused")
    check(any(h.detail1 == 1 for h in focus), f"{state}: no focus event for the box: {focus}")


def judged_on_judge(reader, drill, mark, verdict, focus, **showing):
    """Once the focus is on its way to 判定: Return there, the mark and its meaning heard, the
    focus where the verdict sends it and the verdict heard there."""
    drill.wait_for("the focus on 判定", focus="judge")
    reader.clear()
    drill.keys("Return")
    reader.wait_to_hear(
        "property-change:accessible-description",
        "mark",
        description=f"判定の印：{verdict}",
    )
    reader.wait_to_hear("property-change:accessible-name", "mark", name=mark)
    drill.wait_for(f"after {mark} the focus on {focus}", focus=focus, **showing)
    reader.wait_for_verdict(verdict, focus)


def drill_round(desktop, program):
    drill = Drill(desktop, [program]).wait_for_window()
    reader = Reader(drill)
    screen = drill.wait_for("the window with the focus on 出題", focus="pose")
    expect(reader, screen, {"banner": BANNER, "credit": CREDIT, "pose": POSE}, "start")

    # --- a problem is posed: its number and text are announced, the box is named by it --------
    reader.clear()
    drill.keys("Return")
    drill.wait_for("the focus in the answer box", focus="box")
    problem = Problem(drill.read().value("problem"))
    reader.wait_to_hear("property-change:accessible-name", "number", name="第1問")
    reader.wait_to_hear("property-change:accessible-name", "problem", name=problem.text)
    asking = {
        "banner": BANNER,
        "credit": CREDIT,
        "row": BACKDROP,
        "judge": JUDGE,
        "number": ("label", "第1問", "問題番号"),
        "problem": ("label", problem.text, "問題"),
        "mark": ("label", "", "判定の印"),
        "box": ("text", "", "答えの欄"),
    }
    expect(reader, drill.read(), asking, "asking")
    check(
        reader.name_of("box") == box_name(1, problem),
        f"the box is named {reader.name_of('box')!r}, not by the problem as it is said",
    )
    # the backdrop showing with the row announces nothing
    check(
        not reader.heard_from("row", "state-changed:showing"),
        f"the empty backdrop announced itself: {reader.heard_from('row')}",
    )

    # --- a wrong answer: × is announced with its meaning, the focus goes back to the box -------
    wrong = str(problem.quotient + 1)
    drill.type_text(wrong)
    drill.wait_for("the typed answer in the box", box=wrong)
    drill.keys("Return")
    judged_on_judge(reader, drill, "×", "不正解", "box", box="")
    no_text_events_from_box(reader, "answered wrong")
    expect(
        reader,
        drill.read(),
        {
            **asking,
            "mark": ("label", "×", "判定の印：不正解"),
            "box": ("text", "", reader.with_verdict("不正解", "答えの欄")),
        },
        "answered wrong",
    )

    # --- judged with the box empty: ？ -----------------------------------------------------------
    drill.keys("Tab")
    judged_on_judge(reader, drill, "？", "未入力", "box")
    empty = {
        **asking,
        "mark": ("label", "？", "判定の印：未入力"),
        "box": ("text", "", reader.with_verdict("未入力", "答えの欄")),
    }
    expect(reader, drill.read(), empty, "judged empty")

    # --- 1000 refused: the box takes the focus back, and only the refusal is announced ---------
    drill.type_text("1000")
    drill.wait_for("1000 in the box", box="1000")
    reader.clear()
    drill.keys("Tab")
    if reader.announces:
        shown = reader.wait_to_hear("announcement", "row", said="999より大きい数は入りません")
    else:
        shown = reader.wait_to_hear(
            "state-changed:showing", "row", detail1=1, name="999より大きい数は入りません"
        )
    drill.wait_for("the focus kept in the box, emptied", focus="box", box="")
    focus_events = [h for h in reader.heard if h.kind == "state-changed:focused" and h.detail1]
    check(
        all(h.place == "box" for h in focus_events),
        f"a focus event went to a control that gave the focus straight back: {focus_events}",
    )
    last_focus = max(
        i
        for i, h in enumerate(reader.heard)
        if h.kind == "state-changed:focused" and h.place == "box"
    )
    check(shown > last_focus, f"the refusal came before the box's focus event: {reader.heard}")
    expect(
        reader,
        drill.read(),
        {**empty, "row": ("notification", "999より大きい数は入りません", "")},
        "refused 1000",
    )

    # --- the right answer: ○, the focus and the verdict on 出題, the answer stays ---------------
    right = str(problem.quotient)
    drill.type_text(right)
    drill.wait_for("the answer in the box", box=right)
    drill.keys("Return")
    judged_on_judge(reader, drill, "○", "正解", "pose")
    answered = {
        **asking,
        "mark": ("label", "○", "判定の印：正解"),
        "box": ("text", right, reader.with_verdict("正解", "答えの欄")),
        "pose": ("push button", "出題", reader.with_verdict("正解", "出題ボタン")),
    }
    del answered["judge"]
    expect(reader, drill.read(), answered, "answered right")

    # --- the next problem: number, problem and the emptied mark are announced, and the box,
    # emptied of the answer, is entered without a text event ------------------------------------
    reader.clear()
    drill.keys("Return")
    drill.wait_for("the focus in the answer box", focus="box", box="")
    reader.wait_to_hear("property-change:accessible-name", "number", name="第2問")
    reader.wait_to_hear("property-change:accessible-name", "mark", name="")
    second = Problem(drill.read().value("problem"))
    if second.text != problem.text:
        # the same problem twice in a row changes nothing to announce
        reader.wait_to_hear("property-change:accessible-name", "problem", name=second.text)
    no_text_events_from_box(reader, "next problem")
    check(
        not reader.heard_from("row", "announcement"),
        f"a new problem was announced as a verdict or refusal: {reader.heard_from('row')}",
    )
    expect(
        reader,
        drill.read(),
        {
            **asking,
            "number": ("label", "第2問", "問題番号"),
            "problem": ("label", second.text, "問題"),
        },
        "next problem",
    )
    check(
        reader.name_of("box") == box_name(2, second),
        f"the box is named {reader.name_of('box')!r} for the second problem",
    )

    drill.close()
    check(drill.wait_for_exit() == 0, "the program ends when its window is closed")


def main(args):
    print(f"on {args.desktop}", flush=True)
    with Session(args.desktop, args.artefacts.resolve() / args.desktop) as desktop:
        drill_round(desktop, args.program.resolve())


if __name__ == "__main__":
    sys.exit(runner_main(main, desktop_arguments, unprivileged=True))
