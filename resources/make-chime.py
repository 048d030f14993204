#!/usr/bin/env python3
"""Synthesises Zeptora.wav, the hourly chime: two soft bell strokes, a fifth apart."""
import math
import struct
import wave
from pathlib import Path

RATE = 22050
LENGTH = 1.2  # seconds
STROKES = [(0.0, 880.0), (0.35, 587.33)]  # start in seconds, fundamental in Hz
PARTIALS = [(1.0, 1.0), (2.76, 0.35), (5.4, 0.12)]  # bell-like overtones: ratio, weight


def sample(t: float) -> float:
    value = 0.0
    for start, freq in STROKES:
        age = t - start
        if age < 0:
            continue
        attack = min(1.0, age / 0.004)
        for ratio, weight in PARTIALS:
            value += weight * attack * math.exp(-age * 4.5 * ratio) * math.sin(2 * math.pi * freq * ratio * age)
    return value


def main() -> None:
    frames = [sample(i / RATE) for i in range(int(RATE * LENGTH))]
    peak = max(abs(v) for v in frames)
    data = b"".join(struct.pack("<h", int(v / peak * 0.6 * 32767)) for v in frames)
    with wave.open(str(Path(__file__).with_name("Zeptora.wav")), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(data)


if __name__ == "__main__":
    main()
