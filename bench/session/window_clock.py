#!/usr/bin/env python3
"""Times top-level windows appearing on an X display, for the start-up figures.

Run as a co-process: it watches the root window from the moment it prints
"ready", stamps each top-level window the instant its map event arrives (wall
clock, milliseconds), and answers commands read from stdin, one per line:

  wait <regex> <seconds>   -> "<ms> <window id>" of the first window mapped
                              since the last wait (or already there) whose title
                              matches, or "timeout"
  key <keysym>[+<keysym>]  -> "<ms>" taken just before the keys are pressed and
                              released through XTEST (ctrl, shift, alt as names)
  type <text>              -> "<ms>" once the letters and digits are typed

Typing goes through this one connection too, so a key sent after it reaches
the server after the text; keys from separate xdotool processes may not.

Polling with xdotool instead costs a process start per look and a sleep
between looks; on a busy machine that alone adds tens of milliseconds.
Only libX11 and libXtst are needed (through ctypes, no build step).
"""
import ctypes
import ctypes.util
import re
import select
import sys
import time

MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
ANY_PROPERTY_TYPE = 0

x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
xtst = ctypes.cdll.LoadLibrary(ctypes.util.find_library("Xtst") or "libXtst.so.6")

Display_p = ctypes.c_void_p
Window = ctypes.c_ulong
Atom = ctypes.c_ulong

x11.XOpenDisplay.restype = Display_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = Window
x11.XDefaultRootWindow.argtypes = [Display_p]
x11.XSelectInput.argtypes = [Display_p, Window, ctypes.c_long]
x11.XConnectionNumber.argtypes = [Display_p]
x11.XPending.argtypes = [Display_p]
x11.XNextEvent.argtypes = [Display_p, ctypes.c_void_p]
x11.XInternAtom.restype = Atom
x11.XInternAtom.argtypes = [Display_p, ctypes.c_char_p, ctypes.c_int]
x11.XGetWindowProperty.argtypes = [
    Display_p, Window, Atom, ctypes.c_long, ctypes.c_long, ctypes.c_int, Atom,
    ctypes.POINTER(Atom), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XFlush.argtypes = [Display_p]
x11.XSync.argtypes = [Display_p, ctypes.c_int]
x11.XQueryTree.argtypes = [
    Display_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
    ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]


class XWindowAttributes(ctypes.Structure):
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


x11.XGetWindowAttributes.argtypes = [Display_p, Window, ctypes.POINTER(XWindowAttributes)]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [Display_p, ctypes.c_ulong]
xtst.XTestFakeKeyEvent.argtypes = [Display_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]


class XMapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", Window), ("window", Window),
                ("override_redirect", ctypes.c_int)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xmap", XMapEvent), ("pad", ctypes.c_long * 24)]


def now_ms():
    return time.time_ns() // 1_000_000


def window_title(dpy, window, atoms):
    for atom in atoms:
        actual_type, actual_format = Atom(), ctypes.c_int()
        nitems, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        status = x11.XGetWindowProperty(dpy, window, atom, 0, 1024, 0, ANY_PROPERTY_TYPE,
                                        ctypes.byref(actual_type), ctypes.byref(actual_format),
                                        ctypes.byref(nitems), ctypes.byref(after), ctypes.byref(data))
        if status == 0 and data.value:
            raw = ctypes.string_at(data.value, nitems.value) if actual_format.value == 8 else b""
            x11.XFree(data)
            if raw:
                return raw.decode("utf-8", "replace")
    return ""


def keycode(dpy, name):
    aliases = {"ctrl": "Control_L", "shift": "Shift_L", "alt": "Alt_L"}
    return x11.XKeysymToKeycode(dpy, x11.XStringToKeysym(aliases.get(name, name).encode()))


def press(dpy, codes):
    # Modifiers first, released last; all on this one connection, so the
    # server sees them in this order after any keys typed before.
    for code in codes:
        xtst.XTestFakeKeyEvent(dpy, code, 1, 0)
    for code in reversed(codes):
        xtst.XTestFakeKeyEvent(dpy, code, 0, 0)
    x11.XFlush(dpy)


def main():
    dpy = x11.XOpenDisplay(None)
    if not dpy:
        print("no display", flush=True)
        return 1
    root = x11.XDefaultRootWindow(dpy)
    atoms = [x11.XInternAtom(dpy, b"_NET_WM_NAME", 0), x11.XInternAtom(dpy, b"WM_NAME", 0)]
    x11.XSelectInput(dpy, root, SUBSTRUCTURE_NOTIFY_MASK)
    x11.XSync(dpy, 0)

    mapped = []  # (ms, window id, title) in the order they appeared
    seen = 0     # entries before this one were offered to an earlier wait

    # Windows that were up before we started watching count as mapped now.
    parent, root_ret = Window(), Window()
    children, count = ctypes.POINTER(Window)(), ctypes.c_uint()
    if x11.XQueryTree(dpy, root, ctypes.byref(root_ret), ctypes.byref(parent),
                      ctypes.byref(children), ctypes.byref(count)):
        for i in range(count.value):
            attrs = XWindowAttributes()
            if x11.XGetWindowAttributes(dpy, children[i], ctypes.byref(attrs)) and attrs.map_state == 2:
                mapped.append((now_ms(), children[i], window_title(dpy, children[i], atoms)))
        if children:
            x11.XFree(children)
    seen = len(mapped)

    def drain():
        event = XEvent()
        while x11.XPending(dpy):
            x11.XNextEvent(dpy, ctypes.byref(event))
            if event.type == MAP_NOTIFY:
                stamp = now_ms()
                window = event.xmap.window
                mapped.append((stamp, window, window_title(dpy, window, atoms)))

    xfd = x11.XConnectionNumber(dpy)
    print("ready", flush=True)
    pending = None  # (regex, deadline)
    stdin_open = True
    while stdin_open or pending:
        if pending:
            pattern, deadline = pending
            for index in range(seen, len(mapped)):
                stamp, window, title = mapped[index]
                if pattern.search(title):
                    seen = index + 1
                    print(stamp, window, flush=True)
                    pending = None
                    break
            if pending and time.monotonic() > deadline:
                print("timeout", flush=True)
                pending = None
        fds = [xfd] + ([sys.stdin] if stdin_open and not pending else [])
        ready, _, _ = select.select(fds, [], [], 0.05 if pending else None)
        if xfd in ready or x11.XPending(dpy):
            drain()
        if sys.stdin in ready:
            line = sys.stdin.readline()
            if not line:
                stdin_open = False
                continue
            words = line.split()
            if not words:
                continue
            if words[0] == "wait" and len(words) == 3:
                pending = (re.compile(words[1]), time.monotonic() + float(words[2]))
            elif words[0] == "key" and len(words) == 2:
                codes = [keycode(dpy, name) for name in words[1].split("+")]
                stamp = now_ms()
                press(dpy, codes)
                print(stamp, flush=True)
            elif words[0] == "type" and len(words) == 2:
                for char in words[1]:
                    press(dpy, [keycode(dpy, char)])
                    time.sleep(0.002)
                print(now_ms(), flush=True)
            else:
                print("unknown command", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
