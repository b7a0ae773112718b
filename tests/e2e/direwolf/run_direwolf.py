#!/usr/bin/env python3
"""Runs a KISS client against Dire Wolf, a real TNC, fed a generated pass.

usage: run_direwolf.py [options] LINES.txt -- CLIENT [ARG...]

LINES.txt holds gen_packets lines ("SRC>DEST:info", <0xNN> for any byte), as
`corvane-gen --tnc LINES.txt ...` writes them. The run:

 1. turns the lines into 9600 bd audio with gen_packets, in a work folder
    (a line longer than gen_packets reads is an error, not a cut frame);
 2. starts Dire Wolf on a free TCP port with a configuration written there:
    audio from its standard input, no sound output, KISS on that port, no AGW
    port, no beacons, no digipeating; its output goes to direwolf.log;
 3. waits (polling, bounded) until Dire Wolf itself listens on the port; when
    the port was taken meanwhile, it starts again on another one;
 4. starts CLIENT, with "@PORT@" in its arguments replaced by the port and
    DIREWOLF_KISS_PORT set in its environment, and waits until Dire Wolf has
    accepted its connection (--clients N: N connections);
 5. only then writes the audio to Dire Wolf's standard input, which it
    decodes faster than real time. Dire Wolf exits as soon as its input ends,
    dropping the frames it has decoded but not yet handed over, so the input
    stays open until Dire Wolf's log lists every frame of the pass (or none
    came for a while), then a little longer, as a receiver goes on hearing
    after a pass, and is closed: Dire Wolf exits and closes the connection;
 6. waits for the client to end.

Exit status: the client's (128+N when a signal N ended it), 124 when the run
took longer than --timeout, 125 when the run itself failed (gen_packets,
Dire Wolf, the client ending before it connected). The work folder is removed
after a run whose client succeeded, and kept (its path printed) otherwise, or
always with --keep or --workdir. Dire Wolf and the client run in process
groups of their own, which are killed whatever happens, also when this script
is interrupted; both die with it if it is killed outright.
"""

import argparse
import ctypes
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import wave

EXIT_TIMEOUT = 124
EXIT_FAILED = 125

# gen_packets reads each line into a 400-byte buffer and cuts longer ones
# without a word, reading their rest as a line of its own.
LINE_LIMIT = 398

START_SECONDS = 10  # Dire Wolf listens within milliseconds; a client connects about as quickly
QUIET_SECONDS = 5  # no new frame for this long after the whole pass went in: the rest is lost
# Dire Wolf logs a frame just before it hands it to its KISS clients; after
# the last one is logged, the input stays open this long, so that the hand-over
# is done before Dire Wolf exits.
LINGER_SECONDS = 0.3

# A received frame in Dire Wolf's log: "[0.4] SRC>DEST:info", channel and decoder in brackets.
FRAME_LINE = re.compile(rb"^\[\d+(?:\.\d+)?\] ", re.MULTILINE)

PR_SET_PDEATHSIG = 1
LISTEN, ESTABLISHED = "0A", "01"


class RunFailed(Exception):
    def __init__(self, status, message):
        super().__init__(message)
        self.status = status


def say(message):
    print(f"run_direwolf: {message}", file=sys.stderr, flush=True)


def polls():
    """Sleeps for a poll loop: short at first, since the awaited thing mostly comes
    quickly, then longer, so that a slow one does not cost a core."""
    delay = 0.002
    while True:
        yield
        time.sleep(delay)
        delay = min(delay * 2, 0.05)


def die_with_parent():
    """In the child before exec: when this script dies, even by SIGKILL, so does the child."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def count_frames(path):
    """The frame lines of a gen_packets file; a line that gen_packets would cut is an error."""
    frames = 0
    with open(path, "rb") as f:
        for number, raw in enumerate(f, 1):
            text = raw.rstrip(b"\n")
            if len(text) > LINE_LIMIT:
                raise RunFailed(EXIT_FAILED, f"{path}:{number}: {len(text)} characters; gen_packets reads "
                                f"at most {LINE_LIMIT} and would cut the frame short")
            if text and not text.startswith(b"#"):  # gen_packets skips comments
                frames += 1
    return frames


def make_audio(gen_packets, lines, work, baud, rate):
    """(samples, seconds): raw 16-bit mono samples of the pass, as a sound card delivers them,
    without the file's header."""
    wav = os.path.join(work, "pass.wav")
    log_path = os.path.join(work, "gen_packets.log")
    with open(log_path, "wb") as log:
        status = subprocess.call([gen_packets, "-B", str(baud), "-r", str(rate), "-o", wav, lines],
                                 stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
    with open(log_path, "rb") as log:
        rejected = [line for line in log.read().decode("latin-1").splitlines() if "not valid" in line]
    if status != 0 or rejected or not os.path.exists(wav):
        raise RunFailed(EXIT_FAILED, f"gen_packets failed (status {status}) {' / '.join(rejected)[:300]}")
    with wave.open(wav, "rb") as w:
        if w.getnchannels() != 1 or w.getsampwidth() != 2 or w.getframerate() != rate:
            raise RunFailed(EXIT_FAILED, f"gen_packets wrote unexpected audio: {w.getparams()}")
        return w.readframes(w.getnframes()), w.getnframes() / rate


def free_port():
    """A port free now, among those Dire Wolf takes (it replaces one above 49151 by its
    default, 8001) and below the range the system picks for outgoing connections."""
    for _ in range(100):
        port = random.randint(20000, 32767)
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
            try:
                s.bind(("", port))  # Dire Wolf listens on every interface, so look there
                return port
            except OSError:
                continue
    raise RunFailed(EXIT_FAILED, "no free port between 20000 and 32767")


def tcp_states(pid, port):
    """States (hex, as the kernel lists them) of the TCP sockets on local `port` that
    process `pid` holds: its listening socket, and the connections it has accepted."""
    inodes = set()
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                target = os.readlink(f"/proc/{pid}/fd/{fd}")
            except OSError:
                continue
            if target.startswith("socket:["):
                inodes.add(target[8:-1])
    except OSError:
        return []
    states = []
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                next(f)
                for line in f:
                    fields = line.split()
                    if int(fields[1].rsplit(":", 1)[1], 16) == port and fields[9] in inodes:
                        states.append(fields[3])
        except OSError:
            pass
    return states


def stop(process):
    """Ends a child's whole process group: politely, then for sure."""
    if process is None:
        return
    for sig, grace in ((signal.SIGTERM, 2.0), (signal.SIGKILL, 5.0)):
        try:
            os.killpg(process.pid, sig)
        except (ProcessLookupError, PermissionError):
            pass
        try:
            process.wait(timeout=grace)
            return
        except subprocess.TimeoutExpired:
            continue


class Run:
    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.log_path = os.path.join(work, "direwolf.log")
        self.direwolf = None
        self.client = None
        self.port = None
        self.deadline = time.monotonic() + args.timeout
        self.done = threading.Event()  # the client ended: the feeder stops
        self.listed = 0  # frames Dire Wolf's log listed when the input was closed
        self.all_listed = None  # when the log listed the last frame

    def remaining(self):
        return self.deadline - time.monotonic()

    def check_time(self, what):
        if self.remaining() <= 0:
            raise RunFailed(EXIT_TIMEOUT, f"timed out after {self.args.timeout:g} s {what}")

    def direwolf_log(self):
        try:
            with open(self.log_path, "rb") as f:
                return f.read()
        except OSError:
            return b""

    def start_direwolf(self):
        for _ in range(5):
            self.port = free_port()
            conf = os.path.join(self.work, "direwolf.conf")
            with open(conf, "w") as f:
                f.write(f"""# One run of run_direwolf.py: audio from standard input, decoded on channel 0.
ADEVICE stdin null
ARATE {self.args.rate}
ACHANNELS 1
CHANNEL 0
MODEM {self.args.baud}
# Frames with a bad check sequence are dropped, never repaired.
FIX_BITS 0
AGWPORT 0
KISSPORT {self.port}
""")
            with open(self.log_path, "wb") as log:
                self.direwolf = subprocess.Popen(
                    [self.args.direwolf, "-c", conf, "-t", "0", "-q", "hd"], stdin=subprocess.PIPE,
                    stdout=log, stderr=subprocess.STDOUT, cwd=self.work, start_new_session=True,
                    preexec_fn=die_with_parent)
            bound = time.monotonic() + START_SECONDS
            for _ in polls():
                if LISTEN in tcp_states(self.direwolf.pid, self.port):
                    return
                # Without its port Dire Wolf goes on running, just without a KISS server.
                text = self.direwolf_log()
                if b"Bind failed" in text:
                    break  # taken since we looked: another one
                if b"Invalid port" in text:
                    raise RunFailed(EXIT_FAILED, f"Dire Wolf refused KISS port {self.port}")
                if self.direwolf.poll() is not None:
                    raise RunFailed(EXIT_FAILED, f"Dire Wolf ended at start (status {self.direwolf.returncode})")
                self.check_time("waiting for Dire Wolf to listen")
                if time.monotonic() > bound:
                    raise RunFailed(EXIT_FAILED, f"Dire Wolf did not listen on port {self.port} in {START_SECONDS} s")
            stop(self.direwolf)
            self.direwolf = None
        raise RunFailed(EXIT_FAILED, "no port that Dire Wolf could listen on")

    def start_client(self):
        command = [arg.replace("@PORT@", str(self.port)) for arg in self.args.client]
        env = dict(os.environ, DIREWOLF_KISS_PORT=str(self.port))
        try:
            self.client = subprocess.Popen(command, stdin=subprocess.DEVNULL, env=env, start_new_session=True,
                                           preexec_fn=die_with_parent)
        except OSError as e:
            raise RunFailed(EXIT_FAILED, f"cannot start the client {command[0]}: {e}")
        # Audio fed before Dire Wolf accepted the connection would hand its frames to nobody.
        bound = time.monotonic() + START_SECONDS
        for _ in polls():
            if tcp_states(self.direwolf.pid, self.port).count(ESTABLISHED) >= self.args.clients:
                return
            if self.client.poll() is not None:
                raise RunFailed(EXIT_FAILED, f"the client ended (status {self.client.returncode}) before it connected")
            if self.direwolf.poll() is not None:
                raise RunFailed(EXIT_FAILED, f"Dire Wolf ended (status {self.direwolf.returncode}) "
                                "before the client connected")
            self.check_time("waiting for the client to connect")
            if time.monotonic() > bound:
                raise RunFailed(EXIT_FAILED, f"no client connection within {START_SECONDS} s")

    def feed(self, audio, frames):
        """Starts writing the pass to Dire Wolf in a thread of its own, so that the client's
        end and the time limit are watched meanwhile."""
        def write():
            stdin = self.direwolf.stdin
            try:
                view = memoryview(audio)
                for at in range(0, len(view), 1 << 16):
                    if self.done.is_set():
                        break
                    stdin.write(view[at:at + (1 << 16)])
                stdin.flush()
                self.wait_listed(frames)
                self.done.wait(LINGER_SECONDS)
            except (BrokenPipeError, ValueError, OSError):
                pass  # Dire Wolf is gone; what the client got shows the rest
            finally:
                try:
                    stdin.close()
                except (BrokenPipeError, OSError):
                    pass
        feeder = threading.Thread(target=write, daemon=True)
        feeder.start()
        return feeder

    def wait_listed(self, frames):
        """Waits until Dire Wolf's log lists `frames` frames, or lists no new one for a while."""
        with open(self.log_path, "rb") as log:
            carry = b""
            quiet_since = time.monotonic()
            for _ in polls():
                # Read on from where the last look ended: a long pass makes a long log.
                chunk = carry + log.read()
                cut = chunk.rfind(b"\n") + 1
                carry = chunk[cut:]
                found = len(FRAME_LINE.findall(chunk[:cut]))
                if found:
                    self.listed += found
                    quiet_since = time.monotonic()
                if self.listed >= frames:
                    self.all_listed = time.monotonic()
                    return
                if self.done.is_set() or self.direwolf.poll() is not None:
                    return
                if time.monotonic() - quiet_since > QUIET_SECONDS or self.remaining() <= 0:
                    return

    def wait_client(self):
        try:
            status = self.client.wait(timeout=max(self.remaining(), 0))
        except subprocess.TimeoutExpired:
            raise RunFailed(EXIT_TIMEOUT, f"timed out after {self.args.timeout:g} s waiting for the client to end")
        finally:
            self.done.set()
        return 128 - status if status < 0 else status

    def wait_direwolf(self):
        try:
            return self.direwolf.wait(timeout=max(self.remaining(), 1))
        except subprocess.TimeoutExpired:
            return None

    def cleanup(self):
        self.done.set()
        stop(self.client)
        stop(self.direwolf)


def parse(argv):
    split = argv.index("--") if "--" in argv else len(argv)
    parser = argparse.ArgumentParser(
        prog="run_direwolf.py", usage="%(prog)s [options] LINES.txt -- CLIENT [ARG...]",
        description=__doc__.split("\n\n")[0])
    parser.add_argument("lines", metavar="LINES.txt", help="gen_packets lines of the pass")
    parser.add_argument("--timeout", type=float, default=60, help="seconds for the whole run (default 60)")
    parser.add_argument("--clients", type=int, default=1, help="connections to await before feeding (default 1)")
    parser.add_argument("--workdir", help="work folder (kept); default: a fresh temporary one")
    parser.add_argument("--keep", action="store_true", help="keep the work folder after a good run too")
    parser.add_argument("--baud", type=int, default=9600, help="bits per second (default 9600)")
    parser.add_argument("--rate", type=int, default=48000, help="audio samples per second (default 48000)")
    parser.add_argument("--direwolf", default="direwolf", help="the program to run (default: direwolf)")
    parser.add_argument("--gen-packets", default="gen_packets", help="the program to run (default: gen_packets)")
    args = parser.parse_args(argv[:split])
    args.client = argv[split + 1:]
    if not args.client:
        parser.error("no client command after --")
    return args


def main(argv):
    args = parse(argv)
    for tool in (args.direwolf, args.gen_packets):
        if shutil.which(tool) is None:
            say(f"{tool} not found (Debian package direwolf; scripts/setup installs it)")
            return EXIT_FAILED

    # A signal ends the run through the same clean-up as any failure.
    def interrupted(sig, _frame):
        raise RunFailed(128 + sig, f"ended by signal {sig}")
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, interrupted)

    if args.workdir:
        os.makedirs(args.workdir, exist_ok=True)
        work = os.path.abspath(args.workdir)
    else:
        work = tempfile.mkdtemp(prefix="direwolf-run.")
    run = Run(args, work)
    status = EXIT_FAILED
    try:
        frames = count_frames(args.lines)
        audio, seconds = make_audio(args.gen_packets, args.lines, work, args.baud, args.rate)
        run.start_direwolf()
        run.start_client()
        started = time.monotonic()
        feeder = run.feed(audio, frames)
        status = run.wait_client()
        took = time.monotonic() - started
        feeder.join(timeout=max(run.remaining(), 1))
        direwolf_status = run.wait_direwolf()
        say(f"{frames} frames in {seconds:.1f} s of {args.baud} bd audio; the client ended {took:.2f} s "
            f"after the first sample, with status {status}; Dire Wolf ended with status {direwolf_status}")
        if run.all_listed is not None:
            decoded = run.all_listed - started
            say(f"Dire Wolf decoded the pass in {decoded:.2f} s: {frames / decoded:.0f} frames/s, "
                f"{seconds / decoded:.1f} x real time")
        else:
            say(f"Dire Wolf listed {run.listed} of the {frames} frames in its log")
    except RunFailed as e:
        say(str(e))
        status = e.status
    finally:
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(sig, signal.SIG_IGN)  # the clean-up runs to its end
        run.cleanup()
        if status == 0 and not args.keep and not args.workdir:
            shutil.rmtree(work, ignore_errors=True)
        elif status != 0:
            say(f"kept {work} (direwolf.log, gen_packets.log, direwolf.conf, pass.wav)")
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
