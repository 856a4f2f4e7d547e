#!/usr/bin/env python3
"""Writes examples/kick.dmc and examples/snare.dmc: the two drums the example tunes play on the
NES's sample channel (the DMC), as its 1-bit delta samples.

  python3 examples/dpcm-drums.py [DIR]   (default: beside this script)

Each bit moves the channel's 7-bit level 2 up (1) or down (0), low bit of a byte first. The
tunes play both at the fastest rate, 54 CPU cycles a bit (33,144 bits a second on NTSC), and
set the level to 64 once in INIT: every sample starts there and comes back to it exactly, so
that no hit leaves the level (and so the triangle's and noise's loudness) moved. A sample the
channel plays is 16 L + 1 bytes long.
"""
import math
import os
import random
import sys

BIT_RATE = 1789773 / 54
REST_LEVEL = 64


def encode(wave, length):
    """The bytes of `length` whose bits follow `wave` (levels about REST_LEVEL, one per bit) and
    then come back to REST_LEVEL."""
    level = REST_LEVEL
    bits = []
    for n in range(length * 8):
        target = REST_LEVEL + (wave[n] if n < len(wave) else 0)
        up = target > level
        # Never at the ends, where the channel would hold rather than move: the level must
        # come back by the count of ups and downs alone.
        if level >= 126:
            up = False
        if level <= 1:
            up = True
        bits.append(up)
        level += 2 if up else -2
    if level != REST_LEVEL:
        raise ValueError(f"the sample ends at level {level}")
    return bytes(sum(bit << i for i, bit in enumerate(bits[at:at + 8]))
                 for at in range(0, len(bits), 8))


def taper(wave, fraction=0.25):
    """The last `fraction` of `wave` faded out, so that it ends at rest with no step."""
    fade = int(len(wave) * fraction)
    for i in range(fade):
        wave[len(wave) - fade + i] *= 0.5 + 0.5 * math.cos(math.pi * (i + 1) / fade)
    return wave


def kick(length):
    """A thump: a sine that falls from 180 Hz to 50 Hz as it dies away."""
    wave, phase = [], 0.0
    for n in range(length * 8 - 64):  # the last 8 bytes bring the level home
        t = n / BIT_RATE
        hertz = 50 + 130 * math.exp(-t / 0.03)
        phase += 2 * math.pi * hertz / BIT_RATE
        wave.append(56 * math.exp(-t / 0.06) * math.sin(phase))
    return taper(wave)


def snare(length):
    """A crack: a 190 Hz body under a noise burst, both short."""
    noise = random.Random(2026)
    wave = []
    for n in range(length * 8 - 64):
        t = n / BIT_RATE
        body = 24 * math.exp(-t / 0.04) * math.sin(2 * math.pi * 190 * t)
        hiss = 34 * math.exp(-t / 0.03) * noise.uniform(-1, 1)
        wave.append(body + hiss)
    return taper(wave)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name, make, length in (("kick", kick, 39 * 16 + 1), ("snare", snare, 25 * 16 + 1)):
        with open(os.path.join(folder, name + ".dmc"), "wb") as out:
            out.write(encode(make(length), length))


if __name__ == "__main__":
    main()
