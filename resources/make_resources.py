#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws Trovik's pictures and writes them in the exact formats the window expects.

Standard library only, so that every byte of the output is decided here:
  trovik.ico            32x32, 8 bits per pixel, XOR and AND masks
  frame0.gif..frame5.gif 39x43, 256-colour table, index 0 transparent, no delay;
                        frames 2..5 are k x k mosaics (k = 2..5) of frame 0
  busy.gif              the frame-0 pixels with an 8-colour table
  link.cur              32x32, 4 bits per pixel, hot spot (12, 1)
  trovik-32.png         the icon's own pixels; trovik-16/24/48/64/128/256.png drawn at their sizes
  trovik.svg            the same shapes as a scalable picture, for large displays and docks

Usage: make_resources.py [--preview DIR] [--out DIR]
  --preview DIR  DIR receives enlarged PNGs to look at
  --out DIR      write the files to DIR instead of beside this script (to compare them)
The build never runs this; the generated files are committed beside it.
"""

import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# Shown behind transparent pixels; close to the button face the picture sits on.
BACKDROP = (0xF0, 0xF0, 0xF0)


# ---------------------------------------------------------------- shapes

def inside_round_rect(x, y, x0, y0, x1, y1, r):
    if x < x0 or x >= x1 or y < y0 or y >= y1:
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def inside_polygon(x, y, points):
    hit = False
    n = len(points)
    for i in range(n):
        ax, ay = points[i]
        bx, by = points[(i + 1) % n]
        if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
            hit = not hit
    return hit


def number(value):
    return format(round(value, 4), "g")


def hex_colour(rgb):
    return "#%02x%02x%02x" % rgb


class Scene:
    """Shapes painted in order; the last shape that covers a point decides its colour.

    Each shape is kept both as a point test, for the pixel pictures, and as an SVG element,
    so that the scalable picture shows exactly the shapes the pixels were sampled from."""

    def __init__(self):
        self.shapes = []
        self.elements = []

    def round_rect(self, colour, x0, y0, x1, y1, r=0.0):
        self.shapes.append((colour, lambda x, y: inside_round_rect(x, y, x0, y0, x1, y1, r)))
        corner = ' rx="%s"' % number(r) if r else ""
        self.elements.append('<rect x="%s" y="%s" width="%s" height="%s"%s fill="%s"/>' % (
            number(x0), number(y0), number(x1 - x0), number(y1 - y0), corner, hex_colour(colour)))

    def outlined_round_rect(self, outline, fill, x0, y0, x1, y1, r, width=1.0):
        self.round_rect(outline, x0, y0, x1, y1, r)
        self.round_rect(fill, x0 + width, y0 + width, x1 - width, y1 - width, max(r - width, 0.0))

    def polygon(self, colour, points):
        self.shapes.append((colour, lambda x, y: inside_polygon(x, y, points)))
        self.elements.append('<polygon points="%s" fill-rule="evenodd" fill="%s"/>' % (
            " ".join("%s,%s" % (number(x), number(y)) for x, y in points), hex_colour(colour)))

    def ring(self, colour, cx, cy, radius, width, test):
        def hit(x, y):
            d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
            return abs(d - radius) <= width / 2 and test(x - cx, y - cy)
        self.shapes.append((colour, hit))
        self.elements.append(None)  # only the busy picture has rings, and it has no SVG form

    def colour_at(self, x, y):
        for colour, hit in reversed(self.shapes):
            if hit(x, y):
                return colour
        return None

    def sample(self, width, height, scale, samples):
        """Returns rows of (rgb, coverage); rgb averages only the covered subsamples."""
        rows = []
        for py in range(height):
            row = []
            for px in range(width):
                acc = [0, 0, 0]
                hits = 0
                for sy in range(samples):
                    for sx in range(samples):
                        c = self.colour_at((px + (sx + 0.5) / samples) / scale,
                                           (py + (sy + 0.5) / samples) / scale)
                        if c is not None:
                            hits += 1
                            for i in range(3):
                                acc[i] += c[i]
                if hits:
                    rgb = tuple(round(v / hits) for v in acc)
                else:
                    rgb = None
                row.append((rgb, hits / (samples * samples)))
            rows.append(row)
        return rows

    def svg(self, size):
        """The scene as an SVG picture of size x size units."""
        assert None not in self.elements
        return ('<?xml version="1.0" encoding="UTF-8"?>\n'
                "<!-- SPDX-License-Identifier: GPL-3.0-or-later -->\n"
                '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n'
                % (size, size, size, size)
                + "".join("  %s\n" % element for element in self.elements)
                + "</svg>\n").encode("ascii")


# ---------------------------------------------------------------- the pictures

OUTLINE = (0x1E, 0x24, 0x30)
BODY = (0x4A, 0x56, 0x6A)
BODY_LIGHT = (0x7A, 0x88, 0x9E)
SCREEN = (0x24, 0x44, 0x52)
BOLT = (0xFF, 0xB0, 0x20)
KEY = (0xD8, 0xDC, 0xE4)
SPARK = (0xFF, 0xFF, 0xFF)


def icon_scene():
    """A phone with a lightning bolt on its screen, in units of 1/32 of the icon."""
    s = Scene()
    s.outlined_round_rect(OUTLINE, BODY_LIGHT, 19.0, 0.5, 23.0, 6.0, 1.2)
    s.outlined_round_rect(OUTLINE, BODY, 7.5, 3.5, 24.5, 31.5, 3.5)
    s.round_rect(BODY_LIGHT, 9.0, 6.0, 10.0, 29.0, 0.5)
    s.outlined_round_rect(OUTLINE, SCREEN, 10.5, 6.5, 21.5, 18.0, 1.2)
    s.polygon(BOLT, [(18.0, 7.5), (12.5, 13.2), (15.6, 13.2), (13.6, 17.2),
                     (19.6, 11.4), (16.6, 11.4), (19.2, 7.5)])
    for row in range(3):
        for col in range(3):
            x = 10.7 + col * 3.8
            y = 20.0 + row * 3.5
            s.round_rect(KEY, x, y, x + 2.8, y + 2.2, 0.6)
    return s


def busy_scene():
    """The same phone sending out waves, in pixels of the 39x43 picture."""
    s = Scene()
    waves = lambda dx, dy: dy < -abs(dx) * 0.45
    s.ring(BOLT, 23.5, 10.5, 5.0, 1.0, waves)
    s.ring(BOLT, 23.5, 10.5, 9.0, 1.0, waves)
    s.outlined_round_rect(OUTLINE, BODY_LIGHT, 21, 8, 26, 15, 1)
    s.outlined_round_rect(OUTLINE, BODY, 10, 13, 29, 43, 4)
    s.round_rect(BODY_LIGHT, 12, 17, 13, 39)
    s.outlined_round_rect(OUTLINE, SCREEN, 14, 16, 26, 28, 1.5)
    s.polygon(BOLT, [(21.5, 17), (16, 23), (19.5, 23), (17.5, 27),
                     (23.5, 21), (20, 21), (22.5, 17)])
    s.round_rect(SPARK, 23, 18, 24, 19)
    for row in range(3):
        for col in range(3):
            x = 14 + col * 4
            y = 31 + row * 4
            s.round_rect(KEY, x, y, x + 3, y + 2, 0.6)
    return s


# 16-colour cursor palette: the usual VGA order, black first, white last.
VGA16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
         (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
         (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
CURSOR_HOT_SPOT = (12, 1)


def hand_cursor():
    """A pointing hand; the outline's top row is centred on the hot spot (12, 1).

    Returns rows of VGA16 indices or None for transparent."""
    filled = set()

    def rect(x0, y0, x1, y1):  # inclusive pixel bounds
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                filled.add((x, y))

    rect(11, 2, 13, 14)                 # index finger
    rect(15, 8, 17, 14)                 # middle finger
    rect(19, 9, 21, 14)                 # ring finger
    rect(23, 11, 25, 15)                # little finger
    rect(11, 15, 25, 22)                # palm
    rect(12, 23, 24, 24)
    rect(13, 25, 23, 26)
    for y, (x0, x1) in {14: (6, 8), 15: (6, 10), 16: (7, 10), 17: (8, 10),
                        18: (9, 10), 19: (10, 10)}.items():
        rect(x0, y, x1, y)              # thumb, reaching down into the palm
    rect(13, 28, 23, 30)                # cuff

    black, grey, white = 0, 7, 15
    rows = []
    for y in range(32):
        row = []
        for x in range(32):
            if (x, y) in filled:
                row.append(grey if y == 29 else white)
            elif any((x + dx, y + dy) in filled for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))):
                row.append(black)
            else:
                row.append(None)
        rows.append(row)
    return rows


# ---------------------------------------------------------------- palettes

def median_cut(colours, count):
    """Reduces a list of (rgb, weight) to at most count representative colours."""
    boxes = [colours]
    while len(boxes) < count:
        splittable = [b for b in boxes if len(b) > 1]
        if not splittable:
            break
        box = max(splittable, key=lambda b: sum(w for _, w in b))
        ranges = [max(c[i] for c, _ in box) - min(c[i] for c, _ in box) for i in range(3)]
        axis = ranges.index(max(ranges))
        box.sort(key=lambda cw: cw[0][axis])
        half = len(box) // 2
        boxes.remove(box)
        boxes += [box[:half], box[half:]]
    result = []
    for box in boxes:
        total = sum(w for _, w in box)
        result.append(tuple(round(sum(c[i] * w for c, w in box) / total) for i in range(3)))
    return result


def nearest(palette, rgb, first=0):
    return min(range(first, len(palette)),
               key=lambda i: sum((palette[i][k] - rgb[k]) ** 2 for k in range(3)))


# ---------------------------------------------------------------- encoders

def lzw_encode(indices, min_code_size):
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    bit_buffer = 0
    bit_count = 0

    def emit(code, size):
        nonlocal bit_buffer, bit_count
        bit_buffer |= code << bit_count
        bit_count += size
        while bit_count >= 8:
            out.append(bit_buffer & 0xFF)
            bit_buffer >>= 8
            bit_count -= 8

    def fresh_table():
        return {(i,): i for i in range(clear)}, end + 1, min_code_size + 1

    table, next_code, code_size = fresh_table()
    emit(clear, code_size)
    current = ()
    for index in indices:
        extended = current + (index,)
        if extended in table:
            current = extended
            continue
        emit(table[current], code_size)
        if next_code < 4096:
            table[extended] = next_code
            next_code += 1
            # The decoder adds each entry one code later, so widen once it has room to follow.
            if next_code > (1 << code_size) and code_size < 12:
                code_size += 1
        else:
            emit(clear, code_size)
            table, next_code, code_size = fresh_table()
        current = (index,)
    if current:
        emit(table[current], code_size)
    emit(end, code_size)
    if bit_count:
        out.append(bit_buffer & 0xFF)
    return bytes(out)


def gif(width, height, palette, pixels):
    """One-image GIF89a; palette index 0 is transparent, no delay."""
    size = len(palette)
    assert size in (2, 4, 8, 16, 32, 64, 128, 256)
    size_field = size.bit_length() - 2
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", width, height, 0x80 | (7 << 4) | size_field, 0, 0)
    for rgb in palette:
        data += bytes(rgb)
    data += struct.pack("<BBBBHBB", 0x21, 0xF9, 4, 0x01, 0, 0, 0)
    data += struct.pack("<BHHHHB", 0x2C, 0, 0, width, height, 0)
    min_code_size = max(2, size_field + 1)
    data.append(min_code_size)
    stream = lzw_encode(pixels, min_code_size)
    for start in range(0, len(stream), 255):
        chunk = stream[start:start + 255]
        data.append(len(chunk))
        data += chunk
    data += b"\x00\x3B"
    return bytes(data)


def dib(width, height, bits, palette, rows):
    """BITMAPINFOHEADER, palette, XOR image and AND mask, rows bottom-up; None is transparent."""
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, bits, 0, 0, 0, 0,
                         len(palette), 0)
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    stride = ((width * bits + 31) // 32) * 4
    mask_stride = ((width + 31) // 32) * 4
    xor = bytearray()
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        mask_line = bytearray(mask_stride)
        for x, index in enumerate(row):
            if index is None:
                mask_line[x // 8] |= 0x80 >> (x % 8)
                index = 0  # black under the mask leaves the screen as it was
            bit = x * bits
            line[bit // 8] |= index << (8 - bits - bit % 8)
        xor += line
        mask += mask_line
    body = header + colours + bytes(xor) + bytes(mask)
    return header[:20] + struct.pack("<I", len(xor) + len(mask)) + header[24:] + body[40:]


def icon_file(kind, width, height, palette, rows, hot_spot=None):
    image = dib(width, height, 8 if len(palette) == 256 else 4, palette, rows)
    colour_count = 0 if len(palette) >= 256 else len(palette)
    if kind == 1:
        planes, bits = 1, 8 if len(palette) == 256 else 4
    else:
        planes, bits = hot_spot
    return (struct.pack("<HHH", 0, kind, 1)
            + struct.pack("<BBBBHHII", width, height, colour_count, 0, planes, bits, len(image), 22)
            + image)


def png(width, height, rgba_rows):
    def chunk(kind, payload):
        return (struct.pack(">I", len(payload)) + kind + payload
                + struct.pack(">I", zlib.crc32(kind + payload) & 0xFFFFFFFF))
    raw = b"".join(b"\x00" + bytes(v for px in row for v in px) for row in rgba_rows)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


# ---------------------------------------------------------------- assembly

def mosaic(rows, k):
    """Each k x k block, aligned at the top left (edge blocks cut short), takes one value:
    the one most of its pixels have, a tie going to the value met first in reading order."""
    height, width = len(rows), len(rows[0])
    out = [row[:] for row in rows]
    for by in range(0, height, k):
        for bx in range(0, width, k):
            block = [rows[y][x] for y in range(by, min(by + k, height))
                     for x in range(bx, min(bx + k, width))]
            counts = {}
            for value in block:
                counts[value] = counts.get(value, 0) + 1
            winner = max(counts, key=lambda v: (counts[v], -block.index(v)))
            for y in range(by, min(by + k, height)):
                for x in range(bx, min(bx + k, width)):
                    out[y][x] = winner
    return out


def make_icon():
    sampled = icon_scene().sample(32, 32, 1.0, 4)
    # A 1-bit mask cannot blend, so a pixel is either the colour of what covers it or clear.
    opaque = [[rgb if cover >= 0.5 else None for rgb, cover in row] for row in sampled]
    weights = {}
    for row in opaque:
        for rgb in row:
            if rgb is not None:
                weights[rgb] = weights.get(rgb, 0) + 1
    colours = list(weights) if len(weights) <= 255 else median_cut(list(weights.items()), 255)
    # Index 0 is the black that transparent pixels carry; unused entries stay black too.
    palette = [(0, 0, 0)] + sorted(colours)
    palette += [(0, 0, 0)] * (256 - len(palette))
    used = len(colours) + 1
    indices = [[None if rgb is None else nearest(palette[:used], rgb, 1) for rgb in row]
               for row in opaque]
    return palette, indices


def make_busy():
    palette = [BACKDROP, OUTLINE, BODY, BODY_LIGHT, SCREEN, BOLT, KEY, SPARK]
    sampled = busy_scene().sample(39, 43, 1.0, 1)
    rows = [[0 if rgb is None else palette.index(rgb) for rgb, _ in row] for row in sampled]
    return palette, rows


def rgba_rows(palette, rows):
    return [[(0, 0, 0, 0) if i is None else palette[i] + (255,) for i in row] for row in rows]


def drawn_png(size):
    sampled = icon_scene().sample(size, size, size / 32.0, 4)
    return [[(0, 0, 0, 0) if rgb is None else rgb + (round(cover * 255),) for rgb, cover in row]
            for row in sampled]


def enlarged(rgba, factor):
    out = []
    for row in rgba:
        wide = []
        for r, g, b, a in row:
            # Transparent and partly covered pixels are shown over the button-face backdrop.
            px = (r, g, b, 255) if a == 255 else BACKDROP + (255,)
            if 0 < a < 255:
                t = a / 255
                px = tuple(round(c * t + d * (1 - t)) for c, d in zip((r, g, b), BACKDROP)) + (255,)
            wide += [px] * factor
        for _ in range(factor):
            out.append(wide)
    return out


def main():
    options = {"--preview": None, "--out": HERE}
    args = sys.argv[1:]
    while args:
        if len(args) < 2 or args[0] not in options:
            sys.exit(__doc__)
        options[args[0]] = args[1]
        del args[:2]
    preview, out = options["--preview"], options["--out"]
    for folder in (preview, out):
        if folder:
            os.makedirs(folder, exist_ok=True)

    def write(name, data):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)

    def show(name, width, height, rgba, factor=8):
        if preview:
            with open(os.path.join(preview, name), "wb") as f:
                f.write(png(width * factor, height * factor, enlarged(rgba, factor)))

    icon_palette, icon_rows = make_icon()
    write("trovik.ico", icon_file(1, 32, 32, icon_palette, icon_rows))
    icon_rgba = rgba_rows(icon_palette, icon_rows)
    write("trovik-32.png", png(32, 32, icon_rgba))
    show("icon.png", 32, 32, icon_rgba)
    for size in (16, 24, 48, 64, 128, 256):
        rgba = drawn_png(size)
        write("trovik-%d.png" % size, png(size, size, rgba))
        show("icon-%d.png" % size, size, size, rgba, 8 if size < 48 else 4 if size < 128 else 2)
    write("trovik.svg", icon_scene().svg(32))

    busy_palette, busy_rows = make_busy()
    frame_palette = busy_palette + [(0, 0, 0)] * (256 - len(busy_palette))
    flat = lambda rows: [i for row in rows for i in row]
    write("busy.gif", gif(39, 43, busy_palette, flat(busy_rows)))
    for index, k in enumerate((1, 1, 2, 3, 4, 5)):
        rows = mosaic(busy_rows, k)
        write("frame%d.gif" % index, gif(39, 43, frame_palette, flat(rows)))
        show("frame%d.png" % index, 39, 43,
             [[(0, 0, 0, 0) if i == 0 else busy_palette[i] + (255,) for i in row] for row in rows])

    cursor_rows = hand_cursor()
    write("link.cur", icon_file(2, 32, 32, VGA16, cursor_rows, CURSOR_HOT_SPOT))
    cursor_rgba = rgba_rows(VGA16, cursor_rows)
    hx, hy = CURSOR_HOT_SPOT
    cursor_rgba[hy][hx] = (255, 0, 0, 255)  # marks the hot spot in the preview only
    show("cursor.png", 32, 32, cursor_rgba)


if __name__ == "__main__":
    main()
