"""The one way the desktop checks report: each check printed as it passes, the first to fail
ends the run with its message."""


class Failure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)
    print(f"ok: {message}")
