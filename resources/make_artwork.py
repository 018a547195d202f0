#!/usr/bin/env python3
"""Draws the window's logo (OQLogo.svg) and icons (*.png) into this folder.

The icons are shapes described by signed distance functions and rasterised with
one-pixel anti-aliasing. Every pixel carries the muted icon grey in its colour
channels and the shape in its alpha, because JUCE's image button draws the picture's
own colour under the tint. The logo is made of filled paths only: each outer contour
runs clockwise and each hole counter-clockwise, so the outlines merge correctly under
non-zero winding.

Usage: resources/make_artwork.py   (rewrites the files next to this script)
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ICON_RGB = (0xB0, 0xB1, 0xB3)


# ---------------------------------------------------------------- distance functions
# Each shape is a function (x, y) -> signed distance in pixels, negative inside.

def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ring(cx, cy, r, thickness):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - thickness / 2


def box(cx, cy, hw, hh, corner=0.0):
    def d(x, y):
        qx = abs(x - cx) - hw + corner
        qy = abs(y - cy) - hh + corner
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - corner
    return d


def segment(ax, ay, bx, by, thickness):
    """A stroke with round caps."""
    def d(x, y):
        px, py = x - ax, y - ay
        vx, vy = bx - ax, by - ay
        t = max(0.0, min(1.0, (px * vx + py * vy) / (vx * vx + vy * vy)))
        return math.hypot(px - vx * t, py - vy * t) - thickness / 2
    return d


def polygon(points):
    """A convex or concave polygon (even-odd inside test)."""
    def d(x, y):
        best = float("inf")
        inside = False
        n = len(points)
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[(i + 1) % n]
            vx, vy = bx - ax, by - ay
            px, py = x - ax, y - ay
            t = max(0.0, min(1.0, (px * vx + py * vy) / (vx * vx + vy * vy)))
            best = min(best, math.hypot(px - vx * t, py - vy * t))
            if (ay > y) != (by > y) and x < ax + (y - ay) * vx / vy:
                inside = not inside
        return -best if inside else best
    return d


def arc(cx, cy, r, thickness, start, end):
    """A stroked arc with round caps; angles in radians clockwise from twelve o'clock."""
    def point(a):
        return cx + r * math.sin(a), cy - r * math.cos(a)

    ax, ay = point(start)
    bx, by = point(end)

    def d(x, y):
        a = math.atan2(x - cx, -(y - cy)) % (2 * math.pi)
        lo, hi = start % (2 * math.pi), (start % (2 * math.pi)) + (end - start)
        if lo <= a <= hi or lo <= a + 2 * math.pi <= hi:
            return abs(math.hypot(x - cx, y - cy) - r) - thickness / 2
        return min(math.hypot(x - ax, y - ay), math.hypot(x - bx, y - by)) - thickness / 2
    return d


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def subtract(shape, hole):
    return lambda x, y: max(shape(x, y), -hole(x, y))


# ---------------------------------------------------------------- PNG output

def write_png(name, width, height, shape):
    rows = bytearray()
    r, g, b = ICON_RGB
    for py in range(height):
        rows.append(0)
        for px in range(width):
            d = shape(px + 0.5, py + 0.5)
            alpha = 0 if d >= 0.5 else 255 if d <= -0.5 else int(round((0.5 - d) * 255))
            rows += bytes((r, g, b, alpha))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) \
        + chunk(b"IEND", b"")
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(png)


# ---------------------------------------------------------------- icons

def arrow_head(tipx, tipy, angle, size):
    """A triangle whose tip points along angle (radians clockwise from twelve o'clock)."""
    dx, dy = math.sin(angle), -math.cos(angle)
    bx, by = tipx - dx * size, tipy - dy * size
    nx, ny = -dy, dx
    return polygon([(tipx, tipy), (bx + nx * size * 0.7, by + ny * size * 0.7),
                    (bx - nx * size * 0.7, by - ny * size * 0.7)])


def new_icon():
    return union(box(128, 128, 22, 104, 14), box(128, 128, 104, 22, 14))


def history_icon():
    cx, cy = 163, 128
    circle_arc = arc(cx, cy, 100, 24, math.radians(-60), math.radians(240))
    head = arrow_head(cx + 100 * math.sin(math.radians(-60)) - 8, cy - 100 * math.cos(math.radians(-60)) + 30,
                      math.radians(180), 52)
    hands = union(segment(cx, cy, cx, cy - 62, 22), segment(cx, cy, cx + 44, cy + 30, 22))
    return union(circle_arc, head, hands)


def settings_icon():
    teeth = []
    for i in range(8):
        a = i * math.pi / 4
        cx, cy = 128 + 96 * math.sin(a), 128 - 96 * math.cos(a)
        dx, dy = math.sin(a), -math.cos(a)
        nx, ny = -dy, dx
        teeth.append(polygon([(cx + nx * 20 - dx * 20, cy + ny * 20 - dy * 20),
                              (cx + nx * 14 + dx * 20, cy + ny * 14 + dy * 20),
                              (cx - nx * 14 + dx * 20, cy - ny * 14 + dy * 20),
                              (cx - nx * 20 - dx * 20, cy - ny * 20 - dy * 20)]))
    return subtract(union(circle(128, 128, 88), *teeth), circle(128, 128, 36))


def listen_icon():
    band = arc(434, 560, 330, 70, math.radians(-90), math.radians(90))
    left = union(box(154, 760, 70, 200, 50), box(244, 760, 40, 170, 30))
    right = union(box(714, 760, 70, 200, 50), box(624, 760, 40, 170, 30))
    return union(band, left, right)


def continue_icon():
    shaft = box(100, 128, 72, 22, 12)
    head = polygon([(236, 128), (146, 40), (146, 216)])
    return union(shaft, head)


def retry_icon():
    cx, cy = 153, 138
    circle_arc = arc(cx, cy, 92, 26, math.radians(-250), math.radians(40))
    tip_angle = math.radians(40)
    tx, ty = cx + 92 * math.sin(tip_angle), cy - 92 * math.cos(tip_angle)
    head = arrow_head(tx + 22, ty + 30, math.radians(150), 56)
    return union(circle_arc, head)


def trash_icon():
    lid = box(256, 110, 190, 24, 12)
    handle = subtract(box(256, 72, 66, 40, 18), box(256, 80, 36, 22, 6))
    body = subtract(polygon([(110, 160), (402, 160), (372, 470), (140, 470)]),
                    union(box(200, 315, 14, 110, 10), box(256, 315, 14, 110, 10), box(312, 315, 14, 110, 10)))
    return union(lid, handle, body)


def error_icon():
    return union(ring(128, 128, 104, 24), box(128, 104, 18, 52, 14), circle(128, 186, 20))


# ---------------------------------------------------------------- logo

def svg_circle(cx, cy, r, clockwise):
    sweep = 1 if clockwise else 0
    return (f"M{cx - r} {cy}A{r} {r} 0 1 {sweep} {cx + r} {cy}"
            f"A{r} {r} 0 1 {sweep} {cx - r} {cy}Z")


def write_logo():
    o = svg_circle(650, 650, 560, True) + svg_circle(650, 650, 380, False)
    q = svg_circle(2150, 650, 560, True) + svg_circle(2150, 650, 380, False)
    tail = "M2390 900L2520 790L2880 1190L2750 1300Z"
    dot1 = svg_circle(1390, 1100, 120, True)
    dot2 = svg_circle(3060, 1100, 120, True)
    paths = "\n".join(f'  <path fill="#A6EFA3" d="{d}"/>' for d in (o, dot1, q, tail, dot2))
    svg = ('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 3400 1300" width="3400" height="1300">\n'
           f"{paths}\n</svg>\n")
    with open(os.path.join(HERE, "OQLogo.svg"), "w") as f:
        f.write(svg)


def main():
    write_logo()
    for name, width, height, shape in (("new.png", 256, 256, new_icon()),
                                       ("history.png", 306, 256, history_icon()),
                                       ("settings.png", 256, 256, settings_icon()),
                                       ("listen.png", 868, 1200, listen_icon()),
                                       ("continue.png", 256, 256, continue_icon()),
                                       ("retry.png", 306, 256, retry_icon()),
                                       ("trash.png", 512, 512, trash_icon()),
                                       ("error.png", 256, 256, error_icon())):
        write_png(name, width, height, shape)


if __name__ == "__main__":
    main()
