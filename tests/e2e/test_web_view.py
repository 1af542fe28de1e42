"""The web view in a real X server, with pages served by a real local HTTP server: loading,
persistence, new windows, the page closing its window, downloads, permission prompts, the
colour scheme and a machine without the engine."""

import http.server
import json
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

import harness
from harness import (XvfbTestCase, ask_to_close, visible_windows, wait_for, wait_for_window, x11)

PAGE_APP = os.environ.get("VELMAR_PAGE_APP", "")
REPORT_DEADLINE = 90.0

# Posts one report to the server: report(name, value).
REPORT_JS = """
function report(name, value) {
  return fetch('/report/' + name, {method: 'POST', body: JSON.stringify(value === undefined ? null : value)});
}
"""

PAGES = {
    "/persist.html": """<!doctype html><title>Dashboard</title><body><script>%s
report('seen', {cookie: document.cookie, stored: localStorage.getItem('kept')}).then(() => {
  document.cookie = 'session=abc123; max-age=86400; path=/';
  localStorage.setItem('kept', 'xyz');
  document.title = 'Changed by the page';
  return report('stored', document.title);
});
</script></body>""" % REPORT_JS,
    "/popup.html": """<!doctype html><title>P</title><style>
a {display: block; position: fixed; inset: 0; background: #0a0;}</style>
<body><a id="link" href="/opened-by-link.html" target="_blank">open</a><script>%s
let opened = 'untried';
document.getElementById('link').addEventListener('click', () => {
  try { opened = String(window.open('/opened-by-script.html')); } catch (e) { opened = 'threw ' + e; }
  setTimeout(() => report('clicked', {opened, href: location.href}), 0);
});
report('ready');
</script></body>""" % REPORT_JS,
    "/close.html": """<!doctype html><title>C</title><body style="background: #ff0000"><script>%s
document.addEventListener('click', () => report('closing').then(() => window.close()));
</script></body>""" % REPORT_JS,
    "/download.html": """<!doctype html><title>D</title><body><script>%s
report('ready').then(() => { location.href = '/files/report.txt'; });
</script></body>""" % REPORT_JS,
    "/geo.html": """<!doctype html><title>G</title><body><script>%s
report('asking').then(() => navigator.geolocation.getCurrentPosition(
  () => report('answer', 'granted'),
  (e) => report('answer', 'denied ' + e.code)));
</script></body>""" % REPORT_JS,
    "/keys.html": """<!doctype html><title>K</title><body><script>%s
addEventListener('keydown', (e) => {
  if (!['Control', 'Shift'].includes(e.key)) report('key', (e.ctrlKey ? 'ctrl+' : '') + e.key);
});
report('loaded', {width: innerWidth, zoom: devicePixelRatio});
</script></body>""" % REPORT_JS,
    "/scheme.html": """<!doctype html><title>S</title><body><script>%s
report('scheme', matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light');
</script></body>""" % REPORT_JS,
    "/sample.html": """<!doctype html><html><head><meta charset="utf-8"><title>Dashboard</title>
<style>
body {margin: 0; font: 15px/1.4 sans-serif; background: #eef2f6; color: #1d2733;}
header {background: #1f4e79; color: #fff; padding: 18px 28px; font-size: 20px; font-weight: 600;}
main {display: grid; grid-template-columns: repeat(3, 1fr); gap: 20px; padding: 28px;}
.card {background: #fff; border-radius: 10px; padding: 20px; box-shadow: 0 1px 3px #0002;}
.card h2 {margin: 0 0 8px; font-size: 13px; color: #5b6b7d; text-transform: uppercase;}
.card p {margin: 0; font-size: 30px; font-weight: 600;}
.wide {grid-column: span 3; height: 300px; display: flex; align-items: flex-end; gap: 14px;}
.bar {flex: 1; background: linear-gradient(#2a9d8f, #1f4e79); border-radius: 6px 6px 0 0;}
</style></head><body><header>Velmar dashboard (sample page)</header><main>
<div class="card"><h2>Active projects</h2><p>24</p></div>
<div class="card"><h2>Open tasks</h2><p>138</p></div>
<div class="card"><h2>On schedule</h2><p>92%%</p></div>
<div class="card wide">
<div class="bar" style="height:40%%"></div><div class="bar" style="height:65%%"></div>
<div class="bar" style="height:52%%"></div><div class="bar" style="height:80%%"></div>
<div class="bar" style="height:70%%"></div><div class="bar" style="height:95%%"></div>
<div class="bar" style="height:60%%"></div><div class="bar" style="height:85%%"></div>
</div></main><script>%s
requestAnimationFrame(() => requestAnimationFrame(() => report('painted')));
</script></body></html>""" % REPORT_JS,
    "/canvas.html": """<!doctype html><title>Canvas</title>
<style>body {margin: 0; background: #fff;} canvas {position: fixed; top: 0; width: 200px; height: 200px;}
#c2d {left: 0;} #cgl {left: 300px;}</style>
<body><canvas id="c2d" width="200" height="200"></canvas><canvas id="cgl" width="200" height="200"></canvas>
<script>%s
const out = {};
const c = document.getElementById('c2d').getContext('2d');
c.fillStyle = 'rgb(10, 200, 30)';
c.fillRect(0, 0, 200, 200);
out.canvas2d = Array.from(c.getImageData(100, 100, 1, 1).data);
const gl = document.getElementById('cgl').getContext('webgl', {preserveDrawingBuffer: true});
if (gl) {
  gl.clearColor(0.2, 0.4, 0.8, 1.0);
  gl.clear(gl.COLOR_BUFFER_BIT);
  const px = new Uint8Array(4);
  gl.readPixels(100, 100, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);
  out.webgl = Array.from(px);
} else {
  out.webgl = null;
}
requestAnimationFrame(() => requestAnimationFrame(() => report('drawn', out)));
</script></body>""" % REPORT_JS,
}

NEW_FILE = b"new contents from the server\n"


class Server:
    """A local HTTP server on a free port; every request is logged, reports are queued."""

    def __init__(self):
        self.reports = queue.Queue()
        self.log = []
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                outer.log.append(self.path)
                if self.path in PAGES:
                    self.answer(200, "text/html; charset=utf-8", PAGES[self.path].encode())
                elif self.path == "/files/report.txt":
                    self.answer(200, "text/plain", NEW_FILE,
                                {"Content-Disposition": 'attachment; filename="report.txt"'})
                else:
                    self.answer(404, "text/plain", b"not here")

            def do_POST(self):
                outer.log.append(self.path)
                body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
                if self.path.startswith("/report/"):
                    outer.reports.put((self.path[len("/report/"):], json.loads(body or b"null")))
                self.answer(204, "text/plain", b"")

            def answer(self, status, content_type, body, headers=None):
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                for key, value in (headers or {}).items():
                    self.send_header(key, value)
                self.end_headers()
                self.wfile.write(body)

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()
        self.base = "http://127.0.0.1:%d" % self.httpd.server_address[1]

    def next_report(self, name):
        """The next report of that name (earlier reports of other names are dropped)."""
        while True:
            try:
                got, value = self.reports.get(timeout=REPORT_DEADLINE)
            except queue.Empty:
                raise AssertionError("no report '%s' from the page" % name)
            if got == name:
                return value

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def child_commands(pid):
    """The command lines of the direct children of a process."""
    out = subprocess.run(["ps", "-o", "args=", "--ppid", str(pid)], capture_output=True,
                         text=True, timeout=60).stdout
    return out.splitlines()


def window_name(display, window):
    return x11(display, "xdotool", "getwindowname", str(window)).stdout.strip()


def pixel(display, window, x, y):
    """The colour of one pixel of the window as "#rrggbb"."""
    out = subprocess.run(["import", "-display", display, "-window", str(window), "-crop",
                          "1x1+%d+%d" % (x, y), "-depth", "8", "txt:-"],
                         capture_output=True, text=True, timeout=60).stdout
    for word in out.split():
        if word.startswith("#") and len(word) >= 7:
            return word[:7].lower()
    return None


class WebViewCase(XvfbTestCase):
    def setUp(self):
        super().setUp()
        self.server = Server()
        self.addCleanup(self.server.stop)

    def open_page(self, page, extra_env=None):
        env = {"VELMAR_E2E_DASHBOARD": self.server.base + page}
        env.update(extra_env or {})
        run = self.start(PAGE_APP, extra_env=env)
        return run, wait_for_window(self.display, run.pid)


class PageLoadsAndPersists(WebViewCase):
    def test_cookies_and_storage_persist_and_the_caption_stays(self):
        first, window = self.open_page("/persist.html")
        self.assertEqual(self.server.next_report("seen"), {"cookie": "", "stored": None})
        self.assertEqual(self.server.next_report("stored"), "Changed by the page")
        # The page's web process runs in the engine's sandbox.
        self.assertTrue(any("bwrap" in c and "WebKitWebProcess" in c
                            for c in child_commands(first.pid)), child_commands(first.pid))
        # The page's title never reaches the caption.
        self.assertEqual(window_name(self.display, window), "Velmar")
        ask_to_close(self.display, window)
        self.assertEqual(first.wait(), 0)

        data = os.path.join(first.env["XDG_DATA_HOME"], "com.velmar.app")
        self.assertTrue(os.path.isfile(os.path.join(data, "cookies.sqlite")))
        self.assertTrue(os.path.isdir(os.path.join(first.env["XDG_CACHE_HOME"], "com.velmar.app")))

        same_home = {k: first.env[k] for k in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                                "XDG_CACHE_HOME", "XDG_STATE_HOME")}
        second, window = self.open_page("/persist.html", same_home)
        self.assertEqual(self.server.next_report("seen"),
                         {"cookie": "session=abc123", "stored": "xyz"})
        ask_to_close(self.display, window)
        self.assertEqual(second.wait(), 0)


class NoNewWindows(WebViewCase):
    def test_blank_target_and_window_open_open_nothing(self):
        run, window = self.open_page("/popup.html")
        self.server.next_report("ready")
        # A real click on the link, which covers the whole page.
        x11(self.display, "xdotool", "mousemove", "--window", str(window), "600", "400",
            "click", "1")
        clicked = self.server.next_report("clicked")
        self.assertEqual(clicked["opened"], "null")  # no window, no exception
        self.assertTrue(clicked["href"].endswith("/popup.html"))
        self.assertEqual(visible_windows(self.display, "."), [window])
        self.assertNotIn("/opened-by-link.html", self.server.log)
        self.assertNotIn("/opened-by-script.html", self.server.log)
        ask_to_close(self.display, window)
        self.assertEqual(run.wait(), 0)


class PageClose(WebViewCase):
    def test_window_stays_open_and_empty_until_the_user_closes_it(self):
        run, window = self.open_page("/close.html")
        wait_for(lambda: pixel(self.display, window, 600, 400) == "#ff0000",
                 REPORT_DEADLINE, "the red page to show")
        x11(self.display, "xdotool", "mousemove", "--window", str(window), "600", "400",
            "click", "1")
        self.server.next_report("closing")
        wait_for(lambda: pixel(self.display, window, 600, 400) not in (None, "#ff0000"),
                 REPORT_DEADLINE, "the page to be gone")
        self.assertTrue(run.running())
        self.assertEqual(visible_windows(self.display), [window])
        self.assertEqual(window_name(self.display, window), "Velmar")
        ask_to_close(self.display, window)
        self.assertEqual(run.wait(), 0)


class Download(WebViewCase):
    def test_an_existing_file_is_kept_and_the_download_gets_a_free_name(self):
        # A private HOME whose download folder already holds a file of the download's name.
        root = tempfile.mkdtemp(prefix="velmar-e2e-download-")
        self.addCleanup(shutil.rmtree, root, True)
        home = os.path.join(root, "home")
        env = {"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
               "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
               "XDG_CACHE_HOME": os.path.join(home, ".cache")}
        downloads = os.path.join(home, "Downloads")
        for folder in (env["XDG_CONFIG_HOME"], env["XDG_DATA_HOME"], env["XDG_CACHE_HOME"],
                       downloads):
            os.makedirs(folder, exist_ok=True)
        with open(os.path.join(env["XDG_CONFIG_HOME"], "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
        with open(os.path.join(downloads, "report.txt"), "wb") as f:
            f.write(b"old and precious\n")

        run, window = self.open_page("/download.html", env)
        self.server.next_report("ready")
        landed = os.path.join(downloads, "report (1).txt")

        def complete():
            try:
                with open(landed, "rb") as f:
                    return f.read() == NEW_FILE
            except OSError:
                return False

        wait_for(complete, REPORT_DEADLINE, "the download to land as 'report (1).txt'")
        with open(os.path.join(downloads, "report.txt"), "rb") as f:
            self.assertEqual(f.read(), b"old and precious\n")
        ask_to_close(self.display, window)
        self.assertEqual(run.wait(), 0)


class Permissions(WebViewCase):
    def test_geolocation_asks_the_user_and_a_dismissed_prompt_denies(self):
        run, window = self.open_page("/geo.html")
        self.server.next_report("asking")
        prompt = wait_for(lambda: visible_windows(self.display, "^Permission request$"),
                          REPORT_DEADLINE, "the permission prompt")
        self.assertEqual(len(prompt), 1)
        ask_to_close(self.display, prompt[0])
        self.assertEqual(self.server.next_report("answer"), "denied 1")  # PERMISSION_DENIED
        ask_to_close(self.display, window)
        self.assertEqual(run.wait(), 0)


class Keys(WebViewCase):
    def test_zoom_keys_and_wheel_reach_the_page_and_reload_keys_reload(self):
        run, window = self.open_page("/keys.html")
        first = self.server.next_report("loaded")
        x11(self.display, "xdotool", "mousemove", "--window", str(window), "600", "400")
        x11(self.display, "xdotool", "windowfocus", "--sync", str(window))
        for key, seen in (("ctrl+plus", "ctrl++"), ("ctrl+minus", "ctrl+-"), ("ctrl+0", "ctrl+0")):
            x11(self.display, "xdotool", "key", key)
            self.assertEqual(self.server.next_report("key"), seen)
        x11(self.display, "xdotool", "keydown", "ctrl", "click", "4", "click", "4", "keyup",
            "ctrl")
        for key in ("F5", "ctrl+r"):
            with self.subTest(key):
                x11(self.display, "xdotool", "key", key)
                # Loaded again, at the same zoom: nothing zoomed the page.
                self.assertEqual(self.server.next_report("loaded"), first)
        self.assertEqual(self.server.log.count("/keys.html"), 3)
        ask_to_close(self.display, window)
        self.assertEqual(run.wait(), 0)


class ColorScheme(WebViewCase):
    def test_the_page_follows_the_window_theme_at_creation(self):
        cases = [
            # (what, portal (color-scheme, contrast) or no bus, GTK theme, expected)
            ("no preference", None, None, "light"),
            ("portal says dark", (1, 0), None, "dark"),
        ]
        for what, portal, gtk_theme, expected in cases:
            with self.subTest(what):
                env = {"GTK_THEME": gtk_theme} if gtk_theme else {}
                if portal is not None:
                    bus = self.session_bus()
                    self.fake_portal(bus, *portal)
                    env["DBUS_SESSION_BUS_ADDRESS"] = bus.address
                run, window = self.open_page("/scheme.html", env)
                self.assertEqual(self.server.next_report("scheme"), expected)
                ask_to_close(self.display, window)
                self.assertEqual(run.wait(), 0)


class RuntimeMissing(XvfbTestCase):
    def test_error_dialog_then_exit_101(self):
        run = self.start(PAGE_APP, extra_env={
            "VELMAR_E2E_DASHBOARD": "http://127.0.0.1:9/",
            "VELMAR_E2E_ENGINE_DIR": "/nonexistent/engine"})
        dialog = wait_for(lambda: visible_windows(self.display, "^Error$"),
                          harness.WINDOW_DEADLINE, "the Error dialog")
        self.assertEqual(len(dialog), 1)
        # The empty main window is on screen behind it.
        self.assertEqual(len(visible_windows(self.display)), 1)
        ask_to_close(self.display, dialog[0])
        self.assertEqual(run.wait(), 101)
        self.assertIn(b"Failed to setup app: Could not find the webview runtime, make sure it is "
                      b"installed", run.stderr())


class Canvas(WebViewCase):
    def test_2d_and_webgl_canvases_draw_and_show(self):
        run, window = self.open_page("/canvas.html")
        drawn = self.server.next_report("drawn")
        self.assertEqual(drawn["canvas2d"], [10, 200, 30, 255])
        self.assertIsNotNone(drawn["webgl"], "no WebGL context")
        for got, want in zip(drawn["webgl"], [51, 102, 204, 255]):
            self.assertLessEqual(abs(got - want), 1, drawn["webgl"])
        # Both reach the screen, not only their buffers.
        def near(x, y, rgb):
            got = pixel(self.display, window, x, y)
            return got and all(abs(int(got[1 + 2 * i:3 + 2 * i], 16) - v) <= 2
                               for i, v in enumerate(rgb))
        for (x, y), rgb in (((100, 100), (10, 200, 30)), ((400, 100), (51, 102, 204))):
            wait_for(lambda: near(x, y, rgb), REPORT_DEADLINE, "%s at %d,%d" % (rgb, x, y))
        ask_to_close(self.display, window)
        self.assertEqual(run.wait(), 0)


class SamplePage(WebViewCase):
    """The window on a sample dashboard page; its picture is the README's screenshot."""

    def test_sample_page_renders(self):
        run, window = self.open_page("/sample.html")
        self.server.next_report("painted")
        # The header's colour fills the top of the client area: the page, not an error page.
        wait_for(lambda: pixel(self.display, window, 600, 10) == "#1f4e79", REPORT_DEADLINE,
                 "the sample page to paint")
        target = os.environ.get("VELMAR_SCREENSHOT")
        if target:
            result = harness.screenshot(self.display, window, target)
            self.assertEqual(result.returncode, 0, result.stderr)
        ask_to_close(self.display, window)
        self.assertEqual(run.wait(), 0)


if __name__ == "__main__":
    unittest.main(argv=sys.argv, verbosity=2)
