#!/usr/bin/env python3
"""Writes the notification sounds (16-bit mono WAV, 44.1 kHz) next to this
script. Each sound is synthesised here from sine partials with simple
envelopes, so the files are ours and can be made again at any time:

    python3 assets/sounds/make_sounds.py

The output is deterministic: the same script gives the same bytes."""

import math
import os
import struct
import wave

RATE = 44100
HERE = os.path.dirname(os.path.abspath(__file__))


def tone(freq, start, length, volume, decay, partials=((1.0, 1.0),)):
    """One struck note: partials (ratio, weight) under an exponential decay
    with a 5 ms attack, as (start, samples)."""
    count = int(length * RATE)
    attack = int(0.005 * RATE)
    out = []
    for i in range(count):
        t = i / RATE
        env = math.exp(-decay * t) * (min(1.0, i / attack) if attack else 1.0)
        value = sum(w * math.sin(2 * math.pi * freq * r * t) for r, w in partials)
        out.append(volume * env * value)
    return int(start * RATE), out


def mix(notes, length):
    buffer = [0.0] * int(length * RATE)
    for start, samples in notes:
        for i, v in enumerate(samples):
            if start + i < len(buffer):
                buffer[start + i] += v
    # Fade the last 20 ms so no sound ends in a click.
    fade = int(0.02 * RATE)
    for i in range(fade):
        buffer[-1 - i] *= i / fade
    peak = max(1e-9, max(abs(v) for v in buffer))
    scale = min(1.0, 0.85 / peak)
    return [v * scale for v in buffer]


def write(name, samples):
    path = os.path.join(HERE, name)
    with wave.open(path, "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(RATE)
        f.writeframes(b"".join(struct.pack("<h", int(round(v * 32767))) for v in samples))
    print(path)


BELL = ((1.0, 1.0), (2.0, 0.5), (2.76, 0.25), (5.4, 0.1))
MARIMBA = ((1.0, 1.0), (4.0, 0.3), (10.0, 0.05))

SOUNDS = {
    # Two rising notes, soft.
    "daybern_chime.wav": (
        [tone(880.0, 0.0, 0.6, 0.5, 6.0, ((1.0, 1.0), (2.0, 0.2))),
         tone(1318.5, 0.15, 0.6, 0.5, 6.0, ((1.0, 1.0), (2.0, 0.2)))], 0.8),
    # One bell stroke with inharmonic partials.
    "daybern_bell.wav": ([tone(660.0, 0.0, 1.2, 0.6, 3.5, BELL)], 1.2),
    # A short falling blip, like a drop of water.
    "daybern_drop.wav": ([
        (0, [0.8 * math.exp(-18 * (i / RATE)) *
             math.sin(2 * math.pi * (1400 * (i / RATE) - 2000 * (i / RATE) ** 2))
             for i in range(int(0.25 * RATE))])], 0.3),
    # Three wooden notes of a major triad.
    "daybern_marimba.wav": (
        [tone(523.25, 0.0, 0.4, 0.6, 10.0, MARIMBA),
         tone(659.25, 0.12, 0.4, 0.6, 10.0, MARIMBA),
         tone(783.99, 0.24, 0.5, 0.6, 9.0, MARIMBA)], 0.8),
    # Three insistent beeps.
    "daybern_alarm.wav": (
        [tone(988.0, k * 0.25, 0.15, 0.6, 2.0, ((1.0, 1.0), (3.0, 0.2))) for k in range(3)], 0.75),
}

if __name__ == "__main__":
    for file_name, (notes, length) in SOUNDS.items():
        write(file_name, mix(notes, length))
