"""Pieces shared by the benchmarks: the registry, a scratch HOME for every start, a local page
server that notes when a page reports its load event, process-tree memory, interleaved runs and
the printed table. Standard library only."""

import http.server
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from harness import Xvfb, scratch_environment  # noqa: E402  (the end-to-end tests' pieces)

LOAD_DEADLINE = 120.0

# name -> function(bench) returning a list of Section; filled by the @benchmark decorator.
BENCHMARKS = {}


def benchmark(name):
    """Registers a benchmark: `scripts/bench.sh NAME` runs it, no names runs all of them."""
    def register(function):
        if name in BENCHMARKS:
            raise ValueError("two benchmarks named " + name)
        BENCHMARKS[name] = function
        return function
    return register


class Bench:
    """What a benchmark gets: the X display, the built programs, the page server, the run count."""

    def __init__(self, display, build_dir, runs, server):
        self.display = display
        self.build_dir = build_dir
        self.runs = runs
        self.server = server

    def program(self, relative):
        path = os.path.join(self.build_dir, relative)
        if not os.access(path, os.X_OK):
            raise RuntimeError("not built: " + path)
        return path


# ---------------------------------------------------------------------------------------------
# A scratch HOME and XDG folders for every start.

def scratch_env(display, extra=None):
    """(root folder, environment) of a fresh HOME with its own XDG folders and no session bus;
    the engine's own switches (WEBKIT_*) of the calling shell are not inherited."""
    root = tempfile.mkdtemp(prefix="velmar-bench-")
    env = scratch_environment(root, display, drop=("WEBKIT_",))
    env.update(extra or {})
    return root, env


# ---------------------------------------------------------------------------------------------
# Process trees.

def _children_table():
    """{parent pid: [child pids]}, and {session id: [pids]}."""
    table, sessions = {}, {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        # The command name is in parentheses and may hold spaces: the fields follow the last ')'.
        fields = stat[stat.rindex(")") + 2:].split()
        table.setdefault(int(fields[1]), []).append(int(entry))
        sessions.setdefault(int(fields[3]), []).append(int(entry))
    return table, sessions


def process_tree(pid):
    """The process and all its descendants alive now. The program is started as the leader of a
    session of its own, so a helper that left the tree by a double fork (and was adopted by
    init) is still found by its session."""
    table, sessions = _children_table()
    tree, todo = [], [pid] + sessions.get(pid, [])
    while todo:
        p = todo.pop()
        if p in tree:
            continue
        tree.append(p)
        todo.extend(table.get(p, []))
    return tree


def _comm(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return "?"


def tree_usage(pid):
    """Memory and CPU time summed over the process and all its descendants:
    {"pss": KiB, "anon": KiB, "cpu_ms": user + system time, "parts": {command name: PSS KiB}}.
    PSS shares a library's pages among all processes that map it, other programs on the machine
    included, and falls when the kernel drops cold file pages; anonymous memory (heap, stacks,
    scripts' objects: what the processes allocated) does neither while there is no swap."""
    pss, anon, ticks, parts = 0, 0, 0, {}
    for p in process_tree(pid):
        try:
            with open("/proc/%d/smaps_rollup" % p) as f:
                fields = dict(line.split(":", 1) for line in f if ":" in line)
            with open("/proc/%d/stat" % p) as f:
                stat = f.read()
        except OSError:
            continue  # gone
        if "Pss" not in fields:
            continue  # a kernel thread, or a process without memory
        kib = lambda key: int(fields.get(key, "0 kB").split()[0])
        pss += kib("Pss")
        anon += kib("Anonymous")
        cpu = stat[stat.rindex(")") + 2:].split()
        ticks += int(cpu[11]) + int(cpu[12])  # utime, stime
        name = _comm(p)
        parts[name] = parts.get(name, 0) + kib("Pss")
    return {"pss": pss, "anon": anon, "cpu_ms": ticks * 1000.0 / os.sysconf("SC_CLK_TCK"),
            "parts": parts}


def stop_tree(process):
    """Ends a started program and every process it started; waits until all are gone."""
    tree = process_tree(process.pid)
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    end = time.monotonic() + 10
    for p in tree[1:]:
        while time.monotonic() < end and os.path.exists("/proc/%d" % p):
            time.sleep(0.05)
        if os.path.exists("/proc/%d" % p):
            try:
                os.kill(p, signal.SIGKILL)
            except ProcessLookupError:
                pass


# ---------------------------------------------------------------------------------------------
# The page server.

class PageServer:
    """Serves pages under /r/<token>/<name>; a request for /r/<token>/loaded (the page's load
    event) is noted with its arrival time and its body. Other requests get 204, so that no
    favicon or other stray request ever fails a run."""

    def __init__(self, pages):
        self.pages = pages  # name -> HTML text
        self.loaded = {}    # token -> (monotonic time, body)
        self.requested = {}  # token -> monotonic time of the page's first request
        self.cond = threading.Condition()
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def handle_any(self):
                arrived = time.monotonic()
                body = self.rfile.read(int(self.headers.get("Content-Length", 0) or 0))
                parts = self.path.split("?")[0].split("/")
                if len(parts) == 4 and parts[1] == "r":
                    token, name = parts[2], parts[3]
                    if name == "loaded":
                        with outer.cond:
                            outer.loaded[token] = (arrived, body.decode("utf-8", "replace"))
                            outer.cond.notify_all()
                    elif name in outer.pages:
                        with outer.cond:
                            outer.requested.setdefault(token, arrived)
                        return self.answer(200, "text/html; charset=utf-8",
                                           outer.pages[name].encode())
                self.answer(204, "text/plain", b"")

            do_GET = do_POST = handle_any

            def answer(self, status, content_type, body):
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()
        self.base = "http://127.0.0.1:%d" % self.httpd.server_address[1]
        self.counter = 0

    def new_url(self, page):
        """A fresh address of the page, with a token of its own."""
        self.counter += 1
        token = "%d-%d" % (os.getpid(), self.counter)
        return token, "%s/r/%s/%s" % (self.base, token, page)

    def wait_loaded(self, token, process, deadline=LOAD_DEADLINE):
        """(arrival time, body) of the page's load report; fails if the program ends first."""
        end = time.monotonic() + deadline
        with self.cond:
            while token not in self.loaded:
                if process.poll() is not None:
                    raise RuntimeError("the program ended (status %s) before the page loaded"
                                       % process.returncode)
                left = end - time.monotonic()
                if left <= 0:
                    raise RuntimeError("no load report within %.0f s" % deadline)
                self.cond.wait(min(left, 0.2))
            arrived, body = self.loaded.pop(token)
            return arrived, self.requested.pop(token, arrived), body

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


# ---------------------------------------------------------------------------------------------
# Starting a program on a page and measuring it.

def start_and_measure(bench, page, command, extra_env=None, settle=3.0):
    """Starts `command(url, home_root)` (a list) in a fresh HOME, waits for the page's load
    report, waits `settle` seconds and sums the PSS of the whole process tree. `extra_env` is a
    dict, or a function(url) giving one.
    Returns {"load_ms", "request_ms" (spawn to the page's request), "pss_mib", "anon_mib",
    "cpu_ms" (CPU time of the tree by then), "parts" (PSS MiB by process name), "report" (the
    page's body)}."""
    token, url = bench.server.new_url(page)
    root, env = scratch_env(bench.display,
                            extra_env(url) if callable(extra_env) else extra_env)
    err_path = os.path.join(root, "stderr")
    try:
        with open(err_path, "wb") as err:
            spawned = time.monotonic()
            process = subprocess.Popen(command(url, root), env=env, cwd=root,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=err, start_new_session=True)
        try:
            try:
                arrived, requested, body = bench.server.wait_loaded(token, process)
            except RuntimeError as e:
                with open(err_path, "rb") as f:
                    tail = f.read()[-2000:].decode("utf-8", "replace")
                raise RuntimeError("%s: %s\n%s" % (command(url, root)[0], e, tail))
            time.sleep(settle)
            usage = tree_usage(process.pid)
        finally:
            stop_tree(process)
    finally:
        # A helper that was still ending may have written one last file (a shader cache entry).
        for _ in range(5):
            shutil.rmtree(root, ignore_errors=True)
            if not os.path.exists(root):
                break
            time.sleep(0.2)
    return {
        "load_ms": (arrived - spawned) * 1000.0,
        "request_ms": (requested - spawned) * 1000.0,
        "pss_mib": usage["pss"] / 1024.0,
        "anon_mib": usage["anon"] / 1024.0,
        "cpu_ms": usage["cpu_ms"],
        "parts": {k: v / 1024.0 for k, v in usage["parts"].items()},
        "report": body,
    }


def interleave(variants, runs, progress=True):
    """Runs every variant `runs` times, interleaved (A, B, C, A, B, C, ...), so that a noisy
    spell of a shared machine falls on all of them alike. variants: [(name, function())].
    Returns {name: [result, ...]}."""
    results = {name: [] for name, _ in variants}
    for i in range(runs):
        for name, function in variants:
            result = function()
            results[name].append(result)
            if progress:
                print("  run %d/%d %-36s %5.0f ms (asked %4.0f) CPU %5.0f ms  PSS %5.1f anon %5.1f MiB"
                      % (i + 1, runs, name, result["load_ms"], result["request_ms"],
                         result["cpu_ms"], result["pss_mib"], result["anon_mib"]),
                    file=sys.stderr, flush=True)
    return results


def median_of(results, key):
    return statistics.median(r[key] for r in results)


def median_parts(results):
    names = sorted({n for r in results for n in r["parts"]})
    return {n: statistics.median(r["parts"].get(n, 0.0) for r in results) for n in names}


# ---------------------------------------------------------------------------------------------
# The printed table.

class Section:
    """One table: a title, column names and rows (lists of strings), and notes under it."""

    def __init__(self, title, columns, rows, notes=()):
        self.title, self.columns, self.rows, self.notes = title, columns, rows, list(notes)

    def render(self):
        widths = [max(len(str(c)) for c in col) for col in zip(self.columns, *self.rows)]
        line = lambda cells: "  ".join(str(c).rjust(w) if i else str(c).ljust(w)
                                       for i, (c, w) in enumerate(zip(cells, widths)))
        out = ["", "== " + self.title, line(self.columns), line(["-" * w for w in widths])]
        out += [line(r) for r in self.rows]
        out += ["  " + n for n in self.notes]
        return "\n".join(out)


class Text:
    """A titled block of text, printed as it is."""

    def __init__(self, title, text):
        self.title, self.text = title, text

    def render(self):
        return "\n== %s\n%s" % (self.title, self.text)


def ratio(value, reference):
    return "%.2f" % (value / reference) if reference else "-"


def verdict(value, reference, target):
    if not reference:
        return "-"
    return "met" if value / reference <= target else "NOT met"
