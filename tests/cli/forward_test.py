"""corvane-decode --sids against a real HTTP server (Python's http.server, sids_server.py).

What the server should get is worked out here from the capture's bytes, independently of the
program: every data frame after a whole, readable timestamp frame of its own file, its type
byte's high nibble as the port, the form encoded by urllib. Each test has its own settings
and data folders, so that no test sees the user's station settings or spool, or another's.

    CORVANE_DECODE=... CORVANE_GEN=... python3 -m unittest forward_test
"""

import datetime
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

from sids_server import SidsServer

# The KISS escaping of the independent client that checks Dire Wolf's frames.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e", "direwolf"))
from kiss_client import FEND, escape, unescape  # noqa: E402

DECODE = os.environ.get("CORVANE_DECODE", "corvane-decode")
GEN = os.environ.get("CORVANE_GEN", "corvane-gen")
LIMIT = 120  # seconds; a safety net only

STATION = ["--callsign", "DL1ABC/P", "--latitude", "49.73145", "--longitude", "-8.95564", "--norad", "43017"]
STATION_FIELDS = {"noradID": "43017", "source": "DL1ABC/P", "longitude": "8.95564W", "latitude": "49.73145N"}


def kiss_frames(data):
    """The frames of a capture with both FENDs around each (no junk between them)."""
    return [unescape(raw) for raw in data.split(bytes([FEND])) if raw]


def sids_time(stamp):
    """'2017-06-26 16:00:09' as '2017-06-26T16:00:09.000Z', or None unless it is a real time."""
    text = stamp.decode("latin-1")
    if not re.fullmatch(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d", text):
        return None
    try:
        datetime.datetime.strptime(text, "%Y-%m-%d %H:%M:%S")
    except ValueError:
        return None
    return text.replace(" ", "T") + ".000Z"


def form(frame, timestamp, station=STATION_FIELDS):
    return urllib.parse.urlencode([
        ("noradID", station["noradID"]),
        ("source", station["source"]),
        ("timestamp", timestamp),
        ("frame", frame[1:].hex().upper()),
        ("locator", "longLat"),
        ("longitude", station["longitude"]),
        ("latitude", station["latitude"]),
        ("tncPort", str(frame[0] >> 4)),
    ]).encode("ascii")


def expected_bodies(paths, station=STATION_FIELDS):
    """The bodies a server should get for the captures, in order, and the data frames held back."""
    bodies, untimed = [], 0
    for path in sorted(paths):
        with open(path, "rb") as f:
            frames = kiss_frames(f.read())
        time = None
        for frame in frames:
            if frame[0] == 9:
                time = sids_time(frame[1:20]) if len(frame) >= 20 else None
            elif frame[0] & 0x0F == 0 and len(frame) > 1:
                if time is None:
                    untimed += 1
                else:
                    bodies.append(form(frame, time, station))
    return bodies, untimed


class ForwardTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="corvane-forward-")
        self.env = dict(os.environ)
        self.env.update({
            "HOME": self.dir,
            "XDG_CONFIG_HOME": os.path.join(self.dir, "config"),
            "XDG_DATA_HOME": os.path.join(self.dir, "data"),
            "LC_ALL": "C.UTF-8",
        })
        self.spool = os.path.join(self.dir, "data", "corvane", "sids")
        self.servers = []

    def tearDown(self):
        for server in self.servers:
            server.stop()
        shutil.rmtree(self.dir, ignore_errors=True)

    def server(self, port=0, answer=None):
        server = SidsServer(port)
        if answer:
            server.answer = answer
        self.servers.append(server)
        return server.start()

    def capture(self, name, *options, frames=60, seed=1):
        path = os.path.join(self.dir, name)
        subprocess.run([GEN, "--frames", str(frames), "--seed", str(seed), *options, path], check=True,
                       stdout=subprocess.DEVNULL, timeout=LIMIT)
        return path

    def decode(self, *args):
        return subprocess.run([DECODE, *args], env=self.env, capture_output=True, timeout=LIMIT)

    # ------------------------------------------------------------------ what arrives

    def test_a_worked_frame(self):
        # Port 2; the data bytes 0xC0 and 0xDB reach the server as themselves, not escaped.
        path = os.path.join(self.dir, "worked.kss")
        with open(path, "wb") as f:
            for frame in (b"\x092026-12-13 10:21:33", bytes([0x20, 0x82, 0xA0, 0xC0, 0xDB, 0x01])):
                f.write(bytes([FEND]) + escape(frame) + bytes([FEND]))
        server = self.server()
        run = self.decode("--sids", server.url, *STATION, path)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(server.delivered(), [
            b"noradID=43017&source=DL1ABC%2FP&timestamp=2026-12-13T10%3A21%3A33.000Z&frame=82A0C0DB01"
            b"&locator=longLat&longitude=8.95564W&latitude=49.73145N&tncPort=2"])
        request = server.requests[0]
        self.assertEqual((request.method, request.path), ("POST", "/api/telemetry/"))
        self.assertEqual(request.headers["content-type"], "application/x-www-form-urlencoded")

    def test_every_frame_arrives_once_with_its_fields(self):
        path = self.capture("pass.kss", "--escapes", frames=300, seed=11)
        expected, untimed = expected_bodies([path])
        self.assertEqual((len(expected), untimed), (300, 0))
        server = self.server()
        run = self.decode("--sids", server.url, *STATION, path)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(server.delivered(), expected)
        self.assertEqual(len(server.requests), 300)
        self.assertIn(b"spooled:       300\nuntimed:       0 (no readable timestamp: not forwarded)\n"
                      b"forwarded:     300\nwaiting:       0\nrejected:      0\n", run.stdout)

    def test_outputs_stay_as_they_are(self):
        path = self.capture("pass.kss", frames=40, seed=4)
        server = self.server()
        for options in ([], ["--log", "--hex"]):
            with self.subTest(options=options):
                plain = self.decode(*options, path)
                forwarded = self.decode(*options, "--sids", server.url, *STATION, path)
                self.assertEqual(forwarded.returncode, 0, forwarded.stderr)
                if options:
                    # Lines on standard output are what a pipe reads: the counts go to stderr.
                    self.assertEqual(forwarded.stdout, plain.stdout)
                    self.assertRegex(forwarded.stderr.decode(),
                                     r"^corvane-decode: SiDS server http://127\.0\.0\.1:\d+/api/telemetry/: "
                                     r"40 forwarded, 0 waiting, 0 rejected; this run spooled 40, 0 without a "
                                     r"readable timestamp not forwarded\n$")
                else:
                    self.assertTrue(forwarded.stdout.startswith(plain.stdout))
                    self.assertEqual(forwarded.stdout[len(plain.stdout):].decode(),
                                     "SiDS server:   %s\nspooled:       40\n"
                                     "untimed:       0 (no readable timestamp: not forwarded)\n"
                                     "forwarded:     40\nwaiting:       0\nrejected:      0\n" % server.url)
        self.assertEqual(len(server.delivered()), 80)

    def test_frames_without_a_timestamp_are_counted_not_sent(self):
        path = self.capture("untimed.kss", "--untimed", frames=20, seed=3)
        expected, untimed = expected_bodies([path])
        self.assertEqual((len(expected), untimed), (17, 3))
        server = self.server()
        run = self.decode("--sids", server.url, *STATION, path)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(server.delivered(), expected)
        self.assertIn(b"spooled:       17\nuntimed:       3 (no readable timestamp: not forwarded)\n", run.stdout)

    def test_a_file_does_not_lend_its_time_to_the_next(self):
        # b.kss begins with three data frames; the reader stamps them with a.kss's last time.
        first = self.capture("a.kss", frames=5, seed=1)
        second = self.capture("b.kss", "--untimed", frames=5, seed=2)
        expected, untimed = expected_bodies([first, second])
        self.assertEqual((len(expected), untimed), (7, 3))
        server = self.server()
        run = self.decode("--sids", server.url, *STATION, second, first)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(server.delivered(), expected)

    # ------------------------------------------------------------------ nothing lost

    def test_server_down_at_first_then_up_loses_nothing(self):
        path = self.capture("pass.kss", frames=30, seed=5)
        expected, _ = expected_bodies([path])
        port = SidsServer.free_port()
        url = "http://127.0.0.1:%d/api/telemetry/" % port
        with subprocess.Popen([DECODE, "--sids", url, *STATION, "--sids-wait", "60", path], env=self.env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE) as run:
            said = []
            for line in run.stderr:
                said.append(line)
                if b"did not take a frame" in line:
                    break
            self.assertTrue(said and b"did not take a frame" in said[-1], said)
            server = self.server(port)
            out, err = run.communicate(timeout=LIMIT)
        self.assertEqual(run.returncode, 0, b"".join(said) + err)
        self.assertEqual(server.delivered(), expected)
        self.assertIn(b"forwarded:     30\nwaiting:       0\n", out)

    def test_what_is_left_goes_first_in_the_next_run(self):
        first = self.capture("first.kss", frames=10, seed=6)
        second = self.capture("second.kss", frames=10, seed=7)
        unavailable = self.server(answer=lambda request, index: (503, b"busy"))
        run = self.decode("--sids", unavailable.url, *STATION, "--sids-wait", "0", first)
        self.assertEqual(run.returncode, 1)
        self.assertIn(b"forwarded:     0\nwaiting:       10 (sent first by the next run)\n", run.stdout)
        self.assertIn(b"10 frames wait in " + self.spool.encode() + b"/frames.spool", run.stderr)
        self.assertEqual(unavailable.delivered(), [])
        unavailable.stop()

        server = self.server()
        run = self.decode("--sids", server.url, *STATION, second)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(server.delivered(), expected_bodies([first])[0] + expected_bodies([second])[0])
        self.assertIn(b"spooled:       10\n", run.stdout)
        self.assertIn(b"forwarded:     20\nwaiting:       0\n", run.stdout)

    def test_without_a_capture_only_what_was_left_is_sent(self):
        path = self.capture("pass.kss", frames=8, seed=10)
        unavailable = self.server(answer=lambda request, index: (503, b"busy"))
        self.assertEqual(self.decode("--sids", unavailable.url, *STATION, "--sids-wait", "0", path).returncode, 1)
        unavailable.stop()

        server = self.server()
        # Outputs need a capture to come from: still a usage error, and nothing is sent.
        for option in ("--log", "--csv", "--record"):
            with self.subTest(option=option):
                args = [option, "1"] if option == "--record" else [option]
                run = self.decode("--sids", server.url, *STATION, *args)
                self.assertEqual(run.returncode, 2)
                self.assertIn(b"no capture file given", run.stderr)
        self.assertEqual(server.requests, [])

        run = self.decode("--sids", server.url, *STATION)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(server.delivered(), expected_bodies([path])[0])
        self.assertEqual(run.stdout, b"SiDS server:   %s\nspooled:       0\nforwarded:     8\nwaiting:       0\n"
                                     b"rejected:      0\n" % server.url.encode())

    def test_a_refused_frame_is_set_aside_and_said_once(self):
        path = self.capture("pass.kss", frames=12, seed=8)
        server = self.server(answer=lambda request, index: (400, b"frame does not decode\nmore detail"))
        run = self.decode("--sids", server.url, *STATION, path)
        self.assertEqual(run.returncode, 1)
        self.assertEqual(len(server.requests), 12)
        said = run.stderr.decode()
        self.assertEqual(said.count("refused a frame"), 1, said)
        self.assertIn("HTTP 400 Bad Request (frame does not decode)", said)
        with open(os.path.join(self.spool, "rejected.jsonl"), encoding="utf-8") as f:
            rejected = [json.loads(line) for line in f]
        self.assertEqual(len(rejected), 12)
        self.assertEqual({r["status"] for r in rejected}, {400})
        self.assertIn(b"forwarded:     0\nwaiting:       0\nrejected:      12 (set aside in %s/rejected.jsonl)\n"
                      % self.spool.encode(), run.stdout)

    # ------------------------------------------------------------------ settings

    def test_bad_settings_are_refused_before_any_request(self):
        path = self.capture("pass.kss", frames=5)
        server = self.server()
        good = dict(zip(STATION[::2], STATION[1::2]))
        cases = [
            ({"--callsign": "DL1 ABC"}, 'The callsign "DL1 ABC" may hold only letters A to Z, digits, - and /.'),
            ({"--latitude": "91"}, "--latitude: The latitude must lie between -90 and 90 degrees."),
            ({"--longitude": "8,95"}, "--longitude: The longitude must be written in decimal degrees with a point"),
            ({"--norad": "0"}, "--norad: The NORAD ID must be a whole number from 1 to 999999999."),
            ({"--norad": None}, "Set the NORAD ID of the satellite: frames are not forwarded without it. Give --norad"),
            ({"--sids": "ftp://127.0.0.1/"}, "--sids: The server URL must be an http:// or https:// address."),
            ({"--sids-wait": "-1"}, "--sids-wait needs a number of seconds from 0 to 86400"),
            ({"--sids": None}, "--callsign goes with --sids URL"),
        ]
        for change, message in cases:
            with self.subTest(change=change):
                options = dict({"--sids": server.url}, **good)
                options.update(change)
                args = [a for k, v in options.items() if v is not None for a in (k, v)]
                run = self.decode(*args, path)
                self.assertEqual(run.returncode, 2)
                self.assertIn(message, run.stderr.decode())
                self.assertEqual(run.stdout, b"")
        self.assertEqual(server.requests, [])
        self.assertFalse(os.path.exists(self.spool))

    def test_stored_settings_fill_in_and_are_not_changed(self):
        conf = os.path.join(self.dir, "config", "corvane", "station.conf")
        os.makedirs(os.path.dirname(conf))
        stored = (b"[General]\ncallsign=DL1ABC/P\nlatitude=49.73145\nlongitude=-8.95564\nnoradId=43017\n"
                  b"serverUrl=http://127.0.0.1:1/\nforwarding=false\n")
        with open(conf, "wb") as f:
            f.write(stored)
        path = self.capture("pass.kss", frames=6, seed=9)
        server = self.server()
        run = self.decode("--sids", server.url, "--callsign", "DK0XYZ", path)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(server.delivered(),
                         expected_bodies([path], dict(STATION_FIELDS, source="DK0XYZ"))[0])
        with open(conf, "rb") as f:
            self.assertEqual(f.read(), stored)

    def test_a_service_forwards_to_the_stored_server(self):
        # A service keeps its settings in a system-wide file (XDG_CONFIG_HOME=/etc gives
        # /etc/corvane/station.conf) and names no URL on its command line: "--sids stored".
        etc = os.path.join(self.dir, "etc")
        conf = os.path.join(etc, "corvane", "station.conf")
        os.makedirs(os.path.dirname(conf))
        server = self.server()
        path = self.capture("pass.kss", frames=6, seed=4)
        self.env["XDG_CONFIG_HOME"] = etc
        with open(conf, "wb") as f:
            f.write(b"[General]\ncallsign=DL1ABC/P\nlatitude=49.73145\nlongitude=-8.95564\nnoradId=43017\n")
        run = self.decode("--sids", "stored", path)
        self.assertEqual(run.returncode, 2)
        self.assertIn("Give --sids, or store it with the window's Station... dialog (%s)" % conf, run.stderr.decode())
        with open(conf, "ab") as f:
            f.write(("serverUrl=%s\n" % server.url).encode())
        run = self.decode("--sids", "stored", path)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(server.delivered(), expected_bodies([path], STATION_FIELDS)[0])

    # ------------------------------------------------------------------ live

    def test_live_frames_go_out_with_their_receive_time_and_port(self):
        # A TNC that hands over a pass in pieces of awkward sizes, with a KISS command among
        # the frames, then closes the connection: the pass is over.
        frames = [bytes([(i % 4) << 4, 0x82, 0xA0, i, 0xC0, 0xDB, 0xDC]) + bytes(range(i % 9)) for i in range(40)]
        stream = b"".join(bytes([FEND]) + escape(f) + bytes([FEND]) for f in frames[:20])
        stream += bytes([FEND, 0x01, 0x28, FEND])  # TXDELAY: not a data frame
        stream += b"".join(bytes([FEND]) + escape(f) + bytes([FEND]) for f in frames[20:])
        listener = socket.create_server(("127.0.0.1", 0))
        self.addCleanup(listener.close)

        def serve():
            connection, _ = listener.accept()
            with connection:
                for at in range(0, len(stream), 7):
                    connection.sendall(stream[at:at + 7])

        threading.Thread(target=serve, daemon=True).start()
        server = self.server()
        before = time.time()
        run = self.decode("--kiss", "127.0.0.1:%d" % listener.getsockname()[1], "--sids", server.url, *STATION)
        after = time.time()
        self.assertEqual(run.returncode, 0, run.stderr)
        delivered = [dict(urllib.parse.parse_qsl(body.decode("ascii"))) for body in server.delivered()]
        self.assertEqual([d["frame"] for d in delivered], [f[1:].hex().upper() for f in frames])
        self.assertEqual([d["tncPort"] for d in delivered], [str(f[0] >> 4) for f in frames])
        for d in delivered:
            self.assertEqual({k: d[k] for k in STATION_FIELDS}, STATION_FIELDS)
            self.assertRegex(d["timestamp"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")
            sent = datetime.datetime.strptime(d["timestamp"], "%Y-%m-%dT%H:%M:%S.%fZ")
            seconds = sent.replace(tzinfo=datetime.timezone.utc).timestamp()
            self.assertTrue(before - 0.001 <= seconds <= after, (before, d["timestamp"], after))
        stamps = [d["timestamp"] for d in delivered]
        self.assertEqual(stamps, sorted(stamps))
        self.assertIn(b"forwarded:     40\nwaiting:       0\nrejected:      0\n", run.stdout)

    def test_one_live_forwarder_per_station(self):
        # Two programs on one TNC with the same station: the first forwards every frame once,
        # the second receives and records them all, forwards none, and names the first.
        frames = [bytes([0x00, 0x82, 0xA0, i, 0x40 + i]) for i in range(40)]
        stream = b"".join(bytes([FEND]) + escape(f) + bytes([FEND]) for f in frames)
        listener = socket.create_server(("127.0.0.1", 0))
        self.addCleanup(listener.close)
        both_there = threading.Event()

        def serve():
            connections = [listener.accept()[0] for _ in range(2)]
            both_there.set()
            for connection in connections:
                with connection:
                    connection.sendall(stream)

        threading.Thread(target=serve, daemon=True).start()
        server = self.server()
        tnc = "127.0.0.1:%d" % listener.getsockname()[1]
        saves = [os.path.join(self.dir, name) for name in ("first.kss", "second.kss")]

        def start(save):
            return subprocess.Popen([DECODE, "--kiss", tnc, "--save", save, "--sids", server.url, *STATION],
                                    env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

        first = start(saves[0])
        self.addCleanup(first.kill)
        self.assertTrue(first.stderr.readline().startswith(b"corvane-decode: connecting to"))
        second = start(saves[1])
        self.addCleanup(second.kill)
        self.assertTrue(both_there.wait(LIMIT))
        out1, err1 = first.communicate(timeout=LIMIT)
        out2, err2 = second.communicate(timeout=LIMIT)
        self.assertEqual(first.returncode, 0, err1)
        self.assertEqual(second.returncode, 1, err2)
        self.assertIn(b"DL1ABC/P's live frames go to %s from corvane-decode (pid %d) already"
                      % (server.url.encode(), first.pid), err2)
        self.assertEqual(len(server.requests), 40)
        self.assertEqual(sorted(server.delivered()), sorted(set(server.delivered())))
        self.assertIn(b"spooled:       40\n", out1)
        self.assertIn(b"spooled:       0\n", out2)
        for save in saves:
            with open(save, "rb") as f:
                self.assertEqual([x for x in kiss_frames(f.read()) if x[0] != 9], frames)


if __name__ == "__main__":
    unittest.main()
