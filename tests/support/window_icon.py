#!/usr/bin/python3
"""Writes the pictures of an X window's _NET_WM_ICON, the icons a window
manager shows for it, into FOLDER as WIDTHxHEIGHT.pam (RGB with alpha).
Exits 1 when the window has no such property."""
import argparse
import pathlib

from Xlib import X, display

parser = argparse.ArgumentParser()
parser.add_argument("window", help="the window's id, as xwininfo gives it")
parser.add_argument("folder", type=pathlib.Path)
options = parser.parse_args()

x = display.Display()
window = x.create_resource_object("window", int(options.window, 0))
icon = window.get_full_property(x.intern_atom("_NET_WM_ICON"), X.AnyPropertyType)
if icon is None or not icon.value:
    raise SystemExit("the window has no _NET_WM_ICON")
# The property is a list of pictures, each its width, its height and then
# its pixels row by row, one 32-bit ARGB value each.
values = list(icon.value)
while values:
    width, height = values[0], values[1]
    pixels = values[2 : 2 + width * height]
    if width <= 0 or height <= 0 or len(pixels) < width * height:
        raise SystemExit(f"_NET_WM_ICON ends inside a {width} x {height} picture")
    values = values[2 + width * height :]
    data = bytearray()
    for argb in pixels:
        data += bytes(((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, (argb >> 24) & 0xFF))
    header = f"P7\nWIDTH {width}\nHEIGHT {height}\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
    (options.folder / f"{width}x{height}.pam").write_bytes(header.encode() + bytes(data))
    print(f"{width}x{height}")
