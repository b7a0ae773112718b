#!/usr/bin/env python3
"""corvane-decode --kiss against Dire Wolf, checked against the pass and against itself.

usage: live_decode_check.py DECODE PORT WORK EXPECTED.kss

Runs `DECODE --kiss 127.0.0.1:PORT --save WORK/live.kss --log --hex --tlm --csv` until
Dire Wolf closes the connection (it quits at the end of its input), then checks:
 1. it ended with status 0, and said on standard error where it was connected;
 2. the recorded capture holds every frame of EXPECTED.kss, in order, byte for byte, each
    behind a timestamp frame of 19 characters;
 3. its standard output, put in a file run's order (a live run prints each frame's summary
    and hex lines in turn, a file run all summaries first), and its reports equal those of
    `DECODE --log --hex --tlm --csv WORK/live.kss` run afterwards.
Exit status 0 when all hold; otherwise each problem is printed.
"""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "direwolf"))
from kiss_client import compare, split_frames  # noqa: E402

OPTIONS = ["--log", "--hex", "--tlm", "--csv"]
STAMP = re.compile(rb"^\x09\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$")


def frames_of(path):
    with open(path, "rb") as f:
        frames, _ = split_frames(f.read())
    return frames


def read(path):
    with open(path, "rb") as f:
        return f.read()


def file_order(live, frames):
    lines = live.split(b"\n")
    return b"\n".join(lines[0:2 * frames:2] + lines[1:2 * frames:2] + lines[2 * frames:])


def main(argv):
    decode, port, work, expected_path = argv[1:5]
    capture = os.path.join(work, "live.kss")
    for name in ("live.kss", "live.tlm", "live.csv"):
        if os.path.exists(os.path.join(work, name)):
            os.remove(os.path.join(work, name))
    live = subprocess.run([decode, "--kiss", "127.0.0.1:" + port, "--save", capture] + OPTIONS,
                          capture_output=True, timeout=80)
    problems = []
    if live.returncode != 0:
        problems.append("corvane-decode --kiss ended with status %d" % live.returncode)
    if b"connected to 127.0.0.1:" + port.encode() not in live.stderr:
        problems.append("no 'connected to' on standard error")

    recorded = frames_of(capture)
    stamps, data = recorded[0::2], recorded[1::2]
    problems += ["stamp %d: %r" % (i, s) for i, s in enumerate(stamps) if not STAMP.match(s)][:5]
    problems += compare(data, frames_of(expected_path))

    reports = {ending: read(os.path.join(work, "live" + ending)) for ending in (".tlm", ".csv")}
    again = subprocess.run([decode] + OPTIONS + [capture], capture_output=True, timeout=80)
    if again.returncode != 0:
        problems.append("the file run ended with status %d" % again.returncode)
    if file_order(live.stdout, len(data)) != again.stdout:
        problems.append("standard output differs from the file run's")
    for ending, before in reports.items():
        if read(os.path.join(work, "live" + ending)) != before:
            problems.append("the %s report differs from the file run's" % ending)

    for p in problems:
        print("live_decode_check: " + p, file=sys.stderr)
    if problems:
        sys.stderr.write(live.stderr.decode("latin-1"))
        return 1
    print("live_decode_check: %d frames, output and reports as the file run's" % len(data))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
