#!/usr/bin/env python3
"""The Windows editor in a real window under Wine, at 100 % and 150 % display scaling.

Usage: editor_window.py EDITOR_WINDOW_TEST_EXE OUT_DIR JUNIT_XML

Runs on an X display with a window manager (tests/with-display), with the Wine prefix in the
environment (WINEPREFIX, WINEDEBUG). For each scale it sets Wine's LogPixels (96, then 144),
starts a Wine server of its own for the display, runs the cross-built editor_window_test.exe and
answers its screenshot requests with dumps of the X display (xwd). The pictures go to
OUT_DIR/scale-100 and OUT_DIR/scale-150: NAME.png is the window as it is on the X display
(frame and title bar included), NAME-offscreen.png the editor as the framework renders it
off-screen at the same scale.

Checks, besides the test executable's own (each a JUnit case):
- what does not move is on screen as the framework renders it at the display's scale: the
  window shows the editor drawn at the scaled size, with text as sharp as the scaled rendering
  (a picture drawn at 100 % and stretched would differ by far more than allowed);
- between two screenshots a few ticks apart, the spectrum and the logo have moved and the still
  parts have not.
The LogPixels setting is put back to 96 afterwards.
"""
import glob
import json
import os
import subprocess
import sys
import time
import traceback
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import imagefiles  # noqa: E402
import winesession  # noqa: E402
from winesession import WINE  # noqa: E402
SCALES = ((96, 1.0, "scale-100"), (144, 1.5, "scale-150"))

# The still parts against the off-screen rendering at the same scale: the same pixels but for
# rounding in the blending of the last bit (measured: at most 0.0x on average).
STILL_MEAN_LIMIT = 1.0
STILL_FAR_LIMIT = 0.002
# What moves: at least this share of its pixels changed clearly between the two screenshots.
MOVING_MIN_SHARE = 0.003

# The frame and title bar of the window, around its client area, in the saved pictures.
FRAME = (12, 48, 12, 12)  # left, top, right, bottom


def wine(args, **kwargs):
    return subprocess.run([WINE] + args, capture_output=True, timeout=120, **kwargs)


def windows_path(path):
    return wine(["winepath", "-w", path]).stdout.decode().strip()


def set_log_pixels(dpi):
    """Sets the display's dots per inch, which Wine reads when its server starts."""
    winesession.stop()
    winesession.start()
    for key in (r"HKCU\Control Panel\Desktop", r"HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts"):
        result = wine(["reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f"])
        assert result.returncode == 0, result.stderr
    winesession.stop()


def screen():
    dump = subprocess.run(["xwd", "-root", "-silent"], capture_output=True, check=True, timeout=60).stdout
    return imagefiles.read_xwd(dump)


def run_scale(exe, out, dpi, scale, folder, cases):
    shots = os.path.join(out, folder)
    os.makedirs(shots, exist_ok=True)
    for old in glob.glob(os.path.join(shots, "*")):
        os.remove(old)
    set_log_pixels(dpi)
    winesession.start()

    report = os.path.join(out, "editor-window-%s.xml" % folder)
    if os.path.exists(report):
        os.remove(report)
    env = dict(os.environ, VOZUZI_SCREENSHOTS=windows_path(shots), VOZUZI_EXPECTED_SCALE=str(scale))
    process = subprocess.Popen([WINE, exe, "--gtest_output=xml:" + windows_path(report)], env=env)
    requests = {}
    deadline = time.time() + 600
    while process.poll() is None and time.time() < deadline:
        for path in sorted(glob.glob(os.path.join(shots, "*.request"))):
            name = os.path.basename(path)[: -len(".request")]
            request = json.load(open(path))
            x, y, w, h = request["client"]
            picture = screen()
            left, top, right, bottom = (int(v * scale) for v in FRAME)
            picture.crop(x - left, y - top, w + left + right, h + top + bottom).write_png(
                os.path.join(shots, name + ".png"))
            request["window_offset"] = [min(left, x), min(top, y)]
            requests[name] = (request, picture.crop(x, y, w, h))
            os.remove(path)
            open(os.path.join(shots, name + ".done"), "w").close()
        time.sleep(0.05)
    if process.poll() is None:
        process.kill()
        process.wait()
        cases.append(("%s: editor_window_test.exe" % folder, "did not finish within 10 minutes"))
    winesession.stop()

    # The test executable's own cases.
    if os.path.exists(report):
        for case in ET.parse(report).getroot().iter("testcase"):
            failure = case.find("failure")
            cases.append(("%s: %s" % (folder, case.get("name")),
                          failure.get("message") if failure is not None else None))
    else:
        cases.append(("%s: editor_window_test.exe" % folder, "no report (exit status %s)" % process.returncode))

    check(cases, "%s: still parts are drawn as rendered at the display's scale" % folder,
          lambda: still_parts_match(shots, requests))
    check(cases, "%s: spectrum and logo move, the rest stays" % folder, lambda: display_moves(requests))


def check(cases, name, function):
    try:
        function()
        cases.append((name, None))
    except Exception:  # any failure fails just this check
        cases.append((name, traceback.format_exc()))


def areas(request, kind):
    found = request["areas"].get(kind, [])
    return found if not found or isinstance(found[0], list) else [found]


def still_parts_match(shots, requests):
    assert requests, "no screenshot was taken"
    for name, (request, client) in requests.items():
        offscreen = imagefiles.read_png(os.path.join(shots, name + "-offscreen.png"))
        # At 150 % the client area may come out a physical pixel short of the editor.
        assert abs(offscreen.width - client.width) <= 1 and abs(offscreen.height - client.height) <= 1, \
            (name, "window", (client.width, client.height), "rendered", (offscreen.width, offscreen.height))
        for x, y, w, h in areas(request, "still"):
            mean, far = imagefiles.difference(client.crop(x, y, w, h), offscreen.crop(x, y, w, h))
            print("%s: still area %s: mean difference %.3f, %.4f of the pixels far off" % (name, (x, y, w, h), mean, far),
                  file=sys.stderr)
            assert mean <= STILL_MEAN_LIMIT and far <= STILL_FAR_LIMIT, (name, (x, y, w, h), mean, far)


def display_moves(requests):
    assert "tick-a" in requests and "tick-b" in requests, sorted(requests)
    (request, a), (_, b) = requests["tick-a"], requests["tick-b"]
    for kind in ("logo", "spectrum"):
        for x, y, w, h in areas(request, kind):
            mean, far = imagefiles.difference(a.crop(x, y, w, h), b.crop(x, y, w, h))
            print("%s moved: mean difference %.3f, %.4f of the pixels clearly changed" % (kind, mean, far),
                  file=sys.stderr)
            assert far >= MOVING_MIN_SHARE, (kind, mean, far)
    for x, y, w, h in areas(request, "still"):
        mean, far = imagefiles.difference(a.crop(x, y, w, h), b.crop(x, y, w, h))
        assert far <= STILL_FAR_LIMIT, ("still", (x, y, w, h), mean, far)


def main():
    exe, out, junit = (os.path.abspath(a) for a in sys.argv[1:4])
    os.makedirs(out, exist_ok=True)
    assert os.environ.get("DISPLAY"), "needs an X display (tests/with-display)"
    cases = []
    try:
        for dpi, scale, folder in SCALES:
            run_scale(exe, out, dpi, scale, folder, cases)
    finally:
        set_log_pixels(96)

    suite = ET.Element("testsuite", name="windows_editor_window", tests=str(len(cases)),
                       failures=str(sum(1 for _, f in cases if f)))
    for name, failure in cases:
        case = ET.SubElement(suite, "testcase", classname="windows_editor", name=name)
        if failure:
            ET.SubElement(case, "failure", message=failure.strip().splitlines()[-1]).text = failure
        print(("FAILED: " if failure else "passed: ") + name + ("\n" + failure if failure else ""), file=sys.stderr)
    ET.ElementTree(suite).write(junit, encoding="utf-8", xml_declaration=True)
    return 1 if any(f for _, f in cases) else 0


if __name__ == "__main__":
    sys.exit(main())
