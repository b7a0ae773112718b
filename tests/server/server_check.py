#!/usr/bin/env python3
"""The real corvane-server driven by a real HTTP client, on SQLite or on a private PostgreSQL
cluster started for the run (as an unprivileged user when run as root) and removed after.

usage: server_check.py --server BIN --decode BIN --gen BIN --db sqlite|postgresql CASE
CASE: answers | dedup | series | kill9 | outage | events
Every wait is bounded: a failure ends the run, never hangs it."""

import argparse, http.client, json, os, random, shutil, signal, socket, subprocess, sys, tempfile, threading, time
import urllib.parse

NORAD = 99999
PG_BIN = "/usr/lib/postgresql/15/bin"
NOBODY = 65534


def fail(why):
    print("FAIL:", why)
    sys.exit(1)


def check(cond, why):
    if not cond:
        fail(why)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Postgres:
    """A cluster of its own in a temporary folder, owned by an unprivileged user."""

    def __init__(self, root):
        self.dir = os.path.join(root, "pg")
        self.port = free_port()
        os.makedirs(self.dir)
        self.user = {}
        if os.geteuid() == 0:
            os.chown(root, NOBODY, NOBODY)
            os.chown(self.dir, NOBODY, NOBODY)
            self.user = {"user": NOBODY, "group": NOBODY, "extra_groups": []}
        self.run([f"{PG_BIN}/initdb", "-D", self.dir + "/data", "-U", "corvane", "--auth=trust", "-E", "UTF8",
                  "--no-sync"], 120)
        self.start()

    def run(self, argv, timeout):
        r = subprocess.run(argv, capture_output=True, text=True, timeout=timeout, cwd=self.dir, **self.user)
        check(r.returncode == 0, f"{argv[0]} failed: {r.stdout}{r.stderr}")

    def start(self):
        self.run([f"{PG_BIN}/pg_ctl", "-D", self.dir + "/data", "-w", "-t", "60", "-l", self.dir + "/log", "-o",
                  f"-p {self.port} -k {self.dir} -c listen_addresses=127.0.0.1", "start"], 90)

    def stop(self):
        subprocess.run([f"{PG_BIN}/pg_ctl", "-D", self.dir + "/data", "-w", "-t", "60", "-m", "fast", "stop"],
                       capture_output=True, timeout=90, cwd=self.dir, **self.user)

    @property
    def url(self):
        return f"postgresql://corvane@127.0.0.1:{self.port}/postgres"


class Server:
    def __init__(self, binary, db, root, *extra):
        self.argv = [binary, "serve", "--db", db, "--norad", str(NORAD), "--listen", "127.0.0.1:0",
                     "--assets", os.path.join(root, "web"), *extra]
        self.proc = subprocess.Popen(self.argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, cwd=root)
        deadline = time.time() + 30
        line = ""
        while time.time() < deadline:
            line = self.proc.stdout.readline()
            if "listening on" in line:
                self.port = int(line.split("listening on ")[1].split(",")[0].rsplit(":", 1)[1])
                threading.Thread(target=self._drain, daemon=True).start()
                return
            if not line and self.proc.poll() is not None:
                break
        fail(f"server did not start: {line}")

    def _drain(self):
        for line in self.proc.stdout:
            sys.stderr.write("server: " + line)

    def conn(self):
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)

    def get(self, path):
        c = self.conn()
        c.request("GET", path)
        r = c.getresponse()
        body = r.read()
        c.close()
        return r.status, r.getheaders(), body

    def json(self, path):
        status, _, body = self.get(path)
        check(status == 200, f"{path}: {status} {body[:200]}")
        return json.loads(body)

    def stop(self, sig=signal.SIGTERM):
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
            try:
                self.proc.wait(30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(10)
                fail("the server did not end on SIGTERM")
            # A clean stop ends with status 0 (a sanitizer's report would not).
            check(self.proc.returncode == 0, f"the server ended with status {self.proc.returncode}")


def form(source, timestamp, frame, lat="49.73145N", lon="8.95564E", norad=NORAD, **more):
    fields = {"noradID": norad, "source": source, "timestamp": timestamp, "frame": frame, "locator": "longLat",
              "longitude": lon, "latitude": lat}
    fields.update(more)
    return urllib.parse.urlencode({k: v for k, v in fields.items() if v is not None})


def post(conn, body, path="/api/telemetry/"):
    conn.request("POST", path, body=body, headers={"Content-Type": "application/x-www-form-urlencoded"})
    r = conn.getresponse()
    return r.status, dict(r.getheaders()), r.read().decode("utf-8", "replace")


def iso(ms):
    t = time.gmtime(ms // 1000)
    s = time.strftime("%Y-%m-%dT%H:%M:%S", t)
    return s + (".%03dZ" % (ms % 1000) if ms % 1000 else "Z")


def kiss_frames(data):
    """The frames of a clean capture (as /api/frames.kss writes it), unescaped."""
    out = []
    for piece in data.split(b"\xc0"):
        if piece:
            out.append(piece.replace(b"\xdb\xdc", b"\xc0").replace(b"\xdb\xdd", b"\xdb"))
    return out


# ---------------------------------------------------------------- cases

def case_answers(a, root, db):
    srv = Server(a.server, db, root, "--source-rate", "5")
    try:
        c = srv.conn()
        now = int(time.time() * 1000)
        t = iso(now - 60000)
        good = dict(source="DL1ABC", timestamp=t, frame="A0B1C2")
        table = [
            ("this project's forwarder", form(**good), 201),
            ("gr-satellites' form: version, signed coordinates", form("OK2XYZ", t, "a0b1c3", "-33.86880", "151.20930",
                                                                      version="0.0.0-gr"), 201),
            ("azimuth, elevation, tncPort and an unknown field", form("OK2XYZ", t, "A0B1C4", azimuth="120",
                                                                      elevation="10", tncPort="0", extra="x"), 201),
            ("missing frame", form("DL1ABC", t, None), 400),
            ("missing latitude", form("DL1ABC", t, "A0", lat=None), 400),
            ("odd frame", form("DL1ABC", t, "A0B"), 400),
            ("non-hex frame", form("DL1ABC", t, "A0ZZ"), 400),
            ("another satellite", form("DL1ABC", t, "A0", norad=12345), 400),
            ("time without zone", form("DL1ABC", t.rstrip("Z"), "A0"), 400),
            ("two days ahead", form("DL1ABC", iso(now + 2 * 86400000), "A0"), 400),
            ("latitude past the pole", form("DL1ABC", t, "A0", lat="91"), 400),
            ("broken escape", "noradID=99999&source=%ZZ", 400),
            ("blank before the callsign", form(" DL1ABC", t, "A0"), 400),
            ("blank after the callsign", form("DL1ABC ", t, "A0"), 400),
            ("blank inside the callsign", form("DL1ABC P", t, "A0"), 201),
        ]
        for name, body, expected in table:
            status, headers, text = post(c, body)
            check(status == expected, f"{name}: {status} {text!r}, expected {expected}")
            if status == 400:
                check(text.count("\n") == 1 and text.endswith("\n"), f"{name}: reason not one line: {text!r}")
                check(headers.get("Content-Type", "").startswith("text/plain"), f"{name}: not plain text")
        # Without the final slash too.
        status, _, _ = post(c, form("DL1ABC", t, "A0B1C5"), "/api/telemetry")
        check(status == 201, f"no final slash: {status}")
        # 64 KiB is the most a body may hold.
        status, _, _ = post(c, form("DL1ABC", t, "A0" * 40000))
        check(status == 413, f"oversized body: {status}")
        c = srv.conn()
        # One source past its share: 429 with Retry-After (the limit is 5/s here, 50 at once).
        codes = []
        for k in range(80):
            status, headers, _ = post(c, form("FLOOD", t, "%04X" % k))
            codes.append(status)
            if status == 429:
                check(headers.get("Retry-After", "").isdigit(), "429 without Retry-After")
        check(codes.count(201) >= 40 and 429 in codes, f"rate limit: {codes.count(201)} stored, {codes.count(429)} refused")
        # Another source is not held back by the first one's flood.
        status, _, _ = post(c, form("DL9NEW", t, "B0"))
        check(status == 201, f"another source after a flood: {status}")
        # A malformed chunked body is answered 400, and the server serves others meanwhile.
        s = socket.create_connection(("127.0.0.1", srv.port), timeout=10)
        s.sendall(b"POST /api/telemetry/ HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nZZ\r\nab\r\n")
        reply = s.recv(4096)
        check(reply.startswith(b"HTTP/1.1 400"), f"malformed chunked: {reply[:60]!r}")
        s.close()
        # A huge header is refused, not read forever.
        s = socket.create_connection(("127.0.0.1", srv.port), timeout=10)
        s.sendall(b"GET /api/health HTTP/1.1\r\nHost: x\r\nX-Big: " + b"a" * 20000 + b"\r\n\r\n")
        reply = s.recv(4096)
        check(reply.startswith(b"HTTP/1.1 431"), f"huge header: {reply[:60]!r}")
        s.close()
        # A slow client holding a half-sent body does not stall another.
        slow = socket.create_connection(("127.0.0.1", srv.port), timeout=10)
        slow.sendall(b"POST /api/telemetry/ HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\nnorad")
        started = time.time()
        health = srv.json("/api/health")
        check(time.time() - started < 5, "a slow body stalled another client")
        slow.close()
        check(health["status"] == "ok" and health["database"] == a.db, f"health: {health}")
        # Thousands of idle connections hold no one else up (as many as this process may open,
        # up to 9,000: the server takes 10,000 at once).
        import resource
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        want = min(9000, hard - 100)
        if soft < want + 100:
            resource.setrlimit(resource.RLIMIT_NOFILE, (want + 100, hard))
        idle = []
        try:
            for _ in range(want):
                idle.append(socket.create_connection(("127.0.0.1", srv.port), timeout=10))
            started = time.time()
            health = srv.json("/api/health")
            check(time.time() - started < 5, f"{len(idle)} idle connections stalled another client")
        finally:
            for s in idle:
                s.close()
        print(f"{len(idle)} idle connections held, another client served")
        # Every answer carries the page's policy, files stay inside the assets folder.
        status, headers, body = srv.get("/assets/app.js")
        h = dict(headers)
        check(status == 200 and body == b"console.log(1);\n", f"asset: {status}")
        check(h["Content-Type"].startswith("text/javascript"), f"asset type: {h['Content-Type']}")
        check("frame-ancestors 'none'" in h["Content-Security-Policy"] and h["X-Content-Type-Options"] == "nosniff",
              "security headers")
        status, _, body = srv.get("/")
        check(status == 200 and b"<html" in body, "index.html at /")
        for bad in ["/assets/../secret.txt", "/assets/%2e%2e/secret.txt", "/assets/", "/assets/sub/x.js",
                    "/assets/.hidden"]:
            status, _, body = srv.get(bad)
            check(status == 404 and b"TOP SECRET" not in body, f"{bad}: {status}")
        status, _, _ = srv.get("/api/series?from=yesterday")
        check(status == 400, "a bad time in a query")
        status, _, _ = srv.get("/api/series?channels=88")
        check(status == 400, "a channel no decoder records")
    finally:
        srv.stop()


def case_dedup(a, root, db):
    srv = Server(a.server, db, root)
    try:
        c = srv.conn()
        T = 1498492809000  # 2017-06-26T16:00:09Z
        frame = "86A2A4A8A0A0E0"
        steps = [
            # (source, time, expected frames, receptions after it)
            ("S1", iso(T), 1, 1),                       # new
            ("S1", iso(T), 1, 1),                       # a forwarder's retry: nothing added
            ("S1", "2017-06-26T16:00:09.000Z", 1, 1),   # the same instant written otherwise
            ("S2", iso(T + 10000), 1, 2),               # another station 10 s later: the same transmission
            ("S3", iso(T + 31000), 2, 3),               # 31 s after the frame's time: a new frame
            ("S1", iso(T + 20000), 2, 4),               # S1 has frame 1 already: joins frame 2, now at T + 20 s
            ("S5", iso(T + 21000), 2, 5),               # both within 30 s: the nearer, frame 2 (1 s vs 21 s)
            ("S4", iso(T - 5000), 2, 6),                # earlier than frame 1: joins it, which now starts here
            ("S6", iso(T + 24000), 2, 7),               # frame 1 is 29 s off, frame 2 4 s: frame 2
            ("S7", iso(T - 34000), 2, 8),               # 29 s before frame 1's new time: joins it
        ]
        for source, t, frames, receptions in steps:
            status, _, text = post(c, form(source, t, frame))
            check(status == 201, f"{source} {t}: {status} {text}")
            h = srv.json("/api/health")
            check((h["frames"], h["receptions"]) == (frames, receptions),
                  f"after {source} at {t}: {h['frames']} frames, {h['receptions']} receptions;"
                  f" expected {frames}, {receptions}")
        passes = srv.json("/api/passes")
        check(len(passes) == 1 and passes[0]["start"] == iso(T - 34000) and passes[0]["end"] == iso(T + 20000),
              f"passes: {passes}")
        check(passes[0]["stations"] == ["S1", "S2", "S3", "S4", "S5", "S6", "S7"], f"stations of the pass: {passes}")
        stations = {s["callsign"]: s for s in srv.json("/api/stations")}
        firsts = {k: v["first_reports"] for k, v in stations.items()}
        check(firsts == {"S1": 1, "S2": 0, "S3": 0, "S4": 0, "S5": 0, "S6": 0, "S7": 1}, f"first reports: {firsts}")
        check(stations["S1"]["receptions"] == 2 and stations["S1"]["first_heard"] == iso(T)
              and stations["S1"]["last_heard"] == iso(T + 20000), f"S1: {stations['S1']}")
        # The capture holds the two frames at their times, oldest first.
        status, _, kss = srv.get("/api/frames.kss")
        frames = kiss_frames(kss)
        check([f[:1] for f in frames] == [b"\x09", b"\x00"] * 2, "capture: a timestamp frame before each frame")
        check(frames[0][1:] == b"2017-06-26 15:59:35" and frames[2][1:] == b"2017-06-26 16:00:29",
              f"capture times: {frames[0]!r} {frames[2]!r}")
        check(frames[1][1:] == bytes.fromhex(frame), "capture bytes")
        # A span with nothing: an empty capture, a header-only series.
        status, _, body = srv.get("/api/frames.kss?from=2020-01-01T00:00:00Z&to=2020-01-02T00:00:00Z")
        check(status == 200 and body == b"", "empty span capture")
        status, _, body = srv.get("/api/series?from=2020-01-01T00:00:00Z&to=2020-01-02T00:00:00Z")
        check(status == 200 and body.count(b"\r\n") == 1 and body.startswith(b"time_utc,"), f"empty series: {body!r}")
        # Restarted, the server counts what it had.
        srv.stop()
        srv = Server(a.server, db, root)
        h = srv.json("/api/health")
        check((h["frames"], h["receptions"]) == (2, 8), f"after restart: {h}")
        # What the server kept in memory is what the database says.
        again = {s["callsign"]: s for s in srv.json("/api/stations")}
        check(again == stations, f"stations after restart: {again} vs {stations}")
    finally:
        srv.stop()


def case_together(a, root, db):
    """Receptions that arrive together and are stored in one commit follow the rules as one by one."""
    srv = Server(a.server, db, root, "--source-rate", "0", "--address-rate", "0")
    try:
        T = 1498492800000  # 2017-06-26T16:00:00Z
        frames, stations = 20, 6
        # Frame k, an EPS basic message whose channel 157 reads k, is heard by station n at
        # T + k min + n s; every station sends each reception twice (a retry) in its own
        # shuffled order, all at once, so that joins arrive before, after and beside the
        # reception that makes the frame, inside the same batch.
        def frame(k):
            return "00" * 16 + "2954" + "01" + "%02X" % k + "01" * 40

        failures = []

        def station(n):
            c = srv.conn()
            order = [k for k in range(frames) for _ in range(2)]
            random.Random(n).shuffle(order)
            for k in order:
                status, _, text = post(c, form("S%d" % n, iso(T + k * 60000 + n * 1000), frame(k)))
                if status != 201:
                    failures.append((n, k, status, text))

        threads = [threading.Thread(target=station, args=(n,)) for n in reversed(range(stations))]
        for t in threads:
            t.start()
        for t in threads:
            t.join(120)
        check(not failures, f"refused: {failures[:3]}")
        # 6 receptions 1 s apart are one transmission whatever came first; its time is the
        # earliest, S0's, and so are its samples' times.
        h = srv.json("/api/health")
        check((h["frames"], h["receptions"]) == (frames, frames * stations), f"health: {h}")
        plot = srv.json("/api/plot?channels=157&width=100")["series"][0]
        check(plot["t"] == [(T + k * 60000) / 1000 for k in range(frames)] and plot["min"] == list(range(frames)),
              f"samples of channel 157: {plot}")
        status, _, kss = srv.get("/api/frames.kss")
        stamps = [f[1:].decode() for f in kiss_frames(kss) if f[:1] == b"\x09"]
        check(stamps == [iso(T + k * 60000)[:19].replace("T", " ") for k in range(frames)], f"capture: {stamps}")
        live = {s["callsign"]: (s["receptions"], s["first_reports"]) for s in srv.json("/api/stations")}
        check(live == {"S%d" % n: (frames, frames if n == 0 else 0) for n in range(stations)}, f"stations: {live}")
        srv.stop()
        srv = Server(a.server, db, root)
        again = {s["callsign"]: (s["receptions"], s["first_reports"]) for s in srv.json("/api/stations")}
        check(again == live, f"stations after restart: {again}")
    finally:
        srv.stop()


def archive_capture(a, root, name, *gen_options, frames=400):
    """The generator's capture, cleaned by an import and an export: timestamp and data frame pairs."""
    raw = os.path.join(root, name + ".raw.kss")
    subprocess.run([a.gen, "--frames", str(frames), *gen_options, raw], check=True, capture_output=True, timeout=60)
    db = "sqlite:" + os.path.join(root, name + ".sqlite")
    subprocess.run([a.server, "import", "--db", db, "--source", "GEN", raw], check=True, capture_output=True,
                   timeout=120)
    srv = Server(a.server, db, root)
    try:
        _, _, kss = srv.get("/api/frames.kss")
    finally:
        srv.stop()
    pieces = kiss_frames(kss)
    pairs = []
    for stamp, data in zip(pieces[0::2], pieces[1::2]):
        pairs.append((stamp[1:].decode(), data[1:]))
    return pairs


def decode_series(a, root, kss, *options):
    path = os.path.join(root, "span.kss")
    with open(path, "wb") as f:
        f.write(kss)
    r = subprocess.run([a.decode, "--series", "-", *options, path], capture_output=True, timeout=120)
    check(r.returncode == 0, f"corvane-decode: {r.stderr!r}")
    return r.stdout


def case_series(a, root, db):
    pairs = archive_capture(a, root, "short", "--seed", "7", "--short", "--escapes")
    short = [p for p in pairs if len(p[1]) + 1 < 60]
    check(len(short) >= 5, f"the capture holds too few short frames ({len(short)})")
    srv = Server(a.server, db, root)
    try:
        c = srv.conn()
        # Arrival order is not time order: two stations, each frame's receptions shuffled, with
        # milliseconds; the archive must still decode the span as a capture in time order does.
        rng = random.Random(3)
        posts = []
        for k, (stamp, data) in enumerate(pairs):
            ms = int(time.mktime(time.strptime(stamp, "%Y-%m-%d %H:%M:%S")) - time.timezone) * 1000
            ms += rng.randrange(0, 1000)
            posts.append(form("DL1ABC", iso(ms), data.hex().upper()))
            posts.append(form("OK2XYZ", iso(ms + rng.randrange(1, 900)), data.hex().upper(), "-33.86880", "151.20930E"))
        rng.shuffle(posts)
        for body in posts:
            status, _, text = post(c, body)
            check(status == 201, f"{status} {text}")
        h = srv.json("/api/health")
        check(h["receptions"] == len(posts), f"receptions {h}")
        spans = ["", "?from=2017-06-26T16:02:00Z&to=2017-06-26T16:06:30.500Z", "?from=2017-06-26T16:05:00Z"]
        for span in spans:
            status, _, kss = srv.get("/api/frames.kss" + span)
            check(status == 200, "frames.kss")
            for extra, options in [("", []), ("channels=888,966,959-965", ["--channels", "888,966,959-965"])]:
                q = span + ("&" if span else "?") + extra if extra else span
                status, headers, series = srv.get("/api/series" + q)
                check(status == 200 and dict(headers)["Content-Type"].startswith("text/csv"), f"series {q}: {status}")
                expected = decode_series(a, root, kss, *options)
                if series != expected:
                    exp, got = expected.split(b"\r\n"), series.split(b"\r\n")
                    first = next((i for i in range(min(len(exp), len(got))) if exp[i] != got[i]), min(len(exp), len(got)))
                    fail(f"series {q} differs from corvane-decode at line {first + 1}:"
                         f" {got[first:first+1]!r} vs {exp[first:first+1]!r} ({len(got)} vs {len(exp)} lines)")
        full = kiss_frames(srv.get("/api/frames.kss")[2])
        check(len(full) == 2 * len(pairs), f"one frame per transmission: {len(full) // 2} of {len(pairs)}")
        plot = srv.json("/api/plot?channels=888,966&width=10")
        p888, p966 = plot["series"]
        check(p888["kind"] == "number" and len(p888["t"]) <= 10 and len(p888["t"]) == len(p888["min"]),
              f"plot thinned to 10 columns: {len(p888['t'])}")
        check(all(lo <= hi for lo, hi in zip(p888["min"], p888["max"])), "plot min above max")
        check(p966["kind"] == "text" and all(x != y for x, y in zip(p966["text"], p966["text"][1:])),
              "text channel: only changes")
    finally:
        srv.stop()


def case_kill9(a, root, db):
    srv = Server(a.server, db, root, "--source-rate", "0", "--address-rate", "0")
    acked, lock, stop = [], threading.Lock(), threading.Event()

    def station(n):
        c = srv.conn()
        k = 0
        while not stop.is_set():
            frame = "%02X%08X" % (n, k)
            try:
                status, _, _ = post(c, form("ST%d" % n, iso(1498492809000 + k * 1000), frame))
            except Exception:
                return
            if status == 201:
                with lock:
                    acked.append(frame)
            k += 1

    threads = [threading.Thread(target=station, args=(n,)) for n in range(4)]
    for t in threads:
        t.start()
    deadline = time.time() + 60
    while time.time() < deadline and len(acked) < 1500:
        time.sleep(0.05)
    srv.proc.kill()  # kill -9, mid-run
    srv.proc.wait(10)
    stop.set()
    for t in threads:
        t.join(30)
    check(len(acked) >= 1500, f"only {len(acked)} answered before the kill")
    srv = Server(a.server, db, root)
    try:
        stored = {f[1:].hex().upper() for f in kiss_frames(srv.get("/api/frames.kss")[2]) if f[:1] == b"\x00"}
        lost = [f for f in acked if f not in stored]
        check(not lost, f"{len(lost)} of {len(acked)} acknowledged receptions lost, e.g. {lost[:3]}")
        print(f"kill -9: {len(acked)} acknowledged, all in the archive ({len(stored)} stored)")
    finally:
        srv.stop()


def case_outage(a, root, db, pg):
    srv = Server(a.server, db, root)
    try:
        c = srv.conn()
        for k in range(20):
            check(post(c, form("DL1ABC", iso(1498492809000 + k * 1000), "C1%04X" % k))[0] == 201, "before")
        pg.stop()
        status, headers, text = post(c, form("DL1ABC", iso(1498492900000), "C2"))
        check(status == 503 and headers.get("Retry-After", "").isdigit(), f"database down: {status} {text}")
        status, _, body = srv.get("/api/health")
        check(status == 503 and json.loads(body)["status"] == "unavailable", f"health with the database down: {status}")
        pg.start()
        deadline = time.time() + 30
        while time.time() < deadline:
            status, _, _ = post(c, form("DL1ABC", iso(1498492900000), "C2"))
            if status == 201:
                break
            time.sleep(0.5)
        check(status == 201, f"after the database came back: {status}")
        h = srv.json("/api/health")
        check((h["frames"], h["receptions"]) == (21, 21), f"nothing twice: {h}")
    finally:
        srv.stop()


def case_events(a, root, db):
    srv = Server(a.server, db, root)
    try:
        s = socket.create_connection(("127.0.0.1", srv.port), timeout=10)
        s.sendall(b"GET /api/events HTTP/1.1\r\nHost: x\r\n\r\n")
        got = b""
        while b": connected" not in got:
            got += s.recv(4096)
        check(b"text/event-stream" in got, f"event stream head: {got!r}")
        c = srv.conn()
        # An EPS basic message (41, 84) carries channel 157 and on.
        frame = "00" * 16 + "2954" + "01" * 40
        post(c, form("DL1ABC", "2017-06-26T16:00:09.250Z", frame))
        post(c, form("OK2XYZ", "2017-06-26T16:00:10Z", frame))
        post(c, form("DL1ABC", "2017-06-26T16:00:09.250Z", frame))  # a repeat: no event
        deadline = time.time() + 10
        while got.count(b"\n\n") < 3 and time.time() < deadline:
            got += s.recv(65536)
        events = [e for e in got.decode().split("\n\n") if e.startswith("event:")]
        check(len(events) == 2, f"events: {events}")
        kind, data = events[0].split("\n", 1)
        check(kind == "event: frame", events[0])
        frame_event = json.loads(data[len("data: "):])
        check(frame_event["time"] == "2017-06-26T16:00:09.250Z" and frame_event["source"] == "DL1ABC", frame_event)
        check(frame_event["latest"] and frame_event["latest"][0]["channel"] == 157, frame_event)
        check(events[1] == 'event: reception\ndata: {"time":"2017-06-26T16:00:09.250Z","source":"OK2XYZ"}', events[1])
        latest = {x["channel"]: x for x in srv.json("/api/latest")}
        check(latest[157]["time"] == "2017-06-26T16:00:09.250Z" and latest[157]["value"] == 1, latest[157])
        s.close()
    finally:
        srv.stop()


def case_plot(a, root, db):
    srv = Server(a.server, db, root)
    try:
        c = srv.conn()
        T = 1498492800000  # 2017-06-26T16:00:00Z
        # 25 EPS basic messages (41, 84), one a minute; channel 157, the byte at position 21,
        # counts 0 to 24.
        for k in range(25):
            frame = "00" * 16 + "2954" + "01" + "%02X" % k + "01" * 40
            check(post(c, form("DL1ABC", iso(T + k * 60000), frame))[0] == 201, "post")
        span = "&from=2017-06-26T16:00:00Z&to=2017-06-26T16:25:00Z"
        # 25 samples and 10 columns of 150 s: minutes 0-2, 3-4, 5-7, 8-9, ... in turn.
        thin = srv.json("/api/plot?channels=157&width=10" + span)
        check(thin["from"] == "2017-06-26T16:00:00Z" and thin["to"] == "2017-06-26T16:25:00Z", thin)
        (s157,) = thin["series"]
        firsts = [0, 3, 5, 8, 10, 13, 15, 18, 20, 23]
        lasts = [2, 4, 7, 9, 12, 14, 17, 19, 22, 24]
        check(s157["min"] == firsts and s157["max"] == lasts, f"columns: {s157}")
        check(s157["t"] == [(T + k * 60000) / 1000 for k in firsts], f"column times: {s157['t']}")
        # 25 samples are at most twice 20 columns: the samples themselves.
        raw = srv.json("/api/plot?channels=157&width=20" + span)["series"][0]
        check(raw["min"] == list(range(25)) and raw["max"] == list(range(25)), f"raw: {raw}")
        # Without a span the plot covers the samples, first to last.
        whole = srv.json("/api/plot?channels=157,888&width=10")
        check(whole["from"] == iso(T) and whole["to"] == iso(T + 24 * 60000 + 1), whole)
        check(whole["series"][1] == {"channel": 888, "kind": "number", "t": [], "min": [], "max": []}, whole)
        status, _, _ = srv.get("/api/plot?channels=157,9999")
        check(status == 400, "a channel outside the catalogue's numbers")
    finally:
        srv.stop()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--server", required=True)
    p.add_argument("--decode")
    p.add_argument("--gen")
    p.add_argument("--db", choices=["sqlite", "postgresql"], required=True)
    p.add_argument("case")
    a = p.parse_args()
    root = tempfile.mkdtemp(prefix="corvane-server-")
    os.chmod(root, 0o755)
    os.makedirs(os.path.join(root, "web"))
    with open(os.path.join(root, "web", "app.js"), "w") as f:
        f.write("console.log(1);\n")
    with open(os.path.join(root, "web", "index.html"), "w") as f:
        f.write("<!doctype html><html><body>dashboard</body></html>\n")
    with open(os.path.join(root, "secret.txt"), "w") as f:
        f.write("TOP SECRET\n")
    pg = None
    try:
        if a.db == "postgresql":
            pg = Postgres(root)
            db = pg.url
        else:
            db = "sqlite:" + os.path.join(root, "archive.sqlite")
        if a.case == "outage":
            check(pg is not None, "the outage case is PostgreSQL's")
            case_outage(a, root, db, pg)
        else:
            globals()["case_" + a.case](a, root, db)
        print("ok:", a.case, a.db)
    finally:
        if pg:
            pg.stop()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
