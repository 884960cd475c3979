"""qorl-demo reading images from a pipe whose header declares more than the
demo takes, or that goes on for ever: each is refused at once, and the
demo's peak memory stays under a ceiling while the writer would go on
sending gigabytes.

    python3 pipe_test.py DEMO [EMULATOR...]
"""
import os
import struct
import subprocess
import sys
import threading
import time
import unittest
import zlib

COMMAND = sys.argv[2:] + sys.argv[1:2]

# Far below what reading the body would take, well above what the demo
# needs (sanitizer builds included).
CEILING_BYTES = 256 << 20
BODY_BYTES = 3 << 30
BLOCK = 1 << 20


def reads_png():
    version = subprocess.run(COMMAND + ["--version"], capture_output=True, text=True, check=False)
    return "PNG: libpng" in version.stdout


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_header(width, height):
    """The signature and the IHDR of an 8-bit RGB image."""
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))


def zeros():
    block = bytes(BLOCK)
    while True:
        yield block


def ancillary_chunks():
    """Chunks of a valid type that no decoder needs, for ever."""
    block = chunk(b"quIx", bytes(BLOCK - 12))
    while True:
        yield block


class Pipes(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.png = reads_png()

    def feed(self, head, body):
        """Runs the demo on /dev/stdin fed `head` then `body` up to
        BODY_BYTES; returns its exit status, stderr and peak memory."""
        process = subprocess.Popen(COMMAND + ["/dev/stdin"], stdin=subprocess.PIPE,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

        def write():
            sent = 0
            try:
                process.stdin.write(head)
                for block in body:
                    if sent >= BODY_BYTES:
                        break
                    process.stdin.write(block)
                    sent += len(block)
                process.stdin.close()
            except (BrokenPipeError, ValueError):
                pass

        writer = threading.Thread(target=write, daemon=True)
        writer.start()
        # Killed as soon as it passes the ceiling, so that a reader that
        # buffers the body fails fast instead of filling the machine; the
        # peak is read while it runs and, exactly, from its usage at exit.
        started = time.monotonic()
        peak = 0
        while True:
            pid, status, usage = os.wait4(process.pid, os.WNOHANG)
            if pid != 0:
                break
            try:
                with open(f"/proc/{process.pid}/status") as lines:
                    for line in lines:
                        if line.startswith("VmHWM:"):
                            peak = max(peak, int(line.split()[1]) * 1024)
            except OSError:
                pass
            if peak > CEILING_BYTES or time.monotonic() - started > 120:
                process.kill()
            time.sleep(0.01)
        process.returncode = os.waitstatus_to_exitcode(status)
        peak = max(peak, usage.ru_maxrss * 1024)
        writer.join(timeout=10)
        err = process.stderr.read().decode(errors="replace")
        process.stderr.close()
        self.assertLess(peak, CEILING_BYTES, f"peak memory {peak >> 20} MiB; stderr: {err}")
        return process.returncode, err

    def expect_refusal(self, head, body, reason):
        status, err = self.feed(head, body)
        self.assertEqual(status, 1, err)
        self.assertRegex(err, r"^qorl-demo: '/dev/stdin': [^\n]*" + reason + r"[^\n]*\n$")

    def test_png_header_of_2_to_the_60_samples(self):
        if not self.png:
            self.skipTest("this build reads no PNG")
        self.expect_refusal(png_header(1 << 30, 1 << 30), zeros(),
                            r"image too large \(1073741824 x 1073741824 pixels\)")

    def test_pnm_header_of_2_to_the_60_samples(self):
        self.expect_refusal(b"P6\n1073741824 1073741824\n255\n", zeros(), "image too large")

    def test_png_of_one_pixel_then_endless_zeros(self):
        if not self.png:
            self.skipTest("this build reads no PNG")
        self.expect_refusal(png_header(1, 1), zeros(), "invalid chunk type")

    def test_png_of_one_pixel_then_endless_chunks(self):
        if not self.png:
            self.skipTest("this build reads no PNG")
        self.expect_refusal(png_header(1, 1), ancillary_chunks(),
                            r"PNG file larger than its image could need \(over 64 MiB\)")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
