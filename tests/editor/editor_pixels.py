#!/usr/bin/env python3
"""Checks a screenshot (X window dump, xwd) of a host window holding the editor at its top left.

usage: editor_pixels.py DUMP ZOOM [PNG]

The editor is 1252 x 660 at 100 %. At ZOOM its scope's dark glass must fill the scope's place in
the zoom's layout; any room the window has beyond the zoom's size must hold plate only (light
pixels), not controls laid out over the whole window. Prints what it measured; exit status 1 when
a check fails, 2 when the dump cannot be read. With PNG, also writes the screenshot there.
"""
import struct
import sys
import zlib

WIDTH, HEIGHT = 1252, 660
SCOPE_GLASS = (80, 128, 1172, 278)  # inside the scope's bezel, at 100 %
DARK = 60  # luminance below which a pixel is the scope's glass or a knob, never the plate


def read_xwd(path):
    data = open(path, "rb").read()
    header = struct.unpack(">25I", data[:100])
    header_size, _, _, _, width, height = header[:6]
    byte_order, bits_per_pixel, bytes_per_line = header[7], header[11], header[12]
    red_mask, green_mask, blue_mask, ncolors = header[14], header[15], header[16], header[19]
    if bits_per_pixel != 32:
        raise ValueError(f"{bits_per_pixel} bits per pixel: only 32 is read")
    start = header_size + 12 * ncolors
    order = "<" if byte_order == 0 else ">"

    def shift(mask):
        return (mask & -mask).bit_length() - 1

    shifts = [(m, shift(m)) for m in (red_mask, green_mask, blue_mask)]
    rows = []
    for y in range(height):
        line = data[start + y * bytes_per_line : start + y * bytes_per_line + 4 * width]
        pixels = struct.unpack(f"{order}{width}I", line)
        rows.append([tuple((p & m) >> s for m, s in shifts) for p in pixels])
    return width, height, rows


def write_png(path, width, height, rows):
    raw = b"".join(b"\x00" + bytes(c for p in row for c in p) for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        f.write(chunk(b"IEND", b""))


def luminance(p):
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]


def dark_share(rows, box):
    x0, y0, x1, y1 = box
    if x1 <= x0 or y1 <= y0:
        return None
    dark = total = 0
    for y in range(y0, y1, 2):
        for x in range(x0, x1, 2):
            total += 1
            dark += luminance(rows[y][x]) < DARK
    return dark / total


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__)
        return 2
    try:
        width, height, rows = read_xwd(sys.argv[1])
    except (OSError, ValueError, struct.error) as e:
        print(f"cannot read {sys.argv[1]}: {e}")
        return 2
    if len(sys.argv) == 4:
        write_png(sys.argv[3], width, height, rows)
    zoom = int(sys.argv[2]) / 100.0
    own_w, own_h = round(WIDTH * zoom), round(HEIGHT * zoom)
    print(f"window {width} x {height}, editor at this zoom {own_w} x {own_h}")
    failed = False

    glass = tuple(round(v * zoom) for v in SCOPE_GLASS)
    share = dark_share(rows, (glass[0], glass[1], min(glass[2], width), min(glass[3], height)))
    print(f"scope glass dark: {share:.3f}" if share is not None else "scope glass outside the window")
    if share is None or share < 0.8:
        print("FAIL: the scope is not where the zoom's layout puts it")
        failed = True

    margin = 8
    beyond = {
        "right of the editor": (own_w + margin, margin, width - margin, min(height, own_h) - margin),
        "below the editor": (margin, own_h + margin, width - margin, height - margin),
    }
    for name, box in beyond.items():
        share = dark_share(rows, box)
        if share is None:
            continue
        print(f"{name}: dark share {share:.4f}")
        if share > 0.01:
            print(f"FAIL: controls drawn {name}: the layout is not at the zoom's size")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
