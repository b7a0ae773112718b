#!/usr/bin/env python3
"""Live reception, measured: the part of scripts/bench after the table of file runs.

    bench_live.py WORK BUILD LIVE_BENCH RUNS

WORK holds big200k.kss; BUILD is the build folder; LIVE_BENCH is corvane-live-bench, or an
empty argument when the window did not build; RUNS is the number of runs per median.

1. corvane-decode --kiss --save, fed the 200,000 data frames of big200k.kss by
   corvane-tnc-replay as fast as the socket takes them: median wall time from the start of
   corvane-decode to its end (it ends when the replay closes the connection), frames a second,
   peak memory; every frame must be in the recorded capture and in the summary.
2. The window (corvane-live-bench, offscreen): the latency from a frame's last byte written
   to its value painted, at 20 frames a second, and the longest gap between turns of its
   event loop while the 200,000 frames come as a flood.
"""
import os, re, statistics, subprocess, sys

work, build, live_bench, runs = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3], int(sys.argv[4])
decode = os.path.join(build, "src", "cli", "corvane-decode")
replay = os.path.join(build, "bench", "corvane-tnc-replay")
capture = os.path.join(work, "big200k.kss")
frames = 200000


def replayed_run(recorded):
    """One corvane-decode --kiss run against a fresh replay: (wall ms, peak KiB, its stdout)."""
    if os.path.exists(recorded):
        os.remove(recorded)
    server = subprocess.Popen([replay, capture], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    port = server.stdout.readline().decode().strip()
    time_file = os.path.join(work, "time-live.txt")
    os.sync()
    result = subprocess.run(["/usr/bin/time", "-f", "%e %M", "-o", time_file, decode, "--kiss", "127.0.0.1:" + port,
                             "--save", recorded], capture_output=True, timeout=120)
    server.wait(timeout=60)
    wall, rss = open(time_file).read().split()
    if result.returncode != 0:
        sys.exit("bench_live: corvane-decode --kiss failed: " + result.stderr.decode("latin-1"))
    return float(wall) * 1000, int(rss), result.stdout


recorded = os.path.join(work, "live-recorded.kss")
results = [replayed_run(recorded) for _ in range(runs)]
walls = [r[0] for r in results]
wall = statistics.median(walls)
complete = all(b"data frames:   %d\n" % frames in r[2] for r in results)
again = subprocess.run([decode, recorded], capture_output=True).stdout
complete = complete and b"data frames:   %d\n" % frames in again
print()
print("live reception, %d frames replayed over TCP as fast as the socket allows (median of %d runs):" % (frames, runs))
print("  corvane-decode --kiss --save   %7.0f ms   %8.0f frames/s   peak %4.0f MiB   %s" % (
    wall, frames / (wall / 1000), statistics.median(r[1] for r in results) / 1024,
    "all recorded and decoded" if complete else "FRAMES MISSING"))

if live_bench:
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    out = subprocess.run([live_bench, "--frames", "200", capture], capture_output=True, env=env, timeout=300)
    for line in out.stdout.decode().splitlines():
        print("  window: " + line)
    if out.returncode != 0:
        print("  window: FAILED " + out.stderr.decode("latin-1")[-500:])
