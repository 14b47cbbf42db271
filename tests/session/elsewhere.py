"""Another program on a Session, to take the focus from the drill as a pupil's other windows do:
a small GTK window of a colour the drill never shows, so that it can be found on a screen whose
compositor tells nothing of its windows (mutter, KWin on Wayland). A pupil switches to it and
back to the drill, whose window must give up being active and become active again."""

import sys

from drill import EMPTY_SPOTS, FOUND_ON_SCREEN
from session import Failure, Pending, wait_for

TITLE = "elsewhere"
COLOUR = (255, 0, 255)
PROGRAM = f"""
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
window = Gtk.Window(title="{TITLE}")
window.set_default_size(120, 80)
style = Gtk.CssProvider()
style.load_from_data(b"window {{ background: #ff00ff; }}")
Gtk.StyleContext.add_provider_for_screen(window.get_screen(), style, 800)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
"""


class Elsewhere:
    """The other program, started and shown. `where` is how the desktop lets a test reach its
    window: the X id on X11, the pid on sway, (x, y, width, height) on the screen under mutter
    and KWin on Wayland."""

    def __init__(self, session):
        self.session = session
        self.process = session.spawn([sys.executable, "-c", PROGRAM], "elsewhere")
        if session.kind == "sway":
            found = self._in_sway_tree
        elif session.kind in FOUND_ON_SCREEN:
            found = self._on_screen
        else:
            found = self._x_window
        self.where = wait_for(found, "the other program's window")

    def end(self):
        self.process.end()

    def away_and_back(self, drill, rect=None):
        """The focus to this program and back to the drill: the drill's window must give it up,
        then be active again. On the X11 window managers by the requests a task bar sends
        (xdotool windowactivate), on a bare Xvfb by the X focus (xdotool windowfocus), on sway by
        swaymsg focus, and under mutter and KWin on Wayland, which no tool can ask, by a click on
        this window and one on an empty spot of the drill's. rect: where the drill's client area
        is on the screen, when the caller knows (under mutter finding it takes a screenshot)."""
        kind = self.session.kind
        if kind == "sway":
            self.session.run("swaymsg", f"[pid={self.where}]", "focus")
        elif kind in FOUND_ON_SCREEN:
            x, y, width, height = self.where
            drill.click_at(x + width // 2, y + height // 2)
        elif kind == "xvfb":
            self.session.run("xdotool", "windowfocus", "--sync", str(self.where))
        else:
            self.session.run("xdotool", "windowactivate", "--sync", str(self.where))
        drill.wait_for("the window gives up the focus to another program", active=False)
        if kind == "sway":
            self.session.run("swaymsg", f"[pid={drill.pid}]", "focus")
        elif kind in FOUND_ON_SCREEN:
            drill.click_at(*self._spot_left_uncovered(rect or drill.client_rect()))
        elif kind == "xvfb":
            self.session.run("xdotool", "windowfocus", "--sync", str(drill.window))
        else:
            self.session.run("xdotool", "windowactivate", "--sync", str(drill.window))
        drill.wait_for("the window active again", active=True)

    def _spot_left_uncovered(self, rect):
        """An empty spot of the drill's window, on the screen, well clear of this window."""
        x, y, _, _ = rect
        ox, oy, ow, oh = self.where
        for dx, dy in EMPTY_SPOTS:
            if not (ox - 60 <= x + dx <= ox + ow + 60 and oy - 60 <= y + dy <= oy + oh + 60):
                return x + dx, y + dy
        raise Failure(f"the other program at {self.where} covers the window at {rect}")

    def _in_sway_tree(self):
        tree = self.session.run("swaymsg", "-t", "get_tree", "--raw").stdout
        return (TITLE in tree and self.process.pid) or Pending("not in sway's tree")

    def _x_window(self):
        ids = self.session.run(
            "xdotool", "search", "--onlyvisible", "--name", f"^{TITLE}$", check_status=False
        ).stdout.split()
        return int(ids[0]) if ids else Pending("no visible window of that name")

    def _on_screen(self):
        from PIL import ImageChops

        bands = self.session.screenshot().split()
        masks = [band.point(lambda v, w=w: 255 if v == w else 0) for band, w in zip(bands, COLOUR)]
        box = ImageChops.multiply(ImageChops.multiply(masks[0], masks[1]), masks[2]).getbbox()
        if not box or box[2] - box[0] < 40:
            return Pending("its colour is nowhere on the screen")
        return (box[0], box[1], box[2] - box[0], box[3] - box[1])
