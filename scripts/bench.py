#!/usr/bin/env python3
"""Runs the peer benchmark and prints a table of MB/s and ratios to the best peer.

    python3 scripts/bench.py                       # build/release, 5 repetitions
    python3 scripts/bench.py --filter 'sha1-'      # some rows only
    python3 scripts/bench.py --from-json out.json  # format an earlier run

Benchmarks are named "<row>:<implementation>". Each figure is the median of the
repetitions. The ratio is norvane's speed over the best peer's (above 1: norvane is
faster). A variant "norvane-<v>" gets a row of its own, compared with the peers'
"<peer>-<v>" runs when there are any, otherwise with the peers' main runs; its last
column is the main path's speed over the variant's (e.g. over the reference path).
"""

import argparse
import json
import os
import platform
import subprocess
import sys
from collections import OrderedDict

OURS = "norvane"
PEER_ORDER = ["openssl", "nettle", "botan", "cryptopp"]


def run_benchmark(args):
    binary = os.path.join(args.build_dir, "bench", "peers_bench")
    if not os.path.exists(binary):
        sys.exit(f"{binary} not found: build first (cmake --workflow --preset release)")
    out = args.json or os.path.join(args.build_dir, "bench", "peers_bench.json")
    cmd = [binary, f"--benchmark_repetitions={args.repetitions}",
           "--benchmark_report_aggregates_only=true",
           # Repetitions of all rows in random order, so that a spell of load on the shared
           # machine spreads over every implementation instead of hitting one row.
           "--benchmark_enable_random_interleaving=true",
           f"--benchmark_min_time={args.min_time}",
           f"--benchmark_out={out}", "--benchmark_out_format=json"]
    if args.filter:
        cmd.append(f"--benchmark_filter={args.filter}")
    print("running:", " ".join(cmd), file=sys.stderr)
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
    return out


def load_medians(path):
    """Returns (context, OrderedDict row -> OrderedDict impl -> (MB/s or None, ns))."""
    with open(path) as f:
        data = json.load(f)
    rows = OrderedDict()
    # Registration order (family_index), whatever order the repetitions ran in.
    for b in sorted(data["benchmarks"], key=lambda b: b.get("family_index", 0)):
        name = b.get("run_name", b["name"])
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        if ":" not in name:
            continue
        row, impl = name.split(":", 1)
        scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
        ns = b["real_time"] * scale
        mbs = b["bytes_per_second"] / 1e6 if "bytes_per_second" in b else None
        rows.setdefault(row, OrderedDict())[impl] = (mbs, ns)
    context = dict(data.get("context", {}))
    context["repetitions"] = max((b.get("repetitions", 1) for b in data["benchmarks"]),
                                 default=1)
    return context, rows


def cpu_model():
    """The CPU's name with its family and model numbers (which the dispatch tables and the
    Zen generations are told apart by), from /proc/cpuinfo where there is one."""
    fields = {}
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if not line.strip():
                    break
                key, _, value = line.partition(":")
                fields[key.strip()] = value.strip()
    except OSError:
        pass
    name = fields.get("model name") or platform.processor() or "unknown CPU"
    if "cpu family" in fields and "model" in fields:
        name += f" (family {fields['cpu family']}, model {fields['model']})"
    return name


def fmt(value, is_time):
    if value is None:
        return "-"
    if is_time:
        return f"{value / 1000:.2f} us"
    return f"{value:.1f}" if value < 100 else f"{value:.0f}"


def speed(entry):
    """A larger-is-faster figure: MB/s, or calls per second where no bytes are counted."""
    mbs, ns = entry
    return mbs if mbs is not None else 1e9 / ns


def table(rows):
    peers = [p for p in PEER_ORDER if any(i.split("-", 1)[0] == p for r in rows.values()
                                          for i in r)]
    for impls in rows.values():
        for impl in impls:
            base = impl.split("-", 1)[0]
            if base != OURS and base not in peers:
                peers.append(base)
    lines = ["| row | norvane | " + " | ".join(peers) + " | best peer | ratio | main / this |",
             "|---|---:|" + "---:|" * len(peers) + "---|---:|---:|"]
    for row, impls in rows.items():
        variants = [""] + sorted({i.split("-", 1)[1] for i in impls
                                  if i.startswith(OURS + "-")})
        for v in variants:
            ours = OURS + ("-" + v if v else "")
            if ours not in impls:
                continue
            suffix = "-" + v if v else ""
            theirs = {p: impls.get(p + suffix) for p in peers}
            if v and not any(theirs.values()):
                theirs = {p: impls.get(p) for p in peers}
            is_time = impls[ours][0] is None
            cell = (lambda e: fmt(e[1] if is_time else e[0], is_time) if e else "-")
            label = row + (f" ({v})" if v else "")
            present = {p: e for p, e in theirs.items() if e}
            if present:
                best = max(present, key=lambda p: speed(present[p]))
                ratio = speed(impls[ours]) / speed(present[best])
                best_cell, ratio_cell = best + (suffix if impls.get(best + suffix) else ""), \
                    f"{ratio:.2f}x"
            else:
                best_cell, ratio_cell = "-", "-"
            # A variant row also shows how much faster the main path is than this one.
            own = (f"{speed(impls[OURS]) / speed(impls[ours]):.2f}x"
                   if v and OURS in impls else "")
            lines.append(f"| {label} | {cell(impls[ours])} | "
                         + " | ".join(cell(theirs[p]) for p in peers)
                         + f" | {best_cell} | {ratio_cell} | {own} |")
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build-dir", default="build/release")
    ap.add_argument("--repetitions", type=int, default=5)
    ap.add_argument("--min-time", default="0.2", help="seconds per repetition")
    ap.add_argument("--filter", help="regular expression over benchmark names")
    ap.add_argument("--json", help="where to write the benchmark's JSON output")
    ap.add_argument("--from-json", help="format an existing JSON output instead of running")
    args = ap.parse_args()

    path = args.from_json or run_benchmark(args)
    context, rows = load_medians(path)
    print(f"Machine: {cpu_model()}, {context.get('num_cpus', '?')} CPUs, "
          f"{platform.system()} {platform.release()}; run {context.get('date', '?')}; "
          f"medians of {context['repetitions']} repetitions.")
    print("Figures are MB/s (10^6 bytes per second) or, for key set-up, microseconds "
          "per call; ratio = norvane's speed / best peer's.\n")
    print(table(rows))


if __name__ == "__main__":
    main()
