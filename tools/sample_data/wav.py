"""Minimal WAV encoder (16-bit PCM, mono) and a tone synthesiser for placeholder sounds."""

import math
import os
import struct


def encode_wav(samples, rate):
    """WAV file bytes of mono 16-bit samples (integers in -32768..32767) at `rate` Hz."""
    data = struct.pack(f"<{len(samples)}h", *samples)
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate * 2, 2, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def write_wav(path, samples, rate):
    """Writes a mono 16-bit WAV file, creating the folders above it."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(encode_wav(samples, rate))


def tone(freq_start, freq_end, seconds, rate, volume=0.5):
    """Samples of a sine sweep with a short attack and a linear fade-out, so clips start and end silent."""
    count = max(int(seconds * rate), 1)
    attack = max(count // 50, 1)
    samples = []
    phase = 0.0
    for i in range(count):
        t = i / count
        phase += 2.0 * math.pi * (freq_start + (freq_end - freq_start) * t) / rate
        envelope = min(i / attack, 1.0) * (1.0 - t)
        samples.append(int(round(32767 * volume * envelope * math.sin(phase))))
    return samples
