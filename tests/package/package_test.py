"""The Debian package as Debian's own tools see it.

The package is built once (test_build, the fixture of the others) by CPack from the build
tree under test, into CORVANE_PACKAGE_DIR; the others look at it with dpkg-deb, lintian,
systemd-analyze, man and bash-completion, and run its programs from a scratch root made by
dpkg -x. What the package must hold is listed here by hand, from what a user of it expects.

    CORVANE_BUILD=... CORVANE_PACKAGE_DIR=... CORVANE_PROGRAMS="corvane-decode ..." \
        python3 -m unittest package_test
"""

import glob
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import urllib.request

BUILD = os.environ.get("CORVANE_BUILD", "build")
PACKAGE_DIR = os.environ.get("CORVANE_PACKAGE_DIR", os.path.join(BUILD, "package-test"))
PROGRAMS = os.environ.get("CORVANE_PROGRAMS", "corvane-decoder corvane-decode corvane-gen").split()
VERSION = os.environ.get("CORVANE_VERSION", "")
LIMIT = 600  # seconds; a safety net only


def run(*args, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=LIMIT, **kw)


def the_deb():
    debs = glob.glob(os.path.join(PACKAGE_DIR, "corvane_*.deb"))
    if len(debs) != 1:
        raise AssertionError("expected one package in %s, found %s" % (PACKAGE_DIR, debs))
    return debs[0]


def words_of(line):
    """COMP_WORDS as bash makes them: split at blanks, and at a colon, which is a word itself."""
    return re.findall(r":|[^\s:]+", line) + ([""] if line.endswith(" ") else [])


class Scratch:
    """The package unpacked into a folder of its own, as dpkg would install it."""

    def __enter__(self):
        self.root = tempfile.mkdtemp(prefix="corvane-deb-")
        subprocess.run(["dpkg-deb", "-x", the_deb(), self.root], check=True, timeout=LIMIT)
        return self.root

    def __exit__(self, *exc):
        shutil.rmtree(self.root, ignore_errors=True)


def expected_files():
    files = {
        "usr/share/doc/corvane/copyright",
        "usr/share/doc/corvane/changelog.gz",
        "lib/systemd/system/corvane-station.service",
        "usr/lib/sysusers.d/corvane.conf",
        "etc/corvane/station.conf",
        "etc/default/corvane-station",
    }
    for program in PROGRAMS:
        files |= {
            "usr/bin/" + program,
            "usr/share/man/man1/%s.1.gz" % program,
            "usr/share/bash-completion/completions/" + program,
        }
    if "corvane-decoder" in PROGRAMS:
        files |= {"usr/share/applications/corvane-decoder.desktop", "usr/share/mime/packages/corvane-decoder.xml"}
        for size in (16, 24, 32, 48, 64, 128, 256):
            files.add("usr/share/icons/hicolor/%dx%d/apps/corvane-decoder.png" % (size, size))
            files.add("usr/share/icons/hicolor/%dx%d/mimetypes/application-x-corvane-kss.png" % (size, size))
    if "corvane-server" in PROGRAMS:
        files |= {
            "lib/systemd/system/corvane-server.service",
            "etc/default/corvane-server",
            "usr/share/doc/corvane/examples/corvane-server-postgresql.conf",
        }
    return files


class PackageTest(unittest.TestCase):
    def test_build(self):
        # From the tree the tests ran on: nothing is compiled again.
        shutil.rmtree(PACKAGE_DIR, ignore_errors=True)
        r = run("cpack", "-G", "DEB", "-B", os.path.abspath(PACKAGE_DIR), cwd=BUILD)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertRegex(os.path.basename(the_deb()), r"^corvane_%s_[a-z0-9]+\.deb$" % re.escape(VERSION))

    def test_contents(self):
        listing = run("dpkg-deb", "-c", the_deb()).stdout
        entries = {}
        for line in listing.splitlines():
            fields = line.split()
            entries[fields[5].lstrip("./").split(" -> ")[0]] = (fields[0], fields[1])
        missing = sorted(expected_files() - set(entries))
        self.assertEqual(missing, [])
        for path, (mode, owner) in entries.items():
            with self.subTest(path=path):
                self.assertEqual(owner, "root/root")
                if mode.startswith("d"):
                    self.assertEqual(mode, "drwxr-xr-x")
                elif path.startswith("usr/bin/"):
                    self.assertEqual(mode, "-rwxr-xr-x")
                else:
                    self.assertEqual(mode, "-rw-r--r--")
        if "corvane-server" in PROGRAMS:
            web = [p for p in entries if p.startswith("usr/share/corvane-server/web/")]
            self.assertIn("usr/share/corvane-server/web/index.html", web)

        control = run("dpkg-deb", "-f", the_deb()).stdout
        # Found by dpkg-shlibdeps in the programs' libraries, not written by hand.
        depends = re.search(r"^Depends: (.*)$", control, re.M).group(1)
        for library in ("libqt6core6", "libqt6network6", "libc6", "libstdc++6"):
            self.assertIn(library, depends)
        if "corvane-decoder" in PROGRAMS:
            self.assertIn("libqt6widgets6", depends)
        conffiles = run("dpkg-deb", "-I", the_deb(), "conffiles").stdout.split()
        self.assertEqual(sorted(conffiles), sorted("/" + f for f in expected_files() if f.startswith("etc/")))

    def test_lintian_finds_no_error(self):
        r = run("lintian", "--fail-on", "error", "--no-tag-display-limit", the_deb())
        print(r.stdout)  # the warnings, for the log
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertNotRegex(r.stdout, r"(?m)^E: ")

    def test_systemd_accepts_the_units(self):
        with Scratch() as root:
            units = sorted(glob.glob(os.path.join(root, "lib/systemd/system/*.service")))
            self.assertEqual(len(units), 2 if "corvane-server" in PROGRAMS else 1)
            # The units they name (network-online.target, sysinit.target...) as this machine
            # has them; the documentation they name from the package's own man pages.
            subprocess.run(["cp", "-a", "-n", "/lib/systemd/system/.", os.path.join(root, "lib/systemd/system")],
                           check=True, timeout=LIMIT)
            env = dict(os.environ, MANPATH=os.path.join(root, "usr/share/man"))
            for unit in units:
                with self.subTest(unit=os.path.basename(unit)):
                    r = run("systemd-analyze", "verify", "--root=" + root, unit, env=env)
                    self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                    self.assertEqual(r.stderr, "")
                    # Hardened as far as such a program allows: systemd's own measure of
                    # exposure stays at "OK" (below 2.0 of 10).
                    r = run("systemd-analyze", "security", "--offline=yes", "--threshold=20", "--root=" + root,
                            unit, env=env)
                    self.assertEqual(r.returncode, 0, r.stdout + r.stderr)

    def test_installed_programs_answer(self):
        with Scratch() as root:
            for program in PROGRAMS:
                with self.subTest(program=program):
                    r = run(os.path.join(root, "usr/bin", program), "--version",
                            env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertEqual(r.stdout.strip(), "%s %s" % (program, VERSION.rsplit(".", 1)[0]))

    def test_installed_server_serves_the_installed_dashboard(self):
        if "corvane-server" not in PROGRAMS:
            self.skipTest("this build has no corvane-server")
        with Scratch() as root, tempfile.TemporaryDirectory() as work:
            web = os.path.join(root, "usr/share/corvane-server/web")
            # As the service starts it, on a port of its own: the program finds the page beside
            # its own bin/ in share/, wherever the root is.
            server = subprocess.Popen(
                [os.path.join(root, "usr/bin/corvane-server"), "serve", "--norad", "43017", "--db",
                 "sqlite:" + os.path.join(work, "corvane.sqlite"), "--listen", "127.0.0.1:0"],
                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            try:
                line = server.stdout.readline()
                port = re.search(r"listening on 127\.0\.0\.1:(\d+)", line)
                self.assertTrue(port, line + server.stderr.read() if server.poll() is not None else line)
                base = "http://127.0.0.1:%s" % port.group(1)
                direct = urllib.request.build_opener(urllib.request.ProxyHandler({}))  # loopback only
                with direct.open(base + "/", timeout=30) as answer:
                    with open(os.path.join(web, "index.html"), "rb") as f:
                        self.assertEqual(answer.read(), f.read())
                with direct.open(base + "/api/health", timeout=30) as answer:
                    self.assertEqual(json.loads(answer.read())["status"], "ok")
            finally:
                server.terminate()
                self.assertEqual(server.wait(timeout=60), 0)

    def test_man_pages_hold_every_option(self):
        with Scratch() as root:
            manpath = os.path.join(root, "usr/share/man")
            env = dict(os.environ, MANWIDTH="100", LC_ALL="C.UTF-8", QT_QPA_PLATFORM="offscreen")
            for program in PROGRAMS:
                with self.subTest(program=program):
                    where = run("man", "-M", manpath, "-w", program, env=env)
                    self.assertEqual(where.returncode, 0, where.stderr)
                    self.assertEqual(where.stdout.strip(), os.path.join(manpath, "man1", program + ".1.gz"))
                    page = run("man", "-M", manpath, program, env=env).stdout
                    page = re.sub(".\b", "", page)  # no overstrike
                    for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "EXAMPLES"):
                        self.assertRegex(page, r"(?m)^%s$" % section)
                    # The page follows the program: every option its --help shows is there.
                    helped = run(os.path.join(root, "usr/bin", program), "--help", env=env).stdout
                    for option in sorted(set(re.findall(r"(?<![\w-])--[a-z][a-z-]+", helped))):
                        self.assertIn(option, page)

    def test_bash_completes_the_options(self):
        cases = [
            ("corvane-decode", "corvane-decode --ki", "--kiss"),
            ("corvane-decode", "corvane-decode --sids st", "stored"),
            # bash splits "localhost:80" at the colon and completes the part after it.
            ("corvane-decode", "corvane-decode --kiss localhost:80", "8001"),
            ("corvane-decode", "corvane-decode --sa", "--save"),
            ("corvane-decoder", "corvane-decoder --ki", "--kiss"),
            ("corvane-gen", "corvane-gen --ver", "--version"),
            ("corvane-server", "corvane-server s", "serve"),
            ("corvane-server", "corvane-server serve --no", "--norad"),
            ("corvane-server", "corvane-server import --so", "--source"),
        ]
        with Scratch() as root:
            for program, line, expected in cases:
                if program not in PROGRAMS:
                    continue
                with self.subTest(line=line):
                    script = (
                        "source /usr/share/bash-completion/bash_completion\n"
                        "source %s\n"
                        "COMP_LINE='%s'; COMP_POINT=${#COMP_LINE}\n"
                        "COMP_WORDS=(%s); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                        "$(complete -p %s | sed 's/.*-F \\([^ ]*\\).*/\\1/') %s\n"
                        "printf '%%s\\n' \"${COMPREPLY[@]}\"\n"
                    ) % (os.path.join(root, "usr/share/bash-completion/completions", program), line,
                         " ".join("'%s'" % w for w in words_of(line)), program, program)
                    r = run("bash", "-c", script)
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertEqual(r.stdout.split(), [expected])


if __name__ == "__main__":
    unittest.main()
