"""The bridge benchmarks (bench/bridge.py) as one benchmark of the driver: `bench.sh bridge`."""

import os
import subprocess
import sys

from benchlib import HERE, Text, benchmark


@benchmark("bridge")
def bridge(bench):
    # bridge.py runs its own X server and page server; its table is passed on as it is.
    result = subprocess.run([sys.executable, os.path.join(HERE, "bridge.py"), "--build",
                             bench.build_dir, "--runs", str(bench.runs)],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        raise RuntimeError("bench/bridge.py failed (%d):\n%s" % (result.returncode,
                                                                result.stderr[-2000:]))
    table = [line for line in result.stdout.splitlines() if not line.startswith("run ")]
    return [Text("bridge round trips and throughput against the bare engine (bench/bridge.py)",
                 "\n".join(table).strip("\n"))]
