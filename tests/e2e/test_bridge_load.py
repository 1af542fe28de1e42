"""The bridge under load: one page of the test host sends 10,000 concurrent invokes over the
request scheme (echoes, large raw replies, large channel messages, refused commands), then 1,000
by posted messages, and reports what came back to the test's HTTP server."""

import os
import sys
import unittest

from harness import ReportServer, Run, XvfbTestCase

TEST_HOST = os.environ.get("VELMAR_TEST_HOST", "")
PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bridge_load_page.html")
REPORT_DEADLINE = 300.0


class BridgeLoad(XvfbTestCase):
    def test_every_invoke_settles_once_with_its_answer(self):
        if not TEST_HOST:
            self.fail("VELMAR_TEST_HOST not set: run this test through ctest (label e2e)")
        with open(PAGE, "rb") as f:
            server = ReportServer({"/": f.read()}, REPORT_DEADLINE, key=("name",))
        self.addCleanup(server.stop)
        run = Run(self.display, TEST_HOST, {"VELMAR_TEST_DASHBOARD": server.origin + "/"})
        self.addCleanup(run.stop)

        done = server.wait("done")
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
