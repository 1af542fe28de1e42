"""End-to-end harness: a private Xvfb, a fresh HOME and XDG folders for every run, and helpers
to find, inspect and close the program's windows. Standard library only."""

import json
import os
import re
import shutil
import signal
import struct
import subprocess
import tempfile
import threading
import time
import unittest
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

# Generous deadlines: waits end as soon as the condition holds; these only bound a hang.
WINDOW_DEADLINE = 60.0
EXIT_DEADLINE = 60.0
# Every deadline is multiplied by this factor: a build under AddressSanitizer runs the program
# several times slower (VELMAR_E2E_TIME_SCALE, set by the build).
TIME_SCALE = float(os.environ.get("VELMAR_E2E_TIME_SCALE", "1") or "1")
# Whether the programs are built with the sanitizers (VELMAR_SANITIZED=1, set by the build).
SANITIZED = os.environ.get("VELMAR_SANITIZED", "") == "1"

APP = os.environ.get("VELMAR_APP", "")
BAD_DASHBOARD_APP = os.environ.get("VELMAR_BAD_DASHBOARD_APP", "")
WM_DELETE = os.environ.get("VELMAR_WM_DELETE", "")
ICON_32 = os.environ.get("VELMAR_ICON_32", "")
FAKE_PORTAL = os.environ.get("VELMAR_FAKE_PORTAL", "")


def wait_for(condition, deadline, what):
    """Polls condition() until it returns something truthy; fails after the deadline."""
    end = time.monotonic() + deadline * TIME_SCALE
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError("gave up waiting for " + what)
        time.sleep(0.1)


class ReportServer:
    """A local HTTP server for test pages: GET serves `pages` (path -> HTML text), or asks
    `routes` (path -> function(query) giving (status, body bytes, content type)); a POSTed JSON
    report is kept under the values of its `key` fields, with its "outcome" as the value. Every
    answer allows any origin, so pages of other origins may report too."""

    def __init__(self, pages, deadline, key=("page", "name"), routes=None):
        self.deadline = deadline
        self.reports = {}
        self.lock = threading.Lock()
        outer = self
        encoded = {path: text.encode() if isinstance(text, str) else text
                   for path, text in pages.items()}
        routes = routes or {}

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def reply(self, status, body=b"", kind="text/html; charset=utf-8"):
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Access-Control-Allow-Origin", "*")
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                path, _, query = self.path.partition("?")
                if path in encoded:
                    self.reply(200, encoded[path])
                elif path in routes:
                    self.reply(*routes[path](query))
                else:
                    self.reply(404)

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                data = json.loads(self.rfile.read(length) or b"{}")
                with outer.lock:
                    outer.reports[tuple(data.get(k) for k in key)] = data.get("outcome")
                self.reply(204)

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        self.origin = "http://127.0.0.1:%d" % self.port
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def wait(self, *key, deadline=None):
        """The outcome reported under `key`, once it has come."""
        def get():
            with self.lock:
                return self.reports.get(tuple(key))
        wait_for(lambda: get() is not None, deadline or self.deadline,
                 "the report " + "/".join(map(str, key)))
        return get()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class Xvfb:
    """A private X server on a free display (Xvfb picks it and reports it through -displayfd)."""

    def __init__(self, screen="1920x1080x24"):
        read_fd, write_fd = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", screen, "-nolisten", "tcp",
             "-noreset"],
            pass_fds=[write_fd], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        with os.fdopen(read_fd, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    self.stop()
                    raise RuntimeError("Xvfb did not start")
                number += chunk
        self.display = ":" + number.decode().strip()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class SessionBus:
    """A private D-Bus session bus."""

    def __init__(self):
        self.process = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        self.address = self.process.stdout.readline().decode().strip()
        if not self.address:
            self.stop()
            raise RuntimeError("dbus-daemon did not start")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=30)
        self.process.stdout.close()


class FakePortal:
    """The settings portal's stand-in on a bus, answering with the given appearance values."""

    def __init__(self, bus, color_scheme, contrast=0):
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=bus.address)
        self.process = subprocess.Popen([FAKE_PORTAL, str(color_scheme), str(contrast)], env=env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if self.process.stdout.readline().strip() != "ready":
            self.stop()
            raise RuntimeError("the fake portal did not start")

    def change(self, key, value):
        self.process.stdin.write("%s %d\n" % (key, value))
        self.process.stdin.flush()
        if self.process.stdout.readline().strip() != "changed " + key:
            raise AssertionError("the fake portal did not announce the change")

    def stop(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()


def scratch_environment(root, display, drop=()):
    """The environment of a program with a fresh HOME and XDG folders under root (made here), no
    session bus and the given X display (None: no display). Variables of the desktop session,
    and those beginning with a prefix in drop, are not inherited."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("XDG_", "WAYLAND_", "GDK_", "GTK_", "DBUS_") + tuple(drop))}
    home = os.path.join(root, "home")
    env.update({
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_STATE_HOME": os.path.join(home, ".local", "state"),
        "XDG_RUNTIME_DIR": os.path.join(root, "runtime"),
        "GDK_BACKEND": "x11",
        "NO_AT_BRIDGE": "1",
        "GSETTINGS_BACKEND": "memory",
        # No session bus: nothing may start one on the test's X server.
        "DBUS_SESSION_BUS_ADDRESS": "disabled:",
    })
    if display is None:
        env.pop("DISPLAY", None)
    else:
        env["DISPLAY"] = display
    for key in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"):
        os.makedirs(env[key], exist_ok=True)
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    return env


class Run:
    """One start of a program, with its own HOME and XDG folders."""

    def __init__(self, display, program=None, extra_env=None, pipe_stdin=False):
        self.root = tempfile.mkdtemp(prefix="velmar-e2e-")
        env = scratch_environment(self.root, display)
        env.update(extra_env or {})
        self.env = env
        self.stdout_path = os.path.join(self.root, "stdout")
        self.stderr_path = os.path.join(self.root, "stderr")
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.process = subprocess.Popen(
                [program or APP], env=env,
                stdin=subprocess.PIPE if pipe_stdin else subprocess.DEVNULL, stdout=out,
                stderr=err, cwd=self.root)

    @property
    def pid(self):
        return self.process.pid

    def wait(self, deadline=EXIT_DEADLINE):
        deadline *= TIME_SCALE
        try:
            return self.process.wait(timeout=deadline)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program did not end within %.0f s" % deadline)

    def running(self):
        return self.process.poll() is None

    def stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read()

    def stdout(self):
        with open(self.stdout_path, "rb") as f:
            return f.read()

    def stop(self):
        if self.process.stdin:
            try:
                self.process.stdin.close()
            except OSError:
                pass
        if self.running():
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=30 * TIME_SCALE)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.root, ignore_errors=True)


def x11(display, *args):
    env = dict(os.environ, DISPLAY=display)
    return subprocess.run(list(args), env=env, capture_output=True, text=True, timeout=60)


def visible_windows(display, name="^Velmar$"):
    """Ids of the mapped windows whose name matches.

    xdotool walks the whole window tree and gives up with a BadWindow error when any window
    (one of the engine's short-lived helpers, or a closing program's) vanishes under it; such a
    walk says nothing about our windows, so it is repeated."""
    for _ in range(50):
        result = x11(display, "xdotool", "search", "--onlyvisible", "--name", name)
        if "X Error" not in result.stderr:
            return [int(line) for line in result.stdout.split()]
        time.sleep(0.02)
    raise AssertionError("xdotool search kept failing: " + result.stderr)


def window_pid(display, window):
    result = x11(display, "xdotool", "getwindowpid", str(window))
    return int(result.stdout.strip()) if result.returncode == 0 else None


def windows_of(display, pid):
    return [w for w in visible_windows(display) if window_pid(display, w) == pid]


def wait_for_window(display, pid):
    """The one visible "Velmar" window of the process, once it is mapped."""
    windows = wait_for(lambda: windows_of(display, pid), WINDOW_DEADLINE,
                       "a visible Velmar window of process %d" % pid)
    if len(windows) != 1:
        raise AssertionError("process %d shows %d Velmar windows" % (pid, len(windows)))
    return windows[0]


def client_size(display, window):
    out = x11(display, "xwininfo", "-id", str(window)).stdout
    width = int(re.search(r"^\s*Width:\s*(\d+)", out, re.M).group(1))
    height = int(re.search(r"^\s*Height:\s*(\d+)", out, re.M).group(1))
    return width, height


def cardinals(display, window, prop):
    """A 32-bit CARDINAL property as a list of integers (empty when absent)."""
    out = x11(display, "xprop", "-id", str(window), "-notype", "-f", prop, "32c", "=$0+\n",
              prop).stdout
    match = re.match(re.escape(prop) + r"=(.*)", out.strip())
    if not match:
        return []
    return [int(v) for v in match.group(1).split(",")]


def icon_entries(values):
    """_NET_WM_ICON cardinals -> {(width, height): [ARGB, ...]}."""
    entries, i = {}, 0
    while i + 2 <= len(values):
        width, height = values[i], values[i + 1]
        pixels = values[i + 2:i + 2 + width * height]
        if len(pixels) != width * height:
            break
        entries[(width, height)] = pixels
        i += 2 + width * height
    return entries


def theme_variant(display, window):
    """_GTK_THEME_VARIANT of the window ("dark"), or None when it has none (light)."""
    out = x11(display, "xprop", "-id", str(window), "_GTK_THEME_VARIANT").stdout
    match = re.search(r'= "([^"]*)"', out)
    return match.group(1) if match else None


def wm_class(display, window):
    out = x11(display, "xprop", "-id", str(window), "WM_CLASS").stdout
    return re.findall(r'"([^"]*)"', out)


def screenshot(display, window, target):
    """Saves the window as a PNG once two captures half a second apart show the same pixels."""
    previous = None

    def settled():
        nonlocal previous
        pixels = subprocess.run(["import", "-window", str(window), "-depth", "8", "rgb:-"],
                                env=dict(os.environ, DISPLAY=display),
                                capture_output=True, timeout=60).stdout
        same = bool(pixels) and pixels == previous
        previous = pixels
        if not same:
            time.sleep(0.5)
        return same

    wait_for(settled, WINDOW_DEADLINE, "the window's pixels to settle")
    os.makedirs(os.path.dirname(target), exist_ok=True)
    return x11(display, "import", "-window", str(window), "-strip", "png:" + target)


def ask_to_close(display, window):
    """Closes the window as a window manager does (WM_PROTOCOLS / WM_DELETE_WINDOW)."""
    result = x11(display, WM_DELETE, str(window))
    if result.returncode != 0:
        raise AssertionError("wm_delete failed: " + result.stderr)


def png_argb(path):
    """Decodes an 8-bit, non-interlaced PNG into ARGB cardinals (rows top to bottom)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + " is not a PNG file")
    pos, idat, palette, trns = 8, b"", None, None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, color, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"tRNS":
            trns = body
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[color]
    if depth != 8 or interlace != 0:
        raise ValueError("only 8-bit, non-interlaced PNG files are decoded here")
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev, pos = [], bytearray(stride), 0
    for _ in range(height):
        filt, line = raw[pos], bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if filt == 1:
                line[i] = (line[i] + a) & 0xFF
            elif filt == 2:
                line[i] = (line[i] + b) & 0xFF
            elif filt == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif filt == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(line)
        prev = line
    pixels = []
    for line in rows:
        for x in range(width):
            px = line[x * channels:(x + 1) * channels]
            if color == 6:
                r, g, b, a = px
            elif color == 2:
                r, g, b, a = px[0], px[1], px[2], 255
            elif color == 3:
                r, g, b = palette[px[0]]
                a = trns[px[0]] if trns and px[0] < len(trns) else 255
            elif color == 4:
                r = g = b = px[0]
                a = px[1]
            else:
                r = g = b = px[0]
                a = 255
            pixels.append((a << 24) | (r << 16) | (g << 8) | b)
    return width, height, pixels


class XvfbTestCase(unittest.TestCase):
    """Every test gets its own X server; every program started is stopped at the end."""

    screen = "1920x1080x24"

    def setUp(self):
        missing = [name for name, value in (("VELMAR_APP", APP), ("VELMAR_WM_DELETE", WM_DELETE))
                   if not value]
        if missing:
            self.fail("%s not set: run these tests through ctest (label e2e)" % ", ".join(missing))
        self.xvfb = Xvfb(self.screen)
        self.addCleanup(self.xvfb.stop)
        self.display = self.xvfb.display

    def session_bus(self):
        bus = SessionBus()
        self.addCleanup(bus.stop)
        return bus

    def fake_portal(self, bus, color_scheme, contrast=0):
        portal = FakePortal(bus, color_scheme, contrast)
        self.addCleanup(portal.stop)
        return portal

    def start(self, program=None, extra_env=None, display="default"):
        run = Run(self.display if display == "default" else display, program, extra_env)
        self.addCleanup(run.stop)
        return run
