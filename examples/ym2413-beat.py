#!/usr/bin/env python3
"""Writes examples/ym2413-beat.vgm: four bars for a YM2413 (no VRC7 bit), a beat on its
rhythm section (bass drum, snare, hi-hat, a cymbal and a tom fill) under a bass line, a piano
tune and organ chords on its built-in instruments, at 120 beats a minute.

  python3 examples/ym2413-beat.py [OUT]   (default: ym2413-beat.vgm beside this script)
"""
import os
import struct
import sys

CLOCK = 3579545  # NTSC, and no VRC7 bit: a YM2413
SAMPLE_RATE = 44100
FRAMES_PER_STEP = 15  # an eighth note at 120 beats a minute, in 1/60 s frames
HEADER_SIZE = 0x80

# 0x0E: rhythm mode, and the drums' key bits.
RHYTHM = 0x20
BD, SD, TOM, CYM, HH = 0x10, 0x08, 0x04, 0x02, 0x01

NOTES = {"C": 0, "C#": 1, "D": 2, "D#": 3, "E": 4, "F": 5, "F#": 6, "G": 7, "G#": 8, "A": 9,
         "A#": 10, "B": 11}


def fnum_block(name):
    """The F-number and block of a note such as "A4": f = F x clock / 72 / 2^(19 - block)."""
    octave = int(name[-1])
    hertz = 440.0 * 2 ** ((NOTES[name[:-1]] + 12 * (octave + 1) - 69) / 12)
    for block in range(8):
        fnum = round(hertz * 72 * 2 ** (19 - block) / CLOCK)
        if fnum < 512:
            return fnum, block
    raise ValueError(name)


# Eight steps a bar; a note name plays from its step, "-" holds, "." is a rest.
BASS = ("A2 . A2 A3 . A2 E3 G3   F2 . F2 F3 . F2 C3 E3   "
        "C3 . C3 C4 . C3 G2 A#2  G2 . G2 G3 . B2 D3 G2").split()
TUNE = ("E5 - A5 - G5 E5 - C5    D5 - C5 A4 - - C5 -     "
        "E5 - D5 C5 - G4 - -     B4 - D5 - G5 - - .").split()
CHORDS = [("A3", "C4", "E4"), ("F3", "A3", "C4"), ("E3", "G3", "C4"), ("D3", "G3", "B3")]
# The drums of each step: kick on the beats 1 and 3, snare on 2 and 4, hi-hat on the eighths,
# a cymbal at the first bar and a tom fill at the end.
BEAT = [BD | HH, HH, SD | HH, HH, BD | HH, BD | HH, SD | HH, HH]
DRUMS = [BEAT[i] | (CYM if i == 0 else 0) for i in range(8)] + BEAT * 2 + \
        BEAT[:4] + [TOM, TOM, SD | TOM, SD | BD | CYM]


def song():
    writes_by_frame = {}

    def at(frame, *pairs):
        writes_by_frame.setdefault(frame, []).extend(pairs)

    # Instruments: bass 14 (acoustic bass) on channel 0, piano 3 on channel 1, organ 8 softer on
    # channels 2 to 4. The drums' pitches and volumes on channels 6 to 8, then rhythm mode.
    at(0, (0x30, 0xE1), (0x31, 0x32), (0x32, 0x86), (0x33, 0x86), (0x34, 0x86))
    at(0, (0x16, 0x20), (0x26, 0x05), (0x17, 0x50), (0x27, 0x05), (0x18, 0xC0), (0x28, 0x01))
    at(0, (0x36, 0x02), (0x37, 0x43), (0x38, 0x23), (0x0E, RHYTHM))

    def note(channel, frame, name, frames):
        fnum, block = fnum_block(name)
        high = (block << 1) | (fnum >> 8)
        at(frame, (0x10 + channel, fnum & 0xFF), (0x20 + channel, 0x10 | high))
        at(frame + frames - 1, (0x20 + channel, high))  # key off a frame before the next

    def line(channel, steps):
        for step, name in enumerate(steps):
            if name in ("-", "."):
                continue
            held = 1
            while step + held < len(steps) and steps[step + held] == "-":
                held += 1
            note(channel, 1 + step * FRAMES_PER_STEP, name, held * FRAMES_PER_STEP)

    line(0, BASS)
    line(1, TUNE)
    for bar, chord in enumerate(CHORDS):
        for voice, name in enumerate(chord):
            note(2 + voice, 1 + bar * 8 * FRAMES_PER_STEP, name, 8 * FRAMES_PER_STEP)
    for step, keys in enumerate(DRUMS):
        start = 1 + step * FRAMES_PER_STEP
        at(start, (0x0E, RHYTHM | keys))
        at(start + FRAMES_PER_STEP - 1, (0x0E, RHYTHM))  # the keys off before the next hit
    last = 1 + len(DRUMS) * FRAMES_PER_STEP + 60  # a second for the last notes to ring
    at(last, (0x0E, 0x00))

    body = bytearray()
    for frame in range(last + 1):
        for reg, value in writes_by_frame.get(frame, []):
            body += bytes([0x51, reg, value])
        body += b"\x62"
    body += b"\x66"
    header = bytearray(HEADER_SIZE)
    header[0:4] = b"Vgm "
    struct.pack_into("<I", header, 0x04, HEADER_SIZE + len(body) - 0x04)
    struct.pack_into("<I", header, 0x08, 0x151)
    struct.pack_into("<I", header, 0x10, CLOCK)
    struct.pack_into("<I", header, 0x18, (last + 1) * 735)
    struct.pack_into("<I", header, 0x24, 60)
    struct.pack_into("<I", header, 0x34, HEADER_SIZE - 0x34)
    return bytes(header + body)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "ym2413-beat.vgm")
    with open(out, "wb") as f:
        f.write(song())


if __name__ == "__main__":
    main()
