#!/usr/bin/env python3
"""corvane-decode --kiss --sids against Dire Wolf and a SiDS server (Python's http.server).

usage: live_forward_check.py DECODE PORT WORK EXPECTED.kss

Runs `DECODE --kiss 127.0.0.1:PORT --sids URL ...` until Dire Wolf closes the connection,
with settings and spool in WORK, then checks that the server got every frame of
EXPECTED.kss once, in order, byte for byte, each with a receive time in milliseconds within
the run and KISS port 0, and that the run said so. Exit status 0 when all hold.
"""

import datetime
import os
import re
import shutil
import subprocess
import sys
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "direwolf"))
sys.path.insert(0, os.path.join(HERE, "..", "cli"))
from kiss_client import split_frames  # noqa: E402
from sids_server import SidsServer  # noqa: E402

STATION = ["--callsign", "DL1ABC", "--latitude", "49.73145", "--longitude", "8.95564", "--norad", "43017"]
TIME = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")


def main(argv):
    decode, port, work, expected_path = argv[1:5]
    home = os.path.join(work, "home")
    shutil.rmtree(home, ignore_errors=True)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=os.path.join(home, "data"))
    with open(expected_path, "rb") as f:
        expected, _ = split_frames(f.read())

    server = SidsServer().start()
    try:
        before = time.time()
        live = subprocess.run([decode, "--kiss", "127.0.0.1:" + port, "--sids", server.url] + STATION,
                              env=env, capture_output=True, timeout=80)
        after = time.time()
    finally:
        server.stop()

    problems = []
    if live.returncode != 0:
        problems.append("corvane-decode --kiss --sids ended with status %d" % live.returncode)
    got = [dict(urllib.parse.parse_qsl(body.decode("ascii"))) for body in server.delivered()]
    if len(got) != len(expected):
        problems.append("the server got %d frames, the pass has %d" % (len(got), len(expected)))
    for i, (form, frame) in enumerate(zip(got, expected)):
        if form.get("frame") != frame[1:].hex().upper():
            problems.append("frame %d differs" % i)
        if form.get("tncPort") != "0":
            problems.append("frame %d: tncPort %r" % (i, form.get("tncPort")))
        stamp = form.get("timestamp", "")
        if not TIME.match(stamp):
            problems.append("frame %d: timestamp %r" % (i, stamp))
            continue
        sent = datetime.datetime.strptime(stamp, "%Y-%m-%dT%H:%M:%S.%fZ").replace(tzinfo=datetime.timezone.utc)
        if not before - 0.001 <= sent.timestamp() <= after:
            problems.append("frame %d: timestamp %s outside the run" % (i, stamp))
    if b"forwarded:     %d\nwaiting:       0\nrejected:      0\n" % len(expected) not in live.stdout:
        problems.append("the summary does not say that every frame was forwarded")

    for p in problems[:20]:
        print("live_forward_check: " + p, file=sys.stderr)
    if problems:
        sys.stderr.write(live.stderr.decode("latin-1"))
        return 1
    print("live_forward_check: %d frames forwarded as Dire Wolf handed them over" % len(got))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
