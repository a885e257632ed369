#!/usr/bin/env python3
"""The Windows build under Wine, checked against the Linux build of the same sources.

Usage: wine_checks.py WINDOWS_TOOL LINUX_TOOL WORK_DIR JUNIT_XML

WINDOWS_TOOL is vozuzi.exe, run through wine64 with the environment given (WINEPREFIX and
WINEDEBUG set by the caller); LINUX_TOOL the same tool built for Linux. Every check is one test
case in the JUnit report. Exits non-zero when any check fails.
"""
import array
import ctypes
import ctypes.util
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import traceback
import wave
import xml.etree.ElementTree as ET

WINE = os.environ.get("VOZUZI_WINE", "/usr/lib/wine/wine64")

# The lossy formats: the Windows render, decoded by the Linux build's libsndfile, against the Linux
# render decoded the same way. The encoders do the same float arithmetic in a different compiler's
# build, so their choices may differ in a few places. Same length always; the largest difference
# of any sample, and the level of the whole difference relative to full scale.
LOSSY_TOLERANCE = {  # extension: (largest sample difference, difference level in dBFS)
    "ogg": (0.05, -60.0),
    "opus": (0.05, -60.0),
    "mp3": (0.05, -60.0),
}

# MinGW's tanh (the soft clipper's curve) differs from glibc's by an ulp or two; float output of a
# render with the soft clipper on stays within this of the Linux render.
SOFT_CLIP_TOLERANCE = 1.2e-7  # two float steps just below full scale; measured: 5.96e-8


def run(tool, args, cwd, windows):
    command = ([WINE, tool] if windows else [tool]) + args
    return subprocess.run(command, cwd=cwd, capture_output=True, timeout=300)


def write_wav(path, channels, rate, bits, frames, seed):
    rng = random.Random(seed)
    peak = (1 << (bits - 1)) - 1
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(bits // 8)
        w.setframerate(rate)
        data = bytearray()
        for i in range(frames):
            # A swept tone with noise and a loud middle section, so that every band and both
            # directions of the compressor work.
            loud = 1.0 if frames // 3 < i < 2 * frames // 3 else 0.1
            for ch in range(channels):
                x = 0.6 * math.sin(2 * math.pi * (60 + 4000 * i / frames) * i / rate + ch) + 0.3 * (rng.random() - 0.5)
                value = max(-peak, min(peak, int(round(loud * x * peak))))
                data += value.to_bytes(bits // 8, "little", signed=True)
        w.writeframes(bytes(data))


def float_wav_samples(path):
    """The samples of a 32-bit float WAV file (the tool's --float output)."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", path
    pos = 12
    while pos < len(data):
        chunk, size = data[pos : pos + 4], struct.unpack("<I", data[pos + 4 : pos + 8])[0]
        if chunk == b"data":
            body = data[pos + 8 : pos + 8 + size]
            return struct.unpack("<%df" % (len(body) // 4), body)
        pos += 8 + size + (size & 1)
    raise AssertionError("no data chunk in " + path)


class SF_INFO(ctypes.Structure):
    _fields_ = [("frames", ctypes.c_int64), ("samplerate", ctypes.c_int), ("channels", ctypes.c_int),
                ("format", ctypes.c_int), ("sections", ctypes.c_int), ("seekable", ctypes.c_int)]


def decode(path):
    """An audio file's samples as floats (interleaved), with its channel count and rate, decoded by
    this machine's libsndfile: one decoder for the Windows and the Linux render alike."""
    library = ctypes.CDLL(ctypes.util.find_library("sndfile") or "libsndfile.so.1")
    library.sf_open.restype = ctypes.c_void_p
    library.sf_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(SF_INFO)]
    library.sf_readf_float.restype = ctypes.c_int64
    library.sf_readf_float.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int64]
    library.sf_close.argtypes = [ctypes.c_void_p]
    info = SF_INFO()
    handle = library.sf_open(path.encode(), 0x10, ctypes.byref(info))  # SFM_READ
    assert handle, "libsndfile cannot read " + path
    samples = array.array("f")
    chunk = (ctypes.c_float * (4096 * info.channels))()
    while True:
        got = library.sf_readf_float(handle, chunk, 4096)
        if got <= 0:
            break
        samples.extend(chunk[: got * info.channels])
    library.sf_close(handle)
    return samples, info.channels, info.samplerate


def compare_lossy(a, b, extension):
    """Checks that two decoded renders are the same length and within the format's tolerance."""
    assert len(a) == len(b), (extension, "lengths differ", len(a), len(b))
    worst = max(abs(x - y) for x, y in zip(a, b))
    energy = sum((x - y) * (x - y) for x, y in zip(a, b)) / max(1, len(a))
    level = 10 * math.log10(energy) if energy > 0 else -math.inf
    print("%s: %d samples, largest difference %.3g, difference at %.1f dBFS" % (extension, len(a), worst, level),
          file=sys.stderr)
    largest, most = LOSSY_TOLERANCE[extension]
    assert worst <= largest and level <= most, (extension, worst, level)


class Checks:
    def __init__(self, windows_tool, linux_tool, work):
        self.win, self.linux, self.work = windows_tool, linux_tool, work
        self.cases = []

    def check(self, name, function):
        try:
            function()
            self.cases.append((name, None))
            print("passed: " + name, file=sys.stderr)
        except Exception:  # every failure, assertion or not, fails just this check
            self.cases.append((name, traceback.format_exc()))
            print("FAILED: " + name + "\n" + traceback.format_exc(), file=sys.stderr)

    def both(self, args, expect_ok=True):
        """Runs the tool for Windows and for Linux with the same arguments in the work folder."""
        results = []
        for windows in (True, False):
            result = run(self.win if windows else self.linux, args, self.work, windows)
            if expect_ok:
                assert result.returncode == 0, (windows, args, result.stderr.decode(errors="replace"))
            results.append(result)
        return results

    def path(self, name):
        return os.path.join(self.work, name)

    # --- the checks ---------------------------------------------------------------------------

    def info_matches(self):
        for args in (["info", "--json"], ["info"]):
            win, linux = self.both(args)
            assert win.stdout == linux.stdout, (args, win.stdout[:400], linux.stdout[:400])

    def renders_match_exactly(self):
        cases = [
            ("stereo16.wav", []),
            ("stereo16.wav", ["--set", "stack=x3", "--set", "depth=150 %", "--set", "time=50 %"]),
            ("mono24.wav", ["--set", "M_gain=+6 dB", "--set", "xlo=200 Hz", "--set", "mix=70 %"]),
            ("stereo16.wav", ["--set", "in=+12 dB", "--set", "out=-3 dB"]),
        ]
        for i, (source, settings) in enumerate(cases):
            for extra in ([], ["--float"]):
                outputs = []
                for windows, tag in ((True, "win"), (False, "linux")):
                    out = "exact-%d-%s%s.wav" % (i, tag, "-float" if extra else "")
                    result = run(self.win if windows else self.linux, ["render", source, out] + settings + extra,
                                 self.work, windows)
                    assert result.returncode == 0, result.stderr.decode(errors="replace")
                    outputs.append(open(self.path(out), "rb").read())
                assert outputs[0] == outputs[1], (source, settings, extra)

    def soft_clip_within_tolerance(self):
        settings = ["--set", "clip=On", "--set", "in=+12 dB"]
        for windows, tag in ((True, "win"), (False, "linux")):
            result = run(self.win if windows else self.linux,
                         ["render", "stereo16.wav", "clip-%s.wav" % tag, "--float"] + settings, self.work, windows)
            assert result.returncode == 0, result.stderr.decode(errors="replace")
        a, b = float_wav_samples(self.path("clip-win.wav")), float_wav_samples(self.path("clip-linux.wav"))
        assert len(a) == len(b)
        worst = max(abs(x - y) for x, y in zip(a, b))
        differing = sum(1 for x, y in zip(a, b) if x != y)
        print("soft clip on: %d of %d samples differ, by at most %.3g" % (differing, len(a), worst), file=sys.stderr)
        assert worst <= SOFT_CLIP_TOLERANCE, worst

    def never_overwrites_its_input(self):
        source = self.path("identity-in.wav")
        shutil.copy(self.path("stereo16.wav"), source)
        original = open(source, "rb").read()
        os.link(source, self.path("identity-hard.wav"))
        os.symlink("identity-in.wav", self.path("identity-sym.wav"))
        for out in ("identity-hard.wav", "identity-sym.wav", "IDENTITY-IN.WAV", "Identity-In.wav"):
            result = run(self.win, ["render", "identity-in.wav", out], self.work, True)
            assert result.returncode == 2, (out, result.returncode, result.stderr)
            assert b"is the input file" in result.stderr, (out, result.stderr)
            assert open(source, "rb").read() == original, out
        # A different existing file on the same drive is no input: it is replaced, given -y.
        shutil.copy(source, self.path("identity-other.wav"))
        result = run(self.win, ["render", "identity-in.wav", "identity-other.wav", "--set", "out=-6 dB"], self.work,
                     True)
        assert result.returncode == 2 and b"give -y" in result.stderr, result.stderr
        assert open(self.path("identity-other.wav"), "rb").read() == original
        result = run(self.win, ["render", "identity-in.wav", "identity-other.wav", "--set", "out=-6 dB", "-y"],
                     self.work, True)
        assert result.returncode == 0, result.stderr
        assert open(self.path("identity-other.wav"), "rb").read() != original
        assert open(source, "rb").read() == original

    def states_cross_over(self):
        settings = ["--set", "L_up=150 %", "--set", "H_down=40 %", "--set", "xhi=4 kHz", "--set", "stack=x2",
                    "--set", "clip=On"]
        for first, second in ((True, False), (False, True)):
            tag = "win-to-linux" if first else "linux-to-win"
            saved, resaved = "state-%s-1.bin" % tag, "state-%s-2.bin" % tag
            result = run(self.win if first else self.linux,
                         ["render", "mono24.wav", "state-%s-a.wav" % tag, "--save-state", saved] + settings,
                         self.work, first)
            assert result.returncode == 0, result.stderr
            result = run(self.win if second else self.linux,
                         ["render", "mono24.wav", "state-%s-b.wav" % tag, "--state", saved, "--save-state", resaved],
                         self.work, second)
            assert result.returncode == 0, result.stderr
            assert open(self.path(saved), "rb").read() == open(self.path(resaved), "rb").read(), tag
            # The restored settings render as the saved ones did (soft clip on: within the tolerance).
            a = float_wav_samples_of_render(self, "state-%s-a.wav" % tag)
            b = float_wav_samples_of_render(self, "state-%s-b.wav" % tag)
            assert len(a) == len(b) and max(abs(x - y) for x, y in zip(a, b)) <= 1.0 / (1 << 23), tag

    def snapshot_renders(self):
        result = run(self.win, ["snapshot", "editor-windows.png"], self.work, True)
        assert result.returncode == 0, result.stderr
        data = open(self.path("editor-windows.png"), "rb").read()
        assert data[:8] == b"\x89PNG\r\n\x1a\n"
        width, height = struct.unpack(">II", data[16:24])
        assert width >= 400 and height >= 300, (width, height)
        assert len(data) > 20000, len(data)  # a drawn editor, not a blank image

    def help_matches_linux(self):
        # The formats and everything else the tool offers, as its help lists them.
        for args in (["--help"], ["render", "--help"]):
            win, linux = self.both(args)
            assert win.stdout == linux.stdout, (args, win.stdout[-600:], linux.stdout[-600:])
        assert b"flac, ogg, oga, opus, mp3" in win.stdout, win.stdout[-600:]

    def writes_every_format_as_linux(self):
        settings = ["--set", "depth=120 %", "--set", "in=+3 dB"]
        for extension in ("flac", "aiff", "w64", "rf64", "ogg", "opus", "mp3"):
            outputs = []
            for windows, tag in ((True, "win"), (False, "linux")):
                out = "format-%s.%s" % (tag, extension)
                result = run(self.win if windows else self.linux, ["render", "stereo16.wav", out] + settings, self.work,
                             windows)
                assert result.returncode == 0, (extension, windows, result.stderr.decode(errors="replace"))
                outputs.append(decode(self.path(out)))
            (a, channels_a, rate_a), (b, channels_b, rate_b) = outputs
            assert (channels_a, rate_a) == (channels_b, rate_b) == (2, 48000), (extension, outputs[0][1:], outputs[1][1:])
            if extension in LOSSY_TOLERANCE:
                compare_lossy(a, b, extension)
            else:
                assert a == b, extension + ": the decoded audio differs"

    def reads_every_format_as_linux(self):
        # Inputs written by the Linux build; each build decodes them with its own libsndfile.
        for extension in ("flac", "ogg", "opus", "mp3"):
            source = "format-linux.%s" % extension
            if not os.path.exists(self.path(source)):
                result = run(self.linux, ["render", "stereo16.wav", source], self.work, False)
                assert result.returncode == 0, result.stderr
            outputs = []
            for windows, tag in ((True, "win"), (False, "linux")):
                out = "read-%s-%s.wav" % (extension, tag)
                result = run(self.win if windows else self.linux, ["render", source, out, "--float"], self.work,
                             windows)
                assert result.returncode == 0, (extension, windows, result.stderr.decode(errors="replace"))
                outputs.append(float_wav_samples(self.path(out)))
            if extension in LOSSY_TOLERANCE:
                compare_lossy(outputs[0], outputs[1], extension)
            else:
                assert outputs[0] == outputs[1], extension + ": the renders differ"


def float_wav_samples_of_render(checks, name):
    """A 24-bit render's samples as floats."""
    with wave.open(checks.path(name), "rb") as w:
        assert w.getsampwidth() == 3
        raw = w.readframes(w.getnframes())
    return [int.from_bytes(raw[i : i + 3], "little", signed=True) / (1 << 23) for i in range(0, len(raw), 3)]


def main():
    windows_tool, linux_tool, work, report = (os.path.abspath(a) for a in sys.argv[1:5])
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    write_wav(os.path.join(work, "stereo16.wav"), 2, 48000, 16, 48000 * 3, 1)
    write_wav(os.path.join(work, "mono24.wav"), 1, 44100, 24, 44100 * 2, 2)

    checks = Checks(windows_tool, linux_tool, work)
    checks.check("info_matches_linux", checks.info_matches)
    checks.check("render_matches_linux_exactly", checks.renders_match_exactly)
    checks.check("render_with_soft_clip_within_tolerance", checks.soft_clip_within_tolerance)
    checks.check("render_never_overwrites_its_input", checks.never_overwrites_its_input)
    checks.check("state_restores_across_platforms", checks.states_cross_over)
    checks.check("snapshot_draws_the_editor", checks.snapshot_renders)
    checks.check("help_matches_linux", checks.help_matches_linux)
    checks.check("writes_every_format_as_linux", checks.writes_every_format_as_linux)
    checks.check("reads_every_format_as_linux", checks.reads_every_format_as_linux)

    suite = ET.Element("testsuite", name="windows_under_wine", tests=str(len(checks.cases)),
                       failures=str(sum(1 for _, f in checks.cases if f)))
    for name, failure in checks.cases:
        case = ET.SubElement(suite, "testcase", classname="windows", name=name)
        if failure:
            ET.SubElement(case, "failure", message=failure.splitlines()[-1]).text = failure
    ET.ElementTree(suite).write(report, encoding="utf-8", xml_declaration=True)
    return 1 if any(f for _, f in checks.cases) else 0


if __name__ == "__main__":
    sys.exit(main())
