#!/usr/bin/env python3
"""How long the window program takes to put its main window on an X screen, from its start to the
moment the window is viewable, and what it holds once shown (threads, address space). Builds given
side by side are started in turn, in a home of their own (one first start each, not counted, makes
the settings database), each start ended by SIGTERM.

    xvfb-run -a -s "-screen 0 1024x768x24" python3 bench/window_start.py RUNS PROGRAM [PROGRAM...]

Prints, per program, the minimum / median / maximum in milliseconds, and the threads and VmSize
half a second after the window showed.
"""
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "window"))
import xwindow  # noqa: E402

TITLE = "Brunvelt 1.4"


def status(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return line.split(":", 1)[1].strip()
    return "?"


def start(program, environment, display):
    """Milliseconds to the window on screen, with the threads and VmSize once shown."""
    root = xwindow.x11.XDefaultRootWindow(display)
    began = time.monotonic()
    child = subprocess.Popen([program], env=environment, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    try:
        while not xwindow.shown(display, root, TITLE):
            if child.poll() is not None or time.monotonic() - began > 60:
                raise RuntimeError("%s did not show its window" % program)
            time.sleep(0.002)
        shown = (time.monotonic() - began) * 1000
        time.sleep(0.5)
        held = (status(child.pid, "Threads"), status(child.pid, "VmSize"))
    finally:
        child.send_signal(signal.SIGTERM)
        child.wait(60)
    while xwindow.shown(display, root, TITLE):
        time.sleep(0.01)
    return shown, held


def main():
    runs, programs = int(sys.argv[1]), sys.argv[2:]
    display = xwindow.x11.XOpenDisplay(None)
    if not display:
        sys.exit("no display")
    times = {p: [] for p in programs}
    held = {}
    with tempfile.TemporaryDirectory() as home:
        environment = dict(os.environ, XDG_DATA_HOME=home + "/data",
                           XDG_CONFIG_HOME=home + "/config", XDG_RUNTIME_DIR=home + "/run")
        environment.pop("BRUNVELT_DB_KEY", None)
        environment["QT_QPA_PLATFORM"] = "xcb"
        os.makedirs(home + "/run", mode=0o700)
        for program in programs:
            start(program, environment, display)
        for _ in range(runs):
            for program in programs:
                ms, held[program] = start(program, environment, display)
                times[program].append(ms)
    for program in programs:
        t = times[program]
        print("%s: %.0f / %.0f / %.0f ms; threads %s, VmSize %s" %
              (program, min(t), statistics.median(t), max(t), *held[program]))


if __name__ == "__main__":
    main()
