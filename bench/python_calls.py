#!/usr/bin/env python3
"""What a call of the Python module costs: per call on a 16x16x4 tile
(allocating the result, and into out=), a stack of tiles in one call against
the same loop of C calls, and 1080p RGBA planes. Run by hand with the
interpreter and the module to measure, e.g. from a release build:

    PYTHONPATH=build/release/python/package /usr/bin/python3 bench/python_calls.py
    taskset -c 11 ... bench/python_calls.py --repeat 9     (one core, more runs)

Each figure is the best of --repeat runs of a timing loop (the least
disturbed one). The loop of C calls is a small C program compiled here with
`cc` against the library the module loaded, timing the same function over
the same tiles; without `cc`, or with a module that takes no stacks, that
part is left out.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import timeit
from pathlib import Path

import numpy as np

import qorl_core

FILTERS = ("left", "up", "paeth", "gradient")

# The loop of C calls: argv = function name, count, height, width, channels,
# repeats; prints the best time of one pass over all the tiles in ns.
C_LOOP = r"""
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include "qorl_core.h"

typedef void (*filter_fn)(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t);

static double now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e9 + (double)t.tv_nsec;
}

int main(int argc, char** argv) {
  static const struct { const char* name; filter_fn fn; } table[] = {
      {"encode_left", qorl_encode_left},   {"decode_left", qorl_decode_left},
      {"encode_up", qorl_encode_up},       {"decode_up", qorl_decode_up},
      {"encode_paeth", qorl_encode_paeth}, {"decode_paeth", qorl_decode_paeth},
      {"encode_gradient", qorl_encode_gradient}, {"decode_gradient", qorl_decode_gradient}};
  if (argc != 7) return 2;
  filter_fn fn = NULL;
  for (size_t i = 0; i < sizeof table / sizeof table[0]; ++i)
    if (strcmp(argv[1], table[i].name) == 0) fn = table[i].fn;
  const long count = atol(argv[2]), repeats = atol(argv[6]);
  const int32_t h = atoi(argv[3]), w = atoi(argv[4]), c = atoi(argv[5]);
  const size_t size = (size_t)w * (size_t)h * (size_t)c;
  uint8_t* src = malloc(size * (size_t)count);
  uint8_t* dst = malloc(size * (size_t)count);
  if (fn == NULL || src == NULL || dst == NULL) return 2;
  for (size_t i = 0; i < size * (size_t)count; ++i) src[i] = (uint8_t)(i * 7 + i / 251);
  memset(dst, 0, size * (size_t)count);
  double best = 1e300;
  for (long r = 0; r < repeats; ++r) {
    const long passes = 200;
    const double start = now_ns();
    for (long p = 0; p < passes; ++p)
      for (long t = 0; t < count; ++t) fn(src + (size_t)t * size, dst + (size_t)t * size, w, h, c);
    const double ns = (now_ns() - start) / (double)passes;
    if (ns < best) best = ns;
  }
  printf("%.1f\n", best);
  return dst[size / 2] == 1 ? 3 : 0; /* keeps the stores */
}
"""


def best_time(stmt, env, number, repeat):
    """Seconds of one run of `stmt`, the best of `repeat` loops of `number`."""
    timer = timeit.Timer(stmt, globals=env)
    return min(timer.repeat(repeat=repeat, number=number)) / number


def loaded_library():
    """The path of the qorl_core library in this process (Linux)."""
    try:
        maps = Path("/proc/self/maps").read_text().splitlines()
    except OSError:
        return None
    for line in maps:
        path = line.split(maxsplit=5)[-1] if len(line.split()) >= 6 else ""
        if "libqorl_core" in os.path.basename(path):
            return path
    return None


def c_loop_ns(name, count, shape, repeat):
    """ns of the C loop over `count` tiles of `shape`, or None."""
    library = loaded_library()
    include = Path(__file__).resolve().parent.parent / "include"
    if library is None or not (include / "qorl_core.h").exists():
        return None
    with tempfile.TemporaryDirectory() as tmp:
        source, program = Path(tmp) / "loop.c", Path(tmp) / "loop"
        source.write_text(C_LOOP)
        built = subprocess.run(["cc", "-O2", "-std=c99", "-D_POSIX_C_SOURCE=199309L",
                                f"-I{include}", str(source), "-o", str(program), library,
                                f"-Wl,-rpath,{os.path.dirname(library)}"],
                               capture_output=True, text=True, check=False)
        if built.returncode != 0:
            print(f"(no C loop: cc failed: {built.stderr.strip()[:200]})")
            return None
        done = subprocess.run([str(program), name, str(count)] + [str(n) for n in shape]
                              + [str(repeat * 5)], capture_output=True, text=True, check=True)
        return float(done.stdout)


def per_call(title, plane, number, scale, repeat):
    """Prints the time of one call of each function on `plane`, allocating
    its result and into out=, in seconds * `scale`."""
    print(f"\n{title}: allocating, out=")
    for name in FILTERS:
        for direction in ("encode", "decode"):
            fn = getattr(qorl_core, f"{direction}_{name}")
            env = {"fn": fn, "x": plane, "out": np.empty_like(plane)}
            alloc = best_time("fn(x)", env, number, repeat)
            into = best_time("fn(x, out=out)", env, number, repeat)
            print(f"  {direction}_{name:9} {alloc * scale:6.3f}  {into * scale:6.3f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--repeat", type=int, default=5, help="timing loops per figure")
    parser.add_argument("--stack", type=int, default=1000, help="tiles in the stack")
    args = parser.parse_args()
    repeat = args.repeat
    rng = np.random.default_rng(1)
    tile = rng.integers(0, 256, (16, 16, 4), dtype=np.uint8)
    print(f"qorl_core {qorl_core.__version__} from {Path(qorl_core.__file__).parent}, "
          f"Python {sys.version.split()[0]}, numpy {np.__version__}")

    per_call("16x16x4 tile, one call (us)", tile, 20000, 1e6, repeat)
    env = {"np": np, "x": tile.astype(np.int16), "out": np.empty((16, 16, 4), np.int16)}
    # numpy's own Up encode of the same tile (rows minus the row above), for scale.
    numpy_up = best_time("np.subtract(x[1:], x[:-1], out=out[1:])", env, 20000, repeat)
    print(f"  numpy's own rows-minus-row-above on the tile: {numpy_up * 1e6:.3f}")

    stack = np.repeat(tile[None], args.stack, axis=0)
    try:
        qorl_core.encode_up(stack[:1])
        stacks = True
    except ValueError:
        stacks = False
    if stacks:
        print(f"\nA stack of {args.stack} 16x16x4 tiles in one call, into out= (us), "
              "against the same loop of C calls (us)")
        for name in FILTERS:
            for direction in ("encode", "decode"):
                fn = getattr(qorl_core, f"{direction}_{name}")
                env = {"fn": fn, "x": stack, "out": np.empty_like(stack)}
                one_call = best_time("fn(x, out=out)", env, 200, repeat)
                c_ns = c_loop_ns(f"{direction}_{name}", args.stack, (16, 16, 4), repeat)
                ratio = f"{one_call * 1e9 / c_ns:5.2f}x" if c_ns else "  -"
                c_text = f"{c_ns / 1e3:8.1f}" if c_ns else "       -"
                print(f"  {direction}_{name:9} {one_call * 1e6:8.1f}  {c_text}  {ratio}")
    else:
        print("\n(this module takes no stacks)")

    frame = rng.integers(0, 256, (1080, 1920, 4), dtype=np.uint8)
    per_call("1080p RGBA, one call (ms)", frame, 20, 1e3, repeat)


if __name__ == "__main__":
    main()
