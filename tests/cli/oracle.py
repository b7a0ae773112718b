#!/usr/bin/env python3
"""Independent model of what corvane-decode prints and writes.

    python3 oracle.py [--tlm] [--csv] [--record N] [--log] [--hex] FILE...

Written from the behaviour description alone, without looking at the C++
sources, so that the end-to-end test can hold the two against each other.
Standard library only. All texts are 8-bit: one char = one byte (Latin-1).
"""
import argparse
import math
import os
import struct
import sys

FEND, FESC, TFEND, TFESC = 0xC0, 0xDB, 0xDC, 0xDD
BUFFER_SIZE = 512           # bytes of a frame that stay addressable
HISTORY = 1000              # samples a channel keeps
SHOWN_CHANNEL = 888         # selected after every capture file
TITLE = b"Corvane Telemetry Decoder   by QX0ZZ"
CRLF = b"\r\n"

# ---------------------------------------------------------------- catalogue
# Display slots: channel -> caption.
CAPTIONS = {
    100: "Response Code", 101: "Boost Conv 1", 102: "Board Conv 2",
    103: "Board Conv 3", 104: "Curr In 1", 105: "Curr In 2", 106: "Curr In 3",
    107: "Boost Conv Curr", 108: "Total Curr",
    111: "Response Code",
    **{112 + k: f"Curr Out {k + 1}" for k in range(6)},
    **{118 + k: f"Out Status {k + 1}" for k in range(6)},
    124: "Status BP4 Heat", 125: "Status BP4 Sw",
    **{126 + k: f"Time till PW ON {k + 1}" for k in range(6)},
    132: "Time till PW Heat", 133: "Time till PW SW",
    **{134 + k: f"Time till PW OFF {k + 1}" for k in range(6)},
    140: "Time till PW OFF Heat", 141: "Time till PW OFF SW",
    **{142 + k: f"5V Latchups Ch {k + 1}" for k in range(3)},
    **{145 + k: f"3V3 Latchups Ch {k + 1}" for k in range(3)},
    148: "Resonse Code", 149: "Time left I2C WD", 150: "Time left GND WD",
    151: "Pings left CSP WD1", 152: "Pings left CSP WD2",
    153: "I2C WD Reboots", 154: "GND WD Rebots", 155: "CSP1 WD Reboots",
    156: "CSP2 WD Reboots",
    157: "Resonse Code", 158: "EPS Reboots", 159: "Temp 1", 160: "Temp 2",
    161: "Temp 3", 162: "Temp 4", 163: "BP4a Temp", 164: "BP4b Temp",
    165: "Last reset Cause", 166: "Battery Mode", 167: "PPT Mode",
    200: "System Armed", 201: "Deploy active 4", 202: "Stop Reason 4",
    203: "DS not deployed", 204: "Deploy active 3", 205: "Stop Reason 3",
    206: "DS not deployed", 207: "Ignoring DS", 208: "Deploy active 2",
    209: "Stop Reason 2", 210: "DS not deployed", 211: "Deploy active 1",
    212: "Stop reson 1", 213: "DS not deployed",
    300: "rateEst X", 301: "rateEst Y", 302: "rateEst Z",
    **{303 + k: f"cssRaw {k + 1}" for k in range(6)},
    400: "Pressure", 401: "max Pressure", 402: "Temperature",
    **{403 + k: f"Hist Press {k + 1}" for k in range(10)},
    886: "Software ID", 887: "Uptime", 888: "EPS Battery", 889: "EPS Current",
    890: "Safe Mode", 891: "Safe Reason", 892: "Unix Time",
    893: "FlightCode ID", 894: "Reboot Cause", 895: "Reboot Counts",
    959: "TX Supply Curr", 960: "RX Doppler Off", 961: "RX Supply Curr",
    962: "Power Bus Volt", 963: "LO Temp", 964: "PA Temp", 965: "RX RSSI",
    966: "RX Uptime", 967: "TX Uptime",
}
SLOTS = sorted(CAPTIONS)
NO_UNIT_LABEL = {*range(200, 214), 887, 892, 895, 966, 967}
UNITS = {**{c: "" for c in SLOTS if c not in NO_UNIT_LABEL},
         101: "V", 102: "V", 103: "V",
         **{c: "mA" for c in range(104, 109)},
         959: "mA", 960: "Hz", 961: "mA", 962: "V", 963: "C", 964: "C"}
# A report line needs caption, value box and unit label on both sides.
TLM_PAIRS = [(i, i + 1) for i in range(0, 967, 2)
             if i in UNITS and i + 1 in UNITS]
assert len(SLOTS) == 121 and len(TLM_PAIRS) == 47

# ------------------------------------------------------------ message layouts
# Row: (channel, field kind, position, extra). Kinds:
#   u8 byte | u16 / u32 little-endian unsigned | f32 IEEE single
#   lin u16 r -> r * factor + offset (extra = (factor, offset))
#   bit (byte AND mask) / mask (extra = mask) | up uptime text of 21..24


def run(first_channel, kind, first_pos, n, width):
    return [(first_channel + k, kind, first_pos + k * width, None)
            for k in range(n)]


TRXVU_CAL = [(0.0897, 0.0), (13.352, -22300.0), (0.0305, 0.0), (0.00488, 0.0),
             (-0.0546, 189.5522), (-0.0546, 189.5522), (0.03, -152.0)]
DEPLOY_BITS = [(21, m) for m in (0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02)] + \
              [(22, m) for m in (0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02)]

LAYOUTS = {
    (5, 1): [(886, "u8", 21, None), (887, "u32", 22, None),
             (888, "u16", 26, None), (889, "u16", 28, None),
             (890, "u8", 30, None), (891, "u8", 31, None),
             (892, "u32", 32, None), (893, "u8", 36, None),
             (894, "u8", 37, None)],
    (5, 176): [],           # free text for a label that no output shows
    (5, 204): [(895, "u16", 21, None)],
    (38, 26): [(959 + k, "lin", 21 + 2 * k, cal)
               for k, cal in enumerate(TRXVU_CAL)],
    (38, 64): [(966, "up", 21, None)],
    (38, 74): [(967, "up", 21, None)],
    (41, 81): [(100, "u8", 21, None)] + run(101, "u16", 22, 10, 2),
    (41, 82): [(111, "u8", 21, None)] + run(112, "u16", 22, 6, 2)
              + run(118, "u8", 34, 6, 1)
              + [(124, "u8", 38, None), (125, "u8", 39, None)]
              + run(126, "u16", 40, 22, 2),
    (41, 83): [(148, "u8", 21, None), (149, "u32", 22, None),
               (150, "u32", 26, None), (151, "u8", 30, None),
               (152, "u8", 31, None)] + run(153, "u32", 32, 4, 4),
    (41, 84): [(157, "u8", 21, None), (158, "u32", 22, None)]
              + run(159, "u16", 26, 6, 2) + run(165, "u8", 38, 3, 1)
              + [(168, "u16", 41, None)],
    (61, 195): [(200 + k, "bit", pos, mask)
                for k, (pos, mask) in enumerate(DEPLOY_BITS)],
    (77, 146): run(300, "f32", 21, 3, 4),
    (77, 166): run(303, "u16", 21, 6, 2),
    (85, 170): run(400, "u16", 21, 3, 2),
    (85, 175): run(403, "u16", 21, 10, 2),
}

# ------------------------------------------------------------- value texts
INTEGER_CLASS = {*range(100, 169), *range(303, 309), *range(400, 413),
                 886, *range(888, 892), *range(893, 896)}
BOOLEAN_CLASS = set(range(200, 216))


def value_text(channel, value):
    """Text of a value box. 887, 892, 966 and 967 never reach an output."""
    if channel in INTEGER_CLASS:
        return str(round(value))            # round() goes half to even
    if channel in BOOLEAN_CLASS:
        return "True" if value != 0 else "False"
    return f"{value:.2f}"


def exact_text(value):
    """A recorded double written so that it reads back to the same double."""
    if isinstance(value, bytes):
        return value
    if math.isnan(value):
        text = "nan"
    elif math.isinf(value):
        text = "inf" if value > 0 else "-inf"
    elif value == int(value):
        text = ("-" if math.copysign(1.0, value) < 0 else "") + str(abs(int(value)))
    else:
        text = repr(value)
    return text.encode()


def pad(text, width):
    return text.ljust(width, b" ")


# ------------------------------------------------------------------ decoder
class Run:
    """One open-files run: frame state, channel store, log, shown record."""

    def __init__(self):
        self.buffer = bytearray(BUFFER_SIZE)   # position p at index p - 1
        self.timestamp = b""
        self.frame_count = 0
        self.values = {}                       # channel -> recorded doubles
        self.summary_lines = []
        self.hex_lines = []
        self.frame_records = []                # per data frame: channel -> value
        self.position = 1                      # scroller
        self.shown = None                      # record in the value boxes

    # -- KISS framing --------------------------------------------------
    def read_file(self, path):
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError as e:
            sys.stderr.write(f"Open Error: {path}: {e.strerror}\n")
            return False
        i, end = 0, len(data)
        while i < end:
            opener = data[i]
            i += 1
            close = data.find(FEND, i)
            if close < 0:
                close = end
            if opener == FEND:
                frame = unescape(data[i:close])
                if frame:
                    self.handle_frame(frame)
            # anything but FEND starts junk, dropped up to and with a FEND
            i = close + 1
        return True

    def handle_frame(self, frame):
        kept = frame[:BUFFER_SIZE]
        self.buffer[:len(kept)] = kept
        if self.buffer[0] == 9:
            self.timestamp = bytes(self.buffer[1:20])
            return
        self.frame_count += 1
        b = self.buffer
        self.summary_lines.append(
            pad(str(self.frame_count).encode(), 4) + b" | " + self.timestamp
            + b" | counter: " + pad(str(b[6]).encode(), 3)
            + b" | application ID: " + pad(str(b[17]).encode(), 3)
            + b" | message ID: " + pad(str(b[18]).encode(), 3))
        self.hex_lines.append(frame[1:].hex(" ").upper().encode()
                              + (b" " if len(frame) > 1 else b""))
        self.frame_records.append(self.decode())

    # -- telemetry -------------------------------------------------------
    def field(self, kind, pos, extra):
        b = self.buffer
        p = pos - 1
        if kind == "u8":
            return float(b[p])
        if kind == "u16":
            return float(b[p] | b[p + 1] << 8)
        if kind == "u32":
            return float(int.from_bytes(b[p:p + 4], "little"))
        if kind == "f32":
            return struct.unpack_from("<f", b, p)[0]
        if kind == "lin":
            factor, offset = extra
            return (b[p] | b[p + 1] << 8) * factor + offset
        if kind == "bit":
            return float((b[p] & extra) // extra)
        if kind == "up":
            s, m, h, d = b[p:p + 4]
            return f"{d}d {h:02d}:{m:02d}:{s:02d}".encode()
        raise ValueError(kind)

    def decode(self):
        recorded = {}
        for channel, kind, pos, extra in LAYOUTS.get(
                (self.buffer[17], self.buffer[18]), ()):
            history = self.values.setdefault(channel, [])
            if len(history) >= HISTORY:
                break                   # a full channel ends the frame
            value = self.field(kind, pos, extra)
            # an uptime sample is counted with value 0, its text kept aside
            history.append(0.0 if isinstance(value, bytes) else value)
            recorded[channel] = value
        return recorded

    # -- record view -------------------------------------------------------
    def count(self, channel):
        return len(self.values.get(channel, ()))

    def select_shown_channel(self):
        # the scroller's range follows channel 888; an empty channel spans 0..1
        top = self.count(SHOWN_CHANNEL)
        self.position = min(max(self.position, 1 if top else 0), max(top, 1))
        self.shown = self.position

    def move_scroller(self, n):
        if self.shown is None:
            return                      # nothing selected: nothing shown
        top = self.count(SHOWN_CHANNEL)
        self.position = min(max(n, 1), max(top, 1))
        if self.position <= top:
            self.shown = self.position

    def sample(self, channel, n):
        values = self.values.get(channel, ())
        return values[n - 1] if n <= len(values) else 0.0

    # -- reports -----------------------------------------------------------
    def box(self, channel):
        if self.shown is None:
            return b""
        return value_text(channel, self.sample(channel, self.shown)).encode()

    def tlm(self):
        lines = [TITLE, b"=" * len(TITLE), b""]
        for left, right in TLM_PAIRS:
            lines.append(
                pad(CAPTIONS[left].encode(), 26) + pad(self.box(left), 10)
                + pad(UNITS[left].encode(), 10) + b" |  "
                + pad(CAPTIONS[right].encode(), 26) + pad(self.box(right), 10)
                + pad(UNITS[right].encode(), 8))
        return b"".join(line + CRLF for line in lines)

    def csv(self):
        lines = [b"".join(CAPTIONS[c].encode() + b";" for c in SLOTS)]
        for record in self.frame_records:
            lines.append(b"".join(
                (exact_text(record[c]) if c in record else b"") + b";"
                for c in SLOTS))
        return b"".join(line + CRLF for line in lines)


def unescape(raw):
    if FESC not in raw:
        return raw
    out = bytearray()
    i, end = 0, len(raw)
    while i < end:
        byte = raw[i]
        if byte == FESC and i + 1 < end:
            nxt = raw[i + 1]
            out += (bytes([FEND]) if nxt == TFEND else
                    bytes([FESC]) if nxt == TFESC else bytes([FESC, nxt]))
            i += 2                      # an unknown pair stays whole
        else:
            out.append(byte)
            i += 1
    return bytes(out)


def report_path(capture, ending):
    folder, name = os.path.split(capture)
    return os.path.join(folder, name.split(".", 1)[0] + ending)


def main(argv):
    parser = argparse.ArgumentParser(prog="oracle.py")
    for flag in ("--tlm", "--csv", "--log", "--hex"):
        parser.add_argument(flag, action="store_true")
    parser.add_argument("--record", type=int, metavar="N")
    parser.add_argument("files", nargs="+", metavar="FILE")
    args = parser.parse_args(argv)
    if args.record is not None and args.record < 1:
        parser.error("--record needs N >= 1")

    paths = sorted((os.path.abspath(p) for p in args.files), key=os.fsencode)
    session = Run()
    unopened = 0
    for path in paths:
        if session.read_file(path):
            session.select_shown_channel()
        else:
            unopened += 1
    if args.record is not None:
        session.move_scroller(args.record)

    out = []
    if args.log:
        out += session.summary_lines
    if args.hex:
        out += session.hex_lines
    current = paths[-1]
    failed = False
    for wanted, ending, write in ((args.tlm, ".tlm", session.tlm),
                                  (args.csv, ".csv", session.csv)):
        if wanted:
            target = report_path(current, ending)
            # A report never replaces a capture of the run; that is told on stderr.
            if target in paths:
                failed = True
                continue
            try:
                with open(target, "wb") as f:
                    f.write(write())
            except OSError:
                failed = True
                continue
            out.append(os.fsencode(target) + b" has been written")
    sys.stdout.buffer.write(b"".join(line + b"\n" for line in out))
    return 1 if unopened or failed else 0     # the run went on, but not cleanly


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
