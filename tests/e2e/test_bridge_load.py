"""The bridge under load: one page of the test host sends 10,000 concurrent invokes over the
request scheme (echoes, large raw replies, large channel messages, refused commands), then 1,000
by posted messages, and reports what came back to the test's HTTP server."""

import json
import os
import sys
import threading
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from harness import Run, XvfbTestCase, wait_for

TEST_HOST = os.environ.get("VELMAR_TEST_HOST", "")
PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bridge_load_page.html")
REPORT_DEADLINE = 300.0


class LoadServer:
    """Serves the load page and keeps the reports it posts."""

    def __init__(self):
        self.reports = {}
        self.lock = threading.Lock()
        outer = self
        with open(PAGE, "rb") as f:
            page = f.read()

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                if self.path.split("?")[0] != "/":
                    self.send_response(404)
                    self.end_headers()
                    return
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(page)))
                self.end_headers()
                self.wfile.write(page)

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                data = json.loads(self.rfile.read(length) or b"{}")
                with outer.lock:
                    outer.reports[data.get("name")] = data.get("outcome")
                self.send_response(204)
                self.end_headers()

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.origin = "http://127.0.0.1:%d" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def wait(self, name, deadline):
        def get():
            with self.lock:
                return self.reports.get(name)
        return wait_for(get, deadline, "the report " + name)

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class BridgeLoad(XvfbTestCase):
    def test_every_invoke_settles_once_with_its_answer(self):
        if not TEST_HOST:
            self.fail("VELMAR_TEST_HOST not set: run this test through ctest (label e2e)")
        server = LoadServer()
        self.addCleanup(server.stop)
        run = Run(self.display, TEST_HOST, {"VELMAR_TEST_DASHBOARD": server.origin + "/"})
        self.addCleanup(run.stop)

        done = server.wait("done", REPORT_DEADLINE)
        self.assertNotIn("crashed", done, done.get("crashed"))
        print("request scheme: %d ms, posted messages: %d ms" % (done["schemeMs"], done["postedMs"]),
              file=sys.stderr)
        self.assertEqual(done["failures"], [])
        self.assertEqual(done["invokes"], 11000)
        # 10% of the first burst and 11% of the second are refused; 100 channel messages were fetched back by the page.
        self.assertEqual(done["counts"], {"ok": 9890, "error": 1110})
        self.assertEqual(done["channels"], 100)
        # Messages: the invokes, the page's fetches of the channel data, two queue_size calls.
        self.assertEqual(done["messages"], 11000 + 100 + 2)
        self.assertEqual((done["queueAfterScheme"], done["queueAfterPosted"]), (0, 0))
        self.assertTrue(run.running())


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:])
