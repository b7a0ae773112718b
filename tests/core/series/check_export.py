"""Reads the long-form export that series-export-sample writes with Python's csv module,
as pandas or a script would, and compares it with the rows worked out by hand."""
import calendar
import csv
import datetime
import io
import math
import struct
import subprocess
import sys

raw = subprocess.run([sys.argv[1]], check=True, stdout=subprocess.PIPE).stdout
text = raw.decode("utf-8")  # strict: fails on any byte sequence that is not UTF-8
assert not text.startswith("\ufeff"), "no byte-order mark"
# Every line ends in CR LF; the one LF inside a quoted text has its CR too.
assert raw.count(b"\n") == raw.count(b"\r\n"), "a line ending without CR"

rows = list(csv.reader(io.StringIO(text, newline=""), strict=True))
expected = [
    ["time_utc", "frame", "channel", "caption", "unit", "value", "text"],
    ["2017-06-26T16:00:09Z", "1", "888", "EPS Battery", "", "7.5", ""],
    ["2017-06-26T16:00:09Z", "1", "959", "TX Supply Curr", "mA", "0.10000000149011612", ""],
    ["2017-06-26T16:00:09Z", "1", "400", "Pressure", "", "nan", ""],
    ["2017-06-26T16:00:09Z", "1", "401", "max Pressure", "", "inf", ""],
    ["2017-06-26T16:00:09Z", "1", "402", "Temperature", "", "-inf", ""],
    ["2017-06-26T16:00:09Z", "1", "403", "Hist Press 1", "", "-0", ""],
    ["", "2", "966", "RX Uptime", "", "", "0d 01:02:03"],
    ["2106-02-07T06:28:15Z", "3", "967", "TX Uptime", "", "", 'comma, "quoted"\r\nline'],
    ["2106-02-07T06:28:15Z", "3", "109", "reserved", "", "4660", ""],
    ["", "4", "110", "EPS Power word 40", "", "65535", ""],
    ["2017-06-26T16:00:19Z", "5", "966", "RX Uptime", "", "", "\u00b0"],
]
for n, (got, want) in enumerate(zip(rows, expected)):
    assert got == want, f"row {n}: {got!r} != {want!r}"
assert len(rows) == len(expected), f"{len(rows)} rows, {len(expected)} expected"

# The times read as UTC instants by Python's own calendar.
def instant(field):
    return calendar.timegm(datetime.datetime.strptime(field, "%Y-%m-%dT%H:%M:%SZ").timetuple())

assert instant(rows[1][0]) == 1498492809
assert instant(rows[8][0]) == 4294967295  # the last second of unsigned 32-bit time

# The numbers read back as the doubles that were recorded.
single = struct.unpack("<f", struct.pack("<f", 0.1))[0]
assert float(rows[2][5]) == single
assert math.isnan(float(rows[3][5]))
assert float(rows[4][5]) == math.inf and float(rows[5][5]) == -math.inf
assert math.copysign(1.0, float(rows[6][5])) == -1.0
print(f"{len(rows) - 1} samples read back")
