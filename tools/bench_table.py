#!/usr/bin/env python3
"""Turns one benchmark run (Google Benchmark JSON, the Java harness's line, the timeline
and the plan benchmarks' lines) into the table scripts/bench prints: every figure, then the
ratios with their targets."""
import json
import sys


def read_figures(path, ns):
    """One "group/figure/detail nanoseconds" line each: added to ns under the whole
    name, and returned by the figure's own name."""
    figures = {}
    with open(path) as f:
        for line in f:
            name, value = line.split()
            ns[name] = float(value)
            figures[name.split("/")[1]] = float(value)
    return figures


def main(native_path, java_path, timeline_path, plan_path):
    with open(native_path) as f:
        run = json.load(f)
    ns = {}
    for b in run["benchmarks"]:
        if b.get("aggregate_name") == "median":
            ns[b["run_name"]] = b["real_time"] * {"ns": 1, "us": 1e3, "ms": 1e6}[b["time_unit"]]
    with open(java_path) as f:
        java = float(f.read().split()[1])
    ns["nativeGetPixPower from Java (10^6 calls)"] = java
    timeline = read_figures(timeline_path, ns)
    plan = read_figures(plan_path, ns)

    print(f"{'figure':58} {'ns':>12}")
    for name, value in ns.items():
        print(f"{name:58} {value:12.1f}")

    def r(a, b):
        return ns[a] / ns[b]

    rows = []
    for bits in ("32bit", "24bit", "16bit"):
        rows.append((f"estimator / bare loop, 1080x2340 {bits} n=800",
                     r(f"estimator/1080x2340_{bits}_n800", f"bareLoop/1080x2340_{bits}_n800"), "<= 1.3"))
    # At other counts the ratio is reported: at n=100 the fixed cost of a query (the
    # step's division, the model's) is a visible share of ~100 ns.
    for n in (100, 6400, 51200):
        rows.append((f"estimator / bare loop, 1080x2340 32bit n={n}",
                     r(f"estimator/1080x2340_32bit_n{n}", f"bareLoop/1080x2340_32bit_n{n}"), "reported"))
    rows.append(("full scan / estimator, 1080x2340 32bit",
                 r("fullScan/1080x2340_32bit", "estimator/1080x2340_32bit_n800"), "reported"))
    rows.append(("estimator 3840x2160 / 720x1280, n=800",
                 r("estimator/3840x2160_32bit_n800", "estimator/720x1280_32bit_n800"), "<= 1.5"))
    rows.append(("estimator n=6400 / n=800 (8x the samples)",
                 r("estimator/1080x2340_32bit_n6400", "estimator/1080x2340_32bit_n800"), "as bare loop"))
    rows.append(("bare loop n=6400 / n=800 (the same loads)",
                 r("bareLoop/1080x2340_32bit_n6400", "bareLoop/1080x2340_32bit_n800"), "the limit"))
    rows.append(("Java call / native query (host default route)",
                 java / ns["queryOnHostDefault"], "<= 2"))
    # The limit of a timeline is decoding the recording alone.
    rows.append(("timeline / decoding alone, 1080x2340 H.264",
                 timeline["everyFrame"] / timeline["decodeOnly"], "<= 1.3"))
    rows.append(("timeline --every 10 / decoding alone",
                 timeline["every10"] / timeline["decodeOnly"], "reported"))
    # Ranking by spread: the lattice against searching the samples, and all of it.
    rows.append(("plan: searched / lattice spacing, counts 1-4000",
                 plan["rankBySearch"] / plan["rankByLattice"], "reported"))
    rows.append(("plan: seconds to rank counts 1-100000, 1440x3200",
                 plan["rank"] / 1e9, "< 1"))
    rows.append(("plan --target: seconds, 100 screens 1440x3200",
                 plan["target"] / 1e9, "seconds"))
    print()
    print(f"{'ratio':58} {'value':>12} {'target':>14}")
    for name, value, target in rows:
        print(f"{name:58} {value:12.2f} {target:>14}")


if __name__ == "__main__":
    main(*sys.argv[1:5])
