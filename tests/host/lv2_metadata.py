#!/usr/bin/env python3
"""Checks the LV2 bundle's metadata as lv2lint would check its ports, and against the plug-in.

    lv2_metadata.py BUNDLE.lv2 VOZUZI

The .ttl files are read with sordi (Debian's sordi), so this reads the RDF a host reads, not the
text. Every port has a unique index (0 to n - 1), a valid and unique symbol and a name; every
input control port that is not one of the framework's designated ports (free-wheeling, enabled)
is a parameter of the plug-in, in the plug-in's order (`VOZUZI info --json`): its symbol is the
parameter's ID, its name the parameter's name, and it has a default inside its range, which is
the parameter's. Choices are enumerations of whole numbers whose scale points are the choices at
their index, switches are toggles, the other parameters name a unit. No patch property is left.
"""

import json
import re
import shutil
import subprocess
import sys
from pathlib import Path

LV2 = "http://lv2plug.in/ns/lv2core#"
RDF = "http://www.w3.org/1999/02/22-rdf-syntax-ns#"
RDFS = "http://www.w3.org/2000/01/rdf-schema#"
UNITS = "http://lv2plug.in/ns/extensions/units#"
PATCH = "http://lv2plug.in/ns/ext/patch#"
TERM = re.compile(r'<([^>]*)>|(_:\S+)|"((?:[^"\\]|\\.)*)"(?:\^\^<[^>]*>|@\S+)?')


def triples(bundle):
    """Every triple of the bundle's .ttl files, as (subject, predicate, object) strings."""
    found = []
    for ttl in sorted(Path(bundle).glob("*.ttl")):
        text = subprocess.run(["sordi", str(ttl), ttl.resolve().as_uri()], check=True,
                              capture_output=True, text=True).stdout
        for line in text.splitlines():
            terms = [next(g for g in match.groups() if g is not None) for match in TERM.finditer(line)]
            if len(terms) == 3:
                found.append(tuple(terms))
    return found


def main():
    bundle, vozuzi = sys.argv[1:3]
    if shutil.which("sordi") is None:
        print("LV2 metadata: sordi is not installed (Debian's sordi)", file=sys.stderr)
        sys.exit(77)
    info = json.loads(subprocess.run([vozuzi, "info", "--json"], check=True, capture_output=True, text=True).stdout)
    graph = triples(bundle)

    def values(subject, predicate):
        return [o for s, p, o in graph if s == subject and p == predicate]

    def value(subject, predicate):
        found = values(subject, predicate)
        return found[0] if len(found) == 1 else None

    plugin = info["lv2Uri"]
    problems = []
    ports = values(plugin, LV2 + "port")
    by_index = {}
    for port in ports:
        index = value(port, LV2 + "index")
        symbol, name = value(port, LV2 + "symbol"), value(port, LV2 + "name")
        if index is None or not index.isdigit():
            problems.append(f"a port without one index ({symbol})")
            continue
        if int(index) in by_index:
            problems.append(f"two ports with the index {index}")
        by_index[int(index)] = port
        if symbol is None or not re.fullmatch(r"[_a-zA-Z][_a-zA-Z0-9]*", symbol):
            problems.append(f"port {index}: no valid symbol ({symbol!r})")
        if not name:
            problems.append(f"port {index}: no name")

    if sorted(by_index) != list(range(len(by_index))):
        problems.append(f"the port indices are not 0 to {len(by_index) - 1}: {sorted(by_index)}")
    symbols = [value(port, LV2 + "symbol") for port in by_index.values()]
    problems += [f"two ports with the symbol {s!r}" for s in sorted(set(symbols)) if symbols.count(s) > 1]

    controls = [by_index[i] for i in sorted(by_index)
                if {LV2 + "InputPort", LV2 + "ControlPort"} <= set(values(by_index[i], RDF + "type"))
                and value(by_index[i], LV2 + "designation") is None]
    parameters = info["parameters"]
    if len(controls) != len(parameters):
        problems.append(f"{len(controls)} parameter ports for {len(parameters)} parameters")

    for port, parameter in zip(controls, parameters):
        where = f"port {value(port, LV2 + 'index')} ({parameter['id']})"
        number = {key: value(port, LV2 + key) for key in ("default", "minimum", "maximum")}
        if None in number.values():
            problems.append(f"{where}: no single default, minimum and maximum: {number}")
            continue
        default, low, high = (float(number[key]) for key in ("default", "minimum", "maximum"))
        properties = set(values(port, LV2 + "portProperty"))
        if value(port, LV2 + "symbol") != parameter["id"]:
            problems.append(f"{where}: symbol {value(port, LV2 + 'symbol')!r}, parameter ID {parameter['id']!r}")
        if value(port, LV2 + "name") != parameter["name"]:
            problems.append(f"{where}: name {value(port, LV2 + 'name')!r}, parameter name {parameter['name']!r}")
        if not low <= default <= high:
            problems.append(f"{where}: default {default} outside {low} .. {high}")
        for got, expected, what in ((low, parameter["min"], "minimum"), (high, parameter["max"], "maximum"),
                                    (default, parameter["default"], "default")):
            if abs(got - expected) > 1e-4 * max(1.0, abs(expected)):
                problems.append(f"{where}: {what} {got}, the parameter's {expected}")
        choices = parameter["range"].split(" | ") if " | " in parameter["range"] else None
        if choices == ["off", "on"]:
            if LV2 + "toggled" not in properties:
                problems.append(f"{where}: a switch that is not lv2:toggled")
        elif choices:
            points = sorted((float(value(point, RDF + "value")), value(point, RDFS + "label"))
                            for point in values(port, LV2 + "scalePoint"))
            if not {LV2 + "enumeration", LV2 + "integer"} <= properties:
                problems.append(f"{where}: a choice that is not an lv2:enumeration of lv2:integer")
            if points != [(float(i), label) for i, label in enumerate(choices)]:
                problems.append(f"{where}: scale points {points}, the plug-in's choices {choices}")
        elif not (value(port, UNITS + "unit") or "").startswith(UNITS):
            problems.append(f"{where}: no unit")

    leftovers = [o for s, p, o in graph if p in (PATCH + "writable", PATCH + "readable")]
    if leftovers:
        problems.append(f"{len(leftovers)} patch properties left")

    if problems:
        sys.exit("LV2 metadata:\n  " + "\n  ".join(problems))
    print(f"LV2 metadata: {len(by_index)} ports; {len(controls)} parameter ports with the plug-in's IDs, names, "
          f"ranges and defaults", file=sys.stderr)


main()
