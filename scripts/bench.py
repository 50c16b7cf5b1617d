#!/usr/bin/env python3
"""Runs the peer benchmark and prints a table of MB/s, cycles per byte and ratios to the best
peer, naming the path each of norvane's rows took and what each peer row measures.

    python3 scripts/bench.py                        # build/release, 5 repetitions
    python3 scripts/bench.py --filter 'sha1-'       # some rows only
    python3 scripts/bench.py --from-json out.json   # format an earlier run
    python3 scripts/bench.py --from-json a.json b.json c.json  # the median of several runs
    python3 scripts/bench.py --plots docs/          # and draw docs/perf-*.png from the same run
    python3 scripts/bench.py --no-sha-ni-off        # without the second run for SHA-1
    python3 scripts/bench.py --from-json a.json --sha-ni-off-json b.json  # both, formatted

Benchmarks are named "<row>:<implementation>". Each figure is the median of the
repetitions, which run in random order. norvane has a run per path of the algorithm
("norvane-<path>", forced through SetCpuPath in the shipped library); the one whose label
says "(chosen)" is the path the library takes by itself on this machine and gives the
row's main figure, and the others get rows of their own ("<row> (<path>)"), as do other
variants (per-block calls, a new object per digest). Each norvane run measures the core's
clock right after its timed loop, which turns MB/s into cycles per byte. The ratio is
norvane's speed over the best peer's (above 1: norvane is faster); the last column is the
main row's speed over the variant's. A peer run whose benchmark labels it (another cipher,
or this program's own loop over a peer's block function) is marked, and the label is given
under the table.

SHA-1's long rows are run a second time in a process of their own with the SHA extensions
masked for both sides (OPENSSL_ia32cap for OpenSSL, NORVANE_CPU_DISABLE=sha for norvane),
so that the paths of processors without them are compared with OpenSSL's on the same
machine; those rows are named "<row> (SHA-NI off)" and compared with OpenSSL alone, as the
other peers offer no such mask. After the table every row's ratio is listed once more,
headed by the CPU it was measured on.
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
MARKS = ["*", "**", "***", "+", "++"]
# The SHA extensions' bit (CPUID leaf 7, EBX bit 29) cleared in OpenSSL's second word of
# capabilities, and the feature name norvane's variable takes for them.
SHA_NI_OFF_ENV = {"OPENSSL_ia32cap": ":~0x20000000", "NORVANE_CPU_DISABLE": "sha"}
SHA_NI_OFF_FILTER = r"^sha1-(1KiB|16KiB|1MiB):(norvane-(portable|ssse3|avx2)|openssl)$"
SHA_NI_OFF = " (SHA-NI off)"


class Entry:
    """The medians of one benchmark."""

    def __init__(self, mbs, ns, label, ghz):
        self.mbs, self.ns, self.label, self.ghz = mbs, ns, label, ghz

    def speed(self):
        """A larger-is-faster figure: MB/s, or calls per second where no bytes are counted."""
        return self.mbs if self.mbs is not None else 1e9 / self.ns

    def cycles_per_byte(self):
        if not self.ghz or not self.mbs:
            return None
        return self.ghz * 1e9 / (self.mbs * 1e6)


def run_benchmark(args, out, bench_filter, env=None):
    binary = os.path.join(args.build_dir, "bench", "peers_bench")
    if not os.path.exists(binary):
        sys.exit(f"{binary} not found: build first (cmake --workflow --preset release)")
    cmd = [binary, f"--benchmark_repetitions={args.repetitions}",
           "--benchmark_report_aggregates_only=true",
           # Repetitions of all rows in random order, so that a spell of load on the shared
           # machine spreads over every implementation instead of hitting one row.
           "--benchmark_enable_random_interleaving=true",
           f"--benchmark_min_time={args.min_time}",
           f"--benchmark_out={out}", "--benchmark_out_format=json"]
    if bench_filter:
        cmd.append(f"--benchmark_filter={bench_filter}")
    shown = [f"{k}={v}" for k, v in (env or {}).items()]
    print("running:", " ".join(shown + cmd), file=sys.stderr)
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL,
                   env=dict(os.environ, **env) if env else None)
    # A filter that matches no row leaves the output empty (the program still ends with 0).
    if os.path.getsize(out) == 0:
        sys.exit(f"bench.py: no benchmark matched --filter {bench_filter!r}; "
                 f"{binary} --benchmark_list_tests lists the rows")
    return out


def load_medians(path, row_suffix=""):
    """Returns (context, OrderedDict row -> OrderedDict impl -> Entry); row_suffix is
    appended to every row's name."""
    with open(path) as f:
        data = json.load(f)
    rows = OrderedDict()
    # Registration order (family_index), whatever order the repetitions ran in.
    for b in sorted(data["benchmarks"], key=lambda b: b.get("family_index", 0)):
        name = b.get("run_name", b["name"])
        if b.get("error_occurred"):
            continue  # a path this machine cannot take
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        if ":" not in name:
            continue
        row, impl = name.split(":", 1)
        row += row_suffix
        scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
        ns = b["real_time"] * scale
        mbs = b["bytes_per_second"] / 1e6 if "bytes_per_second" in b else None
        rows.setdefault(row, OrderedDict())[impl] = Entry(mbs, ns, b.get("label", ""),
                                                          b.get("ghz"))
    context = dict(data.get("context", {}))
    context["repetitions"] = max((b.get("repetitions", 1) for b in data["benchmarks"]),
                                 default=1)
    return context, rows


def median(values):
    v = sorted(values)
    n = len(v)
    return v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2


def merge_runs(runs):
    """The median over several runs' medians of every figure, each run's (context, rows)
    given; the context is the first run's, with the number of runs."""
    context, rows = runs[0][0], OrderedDict()
    for row, impls in runs[0][1].items():
        for impl, e in impls.items():
            entries = [r[1][row][impl] for r in runs if impl in r[1].get(row, {})]
            mbs = [x.mbs for x in entries if x.mbs is not None]
            ghz = [x.ghz for x in entries if x.ghz]
            rows.setdefault(row, OrderedDict())[impl] = Entry(
                median(mbs) if mbs else None, median([x.ns for x in entries]), e.label,
                median(ghz) if ghz else None)
    context = dict(context)
    context["runs"] = len(runs)
    # The paths each run's library chose (the first run's choice gives the main rows).
    chosen = [r[0].get("norvane_paths") for r in runs if r[0].get("norvane_paths")]
    if chosen:
        context["norvane_paths"] = "; ".join(OrderedDict.fromkeys(chosen))
    return context, rows


def main_impl(impls):
    """norvane's main run of a row: "norvane", or the path run the library chose."""
    if OURS in impls:
        return OURS
    for impl, e in impls.items():
        if impl.startswith(OURS + "-") and e.label.endswith("(chosen)") and \
                impl[len(OURS) + 1:] == e.label.split(" ")[0]:
            return impl
    return None


def path_of(entry):
    """The path a norvane run took, from its label: "bmi (chosen)" gives "bmi"."""
    return entry.label.replace(" (chosen)", "").replace(" (forced)", ", forced") or "-"


def cpu_model():
    """The CPU's name with its family and model numbers, from /proc/cpuinfo where there
    is one."""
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
        name += f" (family {int(fields['cpu family']):d} = {int(fields['cpu family']):X}h, " \
                f"model {fields['model']})"
    return name


def fmt(entry, is_time):
    if entry is None:
        return "-"
    if is_time:
        return f"{entry.ns / 1000:.2f} us"
    v = entry.mbs
    return f"{v:.1f}" if v < 100 else f"{v:.0f}"


def table(rows):
    peers = [p for p in PEER_ORDER if any(i.split("-", 1)[0] == p for r in rows.values()
                                          for i in r)]
    for impls in rows.values():
        for impl in impls:
            base = impl.split("-", 1)[0]
            if base != OURS and base not in peers:
                peers.append(base)
    # Labelled peer runs get a mark, the same one for the same label.
    marks = OrderedDict()
    for impls in rows.values():
        for impl, e in impls.items():
            if not impl.startswith(OURS) and e.label and e.label not in marks:
                marks[e.label] = MARKS[len(marks) % len(MARKS)]

    def peer_cell(e, is_time):
        return fmt(e, is_time) + (marks[e.label] if e and e.label else "")

    ratios = []
    lines = ["| row | path | norvane | GHz | c/B | " + " | ".join(peers)
             + " | best peer | ratio | main / this |",
             "|---|---|---:|---:|---:|" + "---:|" * len(peers) + "---|---:|---:|"]
    for row, impls in rows.items():
        main = main_impl(impls)
        variants = [i for i in impls if i.startswith(OURS + "-") and i != main]
        for ours in ([main] if main else []) + variants:
            v = "" if ours == main else ours[len(OURS) + 1:]
            e = impls[ours]
            suffix = "-" + v if v else ""
            theirs = {p: impls.get(p + suffix) for p in peers}
            if v and not any(theirs.values()):
                theirs = {p: impls.get(p) for p in peers}
                suffix = ""
            is_time = e.mbs is None
            present = {p: x for p, x in theirs.items() if x}
            if present:
                best = max(present, key=lambda p: present[p].speed())
                note = present[best].label
                best_cell = best + suffix + (f" ({note})" if note else "")
                ratio_cell = f"{e.speed() / present[best].speed():.2f}x"
            else:
                best_cell, ratio_cell = "-", "-"
            if ratio_cell != "-":
                ratios.append(f"{row}{f' ({v})' if v else ''}: {ratio_cell} "
                              f"({path_of(e)}; against {best_cell})")
            # A variant row also shows how much faster the main run is than this one.
            own = f"{impls[main].speed() / e.speed():.2f}x" if v and main else ""
            cpb = e.cycles_per_byte()
            lines.append(f"| {row}{f' ({v})' if v else ''} | {path_of(e)} | {fmt(e, is_time)} | "
                         f"{f'{e.ghz:.2f}' if e.ghz else '-'} | "
                         f"{f'{cpb:.1f}' if cpb else '-'} | "
                         + " | ".join(peer_cell(theirs[p], is_time) for p in peers)
                         + f" | {best_cell} | {ratio_cell} | {own} |")
    notes = [f"{m} {label}" for label, m in marks.items()]
    return "\n".join(lines), notes, ratios


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build-dir", default="build/release")
    ap.add_argument("--repetitions", type=int, default=5)
    ap.add_argument("--min-time", default="0.2", help="seconds per repetition")
    ap.add_argument("--filter", help="regular expression over benchmark names")
    ap.add_argument("--json", help="where to write the benchmark's JSON output")
    ap.add_argument("--from-json", nargs="+", metavar="JSON",
                    help="format existing JSON outputs instead of running (several: the "
                    "median of their medians)")
    ap.add_argument("--sha-ni-off-json", nargs="+", metavar="JSON",
                    help="with --from-json: earlier outputs of the run with the SHA extensions "
                    "masked")
    ap.add_argument("--no-sha-ni-off", action="store_true",
                    help="leave out the second run with the SHA extensions masked")
    ap.add_argument("--plots", metavar="DIR",
                    help="also draw perf-sha1.png, perf-blowfish.png and perf-vesk.png there")
    args = ap.parse_args()
    # What the plots need is checked before a run of several minutes, not after it.
    if args.plots:
        try:
            import matplotlib  # noqa: F401
        except ImportError:
            sys.exit("bench.py: --plots needs matplotlib (Debian: python3-matplotlib); "
                     "nothing was run")

    if args.from_json:
        paths, off_paths = args.from_json, args.sha_ni_off_json or []
    else:
        out = args.json or os.path.join(args.build_dir, "bench", "peers_bench.json")
        paths, off_paths = [run_benchmark(args, out, args.filter)], []
        if not args.no_sha_ni_off and (not args.filter or "sha1" in args.filter):
            off_out = os.path.splitext(out)[0] + "-sha-ni-off.json"
            off_paths = [run_benchmark(args, off_out, SHA_NI_OFF_FILTER, SHA_NI_OFF_ENV)]
    context, rows = merge_runs([load_medians(p) for p in paths])
    if off_paths:
        off_context, off_rows = merge_runs([load_medians(p, SHA_NI_OFF) for p in off_paths])
        rows.update(off_rows)
        if "norvane_paths" in off_context:
            context["norvane_paths_sha_ni_off"] = off_context["norvane_paths"]
    cpu = cpu_model()
    runs = f" in each of {context['runs']} runs, and the median over the runs" \
        if context["runs"] > 1 else ""
    print(f"Machine: {cpu}, {context.get('num_cpus', '?')} CPUs, "
          f"{platform.system()} {platform.release()}; run {context.get('date', '?')}; "
          f"medians of {context['repetitions']} repetitions in random order{runs}.")
    if "norvane_paths" in context:
        print(f"Paths the library chose: {context['norvane_paths']}.")
    if "norvane_paths_sha_ni_off" in context:
        print("Paths the library chose with the SHA extensions masked "
              f"({' '.join(f'{k}={v}' for k, v in SHA_NI_OFF_ENV.items())}): "
              f"{context['norvane_paths_sha_ni_off']}.")
    print("Figures are MB/s (10^6 bytes per second) or, for key set-up, microseconds per "
          "call; GHz is the clock measured after norvane's run, c/B its cycles per byte; "
          "ratio = norvane's speed / the best peer's.\n")
    text, notes, ratios = table(rows)
    print(text)
    if notes:
        print("\nPeer runs marked: " + "; ".join(notes) + ".")
    if ratios:
        print(f"\nRatios measured on {cpu}, norvane's speed over the best peer's:")
        for line in ratios:
            print(f"- {line}")
    if args.plots:
        import bench_plot
        bench_plot.plot_all(rows, args.plots, cpu)


if __name__ == "__main__":
    main()
