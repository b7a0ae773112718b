"""Reads corvane-decode --series output of the sample pass from standard input, strictly, as
pandas or a script reads it, and checks it against what the sample is: 300 data frames of two
passes on 2017-06-26 from 16:00:00."""
import csv
import datetime
import io
import math
import re
import sys

raw = sys.stdin.buffer.read()
text = raw.decode("utf-8")  # strict: fails on any byte sequence that is not UTF-8
assert not text.startswith("\ufeff"), "no byte-order mark"
assert raw.endswith(b"\r\n") and raw.count(b"\n") == raw.count(b"\r\n"), "every line ends in CR LF"

rows = list(csv.reader(io.StringIO(text, newline=""), strict=True))
assert rows[0] == ["time_utc", "frame", "channel", "caption", "unit", "value", "text"], rows[0]
samples = rows[1:]
assert samples, "no samples"

uptime = re.compile(r"^\d+d \d\d:\d\d:\d\d$")
start = datetime.datetime(2017, 6, 26, 16, 0, 0)
times, frames = [], []
for n, row in enumerate(samples, start=2):
    assert len(row) == 7, f"line {n}: {row!r}"
    when = datetime.datetime.strptime(row[0], "%Y-%m-%dT%H:%M:%SZ")
    assert start <= when < datetime.datetime(2017, 6, 27), f"line {n}: {row[0]}"
    frame, channel = int(row[1]), int(row[2])
    assert 1 <= frame <= 300, f"line {n}: frame {frame}"
    assert 0 <= channel <= 967 and row[3], f"line {n}: {row!r}"
    # A sample is a number or a text, never both.
    if channel in (966, 967):
        assert row[5] == "" and uptime.match(row[6]), f"line {n}: {row!r}"
    else:
        assert math.isfinite(float(row[5])) and row[6] == "", f"line {n}: {row!r}"
    times.append(when)
    frames.append(frame)

assert frames == sorted(frames), "frames in order"
assert times == sorted(times), "a clean pass: times in order"
assert len(set(frames)) > 250, "nearly every frame records samples"
pauses = [b - a for a, b in zip(times, times[1:]) if b - a > datetime.timedelta(minutes=30)]
assert len(pauses) == 1, f"two passes, one pause between them: {pauses}"
print(f"{len(samples)} samples of {len(set(frames))} frames read back")
