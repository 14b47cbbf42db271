#!/usr/bin/python3
"""The built program in a real window at several scale factors: the whole window scales, and its
pictures are drawn from their double-size renderings rather than blown up from the small ones.

Usage: hidpi_screen.py --program PATH --pictures DIR --artefacts DIR
"""

import math
import os
import sys
from pathlib import Path

from PIL import Image, ImageChops, ImageStat

from drill import CLIENT_SIZE, PLACES, Drill
from session import Failure, Pending, Session, check, runner_main, wait_for

# the pictures, each drawn from its own files
PICTURES = ("banner", "credit")


def qround(value):
    """Rounds halves up, as Qt does (Python's round() takes 310.5 to 310)."""
    return math.floor(value + 0.5)


def mean_difference(a, b):
    """Mean difference per channel, 0 to 255, of two pictures of one size."""
    return sum(ImageStat.Stat(ImageChops.difference(a, b)).mean) / 3


def split_blocks(picture, box):
    """How many of the 2x2 blocks in `box` hold more than one colour, and how many there are:
    a drawing blown up to twice its size has none split."""
    pixels = picture.load()
    left, top, right, bottom = box
    split = blocks = 0
    for y in range(top, bottom - 1, 2):
        for x in range(left, right - 1, 2):
            blocks += 1
            p = pixels[x, y]
            if pixels[x + 1, y] != p or pixels[x, y + 1] != p or pixels[x + 1, y + 1] != p:
                split += 1
    return split, blocks


def check_scale(session, program, pictures, artefacts, scale):
    factor = float(scale)
    drill = Drill(session, [program], env={"QT_SCALE_FACTOR": scale}).wait_for_window()
    expected_size = tuple(qround(n * factor) for n in CLIENT_SIZE)
    size = drill.client_rect()[2:]
    check(size == expected_size, f"at {scale} the window is {size}, expected {expected_size}")

    regions = {}
    for name in PICTURES:
        x, y = PLACES[name][:2]
        small = Image.open(os.path.join(pictures, f"{name}.gif")).convert("RGB")
        dense = Image.open(os.path.join(pictures, f"{name}@2x.gif")).convert("RGB")
        shown_size = (qround(small.width * factor), qround(small.height * factor))
        origin = (qround(x * factor), qround(y * factor))
        regions[name] = (
            origin + (origin[0] + shown_size[0], origin[1] + shown_size[1]),
            small,
            dense,
        )

    def settled():
        # the first frames may still be on their way: wait until both pictures are painted
        shot = drill.picture()
        for box, small, dense in regions.values():
            if shot.crop(box).getcolors(1) is not None:  # one colour only: nothing painted yet
                return Pending(f"the {box} area is one colour")
        return shot

    shot = wait_for(settled, f"the pictures painted at scale {scale}")
    shot.save(os.path.join(artefacts, f"scale-{scale}.png"))

    for name, (box, small, dense) in regions.items():
        shown = shot.crop(box)
        if factor == 1:
            check(
                mean_difference(shown, small) == 0,
                f"at 1 the {name} is its own picture pixel for pixel",
            )
        elif factor == 2:
            check(
                mean_difference(shown, dense) == 0,
                f"at 2 the {name} is {name}@2x.gif pixel for pixel",
            )
            blown_up = small.resize(dense.size, Image.NEAREST)
            check(
                mean_difference(shown, blown_up) > 2,
                f"at 2 the {name} is not {name}.gif blown up "
                f"(mean difference {mean_difference(shown, blown_up):.2f})",
            )
        else:
            from_dense = mean_difference(shown, dense.resize(shown.size, Image.LANCZOS))
            from_small = mean_difference(shown, small.resize(shown.size, Image.LANCZOS))
            check(
                from_dense < from_small,
                f"at {scale} the {name} comes from the double-size rendering "
                f"(mean difference {from_dense:.2f} from it, {from_small:.2f} from the small one)",
            )

    if factor == 2:
        x, y, w, h = (qround(n * factor) for n in PLACES["pose"])
        split, blocks = split_blocks(shot, (x, y, x + w, y + h))
        check(
            split * 20 > blocks,
            f"at 2 the caption of 出題 is drawn at the device's resolution "
            f"({split} of {blocks} 2x2 blocks split)",
        )

    drill.close()
    check(
        drill.wait_for_exit() == 0,
        f"at {scale} the program ends with status 0 when its window is closed",
    )


def arguments(parser):
    parser.add_argument("--program", required=True)
    parser.add_argument("--pictures", required=True)
    parser.add_argument("--artefacts", required=True)


def main(args):
    os.makedirs(args.artefacts, exist_ok=True)

    failed = False
    # 1 keeps the 96-dpi window as it was; 1.5 and 2 are the usual dense screens
    for scale in ("1", "1.5", "2"):
        artefacts = os.path.join(args.artefacts, f"scale-{scale}")
        try:
            # no accessibility bus: AT-SPI would stay bound to the first session's
            with Session("xvfb", artefacts, screen="1280x1024x24", accessibility=False) as session:
                check_scale(session, Path(args.program).resolve(), args.pictures, artefacts, scale)
        except Failure as error:
            failed = True
            print(f"FAIL: {error} (logs in {artefacts})")
    return 1 if failed else None


if __name__ == "__main__":
    sys.exit(runner_main(main, arguments))
