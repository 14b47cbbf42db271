#!/usr/bin/python3
"""The random hands of tests/window/random_input.py on the Windows build under Wine, on a private
X server: the same actions, drawn by the same seeded choices, checked after every step against the
same model of the drill, with the window read as tests/window/wine_cases.py reads it.

    wine_random_input.py --program build-windows/velmorand.exe --wine-run build-windows/wine-run \\
        --probe build-windows/uia_probe.exe --artefacts DIR [--desktop KIND] [--steps N]
        [--seed S] [--replay FILE]

The hands type the ASCII twins of the full-width digits and the other minus signs, which Wine
does not type from keys. Wine lets everything be read that the Linux run reads but the answer
box's text, which is read from its pixels: nothing drawn, or so many characters (see DrawnBox).
So where a click in the box leaves the cursor, which the Linux run learns from the box's next
reading, stays open here: the model keeps one branch for each text the box may hold, and a
reading that disagrees with a branch ends it. The mark, the focus and the problem number, read
exactly, tell the branches apart as soon as a judgement or a move of the focus depends on the
text.

A failure prints the seed and the shortest list of actions that still fails, written to
DIR/wine-KIND/random/failure.actions for --replay, as in the Linux run.
"""

import copy
import sys
from pathlib import Path

import random_input  # the Linux run's hands, model and shrinking, used here unchanged
from foreign import Wine
from session import runner_main
from wine_cases import WineLauncher, started_probe, wine_arguments


class Branches:
    """The model as the Linux run keeps it, once for each text the box may hold. It answers as
    the model does: what the hands ask of it (the screen, the focus, the problem, whether the box
    is empty) is read exactly, so it is the same in every branch that agrees with the window."""

    def __init__(self):
        self.models = [random_input.Model()]
        self.most = 1

    def __getattr__(self, name):
        return getattr(self.models[0], name)

    def view(self):
        return frozenset(model.view() for model in self.models)

    def act(self, action):
        # one text a branch, so that each judges or moves the focus on a text of its own
        acted = {}
        for model in self.models:
            for text in model.texts():
                branch = copy.deepcopy(model)
                branch.boxes = {(t, c) for t, c in model.boxes if t == text}
                branch.act(action)
                acted.setdefault(_state(branch), branch)
        self.models = list(acted.values())
        self.most = max(self.most, len(self.models))

    def differences(self, screen):
        found = [model.differences(screen) for model in self.models]
        return [] if not all(found) else found[0]

    def adopt(self, screen):
        self.models = [model for model in self.models if not model.differences(screen)]
        for model in self.models:
            model.adopt(screen)


def _state(model):
    problem = model.problem.text if model.problem else None
    boxes = frozenset(model.boxes)
    return (model.screen, model.focus, boxes, model.mark, model.number, problem, model.rights)


class WineHands(random_input.Hands):
    """The Linux run's hands, on the Windows build started through Wine."""

    def __init__(self, wine, probe, program):
        super().__init__(wine.session, program)
        self.launcher = WineLauncher(wine, probe, program)
        # Wine turns a key into a character by the Windows keyboard layout, which has none of the
        # spare keys' characters: as under KWin on Wayland, the hands type the ASCII twin of
        # each. The wide characters reach the Windows build in its offscreen tests.
        self.can_type_wide = False
        self.most_branches = 1

    def start(self):
        super().start()
        self.model = Branches()

    def end(self):
        if self.model is not None:
            self.most_branches = max(self.most_branches, self.model.most)
        super().end()


def arguments(parser):
    wine_arguments(parser, "openbox")
    parser.add_argument("--steps", type=int, default=300)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--replay", type=Path, help="a list of actions a failure printed")


def main(args):
    hands = []

    def hands_for(session):
        wine = Wine(session, args.wine_run)
        probe = started_probe(wine, args.probe.resolve())
        hands.append(WineHands(wine, probe, args.program.resolve()))
        return hands[0]

    try:
        return random_input.run(args, f"wine-{args.desktop}", hands_for, accessibility=False)
    finally:
        if hands:
            print(f"the box read as up to {hands[0].most_branches} texts at once", flush=True)


if __name__ == "__main__":
    # as the user who made the build's Wine prefix, which Wine refuses to any other
    sys.exit(runner_main(main, arguments))
