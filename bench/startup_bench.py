"""Start-up time and memory of the program against the engine's floor (a bare window with a
default web view), of the engine's sandbox alone, of the compositing policies, and of Debian's
chromium as an application window on the same page."""

import json
import os

from benchlib import (Section, benchmark, interleave, median_of, median_parts, ratio,
                      start_and_measure, verdict)

TARGET = 1.05

# A small dashboard-like page; its load event is reported to the server.
LOAD_REPORT = """<script>
addEventListener('load', () => fetch('loaded', {method: 'POST', body: REPORT()}));
</script>"""

DASHBOARD = """<!doctype html><html><head><meta charset="utf-8"><title>Dashboard</title>
<style>
body {margin: 0; font: 15px/1.4 sans-serif; background: #eef2f6; color: #1d2733;}
header {background: #1f4e79; color: #fff; padding: 18px 28px; font-size: 20px; font-weight: 600;}
main {display: grid; grid-template-columns: repeat(3, 1fr); gap: 20px; padding: 28px;}
.card {background: #fff; border-radius: 10px; padding: 20px; box-shadow: 0 1px 3px #0002;}
.card h2 {margin: 0 0 8px; font-size: 13px; color: #5b6b7d; text-transform: uppercase;}
.card p {margin: 0; font-size: 30px; font-weight: 600;}
.wide {grid-column: span 3; height: 300px; display: flex; align-items: flex-end; gap: 14px;}
.bar {flex: 1; background: linear-gradient(#2a9d8f, #1f4e79); border-radius: 6px 6px 0 0;}
</style><script>function REPORT() { return ''; }</script>
</head><body><header>Dashboard</header><main>
<div class="card"><h2>Active projects</h2><p>24</p></div>
<div class="card"><h2>Open tasks</h2><p>138</p></div>
<div class="card"><h2>On schedule</h2><p>92%</p></div>
<div class="card wide">
<div class="bar" style="height:40%"></div><div class="bar" style="height:65%"></div>
<div class="bar" style="height:52%"></div><div class="bar" style="height:80%"></div>
<div class="bar" style="height:70%"></div><div class="bar" style="height:95%"></div>
</div></main>""" + LOAD_REPORT + "</body></html>"

# Draws on a 2D canvas and a WebGL canvas and reads the pixels back; the load report carries
# {"canvas2d": [r, g, b, a], "webgl": [r, g, b, a] or an error text}.
CANVAS = """<!doctype html><html><head><meta charset="utf-8"><title>Canvas</title><script>
function REPORT() {
  const out = {};
  try {
    const c = document.getElementById('c2d').getContext('2d');
    c.fillStyle = 'rgb(10, 200, 30)';
    c.fillRect(0, 0, 64, 64);
    out.canvas2d = Array.from(c.getImageData(5, 5, 1, 1).data);
  } catch (e) { out.canvas2d = 'error: ' + e; }
  try {
    const gl = document.getElementById('cgl').getContext('webgl');
    if (!gl) {
      out.webgl = 'no context';
    } else {
      gl.clearColor(0.2, 0.4, 0.8, 1.0);
      gl.clear(gl.COLOR_BUFFER_BIT);
      const px = new Uint8Array(4);
      gl.readPixels(5, 5, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);
      out.webgl = Array.from(px);
    }
  } catch (e) { out.webgl = 'error: ' + e; }
  return JSON.stringify(out);
}
</script></head><body><canvas id="c2d" width="64" height="64"></canvas>
<canvas id="cgl" width="64" height="64"></canvas>""" + LOAD_REPORT + "</body></html>"

PAGES = {"dashboard.html": DASHBOARD, "canvas.html": CANVAS}

CANVAS_EXPECTED = {"canvas2d": [10, 200, 30, 255], "webgl": [51, 102, 204, 255]}


def floor(bench, page, *options, env=None):
    program = bench.program("bench/velmar_floor")
    return lambda: start_and_measure(bench, page, lambda url, root: [program, *options, url],
                                     extra_env=env)


def product(bench, page, env=None):
    program = bench.program("tests/e2e/velmar_page_app")
    return lambda: start_and_measure(bench, page, lambda url, root: [program],
                                     extra_env=lambda url: dict(env or {},
                                                                VELMAR_E2E_DASHBOARD=url))


def chromium(bench, page):
    def command(url, root):
        args = ["chromium", "--app=" + url, "--user-data-dir=" + os.path.join(root, "chromium"),
                "--no-first-run", "--no-default-browser-check", "--password-store=basic",
                "--window-size=1200,800"]
        # Chromium refuses to start as root with its sandbox on.
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        return args
    return lambda: start_and_measure(bench, page, command)


def compare(title, results, reference, targets=(), notes=()):
    """A section: every variant's medians and their ratios to `reference`.
    targets: names whose load time and PSS ratios must stay within TARGET."""
    ref = {k: median_of(results[reference], k) for k in ("load_ms", "cpu_ms", "pss_mib", "anon_mib")}
    rows = []
    for name, runs in results.items():
        m = {k: median_of(runs, k) for k in ref}
        target = "-"
        if name in targets:
            target = "time %s, PSS %s" % (verdict(m["load_ms"], ref["load_ms"], TARGET),
                                          verdict(m["pss_mib"], ref["pss_mib"], TARGET))
        parts = ", ".join("%s %.0f" % (n, v) for n, v in median_parts(runs).items() if v >= 1)
        rows.append([name, "%.0f" % m["load_ms"], ratio(m["load_ms"], ref["load_ms"]),
                     "%.0f" % median_of(runs, "request_ms"),
                     "%.0f" % m["cpu_ms"], ratio(m["cpu_ms"], ref["cpu_ms"]),
                     "%.1f" % m["pss_mib"], ratio(m["pss_mib"], ref["pss_mib"]),
                     "%.1f" % m["anon_mib"], ratio(m["anon_mib"], ref["anon_mib"]),
                     target, len(runs), parts])
    columns = ["variant", "load ms", "x ref", "asked ms", "CPU ms", "x ref", "PSS MiB", "x ref",
               "anon MiB", "x ref", "target <= %.2f" % TARGET, "runs", "PSS by process (MiB)"]
    notes = ["ref = " + reference + "; asked = spawn to the page's request at the server; CPU = "
             "user + system time of the process tree 3 s after load"] + list(notes)
    return Section(title, columns, rows, notes)


def product_engine_options():
    """The floor's options for the engine settings the product chooses on this machine: the
    sandbox, and no GL compositing without a GPU (a DRM render node)."""
    gpu = os.path.isdir("/dev/dri") and any(n.startswith("renderD") for n in os.listdir("/dev/dri"))
    return ("--sandbox",) if gpu else ("--sandbox", "--acceleration=never")


@benchmark("startup")
def startup(bench):
    alike = "floor " + " ".join(product_engine_options())
    variants = [("floor", floor(bench, "dashboard.html")),
                ("product", product(bench, "dashboard.html")),
                ("chromium --app", chromium(bench, "dashboard.html")),
                (alike, floor(bench, "dashboard.html", *product_engine_options()))]
    results = interleave(variants, bench.runs)
    notes = ["medians of %d interleaved runs; load = spawn to the page's load report at the "
             "server; memory of the whole process tree 3 s after load" % bench.runs]
    if os.geteuid() == 0:
        notes.append("chromium runs as root here, so with --no-sandbox (it refuses otherwise)")
    main = {k: results[k] for k in ("floor", "product", "chromium --app")}
    same = {k: results[k] for k in (alike, "product")}
    return [compare("start-up: product and chromium against the floor", main, "floor",
                    targets=("product",), notes=notes),
            compare("start-up: product against the floor with the product's engine settings",
                    same, alike, targets=("product",),
                    notes=["what the program adds to the engine: same sandbox and compositing"])]


@benchmark("sandbox")
def sandbox(bench):
    off = {"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS": "1"}
    variants = [("floor", floor(bench, "dashboard.html")),
                ("floor --sandbox", floor(bench, "dashboard.html", "--sandbox")),
                ("product", product(bench, "dashboard.html")),
                ("product, sandbox off", product(bench, "dashboard.html", env=off))]
    results = interleave(variants, bench.runs)
    sections = [compare("the engine's sandbox: floor and product with and without it", results,
                        "floor", targets=("product, sandbox off",),
                        notes=["the product turns the sandbox on; the plain floor has it off",
                               "medians of %d interleaved runs" % bench.runs])]
    same = {"floor --sandbox": results["floor --sandbox"], "product": results["product"]}
    sections.append(compare("product against the floor, both sandboxed", same,
                            "floor --sandbox", targets=("product",)))
    return sections


POLICIES = ("on-demand", "always", "never")


def canvas_verdict(report):
    try:
        got = json.loads(report)
    except ValueError:
        return "bad report"
    out = []
    for key, expected in CANVAS_EXPECTED.items():
        value = got.get(key)
        # WebGL's clear colour may round by one step.
        ok = (isinstance(value, list) and len(value) == 4
              and all(abs(a - b) <= 1 for a, b in zip(value, expected)))
        out.append("%s %s" % (key, "ok" if ok else "FAILS (%s)" % value))
    return ", ".join(out)


@benchmark("compositing")
def compositing(bench):
    variants = [("floor (default)", floor(bench, "dashboard.html"))]
    variants += [("floor " + p, floor(bench, "dashboard.html", "--acceleration=" + p))
                 for p in POLICIES]
    variants += [("product (as built)", product(bench, "dashboard.html"))]
    variants += [("product " + p, product(bench, "dashboard.html",
                                          env={"VELMAR_E2E_ACCELERATION": p}))
                 for p in POLICIES]
    results = interleave(variants, bench.runs)
    sections = [compare("hardware-acceleration policy: dashboard page", results,
                        "floor (default)",
                        notes=["medians of %d interleaved runs" % bench.runs])]

    # The canvas page under each policy: do 2D and WebGL canvases work, and what do they cost?
    canvas_variants = [("floor (default)", floor(bench, "canvas.html"))]
    canvas_variants += [("product " + p, product(bench, "canvas.html",
                                                 env={"VELMAR_E2E_ACCELERATION": p}))
                        for p in POLICIES]
    canvas = interleave(canvas_variants, bench.runs)
    rows = []
    for name, runs in canvas.items():
        verdicts = sorted({canvas_verdict(r["report"]) for r in runs})
        rows.append([name, "%.0f" % median_of(runs, "load_ms"),
                     "%.1f" % median_of(runs, "pss_mib"), len(runs), " / ".join(verdicts)])
    sections.append(Section("hardware-acceleration policy: a page with a 2D and a WebGL canvas",
                            ["variant", "load ms", "PSS MiB", "runs", "pixels read back"], rows))
    return sections
