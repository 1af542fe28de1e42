"""The page bridge in the real program: pages served by a local HTTP server call the host over
the request scheme and by posted messages, and report what they got back to the server."""

import json
import os
import sys
import unittest

from harness import (ReportServer, Run, XvfbTestCase, ask_to_close, wait_for_window)

BRIDGE_APP = os.environ.get("VELMAR_BRIDGE_APP", "")
REPORT_DEADLINE = 60.0

# The dashboard: calls the host over the request scheme, then by posted messages, then goes to
# the local page (unless "stay" is in its query).
REMOTE_PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>remote</title></head>
<body><script>
const realFetch = window.fetch.bind(window)
function send(name, outcome) {
  return realFetch('/report', {method: 'POST', body: JSON.stringify({page: 'remote', name, outcome})})
}
async function check(name, cmd, payload) {
  try {
    await send(name, {ok: await window.__HALVO_INTERNALS__.invoke(cmd, payload)})
  } catch (e) {
    await send(name, {error: e})
  }
}
async function main() {
  await check('title', 'plugin:window|title')
  await check('fetch', 'plugin:__HALVO_CHANNEL__|fetch')
  await check('no-prefix', 'x')
  try {
    const r = await realFetch('halvo://localhost/')
    await send('local-scheme', {ok: {status: r.status, type: r.headers.get('Content-Type'),
                                     body: await r.text()}})
  } catch (e) {
    await send('local-scheme', {error: String(e)})
  }
  // Malformed raw requests get the parser's texts; a wrong key gets no answer at all, while a
  // request sent after it is answered.
  async function raw(name, headers) {
    try {
      const r = await realFetch('ipc://localhost/plugin%3Aapp%7Cname',
                                {method: 'POST', headers, body: '{}'})
      await send(name, {ok: {status: r.status, body: await r.text()}})
    } catch (e) {
      await send(name, {error: String(e)})
    }
  }
  await raw('raw-no-headers', {})
  await raw('raw-bad-type', {'Content-Type': 'not a type'})
  await raw('raw-bad-callback', {'Content-Type': 'application/json', 'Halvo-Invoke-Key': 'k',
                                 'Halvo-Callback': '-1', 'Halvo-Error': '2'})
  let wrongKey = 'pending'
  realFetch('ipc://localhost/plugin%3Aapp%7Cname', {method: 'POST', body: '{}',
      headers: {'Content-Type': 'application/json', 'Halvo-Invoke-Key': 'aaaaaaaaaaaaaaaaaaaa',
                'Halvo-Callback': '1', 'Halvo-Error': '2'}})
    .then(() => { wrongKey = 'answered' }, () => { wrongKey = 'failed' })
  await check('after-wrong-key', 'plugin:window|title')
  await new Promise((resolve) => setTimeout(resolve, 1000))
  await send('wrong-key', {ok: wrongKey})
  // The request scheme fails once: the document moves to posted messages.
  window.fetch = () => Promise.reject(new TypeError('refused by the test'))
  await check('posted-title', 'plugin:window|title')
  await check('posted-fetch', 'plugin:__HALVO_CHANNEL__|fetch')
  window.fetch = realFetch
  await send('remote-done', {ok: true})
  if (!new URLSearchParams(location.search).has('stay'))
    location.href = 'halvo://localhost/index.html?report=' + encodeURIComponent(location.origin)
}
main()
</script></body></html>"""

# A frame of another origin inside the local page: posts "plugin:app|name" with the callback
# identifiers 7001 (success) and 7002 (error).
FRAME_PAGE = """<!doctype html><html><body><script>
window.fetch = () => Promise.reject(new TypeError('refused by the test'))
const ids = [7001, 7002]
window.crypto.getRandomValues = (array) => { array[0] = ids.shift(); return array }
window.__HALVO_INTERNALS__.invoke('plugin:app|name')
</script></body></html>"""


class PageBridge(XvfbTestCase):
    def start(self, query="", empty_content=False):
        if not BRIDGE_APP:
            self.fail("VELMAR_BRIDGE_APP not set: run these tests through ctest (label e2e)")
        self.server = ReportServer({"/": REMOTE_PAGE, "/frame": FRAME_PAGE}, REPORT_DEADLINE)
        self.addCleanup(self.server.stop)
        env = {"VELMAR_TEST_DASHBOARD": self.server.origin + "/" + query}
        if empty_content:
            env["VELMAR_TEST_EMPTY_CONTENT"] = "1"
        run = Run(self.display, BRIDGE_APP, env)
        self.addCleanup(run.stop)
        return run

    def test_remote_and_local_pages(self):
        run = self.start()
        server = self.server
        # The dashboard is refused every group command, over either transport; the channel
        # fetch is admitted and fails on its missing header.
        for prefix in ("", "posted-"):
            self.assertEqual(server.wait("remote", prefix + "title"),
                             {"error": "Command plugin:window|title not allowed by ACL"})
            self.assertEqual(server.wait("remote", prefix + "fetch"),
                             {"error": "missing channel id header"})
        self.assertEqual(server.wait("remote", "no-prefix"), {"error": "Command x not found"})
        self.assertEqual(server.wait("remote", "raw-no-headers"),
                         {"ok": {"status": 500, "body": "missing Halvo-Invoke-Key header"}})
        self.assertEqual(server.wait("remote", "raw-bad-type"),
                         {"ok": {"status": 500, "body": "unknown content type"}})
        self.assertEqual(server.wait("remote", "raw-bad-callback"), {"ok": {
            "status": 500, "body": "Halvo callback header value must be a numeric string"}})
        self.assertEqual(server.wait("remote", "after-wrong-key"),
                         {"error": "Command plugin:window|title not allowed by ACL"})
        self.assertEqual(server.wait("remote", "wrong-key"), {"ok": "pending"})
        # A cross-origin read of the local scheme succeeds only when its answer allows the
        # dashboard's origin (the window origin).
        local = server.wait("remote", "local-scheme")["ok"]
        self.assertEqual((local["status"], local["type"]), (200, "text/html"))
        self.assertIn("local page", local["body"])

        # The local page runs the commands its table grants.
        self.assertEqual(server.wait("local", "app-name"), {"ok": "Velmar"})
        self.assertEqual(server.wait("local", "basename"), {"ok": "file.txt"})
        self.assertEqual(server.wait("local", "set-title"),
                         {"error": "Command plugin:window|set_title not allowed by ACL"})
        self.assertEqual(server.wait("local", "tray"), {"error": "plugin tray not found"})
        self.assertIsInstance(server.wait("local", "listen").get("ok"), int)
        # A frame of another origin inside the local page speaks with its own origin.
        self.assertEqual(server.wait("local", "iframe-reply"),
                         {"error": "Command plugin:app|name not allowed by ACL"})

        # The page listens for close requests: closing is vetoed and the page hears of it.
        window = wait_for_window(self.display, run.pid)
        ask_to_close(self.display, window)
        event = server.wait("local", "event-delivered")["ok"]
        self.assertEqual(event["event"], "halvo://close-requested")
        self.assertTrue(run.running())
        self.assertEqual(wait_for_window(self.display, run.pid), window)

    def test_empty_content_set(self):
        self.start(query="?stay", empty_content=True)
        local = self.server.wait("remote", "local-scheme")["ok"]
        self.assertEqual(local, {"status": 500, "type": "text/plain",
                                 "body": "asset not found: index.html"})


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:])
