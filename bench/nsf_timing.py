#!/usr/bin/env python3
"""The NSF half of bench/tempo.sh: measures a port log of examples/vrc7-tune.nsf against the
tune's frame counter.

  nsf_timing.py measure LOG [PERIOD_US [FRAMES_PER_STEP]]
      prints "notes p50 p99 max tempo": how many melody notes the log shows, |deviation| of
      their times from their due times in ms, and the tempo error in %

The tune's PLAY starts a step every FRAMES_PER_STEP (12) calls, at PERIOD_US (16,639) apart;
each melody note it starts writes the F-number of VRC7 channel 0 (register 0x10), which makes
one OPL write to 0xA0: its index write, 388 A0, marks it in the log. Channel 0 is the first the
PLAY serves, so that write comes at the same point after the tick at every step (give or take a
cycle where a table read crosses a page, 0.6 us), and its due time is the frame counter's: step
s at s * FRAMES_PER_STEP periods. Steps are told apart by rounding: a note is taken for its
neighbour's only when the tempo is half a step off over the run (0.5 % over 20 s).
"""
import sys

from vgm_timing import marker_times, percentile


def measure(log, period_us, frames_per_step):
    # The stop's sweep clears every register from 0x00, which the music never writes.
    real = marker_times(log, "A0", "A0", until="00")
    if len(real) < 2:
        raise SystemExit(f"nsf_timing: {len(real)} melody notes in {log}, expected more")
    step = frames_per_step * period_us / 1e6
    # Aligned on the first note, as the VGM part aligns on the first write: the log's clock
    # starts at the output's opening.
    steps = [round((t - real[0]) / step) for t in real]
    due = [s * step for s in steps]
    deviations = sorted(abs(r - real[0] - d) * 1e3 for r, d in zip(real, due))
    tempo = ((real[-1] - real[0]) / due[-1] - 1) * 100
    print(f"{len(real)} {percentile(deviations, 0.5):.3f} {percentile(deviations, 0.99):.3f} "
          f"{deviations[-1]:.3f} {tempo:+.4f}")


def main(args):
    if 2 <= len(args) <= 4 and args[0] == "measure":
        period = float(args[2]) if len(args) > 2 else 16639
        frames = int(args[3]) if len(args) > 3 else 12
        measure(args[1], period, frames)
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
