"""Independent readers for checking the generated files: strict JSON, PNG decoding, WAV parsing,
glTF structure. They share no code with the generator, so a fault in its writers shows here."""

import json
import os
import struct
import zlib


def _no_duplicates(pairs):
    keys = [k for k, _ in pairs]
    if len(keys) != len(set(keys)):
        raise ValueError(f"duplicate key among {keys}")
    return dict(pairs)


def _no_constant(name):
    raise ValueError(f"non-standard JSON constant {name}")


def load_json(path):
    """Parses a file as exactly one strict JSON value (no duplicate keys, no NaN or Infinity)."""
    with open(path, encoding="utf-8") as f:
        return json.loads(f.read(), object_pairs_hook=_no_duplicates, parse_constant=_no_constant)


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else (b if pb <= pc else c)


def decode_png(data):
    """(width, height, colour type, RGBA-or-other pixel bytes) of an 8-bit non-interlaced PNG.

    Raises ValueError on a bad signature, chunk CRC, header, or a pixel stream of the wrong size.
    """
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("bad signature")
    pos, chunks = 8, []
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 4:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(body) & 0xFFFFFFFF != crc:
            raise ValueError(f"bad CRC in {kind}")
        chunks.append((kind, body[4:]))
        pos += 12 + length
    if chunks[0][0] != b"IHDR" or chunks[-1][0] != b"IEND":
        raise ValueError("IHDR must come first and IEND last")
    width, height, depth, color, compression, filtering, interlace = struct.unpack(">IIBBBBB", chunks[0][1])
    channels = {0: 1, 2: 3, 4: 2, 6: 4}[color]
    if depth != 8 or compression or filtering or interlace or width == 0 or height == 0:
        raise ValueError("unsupported PNG header")
    raw = zlib.decompress(b"".join(body for kind, body in chunks if kind == b"IDAT"))
    stride = width * channels
    if len(raw) != height * (stride + 1):
        raise ValueError("pixel stream size does not match the header")
    out, prev = bytearray(), bytearray(stride)
    for y in range(height):
        kind, row = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = row[i - channels] if i >= channels else 0
            up_left = prev[i - channels] if i >= channels else 0
            predictor = [0, left, prev[i], (left + prev[i]) // 2, _paeth(left, prev[i], up_left)][kind]
            row[i] = (row[i] + predictor) & 0xFF
        out += row
        prev = row
    return width, height, color, bytes(out)


def read_wav(data):
    """(channels, rate, bits, sample count) of a PCM WAV file; raises ValueError when malformed."""
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("not a RIFF WAVE file")
    if struct.unpack("<I", data[4:8])[0] != len(data) - 8:
        raise ValueError("RIFF size does not match the file")
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        kind, size = struct.unpack("<4sI", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + size]
        if len(body) != size:
            raise ValueError(f"chunk {kind} runs past the end")
        if kind == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif kind == b"data":
            samples = size
        pos += 8 + size + size % 2
    if fmt is None or samples is None:
        raise ValueError("fmt or data chunk missing")
    audio_format, channels, rate, byte_rate, block_align, bits = fmt
    if audio_format != 1 or block_align != channels * bits // 8 or byte_rate != rate * block_align:
        raise ValueError("inconsistent PCM format")
    return channels, rate, bits, samples // block_align
