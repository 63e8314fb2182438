"""The case file: a case's settings followed by what the program is expected
to do, as one readable text file that still holds any bytes exactly.

    # comment
    program: basic
    args: --test-threads 1
                                      <- settings end at the first "==>" line
    ==> status <==
    101
    ==> stdout <==
    running 2 tests
    ...
    ==> stderr <==
    bad byte: \\xff, escape: \\x1b[1m (esc)
    last line without a line break (no-eol)

The settings are everything before the first line that starts with "==>";
run_case.py reads them. Then come sections, each a marker line
"==> NAME <==" (NAME one of SECTIONS, each at most once) followed by its
content: the lines up to the next marker or the end of the file, each ended
by a line feed.

A section that is left out holds its default: exit status 0, no output,
an empty log file. The status section holds the exit status in decimal,
negative for a signal.

A content line stands for its own bytes unless it ends with " (no-eol)" or
" (esc)":

- " (no-eol)" ends the last line of a section whose bytes do not end with a
  line feed; it is taken off first.
- " (esc)" marks an escaped line: "\\\\" is one backslash, "\\xNN" (two
  lowercase hex digits) is the byte 0xNN, every other character is itself.

The writer escapes exactly the lines that would otherwise be ambiguous or
fragile in a text file: lines that are not valid UTF-8, that hold control,
format or line-separator characters (tab, carriage return, escape, DEL, C1,
U+200B, U+2028, ...), that end in a space, that start with "==>" (written
"\\x3d=>"), or that end in " (esc)" or " (no-eol)" themselves. So a case
file is valid UTF-8 with no control character but the line feed, and every
line that starts with "==>" is a marker.
"""

import re
import unicodedata

SECTIONS = ("status", "stdout", "stderr", "logfile")
DEFAULTS = {"status": b"0\n", "stdout": b"", "stderr": b"", "logfile": b""}

MARKER = "==>"
ESC = " (esc)"
NO_EOL = " (no-eol)"
_MARKER_LINE = re.compile(r"==> ([a-z]+) <==")
_ESCAPE = re.compile(r"\\(\\|x[0-9a-f]{2}|)")
_FRAGILE = {"Cc", "Cf", "Zl", "Zp"}


class FormatError(Exception):
    pass


def _plain(text):
    return not (text.startswith(MARKER) or text.endswith((" ", ESC, NO_EOL))
                or any(unicodedata.category(c) in _FRAGILE for c in text))


def _escape(line):
    out = []
    i = 0
    while i < len(line):
        b = line[i]
        if b == 0x5C:
            out.append("\\\\")
            i += 1
            continue
        # The longest valid UTF-8 sequence here, if any, as one character.
        for n in (1, 2, 3, 4):
            try:
                c = line[i:i + n].decode("utf-8")
            except UnicodeDecodeError:
                continue
            break
        else:
            c = None
        if c is None or unicodedata.category(c) in _FRAGILE or (i == 0 and c == "="):
            out.append(f"\\x{b:02x}")
            i += 1
        else:
            out.append(c)
            i += len(c.encode("utf-8"))
    return "".join(out) + ESC


def encode_line(line):
    """The text of one content line (bytes without its line feed)."""
    try:
        text = line.decode("utf-8")
    except UnicodeDecodeError:
        return _escape(line)
    return text if _plain(text) else _escape(line)


def encode(data):
    """The content lines of a section holding these bytes."""
    if not data:
        return []
    lines = data.split(b"\n")
    last = lines.pop()
    out = [encode_line(l) for l in lines]
    if last:
        out.append(encode_line(last) + NO_EOL)
    return out


def decode_line(text, where):
    if not text.endswith(ESC):
        return text.encode("utf-8")

    def one(m):
        if not m.group(1):
            raise FormatError(f"{where}: a backslash in an escaped line starts \\\\ or \\xNN")
        if m.group(1) == "\\":
            return "\\"
        b = int(m.group(1)[1:], 16)
        return chr(b) if b < 0x80 else chr(0xDC00 + b)
    # Bytes ride through as lone surrogates so that one pass turns the
    # line back into bytes.
    body = _ESCAPE.sub(one, text[:-len(ESC)])
    return body.encode("utf-8", "surrogateescape")


def decode(lines, where):
    """The bytes of a section from its content lines [(number, text)]."""
    out = []
    for k, (number, text) in enumerate(lines):
        eol = b"\n"
        if text.endswith(NO_EOL):
            if k != len(lines) - 1:
                raise FormatError(f"{where}:{number}: '{NO_EOL.strip()}' only ends a section's last line")
            text = text[:-len(NO_EOL)]
            eol = b""
        out.append(decode_line(text, f"{where}:{number}") + eol)
    return b"".join(out)


def parse(data, where):
    """Splits a case file into its settings text and its sections' bytes
    (every name in SECTIONS, defaults filled in)."""
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as e:
        raise FormatError(f"{where}: not UTF-8 (byte {e.start}); write such bytes escaped")
    lines = text.split("\n")
    if lines[-1] == "":
        lines.pop()
    else:
        raise FormatError(f"{where}: the last line has no line break")
    head = []
    sections = {}
    current = None
    for number, line in enumerate(lines, 1):
        if line.startswith(MARKER):
            m = _MARKER_LINE.fullmatch(line)
            if not m or m.group(1) not in SECTIONS:
                raise FormatError(f"{where}:{number}: expected a marker '==> NAME <==' with NAME one of "
                                  f"{', '.join(SECTIONS)}, got {line!r}")
            current = m.group(1)
            if current in sections:
                raise FormatError(f"{where}:{number}: a second '{current}' section")
            sections[current] = []
        elif current is None:
            head.append(line)
        else:
            if any(unicodedata.category(c) == "Cc" for c in line):
                raise FormatError(f"{where}:{number}: a control character; write the line escaped")
            sections[current].append((number, line))
    parts = dict(DEFAULTS)
    for name, content in sections.items():
        parts[name] = decode(content, where)
    if not re.fullmatch(rb"-?\d+\n", parts["status"]):
        raise FormatError(f"{where}: the status section holds one decimal number")
    return "".join(l + "\n" for l in head), parts


def render(head, parts):
    """The case file for these settings and sections; a section that holds
    its default is left out."""
    out = [head.rstrip("\n") + "\n"]
    shown = [name for name in SECTIONS if parts.get(name, DEFAULTS[name]) != DEFAULTS[name]]
    if shown:
        out.append("\n")
    for name in shown:
        out.append(f"==> {name} <==\n")
        out += [l + "\n" for l in encode(parts[name])]
    return "".join(out).encode("utf-8")
