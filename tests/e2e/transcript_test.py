#!/usr/bin/env python3
"""The case file format: every byte string survives a write and a read, the
writer escapes what a text editor or the marker rule would break, and broken
files are refused."""

import itertools
import unittest

import transcript

HEAD = "program: basic\n"

# Pieces whose combinations cover the escaping rules: markers, suffixes,
# backslashes, control and invisible characters, invalid and valid UTF-8,
# trailing spaces and missing final line breaks.
PIECES = [b"", b"a", b" ", b"\n", b"\\", b"\\x41", b"=", b"==> stdout <==", b" (esc)", b" (no-eol)",
          b"\t", b"\r", b"\x1b", b"\x00", b"\x7f", b"\xff", b"\xc3", b"\xc3\xa9", b"\xc2\x85",
          b"\xe2\x80\xa8", b"\xef\xbb\xbf"]


class RoundTrip(unittest.TestCase):
    def test_every_pair_and_triple_of_pieces(self):
        for n in (1, 2, 3):
            for combo in itertools.product(PIECES, repeat=n):
                data = b"".join(combo)
                parts = dict(transcript.DEFAULTS, stdout=data, stderr=data[::-1], logfile=data + b"\n")
                text = transcript.render(HEAD, parts)
                head, back = transcript.parse(text, "case")
                self.assertEqual(back, parts, text)
                self.assertEqual(transcript.render(head, back), text)
                self.check_plain_text(text)

    def check_plain_text(self, text):
        body = text.decode("utf-8")  # raises when not UTF-8
        lines = body.split("\n")
        self.assertEqual(lines.pop(), "")
        for line in lines[1:]:
            self.assertFalse(any(c in line for c in "\r\t\x1b\x00\x7f\x85\u2028"), line)
            self.assertFalse(line.endswith(" "), line)
            if line.startswith("==>"):
                self.assertRegex(line, r"^==> (status|stdout|stderr|logfile) <==$")


class Layout(unittest.TestCase):
    def test_defaults_are_left_out(self):
        self.assertEqual(transcript.render(HEAD, dict(transcript.DEFAULTS)), HEAD.encode())
        self.assertEqual(transcript.parse(HEAD.encode(), "case"), (HEAD, transcript.DEFAULTS))

    def test_a_written_case(self):
        parts = dict(transcript.DEFAULTS, status=b"101\n", stdout=b"one\n\n==> two\n",
                     stderr=b"tab\there \\ \xff\nlast")
        self.assertEqual(transcript.render(HEAD, parts).decode(), HEAD + "\n"
                         "==> status <==\n"
                         "101\n"
                         "==> stdout <==\n"
                         "one\n"
                         "\n"
                         "\\x3d=> two (esc)\n"
                         "==> stderr <==\n"
                         "tab\\x09here \\\\ \\xff (esc)\n"
                         "last (no-eol)\n")

    def test_hand_written_escapes(self):
        text = (HEAD + "==> stdout <==\n"
                "\\x1b[1mbold\\x1b[0m (esc)\n"
                "kept \\n as typed\n"
                "caf\u00e9 \\xc3\\xa9 (esc)\n"
                "end  (esc) (no-eol)\n").encode()
        _, parts = transcript.parse(text, "case")
        self.assertEqual(parts["stdout"], b"\x1b[1mbold\x1b[0m\nkept \\n as typed\ncaf\xc3\xa9 \xc3\xa9\nend ")


class Refused(unittest.TestCase):
    def refuses(self, body, message):
        with self.assertRaisesRegex(transcript.FormatError, message):
            transcript.parse((HEAD + body).encode("utf-8", "surrogateescape"), "case")

    def test_broken_files(self):
        self.refuses("==> stdin <==\n", "expected a marker")
        self.refuses("==>stdout\n", "expected a marker")
        self.refuses("==> stdout <==\n==> stdout <==\n", "a second 'stdout'")
        self.refuses("==> stdout <==\na (no-eol)\nb\n", "only ends a section's last line")
        self.refuses("==> stdout <==\nbad \\q (esc)\n", "a backslash")
        self.refuses("==> stdout <==\nbad \\xFF (esc)\n", "a backslash")
        self.refuses("==> stdout <==\nraw\ttab\n", "a control character")
        self.refuses("==> stdout <==\n\udcff\n", "not UTF-8")
        self.refuses("==> status <==\nzero\n", "one decimal number")
        self.refuses("==> stdout <==\nno line break", "no line break")


if __name__ == "__main__":
    unittest.main()
