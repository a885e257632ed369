#!/usr/bin/env python3
"""Measures what tests/ardour/run had Ardour do with one plug-in format and writes a JUnit report.

    check.py FORMAT SESSION_DIR FIRST_SAVE MAKE_LOG RELOAD_LOG REPORT.xml

FIRST_SAVE is a copy of the session folder made right after the first save (before the reload).
The bounced files are Ardour's own: 32-bit float mono WAV, one per channel.
"""

import math
import re
import struct
import sys
import xml.etree.ElementTree as ET
from pathlib import Path


def read_wav(path):
    data = Path(path).read_bytes()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a RIFF WAVE file")
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if chunk == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", body)
        elif chunk == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None or fmt[0] not in (3, 0xFFFE) or fmt[5] != 32 or fmt[1] != 1:
        raise ValueError(f"{path}: not a mono 32-bit float WAV file ({fmt})")
    return struct.unpack(f"<{len(samples) // 4}f", samples)


def channels(paths):
    return [read_wav(p) for p in paths]


def rms_db(chans):
    total = sum(x * x for ch in chans for x in ch)
    count = sum(len(ch) for ch in chans)
    return 10 * math.log10(total / count) if total > 0 else -math.inf


def max_difference(a, b):
    if len(a) != len(b) or any(len(x) != len(y) for x, y in zip(a, b)):
        return math.inf
    return max(max(abs(x - y) for x, y in zip(ca, cb)) for ca, cb in zip(a, b))


def log_lines(path, kind):
    found = {}
    for line in Path(path).read_text(errors="replace").splitlines():
        if line.startswith(f"VZ {kind}"):
            fields = line.split("\t")
            head = fields[0].split(" ", 2)
            found[head[2] if len(head) > 2 else ""] = fields[1:]
    return found


def plugin_state(session_dir, fmt):
    """The plug-in's state as Ardour saved it: the VST3 element, or the LV2 state.ttl it names."""
    session_dir = Path(session_dir)
    root = ET.parse(next(session_dir.glob("*.ardour"))).getroot()
    for proc in root.iter("Processor"):
        if proc.get("type") == fmt.lower():
            element = proc.find(fmt.lower())
            if fmt == "VST3":
                return ET.tostring(element).decode()
            state_dir = session_dir / "plugins" / proc.get("id") / element.get("state-dir")
            return (state_dir / "state.ttl").read_text()
    return None


def main():
    fmt, session, first, make_log, reload_log, report = sys.argv[1:]
    cases = []

    def case(name, ok, message):
        cases.append((f"{fmt}.{name}", ok, message))
        print(f"  {fmt} {name}: {'ok' if ok else 'FAILED'} ({message})", file=sys.stderr)

    failures = [l for log in (make_log, reload_log) for l in Path(log).read_text(errors="replace").splitlines()
                if l.startswith("VZ FAIL")]
    made = log_lines(make_log, "BOUNCE")
    reloaded = log_lines(reload_log, "BOUNCE")
    inserted = "VZ INSERTED" in Path(make_log).read_text(errors="replace")
    case("loads_and_processes", inserted and not failures and len(made) == 6 and "reloaded" in reloaded,
         "; ".join(failures) or f"{len(made)} bounces, reload bounced: {'reloaded' in reloaded}")

    if len(made) == 6:
        bounce = {name: channels(paths) for name, paths in made.items()}
        dry = bounce["dry"]
        change = max_difference(bounce["defaults"], dry)
        case("defaults_change_the_signal", change > 0.01,
             f"largest difference from the dry signal {change:.4f}")
        drop = rms_db(bounce["out_zero"]) - rms_db(bounce["out_minus_12"])
        case("output_gain_minus_12_dB", abs(drop - 12.0) <= 0.1, f"{drop:.3f} dB lower than at 0 dB")
        off = max_difference(bounce["power_off"], dry)
        case("power_off_is_dry", off <= 1e-6, f"largest difference from the dry signal {off:.2e}")
        if "reloaded" in reloaded:
            kept_change = max_difference(bounce["kept"], bounce["defaults"])
            again = max_difference(channels(reloaded["reloaded"]), bounce["kept"])
            case("settings_survive_reload", kept_change > 0.01 and again <= 1e-6,
                 f"kept settings differ from the defaults by {kept_change:.4f}; "
                 f"after reloading in a fresh process the render differs by {again:.2e}")

    # Ardour's own complaints about the plug-in (the format hosts, the scanner and patch messages).
    about_plugin = re.compile(r"vozuzi|rididedstudios|lv2|vst3|patch:|plugin", re.I)
    complaints = sorted({l for log in (make_log, reload_log) for l in Path(log).read_text(errors="replace").splitlines()
                         if re.search(r"warning|error|fail", l, re.I) and about_plugin.search(l)
                         and not l.startswith("VZ ") and ".lua:" not in l})
    case("no_warnings_about_the_plugin", not complaints, "; ".join(complaints) or "none")

    before, after = plugin_state(first, fmt), plugin_state(session, fmt)
    case("state_survives_round_trip", before is not None and before == after,
         "the state Ardour saved after reloading equals the first save" if before == after
         else "the state Ardour saved after reloading differs from the first save")

    suite = ET.Element("testsuite", name=f"ardour-{fmt}", tests=str(len(cases)),
                       failures=str(sum(1 for c in cases if not c[1])))
    for name, ok, message in cases:
        element = ET.SubElement(suite, "testcase", name=name, classname="ardour")
        if not ok:
            ET.SubElement(element, "failure", message=message)
        ET.SubElement(element, "system-out").text = message
    ET.ElementTree(suite).write(report)
    return 0 if all(c[1] for c in cases) else 1


sys.exit(main())
