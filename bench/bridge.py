#!/usr/bin/env python3
"""Bridge benchmarks: the product's page bridge (tests/host's velmar_test_host and its "test"
group) against the same engine used bare (bench/raw_bridge.c), in one private Xvfb, each start
with a fresh scratch HOME, runs interleaved (product, raw, raw, product, ...), medians of the
runs, ratios to the raw reference measured in the same session.

  sequential round trips/s of a small JSON echo over the request scheme and over posted
  messages; MiB/s of a 1 MiB raw reply over the request scheme and through the channel data
  queue and fetch command (the raw reference for both: a 1 MiB custom-scheme response).

Usage: bench/bridge.py [--build build] [--runs 5] [--host program] [--only figure]
                      [--json out.json]"""

import argparse
import json
import os
import statistics
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from harness import ReportServer, Run, Xvfb  # noqa: E402

PAGE = os.path.join(ROOT, "bench", "bridge_page.html")
RAW_SOURCE = os.path.join(ROOT, "bench", "raw_bridge.c")
DEADLINE = 300.0

# (name, unit, raw reference, target ratio)
MEASURES = [
    ("schemeEcho", "round trips/s", "schemeEcho", 0.85),
    ("postedEcho", "round trips/s", "postedEcho", 0.85),
    ("large", "MiB/s", "large", 0.7),
    ("channelLarge", "MiB/s", "large", 0.7),
]


def build_raw(build_dir):
    out = os.path.join(build_dir, "bench", "raw_bridge")
    if os.path.exists(out) and os.path.getmtime(out) > os.path.getmtime(RAW_SOURCE):
        return out
    os.makedirs(os.path.dirname(out), exist_ok=True)
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "gtk+-3.0", "webkit2gtk-4.1"],
                           check=True, capture_output=True, text=True).stdout.split()
    subprocess.run(["cc", "-O2", "-Wall", "-Wextra", "-o", out, RAW_SOURCE] + flags, check=True)
    return out


def one_run(display, server, program, mode, name, extra_query):
    address = "%s/?mode=%s&run=%s%s" % (server.origin, mode, name, extra_query)
    run = Run(display, program, {"VELMAR_TEST_DASHBOARD": address})
    try:
        outcome = server.wait(name)
    finally:
        run.stop()
    if "error" in outcome:
        raise RuntimeError("%s run %s failed: %s" % (mode, name, outcome["error"]))
    return outcome


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--host", help="the test host to measure (default: the build's)")
    parser.add_argument("--compare", help="another test host (an earlier build), measured in "
                        "the same session and reported as \"before\"")
    parser.add_argument("--echo", type=int, default=2000, help="round trips per echo figure")
    parser.add_argument("--large", type=int, default=40, help="1 MiB replies per figure")
    parser.add_argument("--only", help="measure this figure alone (e.g. postedEcho)")
    parser.add_argument("--json", help="write the figures here as well")
    args = parser.parse_args()

    host = args.host or os.path.join(os.path.abspath(args.build), "tests", "host",
                                     "velmar_test_host")
    if not os.path.exists(host):
        sys.exit("no test host at %s: build the project first" % host)
    raw = build_raw(os.path.abspath(args.build))
    query = "&echo=%d&large=%d" % (args.echo, args.large)
    if args.only:
        query += "&only=" + args.only

    xvfb = Xvfb()
    with open(PAGE, "rb") as f:
        server = ReportServer({"/": f.read()}, DEADLINE, key=("name",))
    programs = [("velmar", host, "velmar"), ("raw", raw, "raw")]
    if args.compare:
        programs.append(("before", os.path.abspath(args.compare), "velmar"))
    results = {name: [] for name, _, _ in programs}
    try:
        for i in range(args.runs):
            # Each run starts with another program.
            k = i % len(programs)
            for name, program, mode in programs[k:] + programs[:k]:
                outcome = one_run(xvfb.display, server, program, mode, "%s-%d" % (name, i), query)
                results[name].append(outcome)
                print("run %d %-6s %s" % (i, name, json.dumps(
                    {k: round(v, 1) for k, v in outcome.items()})), file=sys.stderr)
    finally:
        server.stop()
        xvfb.stop()

    medians = {mode: {key: statistics.median(r[key] for r in runs) for key in runs[0]}
               for mode, runs in results.items()}
    figures = []
    before = "before" in medians
    print("\n%-14s %-14s %10s %10s %7s %7s%s" % (
        "figure", "unit", "velmar", "raw", "ratio", "target",
        "  %10s %7s" % ("before", "ratio") if before else ""))
    for name, unit, reference, target in MEASURES:
        if name not in medians["velmar"] or reference not in medians["raw"]:
            continue
        mine, base = medians["velmar"][name], medians["raw"][reference]
        ratio = mine / base
        figure = {"name": name, "unit": unit, "velmar": mine, "raw": base, "ratio": ratio,
                  "target": target, "met": ratio >= target}
        extra = ""
        if before:
            figure["before"] = medians["before"][name]
            figure["before_ratio"] = figure["before"] / base
            extra = "  %10.1f %7.2f" % (figure["before"], figure["before_ratio"])
        figures.append(figure)
        print("%-14s %-14s %10.1f %10.1f %7.2f %7.2f%s%s" % (
            name, unit, mine, base, ratio, target, extra,
            "" if ratio >= target else "  (short)"))
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"runs": args.runs, "results": results, "figures": figures}, f, indent=1)


if __name__ == "__main__":
    main()
