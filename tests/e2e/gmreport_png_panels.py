#!/usr/bin/env python3
"""Counts the coloured pixels of a PNG in a grid of cells, with only the
standard library: the test uses it to see that each plot panel of a
rendered page or image drew its lines.

usage: gmreport_png_panels.py FILE.png COLUMNS ROWS [TOP BOTTOM]
prints "WIDTH HEIGHT" and then, row by row, the number of coloured
pixels of each cell. TOP and BOTTOM (fractions of the height, default 0
and 1) limit the grid to a band of the image.
A pixel is coloured when its red, green and blue differ by more than 60:
grey text, axes and the white page are not.
"""
import struct
import sys
import zlib


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit("not a PNG: " + path)
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise SystemExit("unsupported PNG layout: depth %d colour %d interlace %d"
                         % (depth, colour, interlace))
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            up_left = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else up_left
                line[i] = (line[i] + predictor) & 0xFF
        rows.append(line)
        previous = line
    return width, height, channels, rows


def main():
    path, columns, grid_rows = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    top = float(sys.argv[4]) if len(sys.argv) > 4 else 0.0
    bottom = float(sys.argv[5]) if len(sys.argv) > 5 else 1.0
    width, height, channels, rows = read_png(path)
    print(width, height)
    y0, y1 = int(height * top), int(height * bottom)
    counts = [[0] * columns for _ in range(grid_rows)]
    for y in range(y0, y1):
        line = rows[y]
        cell_row = (y - y0) * grid_rows // (y1 - y0)
        for x in range(width):
            r, g, b = line[x * channels:x * channels + 3]
            if max(r, g, b) - min(r, g, b) > 60:
                counts[cell_row][x * columns // width] += 1
    for row in counts:
        print(" ".join(str(n) for n in row))


main()
