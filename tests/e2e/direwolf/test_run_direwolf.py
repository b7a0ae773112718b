"""What run_direwolf.py promises its callers, with Dire Wolf and small Python clients: the
audio waits for a slow client, the client's status comes back, failures and the time limit
keep the logs, and no process is left behind, also when the harness itself is ended."""

import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import uuid

HARNESS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "run_direwolf.py")
FRAMES = 5
LINES = "".join(f"QX0ZZ-1>CQTLM{n}:harness test {n}\n" for n in range(FRAMES))

# Client code run by `python3 -c`; its arguments are a token that marks its processes and the
# exit status it ends with.
CONNECT = ("import os, socket, sys\n"
           "s = socket.create_connection(('localhost', int(os.environ['DIREWOLF_KISS_PORT'])))\n")
READ_ALL = CONNECT + ("data = b''\n"
                      "while chunk := s.recv(4096):\n"
                      "    data += chunk\n"
                      f"sys.exit(int(sys.argv[2]) if data.count(b'\\xc0') == 2 * {FRAMES} else 99)\n")
SLOW_READ_ALL = "import time\ntime.sleep(1)\n" + READ_ALL
HANG = CONNECT + "print('connected', flush=True)\nimport time\nwhile True:\n    time.sleep(60)\n"
NEVER_CONNECT = "import sys\nsys.exit(0)\n"


class Harness(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="harness-test.")
        self.token = f"harness-test-{uuid.uuid4().hex}"
        self.lines = os.path.join(self.tmp, "pass.txt")
        with open(self.lines, "w") as f:
            f.write(LINES)

    def tearDown(self):
        # Whatever a failed test left running of its own, by process id.
        for line in self.processes():
            try:
                os.kill(int(line.split(":")[0]), signal.SIGKILL)
            except OSError:
                pass
        shutil.rmtree(self.tmp, ignore_errors=True)

    def start(self, client, *options, status=0):
        # The harness's work folder lands in self.tmp, so Dire Wolf's command line names it.
        env = dict(os.environ, TMPDIR=self.tmp)
        return subprocess.Popen(
            [sys.executable, HARNESS, *options, self.lines, "--", sys.executable, "-c", client, self.token, str(status)],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)

    def run_harness(self, client, *options, status=0):
        harness = self.start(client, *options, status=status)
        out, err = harness.communicate(timeout=60)
        return harness.returncode, err.decode()

    def processes(self):
        """Processes whose command line names this test's folder or token: Dire Wolf, the client."""
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    cmdline = f.read().decode(errors="replace")
            except OSError:
                continue
            if (self.token in cmdline or self.tmp in cmdline) and int(pid) != os.getpid():
                found.append(f"{pid}: {cmdline.replace(chr(0), ' ')[:120]}")
        return found

    def assert_none_left(self, within=0.0):
        deadline = time.monotonic() + within
        while self.processes() and time.monotonic() < deadline:
            time.sleep(0.05)  # a SIGKILL from the kernel takes its moment
        self.assertEqual(self.processes(), [])

    def kept_folder(self, err):
        kept = [line.split("kept ", 1)[1].split(" (")[0] for line in err.splitlines() if " kept " in line]
        self.assertEqual(len(kept), 1, err)
        return kept[0]

    def wait_connected(self, harness):
        ready, _, _ = select.select([harness.stdout], [], [], 30)
        self.assertTrue(ready, "the client never said it connected")
        self.assertEqual(harness.stdout.readline(), b"connected\n")

    def test_audio_waits_for_a_slow_client_which_gets_every_frame(self):
        status, err = self.run_harness(SLOW_READ_ALL, status=0)
        self.assertEqual(status, 0, err)
        self.assertEqual(os.listdir(self.tmp), ["pass.txt"], "a good run leaves no work folder")
        self.assert_none_left()

    def test_the_clients_status_comes_back_and_the_logs_stay(self):
        status, err = self.run_harness(READ_ALL, status=7)
        self.assertEqual(status, 7, err)
        self.assertTrue(os.path.isfile(os.path.join(self.kept_folder(err), "direwolf.log")))
        self.assert_none_left()

    def test_a_client_that_never_connects_fails_the_run(self):
        status, err = self.run_harness(NEVER_CONNECT)
        self.assertEqual(status, 125, err)
        self.assertIn("before it connected", err)
        self.assert_none_left()

    def test_a_line_gen_packets_would_cut_is_refused(self):
        with open(self.lines, "a") as f:
            f.write("QX0ZZ-1>CQTLM0:" + "x" * (399 - 15) + "\n")
        status, err = self.run_harness(READ_ALL)
        self.assertEqual(status, 125, err)
        self.assertIn(f"pass.txt:{FRAMES + 1}: 399 characters", err)

    def test_the_time_limit_ends_a_hanging_client(self):
        status, err = self.run_harness(HANG, "--timeout", "3")
        self.assertEqual(status, 124, err)
        self.assertIn("timed out", err)
        self.assertTrue(os.path.isfile(os.path.join(self.kept_folder(err), "direwolf.log")))
        self.assert_none_left()

    def test_a_signal_to_the_harness_ends_everything(self):
        harness = self.start(HANG)
        self.wait_connected(harness)
        harness.send_signal(signal.SIGTERM)
        _, err = harness.communicate(timeout=30)
        self.assertEqual(harness.returncode, 128 + signal.SIGTERM, err)
        self.assert_none_left()

    def test_killing_the_harness_outright_takes_its_children_along(self):
        harness = self.start(HANG)
        self.wait_connected(harness)
        harness.kill()
        harness.wait(timeout=30)  # not its pipes: a client left behind would hold them open
        harness.stdout.close()
        harness.stderr.close()
        self.assert_none_left(within=10)


if __name__ == "__main__":
    unittest.main()
