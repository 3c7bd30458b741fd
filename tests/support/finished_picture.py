#!/usr/bin/python3
"""Waits for the first viewable top-level window titled TITLE on $DISPLAY
to show a finished picture, as a person watching it sees it, and checks
that picture without knowing the seeds: the window is --size (640x480),
no pixel is left of the opaque
black background, every pixel is either the seeds' near-black marker
(1, 1, 1) or a bright colour (each channel 128 to 255), there are as many
bright colours as regions (SEEDS at most, and more than half of them: two
seeds so close that one hides the other are rare, never most of them), and
the picture no longer changes. Reads the window's pixels with XGetImage,
every half second, for up to --within SECONDS; exits 1, saying what it
saw last, when no finished picture came, or when an unfinished one has not
changed for --still SECONDS (20), and 0 with one line of what it found
otherwise. --save FILE keeps the last picture read as a PPM."""
import argparse
import sys
import time

from Xlib import X, display, error

# The shared helper is imported from this folder, which is the checkout's:
# no compiled copy of it is left there.
sys.dont_write_bytecode = True
import x_window  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("title")
parser.add_argument("--size", default="640x480")
parser.add_argument("--seeds", type=int, default=20)
parser.add_argument("--within", type=float, default=120)
parser.add_argument("--still", type=float, default=20)
parser.add_argument("--save")
options = parser.parse_args()

BACKGROUND = (0, 0, 0)
MARKER = (1, 1, 1)

x = display.Display()
root = x.screen().root


def picture(window):
    """The window's pixels as (red, green, blue) tuples, row by row, with
    its width and height."""
    geometry = window.get_geometry()
    image = window.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap, 0xFFFFFFFF)
    data = image.data
    step = 4 if len(data) >= 4 * geometry.width * geometry.height else 3
    # A 24-bit visual on a little-endian X server: blue, green, red (, pad).
    pixels = [(data[i + 2], data[i + 1], data[i]) for i in range(0, step * geometry.width * geometry.height, step)]
    return pixels, geometry.width, geometry.height


def verdict(pixels, width, height):
    """What is wrong with the picture as a finished one, or None."""
    if f"{width}x{height}" != options.size:
        return f"the window is {width} x {height}, not {options.size}"
    colours = set(pixels)
    if BACKGROUND in colours:
        left = sum(1 for pixel in pixels if pixel == BACKGROUND)
        return f"{left} pixels still show the background"
    others = [c for c in colours if c != MARKER and not all(128 <= channel <= 255 for channel in c)]
    if others:
        return f"{len(others)} colours are neither the marker nor bright, such as {sorted(others)[0]}"
    if MARKER not in colours:
        return "no seed's marker is shown"
    regions = len(colours) - 1
    if not options.seeds // 2 < regions <= options.seeds:
        return f"{regions} regions, not up to {options.seeds}"
    return None


def save(pixels, width, height):
    if options.save and pixels is not None:
        with open(options.save, "wb") as out:
            out.write(b"P6\n%d %d\n255\n" % (width, height))
            out.write(bytes(channel for pixel in pixels for channel in pixel))


deadline = time.monotonic() + options.within
window = x_window.wait_for(root, options.title, options.within)
last, problem, finished, width, height = None, "no picture read", None, 0, 0
changed = time.monotonic()
while time.monotonic() < deadline:
    try:
        pixels, width, height = picture(window)
    except (error.BadDrawable, error.BadWindow, error.BadMatch):
        # The window went between two reads: SDL may replace the window it
        # opened first with another, as SDL 3 does for an OpenGL renderer.
        # The one titled so now is read instead, while time remains.
        window = x_window.wait_for(root, options.title, max(deadline - time.monotonic(), 0))
        continue
    problem = verdict(pixels, width, height)
    if pixels != last:
        changed, last = time.monotonic(), pixels
    elif problem is None:
        finished = pixels
        break
    elif time.monotonic() - changed > options.still:
        problem = f"the picture has not changed for {options.still:g} s, and {problem}"
        break
    if problem is None:
        problem = "the picture still changed in the last half second"
    time.sleep(0.5)
else:
    problem = f"none within {options.within:g} s: {problem}"
save(last, width, height)
if finished is None:
    raise SystemExit(problem)
markers = sum(1 for pixel in finished if pixel == MARKER)
print(f"{width} x {height}, tiled by {len(set(finished)) - 1} regions, {markers} marker pixels, unchanged")
