"""qorl-demo on files whose names are any bytes a Linux file name may hold:
not UTF-8, overlong and surrogate forms, line breaks, terminal controls,
quotes and commas. The JSON and CSV documents must be well-formed UTF-8 and
parse with strict parsers, keep each name's real bytes recoverable, and the
text report and error lines must stay one line each with no control bytes.

    python3 names_test.py DEMO [EMULATOR...]
"""
import csv
import io
import json
import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

COMMAND = [os.fsencode(a) for a in sys.argv[2:] + sys.argv[1:2]]

NAMES = [
    b"\xff.pgm",                 # a byte that no UTF-8 holds
    b"\xc0\xaf.pgm",             # an overlong '/'
    b"\xed\xa0\x80.pgm",         # an encoded surrogate
    b"\xe2\x82.pgm",             # a sequence cut short
    b"line\nbreak.pgm",
    b"\x1b[31mred\x07.pgm",      # terminal controls
    b"\xc2\x9bcsi.pgm",          # a C1 control, as UTF-8
    b'comma, "quote".pgm',
    "caf\u00e9 \u65e5\u672c.pgm".encode(),  # good UTF-8, kept as it is
]


def strict_utf8(data):
    return data.decode("utf-8", errors="strict")


def strict_json(text):
    def no_constant(name):
        raise ValueError(f"{name} is not JSON")

    def check_strings(value):
        if isinstance(value, str):
            value.encode("utf-8", errors="strict")  # no lone surrogate escapes
        elif isinstance(value, dict):
            for k, v in value.items():
                check_strings(k)
                check_strings(v)
        elif isinstance(value, list):
            for v in value:
                check_strings(v)
        return value

    return check_strings(json.loads(text, parse_constant=no_constant))


def is_utf8(name):
    try:
        name.decode("utf-8")
        return True
    except UnicodeDecodeError:
        return False


class Names(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = Path(self.tmp.name)
        self.paths = []
        for i, name in enumerate(NAMES):
            path = os.path.join(os.fsencode(self.dir), name)
            with open(path, "wb") as f:
                f.write(b"P5\n%d 1\n255\n" % (i + 1) + b"A" * (i + 1))
            self.paths.append(path)

    def tearDown(self):
        self.tmp.cleanup()

    def run_demo(self, *args):
        return subprocess.run(COMMAND + list(args), capture_output=True, check=False)

    def check_reported_name(self, shown, recovered, real):
        """`shown` is the UTF-8 form of a name, `recovered` the bytes the
        document gives when the name is not UTF-8."""
        if is_utf8(real):
            self.assertEqual(shown, real.decode())
            self.assertIn(recovered, (None, b""))
        else:
            self.assertIn("\ufffd", shown)
            self.assertEqual(recovered, real)

    def test_json_is_strict_utf8_and_keeps_the_bytes(self):
        missing = os.path.join(os.fsencode(self.dir), b"gone\xfe\n.pgm")
        out_dir = os.path.join(os.fsencode(self.dir), b"planes")
        done = self.run_demo(b"--format", b"json", b"--out", out_dir, *self.paths, missing)
        self.assertEqual(done.returncode, 1, done.stderr)
        doc = strict_json(strict_utf8(done.stdout))
        images = doc["images"]
        self.assertEqual(len(images), len(NAMES) + 1)
        for image, path in zip(images, self.paths + [missing]):
            hex_bytes = image.get("name_bytes")
            self.check_reported_name(image["name"], bytes.fromhex(hex_bytes) if hex_bytes else None,
                                     path)
        self.assertIn("cannot open the file", images[-1]["error"])
        # Each image's folder is directly inside planes/, and the paths of the
        # files are what is on disk.
        folders = set()
        for image in images[:-1]:
            for f in image["files"]:
                path = Path(f["path"])
                self.assertEqual(path.parent.parent, Path(os.fsdecode(out_dir)))
                self.assertTrue(path.is_file(), path)
                folders.add(path.parent.name)
        self.assertEqual(len(folders), len(NAMES))

    def test_csv_is_strict_utf8_and_keeps_the_bytes(self):
        done = self.run_demo(b"--format", b"csv", *self.paths)
        self.assertEqual(done.returncode, 0, done.stderr)
        rows = list(csv.DictReader(io.StringIO(strict_utf8(done.stdout), newline="")))
        self.assertEqual(len(rows), 5 * len(NAMES))
        for i, path in enumerate(self.paths):
            for row in rows[5 * i:5 * i + 5]:
                self.check_reported_name(row["image"], bytes.fromhex(row["image_bytes"]), path)

    def test_text_and_errors_are_one_line_each_without_controls(self):
        done = self.run_demo(*self.paths)
        self.assertEqual(done.returncode, 0, done.stderr)
        text = strict_utf8(done.stdout)
        controls = [c for c in text if (ord(c) < 0x20 and c != "\n") or 0x7F <= ord(c) < 0xA0]
        self.assertEqual(controls, [])
        self.assertIn("\\xff.pgm: 1 x 1 pixels", text)
        self.assertIn("line\\x0abreak.pgm: 5 x 1 pixels", text)
        self.assertIn("caf\u00e9 \u65e5\u672c.pgm: 9 x 1 pixels", text)
        missing = os.path.join(os.fsencode(self.dir), b"no\nsuch\x1b.pgm")
        done = self.run_demo(missing)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stdout, b"")
        err = strict_utf8(done.stderr)
        self.assertRegex(err, r"^qorl-demo: '[^\n]*no\\x0asuch\\x1b\.pgm': cannot open the file[^\n]*\n$")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
