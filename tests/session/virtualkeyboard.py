"""One virtual keyboard on a wlroots compositor (sway) for a whole session: made once, given its
keymap at once, and used for every key the test presses.

A keyboard per key, as one wtype call per key makes, is no pupil's keyboard: sway 1.10 drops the
seat's active keyboard when the one that typed last goes away, and makes the next new virtual
keyboard the active one as it appears, before its maker has sent a keymap. The focused program is
then told of a keyboard without a keymap (Qt 6.8 prints "unknown keymap format: 0"). This one
keyboard stays the seat's active keyboard and always has its keymap.

It speaks zwp_virtual_keyboard_v1 through libwayland-client, with a keymap written like wtype's:
one key for each key name used so far, a new keymap when a new name comes.
"""

import ctypes
import os
import select
import time
from ctypes import (
    CFUNCTYPE,
    POINTER,
    Structure,
    Union,
    c_char_p,
    c_int,
    c_int32,
    c_uint32,
    c_void_p,
)

from session import Failure

_wl = ctypes.CDLL("libwayland-client.so.0")
_xkb = ctypes.CDLL("libxkbcommon.so.0")


class _Message(Structure):
    _fields_ = [("name", c_char_p), ("signature", c_char_p), ("types", POINTER(c_void_p))]


class _Interface(Structure):
    _fields_ = [
        ("name", c_char_p),
        ("version", c_int),
        ("method_count", c_int),
        ("methods", POINTER(_Message)),
        ("event_count", c_int),
        ("events", POINTER(_Message)),
    ]


class _Argument(Union):
    _fields_ = [
        ("i", c_int32),
        ("u", c_uint32),
        ("s", c_char_p),
        ("o", c_void_p),
        ("n", c_uint32),
        ("h", c_int32),
    ]


for name, restype, argtypes in (
    ("wl_display_connect", c_void_p, [c_char_p]),
    ("wl_display_disconnect", None, [c_void_p]),
    ("wl_display_get_fd", c_int, [c_void_p]),
    ("wl_display_flush", c_int, [c_void_p]),
    ("wl_display_prepare_read", c_int, [c_void_p]),
    ("wl_display_read_events", c_int, [c_void_p]),
    ("wl_display_cancel_read", None, [c_void_p]),
    ("wl_display_dispatch_pending", c_int, [c_void_p]),
    ("wl_display_get_error", c_int, [c_void_p]),
    (
        "wl_proxy_marshal_array_flags",
        c_void_p,
        [c_void_p, c_uint32, c_void_p, c_uint32, c_uint32, POINTER(_Argument)],
    ),
    ("wl_proxy_add_listener", c_int, [c_void_p, c_void_p, c_void_p]),
    ("wl_proxy_destroy", None, [c_void_p]),
):
    function = getattr(_wl, name)
    function.restype, function.argtypes = restype, argtypes
_xkb.xkb_keysym_from_name.restype = c_uint32
_xkb.xkb_keysym_from_name.argtypes = [c_char_p, c_int]

_REGISTRY = _Interface.in_dll(_wl, "wl_registry_interface")
_CALLBACK = _Interface.in_dll(_wl, "wl_callback_interface")
_SEAT = _Interface.in_dll(_wl, "wl_seat_interface")
_MARSHAL_DESTROY = 1
_KEYMAP_FORMAT_XKB_V1 = 1
_PRESSED, _RELEASED = 1, 0


def _interface(name, methods, types):
    """A protocol interface without events, as wayland-scanner would write it."""
    messages = (_Message * len(methods))(
        *(_Message(method.encode(), signature.encode(), types) for method, signature in methods)
    )
    return _Interface(name.encode(), 1, len(methods), messages, 0, None), messages


_NULL_TYPES = (c_void_p * 4)()
_KEYBOARD, _keyboard_messages = _interface(
    "zwp_virtual_keyboard_v1",
    [("keymap", "uhu"), ("key", "uuu"), ("modifiers", "uuuu"), ("destroy", "")],
    _NULL_TYPES,
)
_CREATE_TYPES = (c_void_p * 2)(ctypes.addressof(_SEAT), ctypes.addressof(_KEYBOARD))
_MANAGER, _manager_messages = _interface(
    "zwp_virtual_keyboard_manager_v1", [("create_virtual_keyboard", "on")], _CREATE_TYPES
)

_GLOBAL = CFUNCTYPE(None, c_void_p, c_void_p, c_uint32, c_char_p, c_uint32)
_GLOBAL_REMOVE = CFUNCTYPE(None, c_void_p, c_void_p, c_uint32)
_DONE = CFUNCTYPE(None, c_void_p, c_void_p, c_uint32)

# xkb's real modifiers, as the keymap below leaves them: Shift, Lock, Control, Mod1 (Alt), ...,
# Mod4 (the logo key)
MODIFIERS = {"shift": 1 << 0, "ctrl": 1 << 2, "alt": 1 << 3, "super": 1 << 6}


class VirtualKeyboard:
    def __init__(self, socket, deadline=15.0):
        """socket: the compositor's Wayland socket, a full path."""
        self.deadline = deadline
        self.display = _wl.wl_display_connect(str(socket).encode())
        if not self.display:
            raise Failure(f"cannot connect to the Wayland socket {socket}")
        self.keyboard = None
        self.key_names = []
        try:
            self._make()
        except BaseException:
            self.close()
            raise

    def _make(self):
        found = {}

        def on_global(_data, _registry, name, interface, version):
            found[interface.decode()] = name

        # kept on self: libwayland calls them for as long as the registry lives
        self._listeners = (_GLOBAL(on_global), _GLOBAL_REMOVE(lambda *_: None))
        self._registry_listener = (c_void_p * 2)(
            *(ctypes.cast(f, c_void_p) for f in self._listeners)
        )
        registry = self._request(self.display, 1, _REGISTRY, 1, [_Argument(n=0)])
        _wl.wl_proxy_add_listener(registry, self._registry_listener, None)
        self._roundtrip()
        for interface in ("wl_seat", "zwp_virtual_keyboard_manager_v1"):
            if interface not in found:
                raise Failure(f"the compositor offers no {interface}")
        seat = self._bind(registry, found["wl_seat"], _SEAT)
        manager = self._bind(registry, found["zwp_virtual_keyboard_manager_v1"], _MANAGER)
        self.keyboard = self._request(manager, 0, _KEYBOARD, 1, [_Argument(o=seat), _Argument(n=0)])
        # the names a test types most, so that the keymap seldom changes
        self.key_names = [
            "Return",
            "Tab",
            "space",
            "minus",
            "plus",
            "period",
            "equal",
            "BackSpace",
            "Escape",
            *"0123456789abcdefghijklmnopqrstuvwxyz",
        ]
        self._send_keymap()

    def _request(self, proxy, opcode, interface, version, arguments, flags=0):
        array = (_Argument * max(len(arguments), 1))(*arguments)
        made = _wl.wl_proxy_marshal_array_flags(
            proxy,
            opcode,
            None if interface is None else ctypes.addressof(interface),
            version,
            flags,
            array,
        )
        error = _wl.wl_display_get_error(self.display)
        if error:
            raise Failure(f"the Wayland connection failed: {os.strerror(error)}")
        return made

    def _bind(self, registry, name, interface):
        return self._request(
            registry,
            0,
            interface,
            1,
            [_Argument(u=name), _Argument(s=interface.name), _Argument(u=1), _Argument(n=0)],
        )

    def _roundtrip(self):
        """Waits until the compositor has handled everything sent so far."""
        done = []
        callback_function = _DONE(lambda *_: done.append(True))
        listener = (c_void_p * 1)(ctypes.cast(callback_function, c_void_p))
        callback = self._request(self.display, 0, _CALLBACK, 1, [_Argument(n=0)])
        _wl.wl_proxy_add_listener(callback, listener, None)
        end = time.monotonic() + self.deadline
        fd = _wl.wl_display_get_fd(self.display)
        try:
            while not done:
                while _wl.wl_display_prepare_read(self.display) != 0:
                    _wl.wl_display_dispatch_pending(self.display)
                _wl.wl_display_flush(self.display)
                left = end - time.monotonic()
                if left <= 0 or not select.select([fd], [], [], left)[0]:
                    _wl.wl_display_cancel_read(self.display)
                    raise Failure(f"the compositor did not answer in {self.deadline:.0f} s")
                if (
                    _wl.wl_display_read_events(self.display) < 0
                    or _wl.wl_display_dispatch_pending(self.display) < 0
                ):
                    raise Failure("the Wayland connection failed")
        finally:
            _wl.wl_proxy_destroy(callback)

    def _send_keymap(self):
        # wtype's keymap: key <Kn> (evdev code n) gives the n-th name, on one level
        lines = [
            "xkb_keymap {",
            'xkb_keycodes "(unnamed)" {',
            "minimum = 8;",
            f"maximum = {len(self.key_names) + 9};",
        ]
        lines += [f"<K{n}> = {n + 8};" for n in range(1, len(self.key_names) + 1)]
        lines += [
            "};",
            'xkb_types "(unnamed)" { include "complete" };',
            'xkb_compatibility "(unnamed)" { include "complete" };',
            'xkb_symbols "(unnamed)" {',
        ]
        lines += [f"key <K{n}> {{[{name}]}};" for n, name in enumerate(self.key_names, 1)]
        lines += ["};", "};"]
        keymap = ("\n".join(lines) + "\n").encode() + b"\0"
        fd = os.memfd_create("keymap")
        try:
            os.write(fd, keymap)
            self._request(
                self.keyboard,
                0,
                None,
                1,
                [_Argument(u=_KEYMAP_FORMAT_XKB_V1), _Argument(h=fd), _Argument(u=len(keymap))],
            )
            self._roundtrip()
        finally:
            os.close(fd)

    def _code(self, name):
        if name not in self.key_names:
            if not _xkb.xkb_keysym_from_name(name.encode(), 0):
                raise Failure(f"no key is called {name!r}")
            self.key_names.append(name)
            self._send_keymap()
        return self.key_names.index(name) + 1

    def add_keys(self, names):
        """Gives these key names keys of their own at once, in one new keymap: a keymap that
        changes between two presses may cost the program a key."""
        new = [name for name in dict.fromkeys(names) if name not in self.key_names]
        for name in new:
            if not _xkb.xkb_keysym_from_name(name.encode(), 0):
                raise Failure(f"no key is called {name!r}")
        if new:
            self.key_names += new
            self._send_keymap()

    def _modifiers(self, mask):
        self._request(
            self.keyboard,
            2,
            None,
            1,
            [_Argument(u=mask), _Argument(u=0), _Argument(u=0), _Argument(u=0)],
        )
        self._roundtrip()

    def _key(self, code, state):
        now = int(time.monotonic() * 1000) & 0xFFFFFFFF
        self._request(
            self.keyboard, 1, None, 1, [_Argument(u=now), _Argument(u=code), _Argument(u=state)]
        )
        self._roundtrip()

    def press(self, name, modifiers=()):
        """Presses and releases the key of this keysym name, with the modifiers held."""
        code = self._code(name)
        mask = 0
        for modifier in modifiers:
            if modifier not in MODIFIERS:
                raise Failure(f"no modifier is called {modifier!r}")
            mask |= MODIFIERS[modifier]
        if mask:
            self._modifiers(mask)
        self._key(code, _PRESSED)
        self._key(code, _RELEASED)
        if mask:
            self._modifiers(0)

    def close(self):
        if self.display:
            if self.keyboard:
                self._request(self.keyboard, 3, None, 1, [], _MARSHAL_DESTROY)
                _wl.wl_display_flush(self.display)
            _wl.wl_display_disconnect(self.display)
        self.display = self.keyboard = None
