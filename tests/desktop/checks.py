"""The one way the desktop checks report: each check printed as it passes, the first to fail
ends the run with its message, as the session's one error type."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "session"))
from session import Failure  # noqa: E402,F401


def check(condition, message):
    if not condition:
        raise Failure(message)
    print(f"ok: {message}")
