"""The Debian package: built with cpack from the build folder, unpacked into a scratch root, its
files, control fields and desktop metadata checked, and the unpacked program started in Xvfb."""

import configparser
import glob
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

import harness
from harness import XvfbTestCase, ask_to_close, visible_windows, wait_for, wait_for_window, wm_class

BUILD_DIR = os.environ.get("VELMAR_BUILD_DIR", "")
CPACK = os.environ.get("VELMAR_CPACK", "cpack")

APP_ID = "com.velmar.app"
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
EXPECTED_FILES = {
    "usr/bin/velmar",
    "usr/share/applications/%s.desktop" % APP_ID,
    "usr/share/metainfo/%s.metainfo.xml" % APP_ID,
} | {"usr/share/icons/hicolor/%dx%d/apps/%s.png" % (s, s, APP_ID) for s in ICON_SIZES}


def run(*args, **kwargs):
    return subprocess.run(list(args), capture_output=True, text=True, timeout=600, **kwargs)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise AssertionError(path + " is not a PNG file")
    return struct.unpack(">II", head[16:24])


def depends_names(field):
    """Package names of a Depends field ("a (>= 1), b | c" -> {"a", "b", "c"})."""
    names = set()
    for clause in field.split(","):
        for alternative in clause.split("|"):
            name = alternative.strip().split(" ")[0].split(":")[0]
            if name:
                names.add(name)
    return names


def owning_package(path):
    """The installed Debian package that owns a library file (trying both sides of merged /usr)."""
    candidates = [path, os.path.realpath(path)]
    for p in list(candidates):
        if p.startswith("/usr/lib/"):
            candidates.append(p[len("/usr"):])
        elif p.startswith("/lib/"):
            candidates.append("/usr" + p)
    for p in candidates:
        result = run("dpkg-query", "-S", p)
        if result.returncode == 0:
            return result.stdout.split(":")[0].strip()
    raise AssertionError("no installed package owns " + path)


class Package(XvfbTestCase):
    @classmethod
    def setUpClass(cls):
        if not BUILD_DIR:
            raise unittest.SkipTest("VELMAR_BUILD_DIR is not set")
        built = run(CPACK, "-G", "DEB", "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"),
                    cwd=BUILD_DIR)
        if built.returncode != 0:
            raise AssertionError("cpack failed:\n" + built.stdout + built.stderr)
        arch = run("dpkg", "--print-architecture").stdout.strip()
        debs = glob.glob(os.path.join(BUILD_DIR, "package", "velmar_*_%s.deb" % arch))
        if len(debs) != 1:
            raise AssertionError("expected one package, found %r" % debs)
        cls.deb, cls.arch = debs[0], arch
        cls.root = tempfile.mkdtemp(prefix="velmar-package-")
        extracted = run("dpkg-deb", "-x", cls.deb, cls.root)
        if extracted.returncode != 0:
            raise AssertionError("dpkg-deb -x failed: " + extracted.stderr)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def path(self, relative):
        return os.path.join(self.root, relative)

    def field(self, name):
        result = run("dpkg-deb", "-f", self.deb, name)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.strip()

    def desktop_entry(self):
        parser = configparser.RawConfigParser(interpolation=None)
        parser.optionxform = str
        parser.read(self.path("usr/share/applications/%s.desktop" % APP_ID), encoding="utf-8")
        return parser["Desktop Entry"]

    def test_control_fields(self):
        self.assertEqual(self.field("Package"), "velmar")
        self.assertEqual(self.field("Version"), "1.0.0")
        self.assertEqual(self.field("Architecture"), self.arch)
        self.assertEqual(self.field("Maintainer"), "Velmar <support@velmar.example>")
        self.assertTrue(self.field("Description"))

    def test_depends_on_the_engine_its_sandbox_and_every_linked_library(self):
        depends = depends_names(self.field("Depends"))
        self.assertLessEqual({"libwebkit2gtk-4.1-0", "bubblewrap", "xdg-dbus-proxy"}, depends)

        # Every library the program links directly must come with a package it depends on.
        binary = self.path("usr/bin/velmar")
        needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]",
                            run("readelf", "-d", binary).stdout)
        self.assertIn("libgtk-3.so.0", needed)
        resolved = dict(re.findall(r"^\s*(\S+) => (/\S+)", run("ldd", binary).stdout, re.M))
        for soname in needed:
            with self.subTest(library=soname):
                self.assertIn(soname, resolved, "ldd does not resolve " + soname)
                self.assertIn(owning_package(resolved[soname]), depends)

    def test_files_and_icon_sizes(self):
        found = set()
        for directory, _, files in os.walk(self.root):
            for name in files:
                found.add(os.path.relpath(os.path.join(directory, name), self.root))
        self.assertEqual(found, EXPECTED_FILES)
        self.assertTrue(os.access(self.path("usr/bin/velmar"), os.X_OK))
        for size in ICON_SIZES:
            with self.subTest(size=size):
                icon = self.path("usr/share/icons/hicolor/%dx%d/apps/%s.png" % (size, size, APP_ID))
                self.assertEqual(png_size(icon), (size, size))

    def test_desktop_entry_and_metainfo_validate_and_agree(self):
        desktop = self.path("usr/share/applications/%s.desktop" % APP_ID)
        metainfo = self.path("usr/share/metainfo/%s.metainfo.xml" % APP_ID)

        checked = run("desktop-file-validate", desktop)
        self.assertEqual((checked.returncode, checked.stdout + checked.stderr), (0, ""))
        for command in (["validate", "--no-net", "--pedantic", metainfo],
                        ["validate-tree", "--no-net", self.root]):
            with self.subTest(appstreamcli=command[0]):
                checked = run("appstreamcli", *command)
                self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

        entry = self.desktop_entry()
        self.assertEqual(entry["Name"], "Velmar")
        self.assertEqual(entry["Icon"], APP_ID)
        self.assertEqual(entry["Type"], "Application")
        self.assertNotIn("%", entry["Exec"], "the program takes no arguments")
        self.assertEqual(entry["Exec"], "velmar")
        with open(metainfo, encoding="utf-8") as f:
            text = f.read()
        self.assertIn("<id>%s</id>" % APP_ID, text)
        self.assertIn('<launchable type="desktop-id">%s.desktop</launchable>' % APP_ID, text)
        self.assertIn('<release version="1.0.0"', text)

    def test_unpacked_program_opens_the_window_the_entry_names(self):
        entry = self.desktop_entry()
        program = self.path(os.path.join("usr/bin", entry["Exec"]))
        started = self.start(program)
        window = wait_for_window(self.display, started.pid)
        # The dock groups the window with its entry through WM_CLASS's class part.
        self.assertEqual(wm_class(self.display, window), [entry["Exec"], entry["StartupWMClass"]])
        ask_to_close(self.display, window)
        self.assertEqual(started.wait(), 0)
        self.assertEqual(visible_windows(self.display), [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv, verbosity=2)
