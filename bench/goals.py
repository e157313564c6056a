#!/usr/bin/env python3
"""Runs the goal benchmarks pinned to one core, N times each, and prints the min and the
median of every ratio with the reference's absolute time beside it.

    bench/goals.py BUILD_DIR [--core N] [--runs N]
"""
import json
import statistics
import subprocess
import sys

args = sys.argv[1:]
build = args[0] if args and not args[0].startswith("--") else "build"
core = args[args.index("--core") + 1] if "--core" in args else "2"
runs = int(args[args.index("--runs") + 1]) if "--runs" in args else 5

# (binary, filter, ratio counter, reference counter, what the reference is)
GOALS = [
    ("bench_editor_frame{}", "EditorFrame", "copies", "memcpy_ns", "memcpy 64000 B, ns"),
    ("bench_editor_frame{}", "EditorFrame", "lookups", "lookup_ns", "scalar lookup 64000 B, ns"),
    ("bench_map_render{}", "", "of_frame", "engine_frame_us", "engine frame, us"),
    ("bench_map_render{}", "", "piece_copies", "memcpy_ns", "memcpy 64000 B, ns"),
    ("bench_map_render{}", "", "piece_lookups", "lookup_ns", "scalar lookup 64000 B, ns"),
    ("bench_serialise{}", "", "x_copy", "copy_ms", "copy of the cells, ms"),
    ("bench_serialise{}", "", "of_1/70s", "copy_ms", "copy of the cells, ms"),
]


def run(binary, flt):
    cmd = ["taskset", "-c", core, f"{build}/{binary}", "--benchmark_format=json"]
    if flt:
        cmd.append(f"--benchmark_filter={flt}")
    out = subprocess.run(cmd, capture_output=True, text=True, check=True).stdout
    return json.loads(out)["benchmarks"]


def main():
    cache = {}
    for binary_t, flt, ratio, ref, refname in GOALS:
        for ts in (16, 32):
            binary = binary_t.format(ts)
            if binary == "bench_serialise32":
                continue  # one format, one build is enough
            key = (binary, flt)
            if key not in cache:
                cache[key] = [run(binary, flt) for _ in range(runs)]
            by_name = {}
            for r in cache[key]:
                for b in r:
                    if ratio in b:
                        by_name.setdefault(b["name"], []).append((b[ratio], b[ref]))
            for name, vals in by_name.items():
                rs = sorted(v[0] for v in vals)
                refs = [v[1] for v in vals]
                print(f"{binary:24} {name:40} {ratio:12} min {rs[0]:8.3f} median {statistics.median(rs):8.3f}"
                      f"   ({refname} median {statistics.median(refs):.4g})")


main()
