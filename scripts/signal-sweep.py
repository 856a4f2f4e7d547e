#!/usr/bin/env python3
"""Stop signals at random moments against the player, the renderer and the converter.

usage: scripts/signal-sweep.py BUILD_DIR [COUNT]

Each of COUNT runs starts the player (on a terminal of its own, logging its port writes) on a
dump or an NSF, the renderer on minutes of a VGM's silence or hours of an NSF to a WAV or a
VGM, or the converter on hours of an NSF to a dump, a VGM or a VGZ; it sends it SIGINT,
SIGTERM, SIGHUP or SIGQUIT after a random delay, and checks what is left:
- the exit status: the player's 0 for SIGINT (a key stop) and 128 + N for the others, the
  renderer's and the converter's 128 + N for all four; and that it ended within a second of
  the signal;
- the player: the terminal's mode as it was, and a log that ends with the stop sweep (every
  register 0x00-0xFF written 0, the last 256 writes), or no write at all when the signal came
  before the output was opened;
- the renderer and the converter: no output file, no temporary file.
VRC7OPL_SWEEP_SEED picks the delays and signals again (it is printed at the start).
"""

import fcntl
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

SIGNALS = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT]
GRACE = 1.0  # seconds from the signal to the exit
# The example with both of an NSF's chips, the VRC7 and the 2A03: a day of it takes the
# renderer and the converter far longer than the sweep's delays.
TUNE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples",
                    "vrc7-apu-tune.nsf")
DAY = ["--seconds", "86400"]


def long_dump():
    """Instrument 14 keyed on, then 20 s of frames that each write its F-number."""
    return "9010: 30\r\n9030: E5\r\n" + "9010: 10\r\n9030: 55\r\nframe\r\n" * 1200


def silent_vgm():
    """A VRC7 VGM of 7.4 minutes of silence: seconds of rendering."""
    header = bytearray(0x80)
    header[0:4] = b"Vgm "
    header[8:12] = struct.pack("<I", 0x151)
    header[0x10:0x14] = struct.pack("<I", 3579545 | 0x80000000)
    header[0x34:0x38] = struct.pack("<I", 0x80 - 0x34)
    return bytes(header) + b"\x61\xff\xff" * 300 + b"\x66"


def sweep_lines():
    lines = []
    for reg in range(256):
        lines += ["388 %02X" % reg, "389 00"]
    return lines


def default_signals():
    """In the child: the four signals at their default action until the program takes them.
    A sweep started in the background of a shell inherits SIGINT and SIGQUIT ignored, and a
    signal before the program's handlers would be lost, not a fault of the program."""
    for signo in SIGNALS:
        signal.signal(signo, signal.SIG_DFL)


def own_terminal():
    """In the child: the terminal on its stdin becomes its controlling one, its group the
    foreground, as in a shell; only then does the player set the terminal's mode."""
    default_signals()
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def wait_for(process, deadline):
    while time.monotonic() < deadline:
        status = process.poll()
        if status is not None:
            return status
        time.sleep(0.002)
    process.kill()
    process.wait()
    return None


def player_run(build, work, argv, signo, delay):
    log = os.path.join(work, "ports.log")
    if os.path.exists(log):
        os.unlink(log)
    leader, follower = os.openpty()
    before = termios.tcgetattr(follower)
    env = dict(os.environ, VRC7OPL_OUTPUT="log:" + log)
    process = subprocess.Popen(
        [os.path.join(build, argv[0])] + argv[1:], cwd=work, env=env, stdin=follower,
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=own_terminal)
    time.sleep(delay)
    process.send_signal(signo)
    status = wait_for(process, time.monotonic() + GRACE)
    after = termios.tcgetattr(follower)
    os.close(follower)
    os.close(leader)
    faults = []
    if status is None:
        return ["did not end within %.1f s" % GRACE]
    writes = []
    if os.path.exists(log):
        with open(log) as file:
            writes = [" ".join(line.split()[1:3]) for line in file]
    if status == -signo and not writes:
        return []  # the signal came before the handlers and the output were set up
    expected = 0 if signo == signal.SIGINT else 128 + signo
    if status != expected:
        faults.append("exit status %d, not %d" % (status, expected))
    if after != before:
        faults.append("the terminal's mode was not restored")
    if writes and writes[-512:] != sweep_lines():
        faults.append("the log does not end with the stop sweep")
    return faults


def file_run(build, work, argv, signo, delay):
    """The renderer or the converter, writing a file whose name starts with "out"."""
    process = subprocess.Popen(
        [os.path.join(build, argv[0])] + argv[1:], cwd=work,
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        preexec_fn=default_signals)
    time.sleep(delay)
    process.send_signal(signo)
    status = wait_for(process, time.monotonic() + GRACE)
    faults = []
    if status is None:
        faults.append("did not end within %.1f s" % GRACE)
    elif status != 128 + signo and status != -signo:
        faults.append("exit status %d, not %d" % (status, 128 + signo))
    # Removed whatever the run, killed too: the next run's check is its own.
    left = [name for name in os.listdir(work) if name.startswith("out.")]
    if left:
        faults.append("left " + ", ".join(left))
        for name in left:
            os.unlink(os.path.join(work, name))
    return faults


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) == 3 else 200
    seed = int(os.environ.get("VRC7OPL_SWEEP_SEED", random.randrange(1 << 32)))
    print("signal sweep: %d signals, seed %d" % (count, seed))
    chance = random.Random(seed)
    failures = 0
    with tempfile.TemporaryDirectory(prefix="vrc7opl-sweep-") as work:
        with open(os.path.join(work, "long.txt"), "w", newline="") as file:
            file.write(long_dump())
        with open(os.path.join(work, "silent.vgm"), "wb") as file:
            file.write(silent_vgm())
        shutil.copyfile(TUNE, os.path.join(work, "tune.nsf"))
        # A dump, a VGM and an NSF; each of the programs, and each kind of file they write.
        runs = [
            (["vrc7opl", "long.txt"], player_run),
            (["vrc7opl-render", "-q", "silent.vgm", "out.wav"], file_run),
            (["vrc7opl", "tune.nsf"], player_run),
            (["vrc7opl-render", "-q"] + DAY + ["tune.nsf", "out.wav"], file_run),
            (["vrc7opl-render", "-q"] + DAY + ["tune.nsf", "out.vgm"], file_run),
            (["vrc7opl-convert"] + DAY + ["tune.nsf", "out.txt"], file_run),
            (["vrc7opl-convert"] + DAY + ["tune.nsf", "out.vgm"], file_run),
            (["vrc7opl-convert"] + DAY + ["tune.nsf", "out.vgz"], file_run),
        ]
        for run in range(count):
            signo = chance.choice(SIGNALS)
            delay = chance.uniform(0.0, 0.25)
            argv, check = chance.choice(runs)
            faults = check(build, work, argv, signo, delay)
            if faults:
                failures += 1
                print("run %d: %s, %s after %.3f s: %s" % (
                    run, " ".join(argv), signal.Signals(signo).name, delay, "; ".join(faults)))
    print("%d passed, %d failed" % (count - failures, failures))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
