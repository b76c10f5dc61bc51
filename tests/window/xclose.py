#!/usr/bin/env python3
"""Asks an X window to close, as a window manager's close box does (WM_DELETE_WINDOW).

    xclose.py "<window title>" [seconds to wait for it] [--on-line]

Exit 0 when the message was sent, 1 when no window of that title appeared in time. With
--on-line it prints "found" once it has the window and sends the message when a line arrives on
its stdin, so that a test can time the close without the start of this script. Uses only libX11
through ctypes (xtree.py), so no extra package is needed.
"""
import ctypes
import sys
import time

from xtree import Window, find, x11

x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", Window), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]


def main():
    args = [a for a in sys.argv[1:] if a != "--on-line"]
    on_line = len(args) < len(sys.argv) - 1
    title = args[0]
    deadline = time.monotonic() + (float(args[1]) if len(args) > 1 else 20)
    display = x11.XOpenDisplay(None)
    if not display:
        print("xclose: no display", file=sys.stderr)
        return 1
    try:
        while time.monotonic() < deadline:
            window = find(display, x11.XDefaultRootWindow(display), title)
            if window:
                if on_line:
                    print("found", flush=True)
                    sys.stdin.readline()
                event = Event()
                event.xclient.type = 33  # ClientMessage
                event.xclient.window = window
                event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
                event.xclient.format = 32
                event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
                event.xclient.data[1] = 0  # CurrentTime
                x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
                x11.XFlush(display)
                return 0
            time.sleep(0.2)
        print("xclose: no window titled %r" % title, file=sys.stderr)
        return 1
    finally:
        x11.XCloseDisplay(display)


sys.exit(main())
