"""The window and webview groups answering about a real window in a real X server (no window
manager): the product's main window with a web view, at scale 1 and 2."""

import json
import os
import sys
import unittest

from harness import XvfbTestCase

PROBE = os.environ.get("VELMAR_WINDOW_QUERIES_PROBE", "")


class WindowQueries(XvfbTestCase):
    def probe(self, extra_env=None):
        run = self.start(program=PROBE, extra_env=extra_env)
        code = run.wait()
        self.assertEqual(code, 0, run.stderr().decode(errors="replace"))
        with open(run.stdout_path) as out:
            return json.load(out)

    def check(self, scale):
        result = self.probe({"GDK_SCALE": str(scale)} if scale != 1 else None)
        a = result["answers"]
        monitor = {
            "name": a["primary_monitor"]["name"],
            "position": {"x": 0, "y": 0},
            "size": {"width": 1920, "height": 1080},
            "workArea": {"position": {"x": 0, "y": 0}, "size": {"width": 1920, "height": 1080}},
            "scaleFactor": scale,
        }
        inner = {"width": 1200 * scale, "height": 800 * scale}
        self.assertEqual(a["get_all_windows"], ["main"])
        self.assertEqual(a["title"], "Velmar")
        self.assertIn(a["theme"], ("light", "dark"))
        self.assertEqual(a["scale_factor"], scale)
        self.assertEqual(a["inner_size"], inner)
        # Without a window manager there is no frame: the outer box is the inner one.
        self.assertEqual(a["outer_size"], inner)
        self.assertEqual(a["outer_position"], a["inner_position"])
        for x in (a["inner_position"]["x"], a["inner_position"]["y"]):
            self.assertEqual(x % scale, 0)
        for flag, expected in {"is_maximized": False, "is_minimized": False,
                               "is_fullscreen": False, "is_decorated": True,
                               "is_resizable": True, "is_maximizable": True,
                               "is_minimizable": True, "is_closable": True, "is_visible": True,
                               "is_enabled": True, "is_always_on_top": False}.items():
            self.assertIs(a[flag], expected, flag)
        self.assertIsInstance(a["is_focused"], bool)
        self.assertIsInstance(monitor["name"], str)
        self.assertEqual(a["primary_monitor"], monitor)
        self.assertEqual(a["current_monitor"], monitor)
        self.assertEqual(a["available_monitors"], [monitor])
        self.assertEqual(a["monitor_from_point"], monitor)
        self.assertIsNone(a["monitor_from_point_outside"])
        self.assertEqual(a["unknown_label"], {"error": "window not found"})
        cursor = a["cursor_position"]
        self.assertTrue(0 <= cursor["x"] < 1920 and 0 <= cursor["y"] < 1080, cursor)

        self.assertEqual(a["get_all_webviews"], [{"label": "main", "windowLabel": "main"}])
        self.assertEqual(a["webview_position"], {"x": 0, "y": 0})
        self.assertEqual(a["webview_size"], inner)
        self.assertEqual(a["internal_toggle_devtools"], {"error": "developer tools are disabled"})

        self.assertEqual(result["from_thread"], {"answer": "Velmar", "on_main_thread": True})
        return result

    def test_scale_one(self):
        result = self.check(1)
        toggled = result["toggled"]
        self.assertIsNone(toggled["answer"])
        # The maximize request goes to the window manager; with none, nothing changes.
        self.assertIs(toggled["is_maximized"], False)
        self.assertEqual(toggled["inner_size"], {"width": 1200, "height": 800})

    def test_scale_two(self):
        self.check(2)


if __name__ == "__main__":
    unittest.main(argv=sys.argv, verbosity=2)
