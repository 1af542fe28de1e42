"""The real program in a real X server: its window, identity, closing and failing start-up."""

import re
import sys
import unittest

import harness
from harness import (XvfbTestCase, ask_to_close, cardinals, client_size, icon_entries, png_argb,
                     theme_variant, visible_windows, wait_for, wait_for_window, window_pid,
                     wm_class)

CONTEXT_FAILED_LINE = b"creating the generated context failed during creation.\n"


class MainWindow(XvfbTestCase):
    def test_one_window_with_its_size_identity_and_icon(self):
        run = self.start()
        window = wait_for_window(self.display, run.pid)
        self.assertEqual(len(visible_windows(self.display)), 1)
        self.assertEqual(window_pid(self.display, window), run.pid)
        self.assertEqual(client_size(self.display, window), (1200, 800))
        self.assertEqual(wm_class(self.display, window), ["velmar", "Velmar"])

        entries = icon_entries(cardinals(self.display, window, "_NET_WM_ICON"))
        self.assertIn((32, 32), entries, "no 32 x 32 entry in _NET_WM_ICON")
        width, height, expected = png_argb(harness.ICON_32)
        self.assertEqual((width, height), (32, 32))
        self.assertEqual(entries[(32, 32)], expected)

    def test_client_area_follows_the_scale_factor(self):
        run = self.start(extra_env={"GDK_SCALE": "2"})
        window = wait_for_window(self.display, run.pid)
        self.assertEqual(client_size(self.display, window), (2400, 1600))

    def test_polite_close_ends_with_exit_code_zero(self):
        run = self.start()
        window = wait_for_window(self.display, run.pid)
        ask_to_close(self.display, window)
        self.assertEqual(run.wait(), 0)
        self.assertEqual(visible_windows(self.display), [])

    def test_second_start_is_a_second_process_with_its_own_window(self):
        first = self.start()
        second = self.start()
        first_window = wait_for_window(self.display, first.pid)
        second_window = wait_for_window(self.display, second.pid)
        self.assertNotEqual(first.pid, second.pid)
        self.assertEqual(sorted(visible_windows(self.display)),
                         sorted([first_window, second_window]))

        ask_to_close(self.display, first_window)
        self.assertEqual(first.wait(), 0)
        self.assertTrue(second.running())
        self.assertEqual(visible_windows(self.display), [second_window])

        ask_to_close(self.display, second_window)
        self.assertEqual(second.wait(), 0)


class BadDashboardAddress(XvfbTestCase):
    REPORT = re.compile(rb"thread 'creating-generated-context-value' failed: [^\n]+\n"
                        + re.escape(CONTEXT_FAILED_LINE) + rb"\Z")

    def test_start_up_fails_with_101_before_any_window(self):
        # With a display, and without one: had start-up gone past the context it would have
        # reached the display and failed differently without it.
        for display in (self.display, None):
            with self.subTest(display=display):
                run = self.start(harness.BAD_DASHBOARD_APP, display=display)
                self.assertEqual(run.wait(), 101)
                stderr = run.stderr()
                self.assertRegex(stderr, self.REPORT)
                self.assertEqual(len(stderr.splitlines(keepends=True)[-1]), 55)
                self.assertEqual(visible_windows(self.display, "."), [])


class Theme(XvfbTestCase):
    """Light or dark from the desktop: the settings portal first, then the GTK settings; high
    contrast forces light. A dark window carries _GTK_THEME_VARIANT "dark"."""

    def start_with_desktop(self, portal=None, gtk_theme=None):
        extra_env = {"GTK_THEME": gtk_theme} if gtk_theme else {}
        if portal is not None:
            bus = self.session_bus()
            self.fake_portal(bus, *portal)
            extra_env["DBUS_SESSION_BUS_ADDRESS"] = bus.address
        run = self.start(extra_env=extra_env)
        return run, wait_for_window(self.display, run.pid)

    def test_theme_at_start(self):
        cases = [
            # (what, portal (color-scheme, contrast) or no bus, GTK theme, expected variant)
            ("no bus, no preference", None, None, None),
            ("no bus, dark GTK theme", None, "Adwaita:dark", "dark"),
            ("portal says dark", (1, 0), None, "dark"),
            ("portal says light over a dark GTK theme", (2, 0), "Adwaita:dark", None),
            ("portal has no preference: GTK decides", (0, 0), "Adwaita:dark", "dark"),
            ("high contrast forces light", (1, 1), None, None),
        ]
        for what, portal, gtk_theme, expected in cases:
            with self.subTest(what):
                run, window = self.start_with_desktop(portal, gtk_theme)
                self.assertEqual(theme_variant(self.display, window), expected)
                run.stop()

    def test_follows_the_desktop_while_open(self):
        bus = self.session_bus()
        portal = self.fake_portal(bus, 1)
        run = self.start(extra_env={"DBUS_SESSION_BUS_ADDRESS": bus.address})
        window = wait_for_window(self.display, run.pid)
        self.assertEqual(theme_variant(self.display, window), "dark")
        portal.change("color-scheme", 2)
        wait_for(lambda: theme_variant(self.display, window) is None, harness.WINDOW_DEADLINE,
                 "the window to turn light")
        portal.change("color-scheme", 1)
        wait_for(lambda: theme_variant(self.display, window) == "dark", harness.WINDOW_DEADLINE,
                 "the window to turn dark again")


if __name__ == "__main__":
    unittest.main(argv=sys.argv, verbosity=2)
