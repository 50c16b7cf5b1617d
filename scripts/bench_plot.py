#!/usr/bin/env python3
"""Plots a peer benchmark run (JSON from scripts/bench.py) into PNG files.

    python3 scripts/bench_plot.py build/release/bench/peers_bench.json docs/

writes perf-sha1.png (SHA-1 throughput against message size) and perf-blowfish.png
(Blowfish throughput per mode), and perf-vesk.png when the own cipher's rows are there.
Needs python3-matplotlib.
"""

import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench import load_medians  # noqa: E402

SIZES = {"16B": 16, "64B": 64, "1KiB": 1024, "16KiB": 16384, "1MiB": 1 << 20}


def plot_sha1(rows, out):
    series = {}
    for row, impls in rows.items():
        if not row.startswith("sha1-"):
            continue
        size = SIZES.get(row.split("-", 1)[1])
        for impl, (mbs, _) in impls.items():
            if mbs is not None and size:
                series.setdefault(impl, []).append((size, mbs))
    if not series:
        return
    fig, ax = plt.subplots(figsize=(8, 5))
    for impl, points in series.items():
        points.sort()
        style = "-" if impl.startswith("norvane") else "--"
        ax.plot([p[0] for p in points], [p[1] for p in points], style, marker="o", label=impl)
    ax.set_xscale("log", base=2)
    ax.set_xticks(sorted(SIZES.values()), [k for k, _ in sorted(SIZES.items(), key=lambda x: x[1])])
    ax.set_xlabel("message size")
    ax.set_ylabel("MB/s (one-shot digest)")
    ax.set_title("SHA-1 throughput against message size")
    ax.grid(True, alpha=0.3)
    ax.legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(out, dpi=110)
    plt.close(fig)


def plot_modes(rows, prefix, title, out):
    # The modes over 1 MiB only (the string-format rows measure something else).
    modes = [r for r in rows if r.startswith(prefix) and "string" not in r
             and any(v[0] for v in rows[r].values())]
    if not modes:
        return
    impls = []
    for r in modes:
        for i in rows[r]:
            if i not in impls:
                impls.append(i)
    width = 0.8 / len(impls)
    fig, ax = plt.subplots(figsize=(10, 5))
    for k, impl in enumerate(impls):
        xs = [m + (k - len(impls) / 2 + 0.5) * width for m in range(len(modes))]
        ys = [rows[r][impl][0] if impl in rows[r] and rows[r][impl][0] else 0 for r in modes]
        ax.bar(xs, ys, width, label=impl)
    ax.set_xticks(range(len(modes)), [m[len(prefix):] for m in modes])
    ax.set_yscale("log")  # the 8-bit CFB figures are an order of magnitude below the rest
    ax.set_ylabel("MB/s over 1 MiB (log scale)")
    ax.set_title(title)
    ax.grid(True, axis="y", alpha=0.3)
    ax.legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(out, dpi=110)
    plt.close(fig)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    _, rows = load_medians(sys.argv[1])
    out = sys.argv[2]
    os.makedirs(out, exist_ok=True)
    plot_sha1(rows, os.path.join(out, "perf-sha1.png"))
    plot_modes(rows, "bf-", "Blowfish (16-byte key) throughput per mode",
               os.path.join(out, "perf-blowfish.png"))
    plot_modes(rows, "vesk-", "Own cipher against IDEA, throughput per mode",
               os.path.join(out, "perf-vesk.png"))


if __name__ == "__main__":
    main()
