#!/usr/bin/env python3
"""Two stations, one pass, one archive: Dire Wolf hands the same pass to two
`corvane-decode --kiss --sids` stations with different callsigns, both forward to a real
corvane-server, and the archive holds one frame per transmission with two receptions.

usage: direwolf_server_check.py SERVER DECODE PORT WORK EXPECTED.kss

Checks: every frame once, in the pass's order, byte for byte, each with both stations'
receptions; /api/series equals corvane-decode --series of the archive's /api/frames.kss byte
for byte, and of a station's recorded capture in every field but the time, which may be a
second earlier where the other station heard the frame first."""

import csv, io, json, os, shutil, subprocess, sys, time, urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e", "direwolf"))
from kiss_client import split_frames  # noqa: E402

NORAD = "43017"
STATIONS = [("DL1ABC", "49.73145", "8.95564"), ("OK2XYZ", "-33.86880", "151.20930")]


def fail(problems, logs=""):
    for p in problems[:20]:
        print("direwolf_server_check: " + p, file=sys.stderr)
    sys.stderr.write(logs)
    return 1


def main(argv):
    server_bin, decode, port, work, expected_path = argv[1:6]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    with open(expected_path, "rb") as f:
        expected, _ = split_frames(f.read())

    server = subprocess.Popen([server_bin, "serve", "--db", "sqlite:" + os.path.join(work, "archive.sqlite"),
                               "--norad", NORAD, "--listen", "127.0.0.1:0"], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True)
    try:
        line = server.stdout.readline()
        if "listening on" not in line:
            return fail(["the server did not start: " + line])
        base = "http://127.0.0.1:" + line.split("listening on ")[1].split(",")[0].rsplit(":", 1)[1]

        stations = []
        for call, lat, lon in STATIONS:
            home = os.path.join(work, call)
            env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                       XDG_DATA_HOME=os.path.join(home, "data"))
            stations.append(subprocess.Popen(
                [decode, "--kiss", "127.0.0.1:" + port, "--save", os.path.join(work, call + ".kss"),
                 "--sids", base + "/api/telemetry/", "--callsign", call, "--latitude", lat, "--longitude", lon,
                 "--norad", NORAD], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE))
        problems = []
        for (call, _, _), p in zip(STATIONS, stations):
            out, err = p.communicate(timeout=85)
            if p.returncode != 0:
                problems.append("%s ended with status %d: %s" % (call, p.returncode, err.decode("latin-1")[-500:]))
        if problems:
            return fail(problems)

        def get(path):
            with urllib.request.urlopen(base + path, timeout=30) as r:
                return r.read()

        health = json.loads(get("/api/health"))
        if (health["frames"], health["receptions"]) != (len(expected), 2 * len(expected)):
            problems.append("%d frames and %d receptions for a pass of %d frames heard twice"
                            % (health["frames"], health["receptions"], len(expected)))
        stations_json = {s["callsign"]: s for s in json.loads(get("/api/stations"))}
        for call, _, _ in STATIONS:
            if stations_json.get(call, {}).get("receptions") != len(expected):
                problems.append("%s: %r" % (call, stations_json.get(call)))
        if sum(s["first_reports"] for s in stations_json.values()) != len(expected):
            problems.append("first reports do not add up to the frames: %r" % stations_json)
        passes = json.loads(get("/api/passes"))
        if len(passes) != 1 or passes[0]["stations"] != sorted(c for c, _, _ in STATIONS):
            problems.append("passes: %r" % passes)

        kss = get("/api/frames.kss")
        archived, _ = split_frames(kss)
        data = archived[1::2]
        if data != expected:
            problems.append("the archive's frames differ from the pass (%d vs %d)" % (len(data), len(expected)))

        series = get("/api/series")
        capture = os.path.join(work, "archive.kss")
        with open(capture, "wb") as f:
            f.write(kss)

        def decoded(path):
            r = subprocess.run([decode, "--series", "-", path], capture_output=True, timeout=80)
            return r.stdout

        if series != decoded(capture):
            problems.append("/api/series differs from corvane-decode --series of /api/frames.kss")
        recorded = decoded(os.path.join(work, STATIONS[0][0] + ".kss"))
        ours = list(csv.reader(io.StringIO(series.decode())))
        theirs = list(csv.reader(io.StringIO(recorded.decode())))
        if len(ours) != len(theirs) or len(ours) < 100:
            problems.append("series of %d lines, the recorded capture's %d" % (len(ours), len(theirs)))
        else:
            for a, b in zip(ours[1:], theirs[1:]):
                if a[1:] != b[1:]:
                    problems.append("series line differs: %r vs %r" % (a, b))
                    break
                ta = time.mktime(time.strptime(a[0], "%Y-%m-%dT%H:%M:%SZ"))
                tb = time.mktime(time.strptime(b[0], "%Y-%m-%dT%H:%M:%SZ"))
                if not 0 <= tb - ta <= 1:
                    problems.append("series time %s vs the station's %s" % (a[0], b[0]))
                    break
        if problems:
            return fail(problems)
        print("direwolf_server_check: %d frames, each heard by both stations, series as corvane-decode's"
              % len(expected))
        return 0
    finally:
        server.terminate()
        try:
            server.wait(20)
        except subprocess.TimeoutExpired:
            server.kill()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
