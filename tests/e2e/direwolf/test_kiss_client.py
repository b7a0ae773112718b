"""The test client's own splitting and comparing: a client that passes wrong frames
would make every test through Dire Wolf worthless."""

import unittest

from kiss_client import compare, escape, split_frames


def b(text):
    return bytes.fromhex(text)


class SplitFrames(unittest.TestCase):
    def test_cases(self):
        cases = [
            # (name, stream, frames, rest)
            ("two frames, each between its own FENDs", "C0 00 01 C0 C0 00 02 C0", ["00 01", "00 02"], ""),
            ("escapes undone", "C0 00 DB DC 01 DB DD C0", ["00 C0 01 DB"], ""),
            ("FESC before another byte stays", "C0 00 DB 41 C0", ["00 DB 41"], ""),
            ("FESC as the last byte stays", "C0 00 DB C0", ["00 DB"], ""),
            ("empty frames between FENDs skipped", "C0 C0 C0 00 05 C0 C0", ["00 05"], ""),
            ("bytes before the first FEND dropped", "41 42 C0 00 03 C0", ["00 03"], ""),
            ("a frame that no FEND closes is left over", "C0 00 01 C0 C0 00 02", ["00 01"], "00 02"),
            ("no FEND at all: nothing but left-over bytes", "00 01", [], "00 01"),
        ]
        for name, stream, frames, rest in cases:
            with self.subTest(name):
                got, left = split_frames(b(stream))
                self.assertEqual(got, [b(f) for f in frames])
                self.assertEqual(left, b(rest))

    def test_escape_then_split_gives_the_frame_back(self):
        frame = bytes(range(256))
        got, left = split_frames(b"\xc0" + escape(frame) + b"\xc0")
        self.assertEqual(got, [frame])
        self.assertEqual(left, b"")
        self.assertNotIn(0xC0, escape(frame))


class Compare(unittest.TestCase):
    A, B, C = b("00 01"), b("00 02"), b("00 03")

    def test_equal_lists_pass(self):
        self.assertEqual(compare([self.A, self.B], [self.A, self.B]), [])

    def test_differences_are_found_and_named(self):
        cases = [
            # (name, received, expected, words the report must hold)
            ("last frame lost", [self.A, self.B], [self.A, self.B, self.C],
             ["2 frames received, 3 expected", "1 expected frames never arrived"]),
            ("frame lost in the middle", [self.A, self.C], [self.A, self.B, self.C],
             ["first difference at frame 2", "1 expected frames never arrived"]),
            ("reordered", [self.B, self.A], [self.A, self.B],
             ["first difference at frame 1", "another order"]),
            ("one byte changed", [self.A, b("00 04")], [self.A, self.B],
             ["first difference at frame 2", "received 00 04", "expected 00 02",
              "1 frames arrived that were not expected"]),
            ("frame doubled", [self.A, self.A, self.B], [self.A, self.B],
             ["3 frames received, 2 expected", "1 frames arrived that were not expected"]),
        ]
        for name, received, expected, words in cases:
            with self.subTest(name):
                report = "\n".join(compare(received, expected))
                for w in words:
                    self.assertIn(w, report)


if __name__ == "__main__":
    unittest.main()
