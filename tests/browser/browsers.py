"""Debian's browsers started for a test through their WebDriver servers, each in a profile of its
own that goes with it."""

import contextlib
import os
import tempfile

from selenium import webdriver

# what the machine's closed network would refuse anyway, and what a fresh profile asks at start
CHROMIUM_FLAGS = [
    "--headless",
    "--disable-gpu",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--disable-quic",
    "--window-size=800,600",
]


@contextlib.contextmanager
def chromium(extra_flags=(), capabilities=None):
    with tempfile.TemporaryDirectory(prefix="velmorand-chromium-") as profile:
        options = webdriver.ChromeOptions()
        options.binary_location = os.environ.get("CHROMIUM", "/usr/bin/chromium")
        for flag in CHROMIUM_FLAGS + list(extra_flags) + [f"--user-data-dir={profile}"]:
            options.add_argument(flag)
        # Chromium's sandbox refuses root; pupils never run it so
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        for name, value in (capabilities or {}).items():
            options.set_capability(name, value)
        service = webdriver.ChromeService(executable_path="/usr/bin/chromedriver")
        driver = webdriver.Chrome(options=options, service=service)
        try:
            yield driver
        finally:
            driver.quit()
