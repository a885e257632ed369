"""Saved state through pedalboard: both A/B slots and the A/B flag come back in a freshly
loaded instance, and the instance saves them again.

pedalboard cannot press the editor's A/B button, so the test writes such a state itself. The
host's raw_state is JUCE's hosting format: an 8-byte header, then XML whose "IComponent"
element holds the plug-in's VST3 component state in JUCE's base-64 variant. That component
state is the plug-in's own block (a ValueTree in JUCE's binary format, root "VCRoot") followed
by the VST3 wrapper's private data. The helpers below read and write those layers.
"""

import os
import struct
import xml.etree.ElementTree as ET

import pedalboard
import pytest

# --- JUCE's MemoryBlock base-64: "<size>.<chars>", 6 bits per char, least significant first.
_ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64_decode(text):
    size_text, _, chars = text.partition(".")
    size = int(size_text)
    number = 0
    for i, char in enumerate(chars):
        number |= _ALPHABET.index(char) << (6 * i)
    return (number & ((1 << (8 * size)) - 1)).to_bytes(size, "little")


def juce_base64_encode(data):
    number = int.from_bytes(data, "little")
    num_chars = (len(data) * 8 + 5) // 6
    return f"{len(data)}." + "".join(_ALPHABET[(number >> (6 * i)) & 63] for i in range(num_chars))


# --- The host's XML wrapper around the component state.
_XML_MAGIC = 0x21324356


def component_state(raw_state):
    magic, length = struct.unpack_from("<II", raw_state)
    assert magic == _XML_MAGIC
    root = ET.fromstring(raw_state[8 : 8 + length].rstrip(b"\0"))
    return root, juce_base64_decode(root.find("IComponent").text)


def with_component_state(xml_root, component):
    xml_root.find("IComponent").text = juce_base64_encode(component)
    text = ET.tostring(xml_root, encoding="utf-8", xml_declaration=False) + b"\0"
    return struct.pack("<II", _XML_MAGIC, len(text) - 1) + text


# --- JUCE's binary ValueTree format. Values keep their type: ("int", 5), ("double", 1.5), ...
class Tree:
    def __init__(self, type_name, properties=None, children=None):
        self.type = type_name
        self.properties = dict(properties or {})
        self.children = list(children or [])

    def param(self, param_id):
        return next(c for c in self.children if c.properties.get("id") == ("string", param_id))

    def copy(self):
        return Tree(self.type, self.properties, [c.copy() for c in self.children])


def _read_count(data, pos):
    size_byte = data[pos]
    count = size_byte & 0x7F
    value = int.from_bytes(data[pos + 1 : pos + 1 + count], "little")
    return (-value if size_byte & 0x80 else value), pos + 1 + count


def _write_count(value):
    magnitude = abs(value)
    body = magnitude.to_bytes((magnitude.bit_length() + 7) // 8, "little") if magnitude else b""
    return bytes([len(body) | (0x80 if value < 0 else 0)]) + body


def _read_string(data, pos):
    end = data.index(b"\0", pos)
    return data[pos:end].decode("utf-8"), end + 1


def _read_var(data, pos):
    num_bytes, pos = _read_count(data, pos)
    marker, pos = data[pos], pos + 1
    if marker == 1:
        return ("int", struct.unpack_from("<i", data, pos)[0]), pos + 4
    if marker in (2, 3):
        return ("bool", marker == 2), pos
    if marker == 4:
        return ("double", struct.unpack_from("<d", data, pos)[0]), pos + 8
    if marker == 5:
        return ("string", data[pos : pos + num_bytes - 2].decode("utf-8")), pos + num_bytes - 1
    raise ValueError(f"value type {marker} is not used by this plug-in's state")


def _write_var(value):
    kind, content = value
    if kind == "int":
        return _write_count(5) + b"\x01" + struct.pack("<i", content)
    if kind == "bool":
        return _write_count(1) + (b"\x02" if content else b"\x03")
    if kind == "double":
        return _write_count(9) + b"\x04" + struct.pack("<d", content)
    text = content.encode("utf-8") + b"\0"
    return _write_count(len(text) + 1) + b"\x05" + text


def read_tree(data, pos=0):
    """Returns the tree at pos and the position after it."""
    type_name, pos = _read_string(data, pos)
    count, pos = _read_count(data, pos)
    properties = {}
    for _ in range(count):
        name, pos = _read_string(data, pos)
        properties[name], pos = _read_var(data, pos)
    count, pos = _read_count(data, pos)
    children = []
    for _ in range(count):
        child, pos = read_tree(data, pos)
        children.append(child)
    return Tree(type_name, properties, children), pos


def write_tree(tree):
    out = tree.type.encode("utf-8") + b"\0" + _write_count(len(tree.properties))
    for name, value in tree.properties.items():
        out += name.encode("utf-8") + b"\0" + _write_var(value)
    out += _write_count(len(tree.children))
    for child in tree.children:
        out += write_tree(child)
    return out


def saved_state(plugin):
    """The plug-in's state: (host XML, the "VCRoot" tree, the wrapper's data after it)."""
    xml_root, component = component_state(plugin.raw_state)
    root, end = read_tree(component)
    assert write_tree(root) == component[:end]  # the codec reads and writes this state exactly
    return xml_root, root, component[end:]


def set_value(tree, param_id, value):
    tree.param(param_id).properties["value"] = ("double", float(value))


def stored_value(tree, param_id):
    return tree.param(param_id).properties["value"][1]


def load_fresh():
    return pedalboard.load_plugin(os.environ["VOZUZI_VST3_BUNDLE"])


# --- Tests


def test_both_slots_and_the_flag_restore_into_a_fresh_instance(plugin):
    xml_root, root, wrapper_data = saved_state(plugin)
    assert root.type == "VCRoot"
    assert root.properties["isB"] == ("bool", False)
    assert len(root.children) == 1

    # Slot A stored with Depth 150 %, slot B live with Depth 60 %, Mix 80 % and Output -6 dB.
    slot_a = root.children[0].copy()
    set_value(slot_a, "depth", 150)
    slot_b = root.children[0].copy()
    set_value(slot_b, "depth", 60)
    set_value(slot_b, "mix", 80)
    set_value(slot_b, "out", -6)
    state = Tree("VCRoot", {"isB": ("bool", True)}, [slot_b, slot_a])

    fresh = load_fresh()
    fresh.raw_state = with_component_state(xml_root, write_tree(state) + wrapper_data)

    # The live parameters are slot B's, as the host sees them.
    assert fresh.parameters["depth"].string_value == "60 %"
    assert fresh.parameters["mix"].string_value == "80 %"
    assert fresh.parameters["output_gain"].string_value == "-6.0 dB"

    # Saving again from the host keeps the flag and slot A's snapshot.
    _, saved, _ = saved_state(fresh)
    assert saved.properties["isB"] == ("bool", True)
    assert len(saved.children) == 2
    assert stored_value(saved.children[0], "depth") == pytest.approx(60)
    assert stored_value(saved.children[1], "depth") == pytest.approx(150)
    assert stored_value(saved.children[1], "mix") == pytest.approx(100)


def test_a_corrupt_state_leaves_the_instance_as_it_was(plugin):
    plugin.parameters["depth"].raw_value = 0.75  # 150 %
    xml_root, _, wrapper_data = saved_state(plugin)
    before = plugin.raw_state

    # A root that declares two billion properties, then nothing.
    hostile = b"VCRoot\0" + b"\x04\xff\xff\xff\x7f"
    plugin.raw_state = with_component_state(xml_root, hostile + wrapper_data)

    assert plugin.parameters["depth"].string_value == "150 %"
    assert plugin.raw_state == before
