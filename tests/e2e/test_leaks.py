"""No leaks of the host's own objects: the program serves 10,000 bridge requests from a local
page, opens and closes web views, and quits; its account of the GLib objects it made or holds
must come back to where it was, and to nothing at the end."""

import os
import re
import sys
import unittest

from harness import (ReportServer, Run, SANITIZED, XvfbTestCase, ask_to_close, wait_for,
                     wait_for_window)

LEAK_APP = os.environ.get("VELMAR_LEAK_APP", "")
DEADLINE = 120.0
FIRST_BATCH = 1000
ALL_REQUESTS = 10000
# Kinds made for one request: none may stay alive once the page has its answer.
PER_REQUEST = ("scheme-request", "scheme-response", "response-stream", "response-bytes",
               "request-body", "request-body-sink", "js-value")
# Growth of the program's resident memory allowed over the 9,000 requests after the first
# 1,000: measured flat (within 4 MiB) from there on over 45,000 requests; a leak of 1.5 KiB a
# request exceeds it.
RSS_GROWTH_LIMIT_KIB = 12 * 1024

# The dashboard: a few requests the remote page is refused, over either transport, then the
# local page for the first batch (whose end is in "first").
REMOTE_PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>remote</title></head>
<body><script>
const realFetch = window.fetch.bind(window)
async function main() {
  let refused = 0
  for (let i = 0; i < 100; i++) {
    if (i === 50) window.fetch = () => Promise.reject(new TypeError('refused by the test'))
    try {
      await window.__HALVO_INTERNALS__.invoke('plugin:window|title')
    } catch (e) {
      if (e === 'Command plugin:window|title not allowed by ACL') refused++
    }
  }
  window.fetch = realFetch
  await realFetch('/report', {method: 'POST',
                              body: JSON.stringify({page: 'remote', name: 'done', outcome: refused})})
  const first = new URLSearchParams(location.search).get('first')
  location.href = 'halvo://localhost/load.html?report=' + encodeURIComponent(location.origin) +
                  '&start=0&end=' + first
}
main()
</script></body></html>"""

# The page of an extra window: a few refused requests, a report, then (with "close" in its
# query) the page closes its own window, which takes its web view away.
CYCLE_PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>cycle</title></head>
<body><script>
const params = new URLSearchParams(location.search)
async function main() {
  for (let i = 0; i < 20; i++) {
    try { await window.__HALVO_INTERNALS__.invoke('plugin:window|title') } catch (e) {}
  }
  await fetch('/report', {method: 'POST', body: JSON.stringify(
      {page: 'cycle', name: params.get('n'), outcome: true})})
  if (params.has('close')) window.close()
}
main()
</script></body></html>"""


class Server(ReportServer):
    """Serves the pages, collects the reports and tells the load page the next batch's end."""

    def __init__(self):
        self.next_end = {}
        super().__init__({"/": REMOTE_PAGE, "/cycle": CYCLE_PAGE}, DEADLINE,
                         routes={"/next": self.next})

    def next(self, query):
        after = int(dict(p.split("=", 1) for p in query.split("&"))["after"])
        with self.lock:
            end = self.next_end.get(after)
        return (404, b"", "text/plain") if end is None else (200, str(end).encode(), "text/plain")

    def go_on(self, after, end):
        with self.lock:
            self.next_end[after] = end


def parse_account(text):
    """'live=3 web-view=1,window=2 created a=1,b=2' -> (live by kind, created by kind)."""
    match = re.match(r"live=(\d+)\s*(\S*) created\s*(\S*)$", text.strip())
    if not match:
        raise AssertionError("not an account: %r" % text)

    def counts(field):
        return {k: int(v) for k, v in (item.split("=") for item in field.split(",") if item)}

    live = counts(match.group(2))
    if sum(live.values()) != int(match.group(1)):
        raise AssertionError("the account does not add up: %r" % text)
    return live, counts(match.group(3))


def resident_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(r"^VmRSS:\s*(\d+) kB", f.read(), re.M).group(1))


class Program:
    """The leak test program with its command input and its account lines."""

    def __init__(self, test, query, extra_env=None):
        if not LEAK_APP:
            test.fail("VELMAR_LEAK_APP not set: run these tests through ctest (label e2e)")
        self.server = Server()
        test.addCleanup(self.server.stop)
        env = {"VELMAR_TEST_DASHBOARD": self.server.origin + "/" + query}
        env.update(extra_env or {})
        self.run = Run(test.display, LEAK_APP, env, pipe_stdin=True)
        test.addCleanup(self.run.stop)
        self.tags = 0

    def command(self, line):
        self.run.process.stdin.write((line + "\n").encode())
        self.run.process.stdin.flush()

    def line(self, tag):
        def find():
            match = re.search(r"^ledger %s: (.*)$" % re.escape(tag),
                              self.run.stdout().decode(errors="replace"), re.M)
            return match and match.group(1)
        return parse_account(wait_for(find, DEADLINE, "the account " + tag))

    def account(self):
        self.tags += 1
        self.command("ledger %d" % self.tags)
        return self.line(str(self.tags))

    def settled(self, condition, what):
        """The account once condition(live) holds."""
        result = []

        def check():
            live, created = self.account()
            if condition(live):
                result.append((live, created))
                return True
            return False
        wait_for(check, DEADLINE, what)
        return result[0]

    def quiet(self):
        """The account once no object made for a request is alive."""
        return self.settled(lambda live: not any(live.get(k) for k in PER_REQUEST),
                            "the objects of the requests to go")

    def batch(self, end):
        """The load page's report of the batch ending at `end`."""
        return self.server.wait("load", "batch-%d" % end)


class NoLeaks(XvfbTestCase):
    def test_requests_and_web_views_leave_nothing_behind(self):
        program = Program(self, "?first=%d" % FIRST_BATCH)
        server = program.server
        self.assertEqual(server.wait("remote", "done"), 100)

        # The first 1,000 requests.
        self.assertEqual(program.batch(FIRST_BATCH), {"admitted": 900, "refused": 100, "wrong": []})
        live_before, _ = program.quiet()
        self.assertEqual(live_before.get("web-view"), 1)

        # Web views come and go: pages that close their own window's view, and windows
        # destroyed under a live page.
        for n in range(1, 5):
            closes = n % 2 == 1
            label = "extra-%d" % n
            program.command("open %s %s/cycle?n=%d%s" % (label, server.origin, n,
                                                         "&close" if closes else ""))
            server.wait("cycle", str(n))
            if closes:
                program.settled(lambda live: live.get("web-view") == 1,
                                "the web view the page closed to go")
            program.command("destroy " + label)
            program.settled(lambda live: live.get("window") == 1 and live.get("web-view") == 1,
                            "the window %s to go" % label)

        # The account and the memory after the first 1,000 requests and the web views.
        live_1k, created_1k = program.quiet()
        rss_1k = resident_kib(program.run.pid)
        self.assertEqual(live_1k, live_before)

        # The other 9,000 requests, on a fresh document.
        server.go_on(FIRST_BATCH, ALL_REQUESTS)
        self.assertEqual(program.batch(ALL_REQUESTS),
                         {"admitted": 8100, "refused": 900, "wrong": []})
        live_10k, created_10k = program.quiet()
        rss_10k = resident_kib(program.run.pid)
        print("live at 1,000 requests: %s; at 10,000: %s; resident %d KiB -> %d KiB"
              % (live_1k, live_10k, rss_1k, rss_10k), file=sys.stderr)
        self.assertEqual(live_10k, live_1k)
        # The account saw the traffic and every web view. (A posted message makes no object of
        # the host's own: its value is the engine's, read as one string.)
        self.assertGreaterEqual(created_10k["scheme-response"] - created_1k["scheme-response"],
                                4500)
        self.assertEqual(created_10k["web-view"], 5)
        if not SANITIZED:  # AddressSanitizer holds freed memory back on purpose
            self.assertLess(rss_10k - rss_1k, RSS_GROWTH_LIMIT_KIB)

        # Quitting politely: nothing of the host's own is left.
        ask_to_close(self.display, wait_for_window(self.display, program.run.pid))
        self.assertEqual(program.run.wait(), 0, program.run.stderr().decode(errors="replace"))
        # Releasing anything the wrong way makes GLib complain.
        self.assertNotIn(b"CRITICAL", program.run.stderr())
        live, created = program.line("final")
        self.assertEqual(live, {})
        self.assertGreater(sum(created.values()), 20000)

    def test_a_leaked_reference_is_seen(self):
        # One response the host forgets to release: the account at the end says so.
        env = {"VELMAR_TEST_LEAK_KIND": "scheme-response"}
        if SANITIZED:  # LeakSanitizer would rightly report it too
            env["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        program = Program(self, "?first=20", env)
        program.batch(20)
        ask_to_close(self.display, wait_for_window(self.display, program.run.pid))
        self.assertEqual(program.run.wait(), 0)
        live, _ = program.line("final")
        # The response keeps its body stream and bytes alive with it.
        self.assertEqual(live.get("scheme-response"), 1)
        self.assertLessEqual(set(live), {"scheme-response", "response-stream", "response-bytes"})


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:])
