#!/usr/bin/env python3
"""The benchmark driver: starts a private Xvfb and a local page server, runs the benchmarks named
on the command line (all of them when none is named) and prints their tables.

Every bench/*_bench.py module is loaded; each registers its benchmarks with
@benchlib.benchmark("name"), a function(bench) -> [benchlib.Section]."""

import argparse
import glob
import importlib
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import benchlib  # noqa: E402


def load_modules():
    pages = {}
    for path in sorted(glob.glob(os.path.join(HERE, "*_bench.py"))):
        module = importlib.import_module(os.path.basename(path)[:-3])
        pages.update(getattr(module, "PAGES", {}))
    return pages


def main():
    pages = load_modules()
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("names", nargs="*", help="benchmarks to run (default: all): " +
                        ", ".join(benchlib.BENCHMARKS))
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"),
                        help="the build folder (default: build)")
    parser.add_argument("--runs", type=int, default=5,
                        help="interleaved runs of every variant (default and minimum: 5)")
    args = parser.parse_args()
    if args.runs < 5:
        parser.error("--runs: at least 5, the figures are medians")
    unknown = [n for n in args.names if n not in benchlib.BENCHMARKS]
    if unknown:
        parser.error("unknown benchmark(s): %s (known: %s)"
                     % (", ".join(unknown), ", ".join(benchlib.BENCHMARKS)))
    names = args.names or list(benchlib.BENCHMARKS)

    xvfb = benchlib.Xvfb("1920x1080x24")
    server = benchlib.PageServer(pages)
    try:
        bench = benchlib.Bench(xvfb.display, os.path.abspath(args.build), args.runs, server)
        print("Velmar benchmarks, %s UTC, %d CPU(s), load average %s"
              % (time.strftime("%Y-%m-%d %H:%M", time.gmtime()), os.cpu_count(),
                 " ".join(open("/proc/loadavg").read().split()[:3])))
        failed = False
        for name in names:
            print("running %s ..." % name, file=sys.stderr, flush=True)
            try:
                sections = benchlib.BENCHMARKS[name](bench)
            except Exception as e:  # one broken benchmark must not hide the others' figures
                failed = True
                print("\n== %s FAILED: %s" % (name, e), flush=True)
                continue
            for section in sections:
                print(section.render(), flush=True)
        return 1 if failed else 0
    finally:
        server.stop()
        xvfb.stop()


if __name__ == "__main__":
    sys.exit(main())
