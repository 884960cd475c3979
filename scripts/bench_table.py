#!/usr/bin/env python3
"""Prints qorl_bench's JSON output (--benchmark_out_format=json) as a Markdown
table of time ratios to memcpy, with the throughput beside them.

    bench_table.py RESULTS.json REPETITIONS

A benchmark is named <group>/<case...>/<size>/<variant>[/manual_time]: the
variant is "dispatch" (what the library selects on this CPU) or "run", the
plain "scalar" code, or "k:<kernel>", one kernel called directly. Each row is
one case and size, taken from the medians when the run has aggregates. A case
measured kernel by kernel gets a row of its kernels' ratios.

Tiles (group "tile": loops of calls over small planes) get a table of their
own with the time of one call: the chosen kernel, the AVX2 kernel alone
(where the run has it) and the scalar model.
"""
import json
import sys


def collect(benchmarks):
    """{(group, case..., size): {variant: (ratio to memcpy, GB/s)}}, in run order."""
    medians = [b for b in benchmarks if b.get("aggregate_name") == "median"]
    rows = {}
    for b in medians or benchmarks:
        parts = [p for p in b["run_name"].split("/") if p != "manual_time"]
        key, variant = tuple(parts[:-1]), parts[-1]
        rows.setdefault(key, {})[variant] = (b.get("vs_memcpy", float("nan")),
                                             b.get("bytes_per_second", 0) / 1e9,
                                             b.get("ns_per_call", float("nan")))
    return rows


def cell(figures, index, form):
    return form % figures[index] if figures else "-"


def print_tiles(rows):
    print("| function | tile | ns per call | ratio to memcpy | AVX2 ns | AVX2 ratio |"
          " scalar ns | scalar ratio |")
    print("|---|---|---|---|---|---|---|---|")
    for key, variants in rows.items():
        cells = []
        for variant in ("dispatch", "k:avx2", "scalar"):
            figures = variants.get(variant)
            cells += [cell(figures, 2, "%.0f"), cell(figures, 0, "%.2f")]
        print(f"| {key[1]} | {key[2]} | " + " | ".join(cells) + " |")


def print_table(data, repetitions):
    ctx = data["context"]
    print(f"# {ctx.get('host_name', '')}, {ctx.get('num_cpus')} CPUs at"
          f" {ctx.get('mhz_per_cpu')} MHz, median of {repetitions} runs")
    rows = collect(data["benchmarks"])
    tiles = {k: v for k, v in rows.items() if k[0] == "tile"}
    if tiles:
        print_tiles(tiles)
        rows = {k: v for k, v in rows.items() if k[0] != "tile"}
        if not rows:
            return
        print()
    print("| case | size | ratio to memcpy | scalar ratio | GB/s | scalar GB/s |")
    print("|---|---|---|---|---|---|")
    for key, variants in rows.items():
        selected = variants.get("dispatch", variants.get("run"))
        scalar = variants.get("scalar")
        kernels = {v[2:]: x for v, x in variants.items() if v.startswith("k:")}
        if kernels:
            print(f"| {'/'.join(key[1:])} | kernels | " +
                  ", ".join(f"{k} {x[0]:.2f}" for k, x in kernels.items()) + " | | | |")
            if selected is None and scalar is None:
                continue
        name = "/".join(key[1:-1]) if len(key) > 2 else key[0]
        print(f"| {name} | {key[-1]} | {cell(selected, 0, '%.2f')} | {cell(scalar, 0, '%.2f')} |"
              f" {cell(selected, 1, '%.1f')} | {cell(scalar, 1, '%.1f')} |")


def main(argv):
    if len(argv) != 3:
        sys.exit(f"usage: {argv[0]} RESULTS.json REPETITIONS")
    with open(argv[1]) as f:
        data = json.load(f)
    print_table(data, argv[2])


if __name__ == "__main__":
    main(sys.argv)
