#!/usr/bin/python3
"""Asks the first viewable top-level window titled TITLE on $DISPLAY to
close, as a window manager does: a WM_PROTOCOLS client message carrying
WM_DELETE_WINDOW. Waits up to 20 seconds for the window to appear; with
--after SECONDS, waits that long once it is there. With --until-closed
SECONDS, waits up to that long, after the request, for the window to be
gone (destroyed or unmapped), which shows that the program took the
request. Exits 1 when no such window appears, or when it is still shown."""
import argparse
import sys
import time

from Xlib import X, display, error, protocol

# The shared helper is imported from this folder, which is the checkout's:
# no compiled copy of it is left there.
sys.dont_write_bytecode = True
import x_window  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("title")
parser.add_argument("--after", type=float, default=0)
parser.add_argument("--until-closed", type=float)
options = parser.parse_args()

x = display.Display()
root = x.screen().root
window = x_window.wait_for(root, options.title, 20)
time.sleep(options.after)
protocols = x.intern_atom("WM_PROTOCOLS")
delete = x.intern_atom("WM_DELETE_WINDOW")
window.send_event(
    protocol.event.ClientMessage(window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
)
x.flush()


def shown(window):
    try:
        return window.get_attributes().map_state == X.IsViewable
    except error.BadWindow:
        return False


if options.until_closed is not None:
    deadline = time.monotonic() + options.until_closed
    while shown(window):
        if time.monotonic() > deadline:
            raise SystemExit(
                f'the window titled "{options.title}" was still shown {options.until_closed:g} s after the close request'
            )
        time.sleep(0.1)
