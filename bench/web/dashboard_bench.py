#!/usr/bin/python3
"""The dashboard with a big archive, in Chromium: how soon it is usable, how fast it plots.

usage: dashboard_bench.py --build BUILD [--frames N] [--runs N] [--work DIR]
(a --work folder keeps the capture and the archive for the next run)
       dashboard_bench.py --build BUILD --screenshot OUT.png [--work DIR]

Measuring: corvane-gen writes a capture of N data frames (default 1,000,000), `corvane-server
import` puts it into a fresh SQLite archive, `corvane-server serve` serves it, and a headless
Chromium (Debian's, through selenium) loads the page RUNS times with its cache off. Printed,
as medians over the runs:
  latest shown   from the start of navigation to every latest value on the page
                 (the page's performance mark 'latest-shown')
  30-day plot    "30 d" clicked with three channels picked, from the request for the thinned
                 data to the three strips drawn (the page's measure 'plot'), and the drawing
                 alone (from the data's arrival: 'plot-draw')
and how many points /api/plot sent for that plot.

--screenshot: a week of generated passes (30,000 frames, the README's trend week) heard by
three stations, each pass by two of them and each station missing a few frames, imported
station by station, then the whole page at 1366 px wide saved as OUT.png.
Debian's python3-selenium needs Debian's Python: run it as /usr/bin/python3.
"""

import argparse
import json
import os
import random
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e", "direwolf"))
from kiss_client import escape, split_frames  # noqa: E402

from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

NORAD = "43017"
STATIONS = [("DL1ABC", "49.73145", "8.95564"), ("OK2XYZ", "50.08804", "14.42076"),
            ("VK2DEF", "-33.86880", "151.20930")]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


def import_capture(server, db, capture, station):
    call, lat, lon = station
    start = time.monotonic()
    run([server, "import", "--db", db, "--source", call, "--latitude", lat, "--longitude", lon, capture],
        stdout=subprocess.DEVNULL)
    return time.monotonic() - start


def passes_of(capture):
    """The capture's (timestamp frame, data frame) pairs, grouped into passes by gaps of 10 min."""
    with open(capture, "rb") as f:
        frames, _ = split_frames(f.read())
    passes, stamp, last = [], None, None
    for frame in frames:
        if frame[0] == 0x09:
            stamp = frame
            continue
        t = time.mktime(time.strptime(stamp[1:20].decode("ascii"), "%Y-%m-%d %H:%M:%S"))
        if last is None or t - last > 600:
            passes.append([])
        passes[-1].append((stamp, frame))
        last = t
    return passes


def write_capture(path, pairs):
    with open(path, "wb") as f:
        for stamp, frame in pairs:
            f.write(b"\xc0" + escape(stamp) + b"\xc0\xc0" + escape(frame) + b"\xc0")


def three_stations(work, gen):
    """A week heard by three stations: each pass by two of them, each missing ~3 % of it."""
    week = os.path.join(work, "week.kss")
    run([gen, "--seed", "3", "--frames", "30000", "--start", "2017-06-26 00:05:00", week], stdout=subprocess.DEVNULL)
    passes = passes_of(week)
    rng = random.Random(3)
    captures = []
    for k, station in enumerate(STATIONS):
        pairs = [pair for i, p in enumerate(passes) if i % 3 != k for pair in p if rng.random() > 0.03]
        path = os.path.join(work, "%s.kss" % station[0])
        write_capture(path, pairs)
        captures.append((path, station))
    return captures


class Served:
    def __init__(self, server, db, work):
        self.port = free_port()
        self.url = "http://127.0.0.1:%d/" % self.port
        self.log = open(os.path.join(work, "server.log"), "ab")
        self.proc = subprocess.Popen([server, "serve", "--db", db, "--listen", "127.0.0.1:%d" % self.port,
                                      "--norad", NORAD], stdout=self.log, stderr=self.log)
        for _ in range(300):
            try:
                self.health()
                return
            except OSError:
                time.sleep(0.1)
        self.proc.kill()
        raise RuntimeError("corvane-server does not answer")

    def health(self):
        with urllib.request.urlopen(self.url + "api/health", timeout=10) as a:
            return json.loads(a.read())

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        self.proc.wait(timeout=30)


def browser(work, width, height):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--user-data-dir=" + os.path.join(work, "profile"), "--window-size=%d,%d" % (width, height)]:
        options.add_argument(flag)
    b = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    b.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": True})
    return b


def until(b, js, seconds=60):
    return WebDriverWait(b, seconds, poll_frequency=0.02).until(lambda _: b.execute_script(js))


def measure(b, url, runs):
    shown, plotted, drawn_only, points = [], [], [], None
    for _ in range(runs):
        # A new document each run: the same page with another #... would not load again.
        b.get("about:blank")
        b.get(url + "#channels=888,963,964&span=pass")
        shown.append(until(b, "const m = performance.getEntriesByName('latest-shown')[0]; return m && m.startTime"))
        until(b, "return document.getElementById('strips').dataset.drawn")
        drawn = b.find_element(By.ID, "strips").get_attribute("data-drawn")
        b.execute_script("performance.clearMeasures('plot'); performance.clearMeasures('plot-draw')")
        b.find_element(By.CSS_SELECTOR, "[data-preset='30d']").click()
        until(b, "return document.getElementById('strips').dataset.drawn !== '%s'" % drawn)
        plotted.append(b.execute_script("return performance.getEntriesByName('plot')[0].duration"))
        drawn_only.append(b.execute_script("return performance.getEntriesByName('plot-draw')[0].duration"))
        points = b.execute_script("""return [...document.querySelectorAll('.strip')]
            .map(s => s.uplot.data[0].length)""")
    return shown, plotted, drawn_only, points


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", required=True, help="the build folder")
    parser.add_argument("--frames", type=int, default=1000000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--work", help="folder for captures and archive (default: a temporary one)")
    parser.add_argument("--screenshot", help="save the page over a week of three stations here")
    args = parser.parse_args()
    server = os.path.join(args.build, "src", "server", "corvane-server")
    gen = os.path.join(args.build, "tools", "gen", "corvane-gen")
    work = args.work or tempfile.mkdtemp(prefix="corvane-dashboard-bench.")
    os.makedirs(work, exist_ok=True)
    db = "sqlite:" + os.path.join(work, "archive.sqlite")
    try:
        if args.screenshot:
            db = "sqlite:" + os.path.join(work, "week.sqlite")
            for f in ["week.sqlite", "week.sqlite-wal", "week.sqlite-shm"]:
                if os.path.exists(os.path.join(work, f)):
                    os.remove(os.path.join(work, f))
            for capture, station in three_stations(work, gen):
                import_capture(server, db, capture, station)
            served = Served(server, db, work)
            b = browser(work, 1366, 768)
            try:
                b.get(served.url + "#channels=888,963,964&span=7d")
                until(b, "return document.getElementById('strips').dataset.drawn")
                until(b, "return document.querySelectorAll('#pass-table tbody tr').length > 1")
                height = b.execute_script("return document.documentElement.scrollHeight")
                b.set_window_size(1366, height + 100)
                time.sleep(0.5)
                b.save_screenshot(args.screenshot)
            finally:
                b.quit()
                served.stop()
            print("dashboard_bench: %s written" % args.screenshot)
            return 0

        capture = os.path.join(work, "big.kss")
        if not os.path.exists(capture):
            run([gen, "--seed", "7", "--frames", str(args.frames), "--start", "2016-01-01 00:00:00", capture],
                stdout=subprocess.DEVNULL)
        # A --work folder keeps its archive from one run to the next: the import takes minutes.
        took = None
        if not os.path.exists(os.path.join(work, "archive.sqlite")):
            took = import_capture(server, db, capture, STATIONS[0])
        served = Served(server, db, work)
        b = browser(work, 1366, 768)
        try:
            frames = served.health()["frames"]
            shown, plotted, drawn_only, points = measure(b, served.url, args.runs)
        finally:
            b.quit()
            served.stop()
        print("archive:       %d frames%s" % (frames, "" if took is None else " (import %.1f s)" % took))
        print("latest shown:  median %.0f ms after navigation (runs: %s)" %
              (statistics.median(shown), ", ".join("%.0f" % v for v in shown)))
        print("30-day plot:   median %.0f ms, 3 channels, points per strip %s (runs: %s)" %
              (statistics.median(plotted), points, ", ".join("%.0f" % v for v in plotted)))
        print("  of which drawing: median %.0f ms (the rest: /api/plot and its JSON)" % statistics.median(drawn_only))
        print("load average:  %.2f %.2f %.2f" % os.getloadavg())
        return 0
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
