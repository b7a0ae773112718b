#!/usr/bin/python3
"""The dashboard in a real Chromium, against a real corvane-server filled by a real pass.

usage: dashboard_browser_test.py --server CORVANE-SERVER --decode CORVANE-DECODE
           --gen CORVANE-GEN --tnc-port PORT --work DIR [unittest options]

Run as the Dire Wolf client (tests/e2e's add_direwolf_test): corvane-server starts on a
fresh SQLite archive, a generated pass of another station goes in by `corvane-server import`,
then `corvane-decode --kiss --sids` receives Dire Wolf's pass and forwards it to the server as
station DL1ABC does. Chromium (headless, Debian's, driven by selenium) then loads the page.
Screenshots go into WORK.
"""

import argparse
import csv
import datetime
import io
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import time
import unittest
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "e2e", "direwolf"))
from kiss_client import escape, split_frames  # noqa: E402

from selenium import webdriver  # noqa: E402
from selenium.common.exceptions import NoAlertPresentException, TimeoutException  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

NORAD = "43017"
DIREWOLF_STATION = ["--callsign", "DL1ABC", "--latitude", "49.73145", "--longitude", "8.95564", "--norad", NORAD]
# Markup where a callsign belongs: posted through the ingest, and given to an import.
XSS_POSTED = "<img src=x onerror=alert(1)>"
XSS_IMPORTED = "<svg onload=alert(2)>&amp;"
ARGS = None
WORLD = None


def iso_to_epoch(text):
    return datetime.datetime.fromisoformat(text.replace("Z", "+00:00")).timestamp()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Server:
    """corvane-server serve on a private archive; stop() and start() keep archive and port."""

    def __init__(self, work):
        self.db = "sqlite:" + os.path.join(work, "archive.sqlite")
        self.port = free_port()
        self.url = "http://127.0.0.1:%d/" % self.port
        self.log = open(os.path.join(work, "server.log"), "ab")
        self.proc = None

    def start(self):
        self.proc = subprocess.Popen(
            [ARGS.server, "serve", "--db", self.db, "--listen", "127.0.0.1:%d" % self.port, "--norad", NORAD],
            stdout=self.log, stderr=self.log)
        deadline = time.time() + 20
        while time.time() < deadline:
            try:
                if self.json("api/health")["status"] == "ok":
                    return
            except (OSError, ValueError):
                time.sleep(0.1)
        self.proc.kill()
        raise RuntimeError("corvane-server did not answer /api/health")

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        self.proc.wait(timeout=20)

    def get(self, path):
        with urllib.request.urlopen(urllib.parse.urljoin(self.url, path), timeout=20) as answer:
            return answer.read(), answer.headers

    def json(self, path):
        return json.loads(self.get(path)[0])

    def post(self, source, when, frame, latitude="50.08", longitude="14.42"):
        form = urllib.parse.urlencode({"noradID": NORAD, "source": source, "timestamp": when,
                                       "frame": frame.hex().upper(), "latitude": latitude,
                                       "longitude": longitude}).encode()
        with urllib.request.urlopen(urllib.parse.urljoin(self.url, "api/telemetry/"), form, timeout=20) as a:
            return a.status


class World:
    """The server, its archive, and the browser, shared by every case below."""

    def __init__(self):
        self.work = ARGS.work
        for name in ["archive.sqlite", "archive.sqlite-wal", "archive.sqlite-shm", "server.log"]:
            if os.path.exists(os.path.join(self.work, name)):
                os.remove(os.path.join(self.work, name))
        self.server = Server(self.work)
        # Frames for posting later: a generated pass the archive does not hold yet.
        spare = os.path.join(self.work, "spare.kss")
        subprocess.run([ARGS.gen, "--seed", "9", "--frames", "40", spare], check=True)
        with open(spare, "rb") as f:
            frames, _ = split_frames(f.read())
        self.spare = [f[1:] for f in frames if f[0] == 0x00]
        # Another station's older pass, imported from a generated capture, and one frame of
        # a station whose callsign is markup.
        # Both before the server starts: a running server counts only what it stored itself.
        old = os.path.join(self.work, "old-pass.kss")
        hostile = os.path.join(self.work, "hostile.kss")
        subprocess.run([ARGS.gen, "--seed", "5", "--frames", "120", "--start", "2017-06-26 16:00:00", old], check=True)
        with open(hostile, "wb") as f:
            f.write(b"\xc0" + escape(b"\x092017-06-26 16:00:03") + b"\xc0\xc0" + escape(b"\x00" + self.spare[3]) + b"\xc0")
        for capture, station in [(old, ["OK2XYZ", "--latitude", "50.08", "--longitude", "14.42"]),
                                 (hostile, [XSS_IMPORTED])]:
            subprocess.run([ARGS.server, "import", "--db", self.server.db, "--source"] + station + [capture],
                           check=True, capture_output=True)
        self.server.start()
        try:
            self.forward_the_pass()
            self.browser = self.open_browser()
        except BaseException:
            self.server.stop()
            raise

    def forward_the_pass(self):
        # Dire Wolf's pass, forwarded live as a station does.
        home = os.path.join(self.work, "home")
        shutil.rmtree(home, ignore_errors=True)
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_DATA_HOME=os.path.join(home, "data"))
        live = subprocess.run([ARGS.decode, "--kiss", "127.0.0.1:" + ARGS.tnc_port, "--sids",
                               self.server.url + "api/telemetry/"] + DIREWOLF_STATION,
                              env=env, capture_output=True, timeout=80)
        if live.returncode != 0:
            raise RuntimeError("corvane-decode --kiss --sids: " + live.stderr.decode("latin-1"))

    def open_browser(self):
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for flag in ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--user-data-dir=" + os.path.join(self.work, "chromium-profile"), "--window-size=1366,768",
                     "--lang=en-GB"]:
            options.add_argument(flag)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        shutil.rmtree(os.path.join(self.work, "chromium-profile"), ignore_errors=True)
        return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)

    def close(self):
        try:
            self.browser.quit()
        finally:
            self.server.stop()


def setUpModule():
    global WORLD
    WORLD = World()


def tearDownModule():
    if WORLD:
        WORLD.close()


def wait(condition, seconds=15, message=""):
    try:
        return WebDriverWait(WORLD.browser, seconds, poll_frequency=0.1).until(lambda _: condition())
    except TimeoutException:
        raise AssertionError("timed out: " + message)


ROWS_JS = """
return [...document.querySelectorAll('#panels .row')].map(r => ({
  channel: Number(r.dataset.channel), hidden: r.hidden,
  panel: r.closest('.panel').querySelector('h3').textContent,
  caption: r.querySelector('.caption').textContent, value: r.querySelector('.value').textContent,
  unit: r.querySelector('.unit').textContent, time: r.querySelector('.age').dateTime,
  age: r.querySelector('.age').textContent, stale: r.classList.contains('stale')}));
"""


class DashboardCase(unittest.TestCase):
    def setUp(self):
        self.b = WORLD.browser
        self.server = WORLD.server

    def load(self, address=""):
        # A new document each time: going to the same page with another #... only scrolls.
        self.b.get("about:blank")
        self.b.get(self.server.url + address)
        wait(lambda: self.b.execute_script("return performance.getEntriesByName('latest-shown').length") == 1,
             message="latest values shown")

    def rows(self):
        return {r["channel"]: r for r in self.b.execute_script(ROWS_JS)}

    def assert_rows_equal_latest(self):
        latest = self.server.json("api/latest")
        rows = self.rows()
        for v in latest:
            row = rows[v["channel"]]
            self.assertEqual((row["caption"], row["value"], row["unit"]), (v["caption"], v["text"], v["unit"]),
                             "channel %d" % v["channel"])
            self.assertAlmostEqual(iso_to_epoch(row["time"]), iso_to_epoch(v["time"]), places=3)
            self.assertFalse(row["hidden"])
        for n in set(rows) - {v["channel"] for v in latest}:
            self.assertEqual(rows[n]["value"], "—", "channel %d holds no sample" % n)
        return latest

    def strips(self):
        return self.b.execute_script("""
          return [...document.querySelectorAll('#strips .strip')].map(s => ({
            channel: Number(s.dataset.channel), data: s.uplot.data.map(a => Array.from(a))}));""")

    def series_of_shown_span(self):
        href = self.b.find_element(By.ID, "download-csv").get_attribute("href")
        body, headers = self.server.get(href)
        self.assertTrue(headers["Content-Type"].startswith("text/csv"))
        return list(csv.DictReader(io.StringIO(body.decode("utf-8"), newline="")))

    def assert_plot_equals_series(self, kinds):
        """The strips' points are the samples of /api/series for the span and channels shown
        (the page's own CSV link), each at its time, text channels at their changes."""
        rows = self.series_of_shown_span()
        self.assertTrue(rows, "the span holds samples")
        for strip in self.strips():
            mine = [r for r in rows if int(r["channel"]) == strip["channel"]]
            x, y = strip["data"][0], strip["data"][1]
            drawn = [(t, v) for t, v in zip(x, y) if v is not None]
            if kinds[strip["channel"]] == "text":
                # A state timeline: the samples where the text changes, and their texts.
                changes = []
                for r in mine:
                    text = r.get("text") or r["value"]
                    if not changes or changes[-1][1] != text:
                        changes.append((iso_to_epoch(r["time_utc"]), text))
                texts = self.b.execute_script(
                    "return document.querySelector('.strip[data-channel=\"%d\"]').uplot.series[1].value("
                    "null, 1, 1, arguments[0])" % strip["channel"], len(changes) - 1)
                self.assertEqual([int(t) for t in x], [t for t, _ in changes])
                self.assertEqual(texts, changes[-1][1])
                continue
            expected = [(iso_to_epoch(r["time_utc"]), float(r["value"])) for r in mine]
            self.assertEqual(len(drawn), len(expected), "channel %d" % strip["channel"])
            # The series holds the capture's times, to the second; the plot the frames' own.
            self.assertEqual([(int(t), v) for t, v in drawn], expected, "channel %d" % strip["channel"])
        return rows


class NowTest(DashboardCase):
    def test_latest_values_equal_the_api_panel_by_panel(self):
        self.load()
        latest = self.assert_rows_equal_latest()
        self.assertGreater(len(latest), 50, "the pass filled most channels")
        # Panels in the catalogue's order, rows in it within each panel.
        channels = self.server.json("api/channels")
        rows = self.b.execute_script(ROWS_JS)
        self.assertEqual([r["channel"] for r in rows], [c["channel"] for c in channels])
        shown = [c["panel"] for c in channels if c["panel"]]
        self.assertEqual([r["panel"] for r in rows if r["panel"] in shown], shown)
        # The ages of values from a pass received a moment ago and of the imported 2017 pass;
        # another case posts frames an hour ahead, which say so.
        ages = {r["age"].split(" ", 1)[1] for r in rows if r["age"] and not r["age"].startswith("in ")}
        self.assertTrue(ages <= {"s ago", "min ago", "d ago"}, ages)

    def test_a_posted_frame_shows_without_reload_and_dims_the_older_values(self):
        self.load()
        wait(lambda: self.b.find_element(By.ID, "stream").get_attribute("data-state") == "live", message="stream live")
        before = {v["channel"]: v for v in self.server.json("api/latest")}
        self.b.execute_script("window.notReloaded = true")
        # An hour after the newest frame: a new pass, so everything it does not carry is older.
        newest = max(iso_to_epoch(v["time"]) for v in before.values())
        when = datetime.datetime.fromtimestamp(newest + 3600, datetime.timezone.utc)
        self.assertEqual(self.server.post("PA3QRS", when.strftime("%Y-%m-%dT%H:%M:%S.250Z"), WORLD.spare[0]), 201)
        after = {v["channel"]: v for v in self.server.json("api/latest")}
        changed = {n for n, v in after.items() if v != before.get(n)}
        self.assertTrue(changed)
        wait(lambda: all(abs(iso_to_epoch(self.rows()[n]["time"]) - iso_to_epoch(after[n]["time"])) < 0.001
                         for n in changed), message="the new frame's values on the page")
        self.assertTrue(self.b.execute_script("return window.notReloaded === true"))
        self.assert_rows_equal_latest()
        rows = self.rows()
        for n, v in after.items():
            self.assertEqual(rows[n]["stale"], n not in changed, "channel %d" % n)

    def test_the_lost_event_stream_is_said_and_so_is_its_return(self):
        self.load()
        status = self.b.find_element(By.ID, "stream")
        wait(lambda: status.get_attribute("data-state") == "live", message="stream live")
        self.server.stop()
        try:
            wait(lambda: status.get_attribute("data-state") == "lost", message="stream said lost")
            self.assertIn("lost", status.text)
        finally:
            self.server.start()
        wait(lambda: status.get_attribute("data-state") == "live", 30, message="stream said back")
        self.assertIn("again", status.text)
        # And it carries frames again.
        newest = max(iso_to_epoch(v["time"]) for v in self.server.json("api/latest"))
        when = datetime.datetime.fromtimestamp(newest + 60, datetime.timezone.utc)
        self.server.post("PA3QRS", when.strftime("%Y-%m-%dT%H:%M:%SZ"), WORLD.spare[1])
        wait(lambda: self.rows_match_latest(), message="values after the stream came back")

    def rows_match_latest(self):
        try:
            self.assert_rows_equal_latest()
            return True
        except AssertionError:
            return False


class HistoryTest(DashboardCase):
    def pick(self, text):
        search = self.b.find_element(By.ID, "channel-search")
        search.send_keys(text)
        wait(lambda: self.b.find_element(By.ID, "channel-matches").is_displayed(), message="matches for " + text)
        search.send_keys(Keys.ARROW_DOWN, Keys.ENTER)

    def drawn(self, before):
        wait(lambda: (self.b.find_element(By.ID, "strips").get_attribute("data-drawn") or "0") != before,
             message="the plot drawn")
        return self.b.find_element(By.ID, "strips").get_attribute("data-drawn")

    def test_picked_channels_over_a_preset_and_a_dragged_span_plot_the_series(self):
        self.load("#channels=888&span=all")
        kinds = {c["channel"]: c["kind"] for c in self.server.json("api/channels")}
        drawn = self.drawn("0")
        # Found by number and by caption, picked with the keyboard alone.
        for term in ["962", "rx upt"]:
            self.pick(term)
            drawn = self.drawn(drawn)
        self.assertEqual([s["channel"] for s in self.strips()], [888, 962, 966])
        self.assertIn("channels=888,962,966", self.b.current_url)
        self.assert_plot_equals_series(kinds)

        self.b.find_element(By.CSS_SELECTOR, "[data-preset=pass]").click()
        drawn = self.drawn(drawn)
        whole_pass = self.assert_plot_equals_series(kinds)

        over = self.b.find_element(By.CSS_SELECTOR, ".strip[data-channel='888'] .u-over")
        w = over.size["width"]
        ActionChains(self.b).move_to_element_with_offset(over, -w // 2 + w // 5, 0).click_and_hold() \
            .move_by_offset(w * 3 // 5, 0).release().perform()
        self.drawn(drawn)
        self.assertIn("from=", self.b.current_url)
        part = self.assert_plot_equals_series(kinds)
        self.assertLess(len(part), len(whole_pass))
        self.assertTrue(self.b.find_element(By.CSS_SELECTOR, "[data-preset=pass]").get_attribute("aria-pressed")
                        == "false")

        # The capture link gives the span's frames as the API gives them.
        kss = self.b.find_element(By.ID, "download-kss").get_attribute("href")
        self.assertTrue(urllib.parse.urlparse(kss).path.endswith("/api/frames.kss"))
        self.assertIn("from=", kss)


class StationsTest(DashboardCase):
    def station_rows(self):
        return self.b.execute_script(
            "return [...document.querySelectorAll('#station-table tbody tr')].map(r => r.cells[0].textContent)")

    def test_a_hostile_callsign_stays_text_and_the_table_sorts(self):
        # A frame of its own within the imported 2017 pass, beside the imported one's: the
        # stations table and that pass name both senders.
        self.assertEqual(self.server.post(XSS_POSTED, "2017-06-26T16:00:01.500Z", WORLD.spare[2]), 201)
        self.load("#channels=888&span=all")
        wait(lambda: {XSS_POSTED, XSS_IMPORTED} <= set(self.station_rows()), message="the callsigns in the table")
        self.assertEqual(self.b.execute_script("return document.querySelectorAll('img').length"), 0)
        with self.assertRaises(NoAlertPresentException):
            self.b.switch_to.alert.text
        wait(lambda: XSS_POSTED in self.b.find_element(By.ID, "pass-table").text
             and XSS_IMPORTED in self.b.find_element(By.ID, "pass-table").text, message="the passes name them")

        stations = self.server.json("api/stations")
        by = lambda key, rev: [s["callsign"] for s in sorted(stations, key=lambda s: (-s[key] if rev else s[key],
                                                                                         s["callsign"]))]
        self.assertEqual(self.station_rows(), by("receptions", True))
        button = self.b.find_element(By.CSS_SELECTOR, "[data-sort=first_reports]")
        button.send_keys(Keys.ENTER)
        self.assertEqual(self.station_rows(), by("first_reports", True))
        button.send_keys(Keys.ENTER)
        self.assertEqual(self.station_rows(), by("first_reports", False))
        header = button.find_element(By.XPATH, "..")
        self.assertEqual(header.get_attribute("aria-sort"), "ascending")


CONTRAST_JS = """
const lum = c => { const [r, g, b] = c.match(/[\\d.]+/g).slice(0, 3).map(Number).map(v => v / 255)
  .map(v => v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4)); return 0.2126*r + 0.7152*g + 0.0722*b; };
const alpha = c => { const p = c.match(/[\\d.]+/g); return p.length > 3 ? Number(p[3]) : 1; };
const background = e => { for (; e; e = e.parentElement) { const c = getComputedStyle(e).backgroundColor;
  if (alpha(c) > 0) return c; } return 'rgb(255, 255, 255)'; };
const bad = [];
const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
for (let n; (n = walker.nextNode());) {
  const e = n.parentElement;
  if (!n.textContent.trim() || !e.checkVisibility() || e.closest('.u-legend .u-marker')) continue;
  const s = getComputedStyle(e);
  const a = lum(s.color), b = lum(background(e));
  const ratio = (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
  const large = parseFloat(s.fontSize) >= 24 || (parseFloat(s.fontSize) >= 18.66 && Number(s.fontWeight) >= 700);
  if (ratio < (large ? 3 : 4.5)) bad.push(n.textContent.trim().slice(0, 30) + ': ' + ratio.toFixed(2));
}
return bad;
"""


class PageTest(DashboardCase):
    def test_strict_policy_keeps_the_page_working(self):
        _, headers = self.server.get("")
        self.assertIn("script-src 'self'", headers["Content-Security-Policy"])
        self.b.get_log("browser")
        self.load("#channels=888,966&span=all")
        wait(lambda: self.b.find_element(By.ID, "strips").get_attribute("data-drawn"), message="the plot drawn")
        problems = [e["message"] for e in self.b.get_log("browser") if e["level"] in ("SEVERE", "WARNING")]
        self.assertEqual(problems, [])

    def test_controls_are_reached_by_keyboard_and_text_passes_aa_contrast(self):
        self.load("#channels=888&span=all")
        wait(lambda: self.b.find_element(By.ID, "strips").get_attribute("data-drawn"), message="the plot drawn")
        self.b.find_element(By.TAG_NAME, "body").click()
        reached = set()
        for _ in range(40):
            ActionChains(self.b).send_keys(Keys.TAB).perform()
            reached.add(self.b.execute_script(
                "const e = document.activeElement; return e.dataset.preset || e.dataset.sort || e.id || e.textContent"))
        self.assertTrue({"pass", "24h", "7d", "30d", "all", "channel-search", "download-csv", "download-kss",
                         "receptions", "first_reports", "last_heard"} <= reached, reached)
        self.assertEqual(self.b.execute_script(CONTRAST_JS), [])

    def test_screenshots_at_desktop_and_phone_width(self):
        for width, height in [(1366, 768), (390, 844)]:
            self.b.set_window_size(width, height)
            self.load("#channels=888,962,966&span=pass")
            wait(lambda: self.b.find_element(By.ID, "strips").get_attribute("data-drawn"), message="plot drawn")
            # Readable without sideways scrolling: wide tables scroll inside their own box.
            inner = self.b.execute_script("return document.documentElement.clientWidth")
            self.assertLessEqual(self.b.execute_script("return document.documentElement.scrollWidth"), inner)
            self.assertEqual(self.b.execute_script(CONTRAST_JS), [])
            self.b.save_screenshot(os.path.join(WORLD.work, "dashboard-%d.png" % width))
        self.b.set_window_size(1366, 768)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    for name in ["server", "decode", "gen", "tnc-port", "work"]:
        parser.add_argument("--" + name, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
