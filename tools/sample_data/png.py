"""Minimal PNG encoder (8-bit RGBA, no interlace) and a few pixel patterns."""

import os
import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def encode_png(width, height, rgba):
    """PNG file bytes of a width x height image given as rows of RGBA8 bytes, top row first."""
    if width <= 0 or height <= 0 or len(rgba) != width * height * 4:
        raise ValueError(f"RGBA data of {len(rgba)} bytes does not fit {width}x{height}")
    stride = width * 4
    raw = b"".join(b"\x00" + bytes(rgba[y * stride:(y + 1) * stride]) for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (SIGNATURE + _chunk(b"IHDR", header) + _chunk(b"IDAT", zlib.compress(raw, 9))
            + _chunk(b"IEND", b""))


def write_png(path, width, height, rgba):
    """Writes an RGBA8 image to path, creating the folders above it."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(encode_png(width, height, rgba))


def solid(width, height, color):
    """Pixels of one RGBA colour."""
    return bytes(color) * (width * height)


def checker(width, height, cell, color_a, color_b):
    """Pixels of a checkerboard with square cells of `cell` pixels."""
    rows = []
    for y in range(height):
        for x in range(width):
            rows.append(bytes(color_a if (x // cell + y // cell) % 2 == 0 else color_b))
    return b"".join(rows)


def vertical_gradient(width, height, top, bottom):
    """Pixels blending from the top colour in the first row to the bottom colour in the last."""
    rows = []
    for y in range(height):
        t = y / max(height - 1, 1)
        color = bytes(round(a + (b - a) * t) for a, b in zip(top, bottom))
        rows.append(color * width)
    return b"".join(rows)
