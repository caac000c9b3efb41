#!/usr/bin/env python3
"""Turns one benchmark run (Google Benchmark JSON, the Java harness's line, the timeline,
plan and estimate benchmarks' lines) into the table scripts/bench prints: every figure, then the
ratios with their targets."""
import json
import sys


def read_figures(path, ns, key_parts=1):
    """One "group/figure/detail nanoseconds" line each: added to ns under the whole
    name, and returned by the figure's own name (with as many parts after the group as
    key_parts says)."""
    figures = {}
    with open(path) as f:
        for line in f:
            name, value = line.split()
            ns[name] = float(value)
            figures["/".join(name.split("/")[1:1 + key_parts])] = float(value)
    return figures


def main(native_path, java_path, timeline_path, plan_path, estimate_path):
    with open(native_path) as f:
        run = json.load(f)
    ns = {}
    for b in run["benchmarks"]:
        if b.get("aggregate_name") == "median":
            ns[b["run_name"]] = b["real_time"] * {"ns": 1, "us": 1e3, "ms": 1e6}[b["time_unit"]]
    with open(java_path) as f:
        java = float(f.read().split()[1])
    ns["nativeGetPixPower from Java (10^6 calls)"] = java
    timeline = read_figures(timeline_path, ns, key_parts=2)
    plan = read_figures(plan_path, ns)
    estimate = read_figures(estimate_path, ns, key_parts=2)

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
    # Regions by their area: one pass down the screen, a step per row a region covers.
    for where, label in (("1080x2340_4000_of_80x40", "4000 of 80x40"), ("1080x2340_100_full_screen", "100 full-screen")):
        rows.append((f"--regions, {label} / full scan, 1080x2340",
                     r(f"regions/{where}", "fullScan/1080x2340_32bit"), "reported"))
    rows.append(("estimator 3840x2160 / 720x1280, n=800",
                 r("estimator/3840x2160_32bit_n800", "estimator/720x1280_32bit_n800"), "<= 1.5"))
    rows.append(("estimator n=6400 / n=800 (8x the samples)",
                 r("estimator/1080x2340_32bit_n6400", "estimator/1080x2340_32bit_n800"), "as bare loop"))
    rows.append(("bare loop n=6400 / n=800 (the same loads)",
                 r("bareLoop/1080x2340_32bit_n6400", "bareLoop/1080x2340_32bit_n800"), "the limit"))
    rows.append(("Java call / native query (host default route)",
                 java / ns["queryOnHostDefault"], "<= 2"))
    # A decoded frame measured in one pass from its planes, against converting it to RGBA.
    for layout in ("yuv420p",):
        rows.append((f"decoded frame: one pass / through RGBA, 1080x2340 {layout}",
                     r(f"decodedFrame/1080x2340_{layout}_one_pass", f"decodedFrame/1080x2340_{layout}_through_rgba"),
                     "reported"))
    # The limit of a timeline is decoding the recording alone, on the same cores.
    # (A machine with fewer than 4 cores runs the wider case on what it has: reported.)
    targets = {("list", 4): "<= 1.2", ("feed", 4): "<= 1.1", ("list", 1): "<= 1.3", ("feed", 1): "<= 1.3"}
    for key in [k for k in timeline if k.startswith("everyFrame/")]:
        where = key.split("/")[1]
        content, cores = where.split("_")[0], int(where.split("_")[1].removesuffix("cores"))
        rows.append((f"timeline / decoding alone, {content}, {cores} core{'s' if cores > 1 else ''}",
                     timeline[key] / timeline[f"decodeOnly/{where}"], targets.get((content, cores), "reported")))
    # Against what a user runs to decode it, whole runs side by side:
    # pixpower timeline REC against ffmpeg -threads N -i REC -f null -.
    alone = {("list", 4): "<= 1.1", ("feed", 4): "<= 1.05", ("list", 1): "<= 1.15", ("feed", 1): "<= 1.05"}
    for key in [k for k in timeline if k.startswith("everyFrame/")]:
        where = key.split("/")[1]
        if f"ffmpegAlone/{where}" not in timeline:
            continue
        content, cores = where.split("_")[0], int(where.split("_")[1].removesuffix("cores"))
        rows.append((f"pixpower timeline / ffmpeg -f null, {content}, {cores} core{'s' if cores > 1 else ''}",
                     timeline[f"pixpowerRun/{where}"] / timeline[f"ffmpegAlone/{where}"], alone.get((content, cores), "reported")))
        rows.append((f"decoding alone / ffmpeg -f null, {content}, {cores} core{'s' if cores > 1 else ''}",
                     timeline[f"decodeOnly/{where}"] / timeline[f"ffmpegAlone/{where}"], "reported"))
    # The panel model's figure of every frame beside the device's, against the timeline
    # without it, at a level the model measured and between two.
    for key in [k for k in timeline if k.startswith("everyFramePanel/") or k.startswith("everyFramePanelBetween/")]:
        kind, where = key.split("/")
        content, cores = where.split("_")[0], int(where.split("_")[1].removesuffix("cores"))
        between = kind.endswith("Between")
        rows.append((f"timeline --panel{' (between levels)' if between else ''} / without, {content}, {cores} core{'s' if cores > 1 else ''}",
                     timeline[key] / timeline[f"everyFrame/{where}"], {4: "<= 1.3", 1: "<= 1.5"}.get(cores, "reported")))
    for key in [k for k in timeline if k.startswith("every10/")]:
        where = key.split("/")[1]
        rows.append((f"timeline --every 10 / decoding alone, {where.replace('_', ', ').replace('cores', ' cores')}",
                     timeline[key] / timeline[f"decodeOnly/{where}"], "reported"))
    # --regions as a user runs it: pixpower estimate with and without them, whole runs.
    for figure, label, target in (("regions4000of1x1", "4000 of 1x1", "<= 3"), ("regions100fullScreen", "100 full-screen", "reported")):
        rows.append((f"estimate --regions {label} / without, 1440x3200",
                     estimate[f"{figure}/1440x3200"] / estimate["alone/1440x3200"], target))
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
    main(*sys.argv[1:6])
