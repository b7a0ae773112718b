#!/usr/bin/env python3
"""The measuring half of scripts/bench: runs each program on each capture under /usr/bin/time,
round after round, and prints the table of medians, ratios and growth.

    bench.py WORK BUILD WINDOW RUNS

WORK holds the captures big0k.kss, big20k.kss and big200k.kss; BUILD is the build folder;
WINDOW is the window program, or an empty argument when it did not build; RUNS is the number
of runs per median.
"""
import os, re, shutil, statistics, subprocess, sys, threading, time

work, build, runs = sys.argv[1], os.path.abspath(sys.argv[2]), int(sys.argv[4])
window = os.path.abspath(sys.argv[3]) if sys.argv[3] else ""
floor = os.path.join(build, "bench", "corvane-floor")
decode = os.path.join(build, "src", "cli", "corvane-decode")
sizes = ["0k", "20k", "200k"]
time_file = os.path.join(work, "time.txt")


def measure(argv, cwd, env=None, before=None, stdout_path=None):
    """One run under /usr/bin/time -v: (wall ms, peak RSS KiB), or None when it failed."""
    if before:
        before()
    # What earlier runs left to write goes to disk first: the reports' flush to disk would
    # otherwise wait for it, and a run would pay for the one before.
    os.sync()
    out = open(stdout_path or os.devnull, "wb")
    start = time.perf_counter()
    child = subprocess.Popen(["/usr/bin/time", "-v", "-o", time_file] + argv, cwd=cwd, env=env,
                             stdout=out, stderr=subprocess.DEVNULL)
    # A plain blocking wait: a wait with a timeout polls at growing intervals (up to 50 ms)
    # and rounds every time up to its next poll. A timer ends a run that hangs.
    guard = threading.Timer(120, child.kill)
    guard.start()
    returncode = child.wait()
    wall = (time.perf_counter() - start) * 1000
    guard.cancel()
    out.close()
    if returncode != 0:
        return None
    rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", open(time_file).read()).group(1))
    return wall, rss


class Row:
    """One program on one capture: its command and the runs measured so far."""

    def __init__(self, argv, cwd, **kw):
        self.argv, self.cwd, self.kw = argv, cwd, kw
        self.results = []
        self.failed = False

    def run(self):
        if self.failed:
            return
        r = measure(self.argv, self.cwd, **self.kw)
        if r is None:
            self.failed = True
        else:
            self.results.append(r)

    def wall(self):
        return None if self.failed or not self.results else statistics.median(r[0] for r in self.results)

    def best(self):
        return None if self.failed or not self.results else min(r[0] for r in self.results)

    def rss(self):
        return None if self.failed or not self.results else statistics.median(r[1] for r in self.results)


rows = {("true", ""): Row(["/bin/true"], work)}
for size in sizes:
    capture = os.path.join(work, "big%s.kss" % size)
    rows[("floor", size)] = Row([floor, capture], work)

    # corvane-decode writes its CSV beside the capture: it gets a folder of its own, and
    # every run starts from fresh output files, as a first decoding of a capture does.
    folder = os.path.join(work, "decode-" + size)
    os.makedirs(folder)
    local = shutil.copy(capture, folder)
    stdout_path = os.path.join(folder, "stdout.txt")

    def clean(paths=(stdout_path, local[:-len(".kss")] + ".csv")):
        for p in paths:
            if os.path.exists(p):
                os.remove(p)

    rows[("decoder", size)] = Row([decode, "--log", "--hex", "--csv", local], folder,
                                  before=clean, stdout_path=stdout_path)
    # The CSV export alone, and the time series beside it: every sample with its time, also
    # past the channels' cap, into a file of its own.
    series_path = os.path.join(folder, "series.csv")
    rows[("csv", size)] = Row([decode, "--csv", local], folder, before=clean)
    rows[("series", size)] = Row([decode, "--series", series_path, local], folder,
                                 before=lambda p=series_path: os.path.exists(p) and os.remove(p))
    if window:
        rows[("window", size)] = Row([window, "--bench-open", capture], work,
                                     env=dict(os.environ, QT_QPA_PLATFORM="offscreen"),
                                     stdout_path=os.path.join(work, "window-%s.txt" % size))

load = os.getloadavg()[0]
# The runs go round all programs in turn, so that a change in the machine's other work
# falls on every row alike. The first round warms file cache and loader and is not counted.
for round_ in range(runs + 1):
    for row in rows.values():
        row.run()
    if round_ == 0:
        for row in rows.values():
            row.results.clear()

reported = {}
for size in sizes:
    row = rows.get(("window", size))
    if row and not row.failed:
        said = re.search(r"\d+(?:\.\d+)?", open(row.kw["stdout_path"]).read())
        if said:
            reported[size] = float(said.group(0))
        else:
            row.failed = True  # a window without the switch prints no time

base = rows[("true", "")].wall()


def wall(name, size):
    row = rows.get((name, size))
    return row.wall() if row else None


def net(name, size):
    w = wall(name, size)
    return None if w is None else max(w - base, 0.001)


def ratio(a, b):
    return None if a is None or b is None else a / b


def fmt(v, spec):
    return "n/a" if v is None else format(v, spec)


print("Captures: corvane-gen --big --seed 7, none, 20,000 and 200,000 data frames (%s)" % ", ".join(
    "%.1f MB" % (os.path.getsize(os.path.join(work, "big%s.kss" % s)) / 1e6) for s in sizes))
print("decoder: corvane-decode --log --hex --csv, output to a temporary folder")
print("csv:     corvane-decode --csv;  series: corvane-decode --series FILE (the same folder)")
print("window:  corvane-decoder --bench-open, QT_QPA_PLATFORM=offscreen")
print("wall: median of %d runs, best: the fastest; net = wall - %.1f ms, what starting /bin/true" % (runs, base))
print("costs the same way.")
print("Load average before: %.2f, after: %.2f%s" % (load, os.getloadavg()[0], (
    "  (busy: other work shows up in the times)" if load > 1 else "")))
print()
print("%-9s %-6s %9s %9s %9s %10s" % ("program", "frames", "wall ms", "best ms", "net ms", "peak MiB"))
for name in ("floor", "decoder", "csv", "series", "window"):
    for size in sizes:
        row = rows.get((name, size))
        print("%-9s %-6s %9s %9s %9s %10s" % (name, size, fmt(wall(name, size), ".1f"),
                                               fmt(row and row.best(), ".1f"), fmt(net(name, size), ".1f"),
                                               fmt(row and row.rss() and row.rss() / 1024, ".1f")))
print()
print("ratios               net     wall")
for size in sizes[1:]:
    for a, b in (("decoder", "floor"), ("window", "decoder"), ("series", "csv")):
        print("  %-5s %-15s %6s %8s" % (size, a + "/" + b, fmt(ratio(net(a, size), net(b, size)), ".2f"),
                                        fmt(ratio(wall(a, size), wall(b, size)), ".2f")))
for name in ("floor", "decoder", "csv", "series", "window"):
    print("  200k/20k %-11s %6s %8s" % (name, fmt(ratio(net(name, "200k"), net(name, "20k")), ".2f"),
                                        fmt(ratio(wall(name, "200k"), wall(name, "20k")), ".2f")))


def grown(name, size):
    w, empty = wall(name, size), wall(name, "0k")
    return None if w is None or empty is None else max(w - empty, 0.001)


# Linear growth shows in the cost of the frames alone: the same program's run on an empty
# capture (start-up, Qt, fixed work of a run) taken off both sizes.
print("  growth, 200k/20k, less each program's run on an empty capture:")
for name in ("floor", "decoder", "csv", "series", "window"):
    print("           %-11s %6s" % (name, fmt(ratio(grown(name, "200k"), grown(name, "20k")), ".2f")))
print()
if reported:
    print("window's own count, from the Open run to channel 888 shown: " +
          ", ".join("%s %.0f ms" % (s, reported[s]) for s in sizes if s in reported))
    row = rows.get(("window", "200k"))
    if row and not row.failed:
        # After the open: selecting channels (888 holds 1000 samples) and the log's end.
        for line in open(row.kw["stdout_path"]).read().splitlines()[1:]:
            print("  200k, then " + line)
else:
    print("window: n/a (%s --bench-open did not run here)" % (window or build + "/src/ui/corvane-decoder"))

# The trend window on the big capture: ten channels ticked, pans at four zooms, the cursor.
trend = os.path.join(build, "bench", "corvane-trend-bench")
if window and os.path.exists(trend):
    print()
    print("trend window (corvane-trend-bench, 200k, offscreen):")
    result = subprocess.run([trend, os.path.join(work, "big200k.kss")], capture_output=True, text=True, timeout=600,
                            env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    for line in (result.stdout + result.stderr).splitlines():
        print("  " + line)
