#!/usr/bin/env python3
"""A minimal KISS TCP client, independent of the decoder's own KISS code.

usage: kiss_client.py --port PORT [--host HOST] [--out FILE.kss] [--raw FILE]
                      [--expect FILE.kss [--messages N]]

Connects, reads until the TNC closes the connection, splits the stream into
KISS frames and writes them, each between its own two FENDs, to --out; --raw
gets the stream as it came. With --expect it compares what arrived with the
frames of FILE.kss: every frame, in order, byte for byte, and then the whole
stream, since the expected capture is meant to be exactly what the TNC sends.
--messages N also requires the expected frames to hold at least N different
messages (application ID, message ID), so that a pass cannot quietly shrink
to a few message types. Exit status 0 when all holds, 1 when not, 2 when the
connection failed.
"""

import argparse
import socket
import sys
from collections import Counter

FEND, FESC, TFEND, TFESC = 0xC0, 0xDB, 0xDC, 0xDD


def split_frames(stream):
    """(frames, rest): the unescaped frames between FENDs, empty ones skipped, and the
    bytes after the last FEND, which no FEND closed (a frame cut off by the end)."""
    parts = stream.split(bytes([FEND]))
    # Bytes before the first FEND are no frame; a KISS receiver drops them.
    return [unescape(part) for part in parts[1:-1] if part], parts[-1]


def unescape(data):
    out = bytearray()
    i = 0
    while i < len(data):
        b = data[i]
        if b == FESC and i + 1 < len(data) and data[i + 1] in (TFEND, TFESC):
            out.append(FEND if data[i + 1] == TFEND else FESC)
            i += 2
        else:
            out.append(b)
            i += 1
    return bytes(out)


def escape(frame):
    return frame.replace(bytes([FESC]), bytes([FESC, TFESC])).replace(bytes([FEND]), bytes([FESC, TFEND]))


def receive(host, port, timeout):
    chunks = []
    with socket.create_connection((host, port), timeout=timeout) as s:
        while True:
            chunk = s.recv(1 << 16)
            if not chunk:
                return b"".join(chunks)
            chunks.append(chunk)


def hex_bytes(frame, limit=40):
    text = " ".join(f"{b:02X}" for b in frame[:limit])
    return text + (" ..." if len(frame) > limit else "")


def compare(received, expected):
    """Problems found, as lines; none when the two lists are equal."""
    if received == expected:
        return []
    problems = [f"{len(received)} frames received, {len(expected)} expected"]
    for i, (got, want) in enumerate(zip(received, expected)):
        if got != want:
            problems.append(f"first difference at frame {i + 1}:")
            problems.append(f"  received {hex_bytes(got)}")
            problems.append(f"  expected {hex_bytes(want)}")
            break
    got, want = Counter(received), Counter(expected)
    missing, extra = sum((want - got).values()), sum((got - want).values())
    if missing or extra:
        problems.append(f"{missing} expected frames never arrived, {extra} frames arrived that were not expected")
    else:
        problems.append("the same frames arrived, in another order")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--host", default="localhost")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--timeout", type=float, default=120, help="seconds without data before giving up")
    parser.add_argument("--out", help="the received frames as a capture of data frames")
    parser.add_argument("--raw", help="the received stream as it came")
    parser.add_argument("--expect", help="the capture the frames must equal")
    parser.add_argument("--messages", type=int, default=0, help="different messages the expected frames must hold")
    args = parser.parse_args()

    try:
        stream = receive(args.host, args.port, args.timeout)
    except OSError as e:
        print(f"kiss_client: {args.host}:{args.port}: {e}", file=sys.stderr)
        return 2
    frames, rest = split_frames(stream)
    if args.raw:
        with open(args.raw, "wb") as f:
            f.write(stream)
    if args.out:
        with open(args.out, "wb") as f:
            f.write(b"".join(bytes([FEND]) + escape(frame) + bytes([FEND]) for frame in frames))
    types = sorted({frame[0] for frame in frames})
    print(f"kiss_client: {len(stream)} bytes, {len(frames)} frames, KISS type bytes "
          f"{' '.join(f'0x{t:02X}' for t in types) or 'none'}")
    if not args.expect:
        return 0

    with open(args.expect, "rb") as f:
        wanted_stream = f.read()
    wanted, _ = split_frames(wanted_stream)
    problems = compare(frames, wanted)
    if rest:
        problems.append(f"{len(rest)} bytes that no FEND closed: a frame cut off when the connection closed")
    if not problems and stream != wanted_stream:
        problems.append("every frame as expected, but the stream differs from the expected capture's bytes")
    messages = {frame[17:19] for frame in wanted if len(frame) >= 19}
    if len(messages) < args.messages:
        problems.append(f"the expected frames hold {len(messages)} different messages, fewer than {args.messages}")
    for line in problems:
        print(f"kiss_client: {line}", file=sys.stderr)
    if not problems:
        print(f"kiss_client: all {len(frames)} frames arrived in order, byte for byte as expected "
              f"({len(messages)} different messages)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
