#!/usr/bin/python3
"""Generate Velmorand's window pictures and icon.

Makes, in the folder holding this script:
  banner.gif, banner@2x.gif   401x65 / 802x130 red bevelled bar, program name
  credit.gif, credit@2x.gif   277x26 / 554x52 red bar, makers' credit
  icon.png                    32x32, 8-bit palette, opaque
  icon.ico                    the same icon, 8 bpp BMP inside an ICO

Every GIF is a single frame with a 128-entry global colour table and no
transparent colour. The @2x pictures are drawn at double size, not scaled.

Needs these Debian 12 packages:
  python3        the interpreter
  python3-pil    drawing, text rendering, palette reduction
  fonts-dejavu-extra   DejaVu Serif Bold Italic, DejaVu Sans Oblique

Run:
  /usr/bin/python3 window/pictures/make-pictures.py

The build never runs this; the generated files are committed beside it.
Running it again reproduces them byte for byte.
"""

import os
import struct

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
FONT_DIR = "/usr/share/fonts/truetype/dejavu"
TITLE_FONT = os.path.join(FONT_DIR, "DejaVuSerif-BoldItalic.ttf")
CREDIT_FONT = os.path.join(FONT_DIR, "DejaVuSans-Oblique.ttf")

NAME = "Velmorand"
CREDIT = "\u00a9 Velmorand authors"

RED = (196, 28, 36)
GIF_COLOURS = 128


def blend(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def red_bar(width, height, bevel):
    """Red face with a bevel: light along top/left, dark along bottom/right."""
    img = Image.new("RGB", (width, height))
    px = img.load()
    top_face = blend(RED, (255, 255, 255), 0.10)
    bottom_face = blend(RED, (0, 0, 0), 0.12)
    for y in range(height):
        face = blend(top_face, bottom_face, y / max(1, height - 1))
        for x in range(width):
            edges = {"top": y, "left": x, "bottom": height - 1 - y, "right": width - 1 - x}
            ring = min(edges.values())
            if ring >= bevel:
                px[x, y] = face
                continue
            # Outer rings are strongest so the edge reads as a raised rim.
            fade = 1.0 - ring / bevel
            near = {k for k, v in edges.items() if v == ring}
            # Corner diagonals that touch a dark edge go dark.
            lit = bool(near & {"top", "left"}) and not near & {"bottom", "right"}
            if lit:
                px[x, y] = blend(face, (255, 255, 255), 0.20 + 0.45 * fade)
            else:
                px[x, y] = blend(face, (0, 0, 0), 0.25 + 0.45 * fade)
    return img


def fit_font(path, text, max_w, max_h):
    """Largest font size whose ink fits inside max_w x max_h."""
    size = 4
    while True:
        font = ImageFont.truetype(path, size + 1)
        l, t, r, b = font.getbbox(text)
        if r - l > max_w or b - t > max_h:
            return size
        size += 1


def draw_centred(img, text, font, fill, shadow=None, shadow_off=1):
    draw = ImageDraw.Draw(img)
    l, t, r, b = draw.textbbox((0, 0), text, font=font)
    # Centre the ink, not the advance box, so the slant does not push it off.
    x = (img.width - (r - l)) / 2 - l
    y = (img.height - (b - t)) / 2 - t
    x, y = round(x), round(y)
    if shadow is not None:
        draw.text((x + shadow_off, y + shadow_off), text, font=font, fill=shadow)
    draw.text((x, y), text, font=font, fill=fill)


def banner(scale):
    w, h, bevel = 401 * scale, 65 * scale, 4 * scale
    img = red_bar(w, h, bevel)
    size = fit_font(TITLE_FONT, NAME, 360, 48) * scale
    font = ImageFont.truetype(TITLE_FONT, size)
    draw_centred(img, NAME, font, (0, 0, 0))
    return img


def credit(scale):
    w, h, bevel = 277 * scale, 26 * scale, 2 * scale
    img = red_bar(w, h, bevel)
    size = fit_font(CREDIT_FONT, CREDIT, 230, 13) * scale
    font = ImageFont.truetype(CREDIT_FONT, size)
    # A faint dark drop keeps thin white strokes readable on red.
    draw_centred(
        img, CREDIT, font, (255, 255, 255), shadow=blend(RED, (0, 0, 0), 0.45), shadow_off=scale
    )
    return img


def to_gif_palette(img):
    """Reduce to exactly GIF_COLOURS distinct palette entries."""
    pal_img = img.quantize(
        colors=GIF_COLOURS, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE
    )
    pal = pal_img.getpalette()[: GIF_COLOURS * 3]
    used = [tuple(pal[i : i + 3]) for i in range(0, len(pal), 3)]
    # Few-colour pictures come back short; pad with unused distinct greys so
    # the colour table still has the full size.
    seen = set(used)
    grey = 0
    while len(used) < GIF_COLOURS:
        c = (grey, grey, grey)
        grey += 1
        if c not in seen:
            used.append(c)
            seen.add(c)
    pal_img.putpalette([v for c in used for v in c])
    pal_img.info.pop("transparency", None)
    return pal_img


def save_gif(img, name):
    g = to_gif_palette(img)
    g.save(os.path.join(HERE, name), format="GIF", optimize=False, interlace=False)


# Icon palette: one letter per colour keeps the pixel map below readable.
ICON_COLOURS = {
    "k": (40, 40, 48),  # window frame
    "B": (34, 84, 186),  # title bar
    "b": (92, 142, 226),  # title bar highlight
    "w": (236, 240, 250),  # title bar buttons
    "R": (200, 30, 38),  # red band
    "d": (74, 8, 12),  # dark marks on the red band
    "c": (252, 246, 222),  # cream rows
    "p": (236, 150, 170),  # pink rules
    "g": (170, 226, 160),  # light green band
    "y": (96, 214, 226),  # cyan band
    "o": (246, 146, 40),  # orange cell
}


def icon_pixels():
    W = 32
    rows = ["k" * W]
    # Title bar: a lighter top line, then three small buttons at the right.
    rows.append("k" + "b" * 30 + "k")
    for i in range(4):
        mid = "B" * 30
        if i in (1, 2):
            mid = "B" * 20 + "ww" + "B" + "ww" + "B" + "ww" + "BB"
        rows.append("k" + mid + "k")
    # Red band with dark marks standing for the sum being worked on.
    marks = [
        "RRRRRRRRRdRdRRRRRRRRRRRRRRRRRR",
        "RdddRdddRRdRRRdRRdddRdddRRdddR",
        "RRRRRdRdRdRdRRRRRRRRRdRdRRRRRR",
    ]
    rows.append("k" + "R" * 30 + "k")
    rows += ["k" + m + "k" for m in marks]
    rows.append("k" + "R" * 30 + "k")
    # Ruled rows below; the right column is split off by a pink rule.
    for n, f in enumerate(["c", "g", "c", "y", "c"]):
        rows.append("k" + "p" * 30 + "k")
        right = "o" if n == 2 else f
        rows += ["k" + f * 22 + "p" + right * 7 + "k"] * 3
    rows.append("k" * W)
    return rows


def icon_image():
    keys = list(ICON_COLOURS)
    img = Image.new("P", (32, 32))
    flat = []
    for c in ICON_COLOURS.values():
        flat.extend(c)
    img.putpalette(flat)
    rows = icon_pixels()
    assert len(rows) == 32 and all(len(r) == 32 for r in rows)
    img.putdata([keys.index(ch) for r in rows for ch in r])
    return img


def save_png(img, name):
    # bits=8 stops PIL from packing so few colours into 4 bits per pixel.
    img.save(os.path.join(HERE, name), format="PNG", bits=8, optimize=False)


def save_ico(img, name):
    """Write a single 32x32 8 bpp icon: BMP header, palette, XOR, AND mask."""
    w, h = img.size
    # A full 256-entry table is what 8 bpp icon readers expect.
    pal = img.getpalette()[:768]
    pal += [0] * (768 - len(pal))
    xor_stride = (w + 3) & ~3
    and_stride = ((w + 31) // 32) * 4
    pixels = img.load()
    xor = bytearray()
    for y in range(h - 1, -1, -1):  # BMP rows run bottom-up
        row = bytes(pixels[x, y] for x in range(w))
        xor += row + b"\0" * (xor_stride - w)
    and_mask = b"\0" * (and_stride * h)  # all zero: every pixel opaque
    palette = b"".join(
        struct.pack("<BBBB", pal[i + 2], pal[i + 1], pal[i], 0) for i in range(0, 768, 3)
    )
    # The height field counts XOR and AND halves together.
    header = struct.pack(
        "<IiiHHIIiiII", 40, w, h * 2, 1, 8, 0, len(xor) + len(and_mask), 0, 0, 256, 0
    )
    body = header + palette + bytes(xor) + and_mask
    entry = struct.pack("<BBBBHHII", w, h, 0, 0, 1, 8, len(body), 6 + 16)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, 1) + entry + body)


def main():
    save_gif(banner(1), "banner.gif")
    save_gif(banner(2), "banner@2x.gif")
    save_gif(credit(1), "credit.gif")
    save_gif(credit(2), "credit@2x.gif")
    icon = icon_image()
    save_png(icon, "icon.png")
    save_ico(icon, "icon.ico")


if __name__ == "__main__":
    main()
