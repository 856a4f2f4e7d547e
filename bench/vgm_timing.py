#!/usr/bin/env python3
"""The VGM half of bench/tempo.sh: writes its two songs and measures a port log against them.

  vgm_timing.py songs DIR [SECONDS]  writes DIR/fifty_hz.vgm and DIR/sub_frame.vgm
  vgm_timing.py measure VGM LOG      prints "p50 p99 max" of |deviation| in ms and the tempo
                                     error in %, of LOG's writes against VGM's due times

Every YM2413 write in the songs is an F-number low write (register 0x10 + channel), so each
makes exactly one OPL write to 0xA0 + channel: its index write (port 388, A0..A8) marks it in
the log.
The log's times have six decimals: deviations under a microsecond do not show.
"""
import math
import struct
import sys

SAMPLE_RATE = 44100
YM2413_CLOCK = 3579545 | 0x80000000  # bit 31: as a VRC7 pairs its chip
HEADER_SIZE = 0x80
DATA_OFFSET_FIELD = 0x34
# Waits between the sub-frame song's writes, in samples: under, across and over a 1/60 s
# frame (735), so that any snapping to frames shows as deviation.
SUB_FRAME_WAITS = [37, 211, 1, 500, 3, 1234, 16, 735, 90, 882, 7, 2000, 450, 60, 1500]


def wait_command(samples):
    """The shortest command for a wait of 1 to 65535 samples."""
    if samples <= 16:
        return bytes([0x70 + samples - 1])
    if samples == 735:
        return b"\x62"
    if samples == 882:
        return b"\x63"
    return struct.pack("<BH", 0x61, samples)


def song(waits, seconds):
    """A YM2413 song: write, wait, write, wait... until `seconds` of waits, then the end."""
    body = bytearray()
    total = 0
    n = 0
    while total < seconds * SAMPLE_RATE:
        channel = n % 6
        # The value changes at every write on a channel, so no write repeats its predecessor.
        value = (n // 6 * 5 + channel) % 128
        body += bytes([0x51, 0x10 + channel, value])
        wait = waits[n % len(waits)]
        body += wait_command(wait)
        total += wait
        n += 1
    body += b"\x66"
    header = bytearray(HEADER_SIZE)
    header[0:4] = b"Vgm "
    struct.pack_into("<I", header, 0x04, HEADER_SIZE + len(body) - 0x04)
    struct.pack_into("<I", header, 0x08, 0x151)
    struct.pack_into("<I", header, 0x10, YM2413_CLOCK)
    struct.pack_into("<I", header, 0x18, total)
    struct.pack_into("<I", header, DATA_OFFSET_FIELD, HEADER_SIZE - DATA_OFFSET_FIELD)
    return bytes(header + body)


def due_times(path):
    """Each YM2413 write's due time in seconds: the sum of the waits before it / 44,100."""
    data = open(path, "rb").read()
    at = DATA_OFFSET_FIELD + struct.unpack_from("<I", data, DATA_OFFSET_FIELD)[0]
    samples = 0
    due = []
    while True:
        command = data[at]
        if command == 0x51:
            due.append(samples / SAMPLE_RATE)
            at += 3
        elif command == 0x61:
            samples += struct.unpack_from("<H", data, at + 1)[0]
            at += 3
        elif command == 0x62:
            samples += 735
            at += 1
        elif command == 0x63:
            samples += 882
            at += 1
        elif 0x70 <= command <= 0x7F:
            samples += command - 0x6F
            at += 1
        elif command == 0x66:
            return due
        else:
            raise SystemExit(f"vgm_timing: command {command:02X} at {at:#x} in {path}")


def marker_times(path, first="A0", last="A8", until=None):
    """The times of the music's index writes from `first` to `last`, the start-up's sweep left
    out; with `until`, only those before the first index write to that register.

    The start-up clears all 256 registers, A0..A8 among them, in index order: the music begins
    after its last index write, 388 FF. (The silencing sweep at the end writes A0..A8 again;
    those come after the last write the song makes and are cut off by the song's count.)
    """
    times = []
    started = False
    with open(path) as log:
        for line in log:
            seconds, port, value = line.split()
            if port != "388":
                continue
            if not started:
                started = value == "FF"
            elif value == until:
                break
            elif first <= value <= last:
                times.append(float(seconds))
    return times


def percentile(sorted_values, fraction):
    return sorted_values[max(1, math.ceil(len(sorted_values) * fraction)) - 1]


def measure(vgm, log):
    due = due_times(vgm)
    real = marker_times(log)
    if len(real) < len(due):
        raise SystemExit(f"vgm_timing: {len(real)} marked writes in {log}, expected {len(due)}")
    real = real[: len(due)]
    # Aligned on the first write: the player's log counts from the output's opening, before the
    # calibration and the file's reading, so only the times after the first write say how well
    # the music is paced. The renderer's music seconds need no shift; aligning both the same way
    # keeps the figures comparable.
    offset = real[0] - due[0]
    deviations = sorted(abs(r - offset - d) * 1e3 for r, d in zip(real, due))
    tempo = ((real[-1] - real[0]) / (due[-1] - due[0]) - 1) * 100
    print(f"{percentile(deviations, 0.5):.3f} {percentile(deviations, 0.99):.3f} "
          f"{deviations[-1]:.3f} {tempo:+.4f}")


def main(args):
    if len(args) in (2, 3) and args[0] == "songs":
        seconds = float(args[2]) if len(args) == 3 else 20
        with open(f"{args[1]}/fifty_hz.vgm", "wb") as out:
            out.write(song([882], seconds))
        with open(f"{args[1]}/sub_frame.vgm", "wb") as out:
            out.write(song(SUB_FRAME_WAITS, seconds))
    elif len(args) == 3 and args[0] == "measure":
        measure(args[1], args[2])
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
