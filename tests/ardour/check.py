#!/usr/bin/env python3
"""Measures what tests/ardour/run had Ardour do with one plug-in format and writes a JUnit report.

    check.py FORMAT SESSION_DIR FIRST_SAVE MAKE_LOG RELOAD_LOG REPORT.xml [LV2_BUNDLE]
    check.py fixture SESSION_DIR LOG REPORT.xml LV2_BUNDLE

FIRST_SAVE is a copy of the session folder made right after the first save (before the reload).
The bounced files are Ardour's own: 32-bit float mono WAV, one per channel. LV2_BUNDLE is the LV2
bundle Ardour loaded, whose control ports' defaults and names the controls are held to. The second
form checks a fixture session saved by an earlier release, loaded and bounced again (LOG).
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


def control_lines(path, label):
    """The controls printed under LABEL: name -> (value, default, kind)."""
    found = {}
    for line in Path(path).read_text(errors="replace").splitlines():
        fields = line.split("\t")
        if fields[0] == f"VZ VALUE {label}" and len(fields) == 5:
            found[fields[1]] = (float(fields[2]), float(fields[3]), fields[4])
    return found


def port_defaults(bundle):
    """Control port name -> default, from the bundle's dsp.ttl: the input control ports that
    carry no designation (the framework's free-wheeling and enabled ports do)."""
    ports = (Path(bundle) / "dsp.ttl").read_text().split("] , [")
    found = {}
    for port in ports:
        name, default = re.search(r'lv2:name "([^"]+)"', port), re.search(r"lv2:default (\S+) ;", port)
        if "lv2:ControlPort" in port and "lv2:InputPort" in port and "lv2:designation" not in port and name and default:
            found[name.group(1)] = float(default.group(1))
    return found


def step_db(chans, step, rate=48000):
    """How much louder the signal is after sample STEP than before it: RMS over 0.8 s on each
    side, leaving out 0.1 s around the step for the output gain's smoothing."""
    gap, span = rate // 10, 8 * rate // 10
    before = [ch[step - gap - span:step - gap] for ch in chans]
    after = [ch[step + gap:step + gap + span] for ch in chans]
    return rms_db(after) - rms_db(before)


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


def write_report(report, name, cases):
    suite = ET.Element("testsuite", name=name, tests=str(len(cases)),
                       failures=str(sum(1 for c in cases if not c[1])))
    for case_name, ok, message in cases:
        element = ET.SubElement(suite, "testcase", name=case_name, classname="ardour")
        if not ok:
            ET.SubElement(element, "failure", message=message)
        ET.SubElement(element, "system-out").text = message
    ET.ElementTree(suite).write(report)
    return 0 if all(c[1] for c in cases) else 1


def recorder(fmt, cases):
    def case(name, ok, message):
        cases.append((f"{fmt}.{name}", ok, message))
        print(f"  {fmt} {name}: {'ok' if ok else 'FAILED'} ({message})", file=sys.stderr)
    return case


def complaints_in(*logs):
    """Ardour's own complaints about the plug-in (the format hosts, the scanner and patch messages)."""
    about_plugin = re.compile(r"vozuzi|rididedstudios|lv2|vst3|patch:|plugin", re.I)
    return sorted({l for log in logs for l in Path(log).read_text(errors="replace").splitlines()
                   if re.search(r"warning|error|fail", l, re.I) and about_plugin.search(l)
                   and not l.startswith("VZ ") and ".lua:" not in l})


def check_fixture(session, log, report, bundle):
    """A session saved with the LV2 of 0.1.1 (patch properties, no control ports): it loads,
    bounces as it did then (its reference bounce is in the session), and Ardour's controls show
    the settings it was saved with."""
    cases = []
    case = recorder("LV2-0.1.1", cases)
    text = Path(log).read_text(errors="replace")
    failures = [l for l in text.splitlines() if l.startswith("VZ FAIL")]
    reloaded = log_lines(log, "BOUNCE").get("reloaded")
    audio = Path(session) / "interchange" / "session" / "audiofiles"
    reference = channels([audio / "fixture%L.wav", audio / "fixture%R.wav"])
    if failures or not reloaded:
        case("fixture_bounces_unchanged", False, "; ".join(failures) or "no bounce")
    else:
        difference = max_difference(channels(reloaded), reference)
        case("fixture_bounces_unchanged", difference <= 1e-6,
             f"largest difference from the bounce made with 0.1.1: {difference:.2e}")
    shown = control_lines(log, "reloaded")
    saved = {"Output Gain": -6.0, "Mix": 50.0, "Stack": 1.0, "Low Gain": 6.0}
    wrong = {name: shown.get(name, (None,))[0] for name, value in saved.items()
             if name not in shown or abs(shown[name][0] - value) > 1e-4}
    case("fixture_controls_show_saved_settings", not wrong,
         f"controls differing from the saved settings {saved}: {wrong}" if wrong else
         "Output Gain -6 dB, Mix 50 %, Stack x2, Low Gain +6 dB")
    complaints = complaints_in(log)
    case("fixture_no_warnings_about_the_plugin", not complaints, "; ".join(complaints) or "none")
    return write_report(report, "ardour-LV2-0.1.1", cases)


def main():
    if sys.argv[1] == "fixture":
        return check_fixture(*sys.argv[2:])
    fmt, session, first, make_log, reload_log, report = sys.argv[1:7]
    bundle = sys.argv[7] if len(sys.argv) > 7 else None
    cases = []
    case = recorder(fmt, cases)

    failures = [l for log in (make_log, reload_log) for l in Path(log).read_text(errors="replace").splitlines()
                if l.startswith("VZ FAIL")]
    made = log_lines(make_log, "BOUNCE")
    reloaded = log_lines(reload_log, "BOUNCE")
    inserted = "VZ INSERTED" in Path(make_log).read_text(errors="replace")
    case("loads_and_processes", inserted and not failures and len(made) == 7 and "reloaded" in reloaded,
         "; ".join(failures) or f"{len(made)} bounces, reload bounced: {'reloaded' in reloaded}")

    inserted_controls = control_lines(make_log, "inserted")
    plugin_controls = {name: c for name, c in inserted_controls.items() if c[2] == "plugin" and name != "hidden"}
    off_default = {name: c[0] for name, c in plugin_controls.items() if abs(c[0] - c[1]) > 1e-6}
    if bundle:
        defaults = port_defaults(bundle)
        off_default.update({name: c[1] for name, c in plugin_controls.items()
                            if name in defaults and abs(c[1] - defaults[name]) > 1e-4})
        properties = [name for name in inserted_controls if name.startswith("property-")]
        case("controls_are_the_22_ports", sorted(plugin_controls) == sorted(defaults) and len(defaults) == 22
             and not properties,
             f"{len(plugin_controls)} plug-in automation controls"
             + (f", {len(properties)} property controls" if properties else ", no property controls")
             + ("" if sorted(plugin_controls) == sorted(defaults) else
                f"; not the ports: {sorted(set(plugin_controls) ^ set(defaults))}"))
    case("controls_read_defaults_after_insertion", bool(plugin_controls) and not off_default,
         f"controls away from their defaults: {off_default}" if off_default else
         f"all {len(plugin_controls)} at their defaults")

    if len(made) == 7:
        bounce = {name: channels(paths) for name, paths in made.items()}
        dry = bounce["dry"]
        change = max_difference(bounce["defaults"], dry)
        case("defaults_change_the_signal", change > 0.01,
             f"largest difference from the dry signal {change:.4f}")
        drop = rms_db(bounce["out_zero"]) - rms_db(bounce["out_minus_12"])
        case("output_gain_minus_12_dB", abs(drop - 12.0) <= 0.1, f"{drop:.3f} dB lower than at 0 dB")
        off = max_difference(bounce["power_off"], dry)
        case("power_off_is_dry", off <= 1e-6, f"largest difference from the dry signal {off:.2e}")
        step = int(log_lines(make_log, "STEP").popitem()[0]) if log_lines(make_log, "STEP") else 0
        rise = step_db(bounce["automated"], step) if step else math.nan
        case("automation_lane_plays_a_step", abs(rise - 12.0) <= 0.1,
             f"Output Gain automated from -12 dB to 0 dB: {rise:.3f} dB louder after the step")
        if "reloaded" in reloaded:
            kept_change = max_difference(bounce["kept"], bounce["defaults"])
            again = max_difference(channels(reloaded["reloaded"]), bounce["kept"])
            case("settings_survive_reload", kept_change > 0.01 and again <= 1e-6,
                 f"kept settings differ from the defaults by {kept_change:.4f}; "
                 f"after reloading in a fresh process the render differs by {again:.2e}")

    kept = {"Output Gain": (-6.0, 0.375), "Mix": (50.0, 0.5), "Stack": (1.0, 0.5), "Low Gain": (6.0, 0.75)}
    shown = control_lines(reload_log, "reloaded")
    wrong = {name: shown.get(name, (None,))[0] for name, values in kept.items()
             if name not in shown or abs(shown[name][0] - values[fmt == "VST3"]) > 1e-4}
    case("controls_show_saved_values_after_reload", not wrong,
         f"controls differing from the saved settings: {wrong}" if wrong else
         "Output Gain -6 dB, Mix 50 %, Stack x2, Low Gain +6 dB")

    complaints = complaints_in(make_log, reload_log)
    case("no_warnings_about_the_plugin", not complaints, "; ".join(complaints) or "none")

    before, after = plugin_state(first, fmt), plugin_state(session, fmt)
    case("state_survives_round_trip", before is not None and before == after,
         "the state Ardour saved after reloading equals the first save" if before == after
         else "the state Ardour saved after reloading differs from the first save")

    return write_report(report, f"ardour-{fmt}", cases)

sys.exit(main())
