#!/usr/bin/env python3
"""Watches for an X window by its title, as a person looks for it on a screen without a window
manager.

    xwindow.py shown "<title>" [seconds]    waits until a window of that title is on screen, then
                                            prints where: "X Y WIDTH HEIGHT"
    xwindow.py gone "<title>" [seconds]     waits until no window of that title is on screen

Exit 0 when it came to pass, 1 when not in time (20 seconds unless told). Uses only libX11 through
ctypes (xtree.py), so no extra package is needed.
"""
import ctypes
import sys
import time

from xtree import Window, find, x11

x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, Window, Window, ctypes.c_int, ctypes.c_int,
                                      ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                      ctypes.POINTER(Window)]


class Attributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
                ("visual", ctypes.c_void_p), ("root", Window), ("c_class", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Attributes)]
IS_VIEWABLE = 2


def shown(display, window, title):
    """The viewable window of that title under window, with its attributes, or None."""
    attributes = Attributes()

    def viewable(candidate):
        return (x11.XGetWindowAttributes(display, candidate, ctypes.byref(attributes))
                and attributes.map_state == IS_VIEWABLE)

    hit = find(display, window, title, viewable)
    return (hit, attributes) if hit else None


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("shown", "gone"):
        print(__doc__, file=sys.stderr)
        return 2
    wanted, title = sys.argv[1] == "shown", sys.argv[2]
    deadline = time.monotonic() + (float(sys.argv[3]) if len(sys.argv) > 3 else 20)
    display = x11.XOpenDisplay(None)
    if not display:
        print("xwindow: no display", file=sys.stderr)
        return 1
    try:
        root = x11.XDefaultRootWindow(display)
        while True:
            hit = shown(display, root, title)
            if wanted and hit:
                x, y, child = ctypes.c_int(), ctypes.c_int(), Window()
                x11.XTranslateCoordinates(display, hit[0], root, 0, 0, ctypes.byref(x),
                                          ctypes.byref(y), ctypes.byref(child))
                print(x.value, y.value, hit[1].width, hit[1].height, flush=True)
                return 0
            if not wanted and not hit:
                return 0
            if time.monotonic() >= deadline:
                print("xwindow: a window titled %r is %s" % (title, "not shown" if wanted
                                                              else "still shown"),
                      file=sys.stderr)
                return 1
            time.sleep(0.1)
    finally:
        x11.XCloseDisplay(display)


if __name__ == "__main__":
    sys.exit(main())
