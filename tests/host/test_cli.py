"""The vozuzi command-line tool: rendering, settings, errors, info, snapshot and bench."""

import json
import os
import struct
import subprocess
import time

import numpy as np
import pedalboard
import pytest
from pedalboard.io import AudioFile

VOZUZI = os.environ.get("VOZUZI_CLI")
pytestmark = pytest.mark.skipif(not VOZUZI, reason="VOZUZI_CLI names no built vozuzi tool")

USAGE, FILE_ERROR = 2, 1


def vozuzi(*args, cwd=None):
    return subprocess.run([VOZUZI, *map(str, args)], capture_output=True, text=True, cwd=cwd, timeout=120)


def music_like(channels, seconds, rate, seed=7):
    """Noise bursts and tones whose level moves over 40 dB, so that every band compresses both ways."""
    rng = np.random.default_rng(seed)
    t = np.arange(int(seconds * rate)) / rate
    envelope = 10 ** ((-40 + 40 * (0.5 + 0.5 * np.sin(2 * np.pi * 0.7 * t))) / 20)
    signal = np.stack([
        envelope * (0.3 * np.sin(2 * np.pi * (60 + 40 * c) * t) + 0.2 * np.sin(2 * np.pi * 5000 * t)
                    + 0.2 * rng.standard_normal(t.size))
        for c in range(channels)
    ])
    return np.clip(signal, -1, 1).astype(np.float32)


def write_audio(path, audio, rate=44100, bit_depth=32):
    with AudioFile(str(path), "w", rate, audio.shape[0], bit_depth=bit_depth) as f:
        f.write(audio)
    return path


def read_audio(path):
    with AudioFile(str(path)) as f:
        return f.read(f.frames), f.samplerate


def chunks(path):
    """The chunk IDs and bodies of a RIFF (WAV) or IFF (AIFF) file."""
    data = path.read_bytes()
    little = data[:4] == b"RIFF"
    pos, found = 12, {}
    while pos + 8 <= len(data):
        cid = data[pos:pos + 4]
        size = struct.unpack("<I" if little else ">I", data[pos + 4:pos + 8])[0]
        found[cid] = data[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    return data[8:12], found


def sample_format(path):
    """(container, channels, bits, float) as the file's header states them."""
    kind, found = chunks(path)
    if kind == b"WAVE":
        tag, channels, _, _, _, bits = struct.unpack("<HHIIHH", found[b"fmt "][:16])
        if tag == 0xFFFE:
            tag = struct.unpack("<H", found[b"fmt "][24:26])[0]
        return "WAVE", channels, bits, tag == 3
    channels, _, bits = struct.unpack(">hIh", found[b"COMM"][:8])
    return "AIFF", channels, bits, False


def parameters(*settings):
    """The parameter values that `info` reports after the given settings options."""
    result = vozuzi("info", "--json", *settings)
    assert result.returncode == 0, result.stderr
    return {p["id"]: p for p in json.loads(result.stdout)["parameters"]}


@pytest.fixture
def stereo_wav(tmp_path):
    return write_audio(tmp_path / "in.wav", music_like(2, 1.0, 44100))


# --- rendering ----------------------------------------------------------------------------------

@pytest.mark.parametrize("channels, block", [(2, 512), (1, 512), (2, 100)])
def test_render_equals_the_plugin_processing_the_same_buffer_in_a_host(tmp_path, channels, block):
    """The tool and the VST3 build of the same processor, driven by a host at the same block size and
    with the same settings (handed over as the host's saved state), give the same samples."""
    plugin = pedalboard.load_plugin(os.environ["VOZUZI_VST3_BUNDLE"])
    plugin.parameters["stack"].raw_value = 0.5  # x2
    plugin.parameters["depth"].raw_value = 0.75  # 150 %
    plugin.parameters["crossover_high"].raw_value = 0.3
    state = tmp_path / "host.state"
    state.write_bytes(plugin.raw_state)

    audio = music_like(channels, 2.0, 44100)
    source = write_audio(tmp_path / "in.wav", audio)
    result = vozuzi("render", source, tmp_path / "out.wav", "--float", "--block", block, "--state", state)
    assert result.returncode == 0, result.stderr
    assert result.stderr == ""  # no progress bar when standard error is not a terminal

    rendered, rate = read_audio(tmp_path / "out.wav")
    expected = plugin.process(audio, 44100, buffer_size=block, reset=True)
    assert rate == 44100 and rendered.shape == audio.shape
    assert np.max(np.abs(rendered - audio)) > 0.01  # the settings did something
    np.testing.assert_allclose(rendered, expected, rtol=0, atol=1e-6)


@pytest.mark.parametrize("name, bit_depth, header", [
    ("in.wav", 16, ("WAVE", 2, 16, False)),
    ("in.wav", 24, ("WAVE", 2, 24, False)),
    ("in.aiff", 16, ("AIFF", 2, 16, False)),
    ("in.aif", 24, ("AIFF", 2, 24, False)),
])
def test_output_keeps_the_input_format_and_bit_depth(tmp_path, name, bit_depth, header):
    source = write_audio(tmp_path / name, music_like(2, 0.3, 48000), 48000, bit_depth)
    out = tmp_path / ("out" + source.suffix)
    assert vozuzi("render", source, out).returncode == 0
    assert sample_format(out) == header
    assert read_audio(out)[0].shape == (2, 14400)


def test_float_writes_a_32_bit_float_wav_and_mono_stays_mono(tmp_path):
    source = write_audio(tmp_path / "in.aiff", music_like(1, 0.3, 44100), 44100, 16)
    assert vozuzi("render", source, tmp_path / "out.wav", "--float").returncode == 0
    assert sample_format(tmp_path / "out.wav") == ("WAVE", 1, 32, True)


def test_a_saved_state_renders_the_same_as_the_options_it_came_from(tmp_path, stereo_wav):
    options = ["--preset", "Triple Stack", "--set", "xlo=150hz", "--set", "M_on=off"]
    assert vozuzi("render", stereo_wav, tmp_path / "a.wav", *options, "--save-state", tmp_path / "s").returncode == 0
    assert vozuzi("render", stereo_wav, tmp_path / "b.wav", "--state", tmp_path / "s").returncode == 0
    assert (tmp_path / "a.wav").read_bytes() == (tmp_path / "b.wav").read_bytes()
    assert vozuzi("render", stereo_wav, tmp_path / "c.wav").returncode == 0
    assert (tmp_path / "a.wav").read_bytes() != (tmp_path / "c.wav").read_bytes()


def test_an_existing_output_is_replaced_and_no_temporary_file_stays(tmp_path, stereo_wav):
    out = tmp_path / "out.wav"
    out.write_bytes(b"old")
    assert vozuzi("render", stereo_wav, out).returncode == 0
    assert sorted(p.name for p in tmp_path.iterdir()) == ["in.wav", "out.wav"]
    assert sample_format(out)[0] == "WAVE"


# --- errors -------------------------------------------------------------------------------------

def make_inputs(folder):
    write_audio(folder / "in.wav", music_like(2, 0.2, 44100), 44100, 16)
    write_audio(folder / "in.flac", music_like(2, 0.2, 44100), 44100, 16)
    write_audio(folder / "three.wav", music_like(3, 0.2, 44100), 44100, 16)
    (folder / "noise.wav").write_bytes(b"RIFF but not really a wave file at all")
    (folder / "bad.state").write_bytes(b"\x00\x01 not a state")
    (folder / "folder.wav").mkdir()
    (folder / "link.wav").symlink_to(folder / "in.wav")


ERRORS = [
    # (arguments, exit code, words the message must contain)
    (["render", "missing.wav", "out.wav"], FILE_ERROR, "no such file"),
    (["render", "noise.wav", "out.wav"], FILE_ERROR, "not a readable WAV or AIFF"),
    (["render", "in.flac", "out.wav"], FILE_ERROR, "FLAC"),
    (["render", "three.wav", "out.wav"], FILE_ERROR, "3 channels"),
    (["render", "in.wav", "out.wav", "--preset", "Loud"], USAGE, "unknown preset \"Loud\""),
    (["render", "in.wav", "out.wav", "--set", "X_up=3"], USAGE, "unknown parameter ID \"X_up\""),
    (["render", "in.wav", "out.wav", "--set", "depth=deep"], USAGE, "\"Depth\" takes a number"),
    (["render", "in.wav", "out.wav", "--set", "xhi=k"], USAGE, "\"Crossover High\" takes a number"),
    (["render", "in.wav", "out.wav", "--set", "in=dB 3"], USAGE, "\"Input Gain\" takes a number"),
    (["render", "in.wav", "out.wav", "--set", "clip=maybe"], USAGE, "\"Soft Clip\" is a switch"),
    (["render", "in.wav", "out.wav", "--set", "stack=x4"], USAGE, "\"Stack\" takes x1, x2, x3"),
    (["render", "in.wav", "out.wav", "--set", "depth"], USAGE, "ID=TEXT"),
    (["render", "in.wav", "out.wav", "--state", "bad.state"], FILE_ERROR, "not a saved Vozuzi Davaz state"),
    (["render", "in.wav", "out.wav", "--state", "none.state"], FILE_ERROR, "cannot read state file"),
    (["render", "in.wav", "in.wav"], USAGE, "never overwrites its input"),
    (["render", "in.wav", "link.wav"], USAGE, "never overwrites its input"),
    (["render", "in.wav", "nowhere/out.wav"], FILE_ERROR, "folder does not exist"),
    (["render", "in.wav", "folder.wav"], FILE_ERROR, "is a folder"),
    (["render", "in.wav", "/proc/out.wav"], FILE_ERROR, "cannot create a file in /proc"),
    (["render", "in.wav", "out.aiff"], USAGE, "name it out.wav"),
    (["render", "in.wav", "out.wav", "--block", "0"], USAGE, "--block takes a whole number"),
    (["render", "in.wav", "out.wav", "--block"], USAGE, "--block needs a value"),
    (["render", "in.wav", "out.wav", "--loud"], USAGE, "unknown option --loud"),
    (["render", "in.wav"], USAGE, "missing arguments"),
    (["render", "in.wav", "out.wav", "extra.wav"], USAGE, "unexpected argument \"extra.wav\""),
    (["render", "in.wav", "out.wav", "--preset", "Gentle Glue", "--preset", "Vocal Air"], USAGE, "more than once"),
    (["mix", "in.wav"], USAGE, "unknown command \"mix\""),
    (["info", "--set", "mix=lots"], USAGE, "\"Mix\" takes a number"),
    (["snapshot", "out.png", "--size", "640x480"], USAGE, "--size takes WIDTHxHEIGHT"),
    (["snapshot", "out.png", "--size", "wide"], USAGE, "--size takes WIDTHxHEIGHT"),
    (["snapshot", "out.jpg"], USAGE, "must be a .png"),
    (["snapshot", "out.png", "--input", "in.flac"], FILE_ERROR, "FLAC"),
    (["bench", "--stack", "x5"], USAGE, "\"Stack\" takes x1, x2, x3"),
]


@pytest.mark.parametrize("args, code, message", ERRORS, ids=[" ".join(e[0]) for e in ERRORS])
def test_errors_give_a_message_and_exit_code_and_leave_no_output(tmp_path, args, code, message):
    make_inputs(tmp_path)
    before = sorted(p.name for p in tmp_path.iterdir())
    original = (tmp_path / "in.wav").read_bytes()

    result = vozuzi(*args, cwd=tmp_path)

    assert result.returncode == code
    assert result.stderr.startswith("vozuzi: ") and message in result.stderr, result.stderr
    assert sorted(p.name for p in tmp_path.iterdir()) == before
    assert (tmp_path / "in.wav").read_bytes() == original


def test_help_lists_parameters_presets_and_says_flac_is_not_read():
    result = vozuzi("render", "--help")
    assert result.returncode == 0
    assert "xhi     Crossover High  800 Hz .. 8.00 kHz" in result.stdout
    assert "default 88.3 Hz" in result.stdout
    assert "Triple Stack" in result.stdout and "FLAC is not supported" in result.stdout
    assert vozuzi().returncode == USAGE


# --- settings -----------------------------------------------------------------------------------

SET_TEXTS = [
    # (--set text, plain value, value text)
    ("xhi=1.2k", 1200, "1.20 kHz"),
    ("xhi=1 kHz", 1000, "1.00 kHz"),
    ("xlo=150hz", 150, "150 Hz"),
    ("xlo=-100", 100, "100 Hz"),
    ("xlo=2k", 400, "400 Hz"),  # limited to the range, as in a host
    ("in=+3 dB", 3, "+3.0 dB"),
    ("out=-6.5", -6.5, "-6.5 dB"),
    ("L_gain=0.04", 0.04, "0.0 dB"),
    ("depth=150 %", 150, "150 %"),
    ("time=12.34", 12.3, "12 %"),
    ("mix=250", 100, "100 %"),
    ("stack=x3", 2, "x3"),
    ("stack=X2", 1, "x2"),
    ("clip=on", 1, "On"),
    ("clip=TRUE", 1, "On"),
    ("power=no", 0, "Off"),
    ("H_on=0", 0, "Off"),
    ("M_on=yes", 1, "On"),
]


@pytest.mark.parametrize("text, value, shown", SET_TEXTS)
def test_set_reads_each_text_as_a_host_text_entry(text, value, shown):
    param = parameters("--set", text)[text.split("=")[0]]
    assert param["value"] == pytest.approx(value, abs=1e-4)
    assert param["text"] == shown


def test_settings_apply_state_then_preset_then_each_set_in_order(tmp_path, stereo_wav):
    state = tmp_path / "s"
    assert vozuzi("render", stereo_wav, tmp_path / "o.wav", "--set", "xhi=5k", "--set", "depth=20",
                  "--save-state", state).returncode == 0
    assert parameters("--state", state)["xhi"]["value"] == pytest.approx(5000)

    values = parameters("--set", "mix=10", "--state", state, "--set", "mix=30", "--preset", "Gentle Glue")
    assert values["xhi"]["value"] == pytest.approx(2500)  # the preset resets what the state set
    assert values["time"]["value"] == pytest.approx(160)  # from the preset
    assert values["mix"]["value"] == pytest.approx(30)  # the last --set wins over the preset and earlier sets


def test_a_state_saved_by_a_host_is_read(tmp_path):
    plugin = pedalboard.load_plugin(os.environ["VOZUZI_VST3_BUNDLE"])
    plugin.parameters["input_gain"].raw_value = 0.75
    (tmp_path / "host.state").write_bytes(plugin.raw_state)
    assert parameters("--state", tmp_path / "host.state")["in"]["text"] == "+12.0 dB"


# --- info, snapshot, bench ----------------------------------------------------------------------

def test_info_json_holds_the_identity_and_22_parameters_in_host_order():
    result = vozuzi("info", "--json")
    info = json.loads(result.stdout)
    assert (info["name"], info["vendor"], info["version"], info["vst3Category"]) == (
        "Vozuzi Davaz", "Ridided Studios", "0.1.1", "Fx")
    assert (info["manufacturerCode"], info["pluginCode"]) == ("Mrvn", "Vcsh")
    assert info["lv2Uri"] == "https://" + info["website"] + "/plugins/vozuzi-davaz"
    params = info["parameters"]
    assert [p["index"] for p in params] == list(range(22))
    assert [p["id"] for p in params][:4] == ["L_up", "L_down", "L_gain", "L_on"]
    assert [p["id"] for p in params][12:] == ["xlo", "xhi", "depth", "time", "in", "out", "mix", "stack",
                                              "clip", "power"]
    xlo = params[12]
    assert (xlo["name"], xlo["min"], xlo["max"], xlo["defaultText"]) == ("Crossover Low", 40, 400, "88.3 Hz")


def test_info_text_lists_the_parameters():
    lines = vozuzi("info").stdout.splitlines()
    assert "Vozuzi Davaz" in lines[0]
    assert any(line.split()[:2] == ["19", "stack"] for line in lines)


def png_size(path):
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR"
    return struct.unpack(">II", data[16:24])


@pytest.mark.parametrize("size, extra", [("1180x660", []), ("1000x600", ["--preset", "vocal air", "--input", "in.wav"])])
def test_snapshot_writes_a_png_of_the_requested_size(tmp_path, size, extra):
    write_audio(tmp_path / "in.wav", music_like(1, 0.5, 44100), 44100, 16)
    result = vozuzi("snapshot", "shot.png", "--size", size, "--seconds", "1", *extra, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert png_size(tmp_path / "shot.png") == tuple(int(v) for v in size.split("x"))


def test_bench_reports_its_figures():
    result = vozuzi("bench", "--stack", "x2", "--seconds", "0.2", "--runs", "2", "--json")
    figures = json.loads(result.stdout)
    assert (figures["stack"], figures["block"], figures["runs"]) == ("x2", 512, 2)
    assert figures["realtimeFactor"] > 0 and figures["nsPerFrame"] > 0


def test_an_interrupted_render_leaves_no_file(tmp_path):
    source = write_audio(tmp_path / "in.wav", music_like(2, 60.0, 48000), 48000, 16)
    process = subprocess.Popen([VOZUZI, "render", source, tmp_path / "out.wav", "--set", "stack=x3"],
                               stderr=subprocess.PIPE, text=True)
    while process.poll() is None and len(list(tmp_path.iterdir())) == 1:
        time.sleep(0.01)  # until the temporary output file appears
    process.terminate()
    _, stderr = process.communicate(timeout=60)
    assert process.returncode == 130 and "interrupted" in stderr
    assert [p.name for p in tmp_path.iterdir()] == ["in.wav"]
