#!/usr/bin/env python3
"""Plots a peer benchmark run into PNG files, the CPU named in every title.

    python3 scripts/bench.py --plots docs/          # run, print the table, plot: one command
    python3 scripts/bench_plot.py build/release/bench/peers_bench.json docs/ [--cpu NAME]

writes perf-sha1.png (SHA-1 throughput against message size), perf-blowfish.png (Blowfish
throughput per mode) and perf-vesk.png (the own cipher per mode, beside IDEA, another
cipher) for the rows the run holds. norvane's series are its paths (the chosen one marked);
a peer series whose runs are labelled (another cipher, this program's loop over a peer's
block function) says so in the legend. --cpu names the CPU of the run (default: this
machine's). Needs python3-matplotlib.
"""

import argparse
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench import OURS, cpu_model, load_medians  # noqa: E402

SIZES = {"16B": 16, "64B": 64, "1KiB": 1024, "16KiB": 16384, "1MiB": 1 << 20}


def series_name(impl, entry):
    """The legend's name: norvane's runs by path, peers with what their label says."""
    if impl.startswith(OURS + "-") and entry.label.endswith("(chosen)"):
        return impl + " (chosen)"
    if (impl == OURS or not impl.startswith(OURS)) and entry.label:
        return f"{impl} ({entry.label})"
    return impl


def plot_sha1(rows, out, cpu):
    series, names = {}, {}
    for row, impls in rows.items():
        if not row.startswith("sha1-"):
            continue
        size = SIZES.get(row.split("-", 1)[1])
        for impl, e in impls.items():
            if e.mbs is not None and size and not impl.endswith("newobject"):
                series.setdefault(impl, []).append((size, e.mbs))
                names.setdefault(impl, series_name(impl, e))
    if not series:
        return
    fig, ax = plt.subplots(figsize=(11, 5))
    for impl, points in series.items():
        points.sort()
        style = "-" if impl.startswith(OURS) else "--"
        ax.plot([p[0] for p in points], [p[1] for p in points], style, marker="o",
                label=names[impl])
    ax.set_xscale("log", base=2)
    ax.set_xticks(sorted(SIZES.values()), [k for k, _ in sorted(SIZES.items(), key=lambda x: x[1])])
    ax.set_xlabel("message size")
    ax.set_ylabel("MB/s (one-shot digest)")
    ax.set_ylim(bottom=0)
    ax.set_title(f"SHA-1 throughput against message size\n{cpu}", fontsize=10)
    ax.grid(True, alpha=0.3)
    # Beside the plot, where it covers no line.
    ax.legend(fontsize=8, loc="upper left", bbox_to_anchor=(1.01, 1.0), borderaxespad=0)
    fig.tight_layout()
    fig.savefig(out, dpi=110)
    plt.close(fig)


def plot_modes(rows, prefix, title, out, cpu):
    # The modes over 1 MiB only (the string-format and key rows measure something else).
    modes = [r for r in rows if r.startswith(prefix) and "string" not in r
             and any(e.mbs for e in rows[r].values())]
    if not modes:
        return
    names, labels = {}, {}
    for r in modes:
        for impl, e in rows[r].items():
            if impl.endswith("per-block"):
                continue
            names.setdefault(impl, series_name(impl, e))
            if not impl.startswith(OURS) and e.label:
                labels.setdefault(impl, {}).setdefault(e.label, []).append(r[len(prefix):])
    # A peer whose runs are labelled in some rows only says which.
    for impl, by_label in labels.items():
        rows_of_impl = [r for r in modes if impl in rows[r]]
        if sum(len(v) for v in by_label.values()) < len(rows_of_impl):
            names[impl] = impl + " (" + "; ".join(f"{', '.join(v)}: {label}"
                                                  for label, v in by_label.items()) + ")"
    impls = list(names)
    width = 0.8 / len(impls)
    fig, ax = plt.subplots(figsize=(13, 6))
    for k, impl in enumerate(impls):
        xs = [m + (k - len(impls) / 2 + 0.5) * width for m in range(len(modes))]
        ys = [rows[r][impl].mbs if impl in rows[r] and rows[r][impl].mbs else 0 for r in modes]
        bars = ax.bar(xs, ys, width, label=names[impl])
        # A linear axis from zero, so that the bars compare by their length; each bar carries
        # its figure, which keeps the short ones (8-bit CFB, the serial modes) readable.
        ax.bar_label(bars, labels=[f"{y:.0f}" if y else "" for y in ys], fontsize=6,
                     rotation=90, padding=2)
    ax.set_xticks(range(len(modes)), [m[len(prefix):] for m in modes])
    ax.set_ylim(bottom=0, top=ax.get_ylim()[1] * 1.12)
    ax.set_ylabel("MB/s over 1 MiB")
    ax.set_title(f"{title}\n{cpu}", fontsize=10)
    ax.grid(True, axis="y", alpha=0.3)
    # Below the plot, where it covers no bar.
    ax.legend(fontsize=7, loc="upper center", bbox_to_anchor=(0.5, -0.08), ncol=4)
    fig.tight_layout()
    fig.savefig(out, dpi=110)
    plt.close(fig)


def plot_all(rows, out, cpu):
    os.makedirs(out, exist_ok=True)
    plot_sha1(rows, os.path.join(out, "perf-sha1.png"), cpu)
    plot_modes(rows, "bf-", "Blowfish (16-byte key) throughput per mode",
               os.path.join(out, "perf-blowfish.png"), cpu)
    plot_modes(rows, "vesk-", "Own cipher per mode through the front end, beside IDEA "
               "(another cipher)", os.path.join(out, "perf-vesk.png"), cpu)


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("json")
    ap.add_argument("out")
    ap.add_argument("--cpu", help="the CPU the run was measured on (default: this machine's)")
    args = ap.parse_args()
    _, rows = load_medians(args.json)
    plot_all(rows, args.out, args.cpu or cpu_model())


if __name__ == "__main__":
    main()
