"""The vozuzi command-line tool: rendering, formats, batches, settings, errors, info, measure, snapshot, bench."""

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
# The version this build publishes: the one in the source tree's VERSION file.
with open(os.path.join(os.path.dirname(__file__), "..", "..", "VERSION"), encoding="ascii") as version_file:
    VERSION = version_file.read().strip()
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
    data = path.read_bytes()
    if data[:4] == b"fLaC":
        fields = int.from_bytes(data[18:26], "big")  # in STREAMINFO: rate, channels - 1, bits - 1, length
        return "FLAC", ((fields >> 41) & 7) + 1, ((fields >> 36) & 31) + 1, False
    kind, found = chunks(path)
    if kind == b"WAVE":
        tag, channels, _, _, _, bits = struct.unpack("<HHIIHH", found[b"fmt "][:16])
        if tag == 0xFFFE:
            tag = struct.unpack("<H", found[b"fmt "][24:26])[0]
        return "WAVE", channels, bits, tag == 3
    channels, _, bits = struct.unpack(">hIh", found[b"COMM"][:8])
    return "AIFF", channels, bits, kind == b"AIFC" and found[b"COMM"][18:22].lower() == b"fl32"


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
    ("in.flac", 16, ("FLAC", 2, 16, False)),
    ("in.flac", 24, ("FLAC", 2, 24, False)),
])
def test_output_keeps_the_input_format_and_bit_depth(tmp_path, name, bit_depth, header):
    source = write_audio(tmp_path / name, music_like(2, 0.3, 48000), 48000, bit_depth)
    out = tmp_path / ("out" + source.suffix)
    assert vozuzi("render", source, out).returncode == 0
    assert sample_format(out) == header
    assert read_audio(out)[0].shape == (2, 14400)


@pytest.mark.parametrize("source, bit_depth, out, header", [
    ("in.wav", 24, "out.flac", ("FLAC", 2, 24, False)),
    ("in.flac", 16, "out.aiff", ("AIFF", 2, 16, False)),
    ("in.wav", 32, "out.flac", ("FLAC", 2, 24, False)),  # float into FLAC: its deepest, 24 bits
    ("in.wav", 32, "out.aiff", ("AIFF", 2, 32, True)),  # float AIFF (AIFC)
    ("in.mp3", None, "out.wav", ("WAVE", 2, 24, False)),  # a lossy input has no depth: 24 bits
])
def test_output_takes_the_format_of_its_extension_with_the_input_bit_depth(tmp_path, source, bit_depth, out, header):
    source = tmp_path / source
    if bit_depth is None:
        write_audio(tmp_path / "src.wav", music_like(2, 0.3, 48000), 48000, 16)
        assert vozuzi("render", tmp_path / "src.wav", source, "--set", "power=off").returncode == 0
    else:
        write_audio(source, music_like(2, 0.3, 48000), 48000, bit_depth)
    result = vozuzi("render", source, tmp_path / out)
    assert result.returncode == 0, result.stderr
    assert sample_format(tmp_path / out) == header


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


def test_an_existing_output_is_replaced_with_y_only_and_no_temporary_file_stays(tmp_path, stereo_wav):
    out = tmp_path / "out.wav"
    out.write_bytes(b"old")
    refused = vozuzi("render", stereo_wav, out)
    assert refused.returncode == USAGE and "exists; give -y (--overwrite) to replace it" in refused.stderr
    assert out.read_bytes() == b"old"
    for flag in ("-y", "--overwrite"):
        assert vozuzi("render", stereo_wav, out, flag).returncode == 0
        assert sorted(p.name for p in tmp_path.iterdir()) == ["in.wav", "out.wav"]
        assert sample_format(out)[0] == "WAVE"


# --- formats ------------------------------------------------------------------------------------

def level_db(audio):
    return 20 * np.log10(np.sqrt(np.mean(np.square(audio, dtype=np.float64))))


# (extension, lossless, pedalboard reads it too)
FORMATS = [
    ("wav", True, True),
    ("aiff", True, True),
    ("flac", True, True),
    ("w64", True, False),
    ("rf64", True, False),
    ("ogg", False, True),
    ("opus", False, False),
    ("mp3", False, False),
]


@pytest.mark.parametrize("channels", [2, 1])
@pytest.mark.parametrize("ext, lossless, independent", FORMATS, ids=[f[0] for f in FORMATS])
def test_each_format_holds_the_render_within_its_precision(tmp_path, ext, lossless, independent, channels):
    """Render into the format and back into a float WAV (the plug-in switched off passes audio
    untouched): lossless formats give the WAV render exactly, lossy ones its level; channels, rate
    and length are kept."""
    source = write_audio(tmp_path / "in.wav", music_like(channels, 1.0, 48000), 48000, 16)
    settings = ["--preset", "Drum Smash"]
    assert vozuzi("render", source, tmp_path / "ref.wav", *settings).returncode == 0
    result = vozuzi("render", source, tmp_path / f"out.{ext}", *settings)
    assert result.returncode == 0, result.stderr
    for name in ("ref.wav", f"out.{ext}"):
        back = vozuzi("render", tmp_path / name, tmp_path / f"{name}.back.wav", "--float", "--set", "power=off")
        assert back.returncode == 0, back.stderr

    expected, _ = read_audio(tmp_path / "ref.wav.back.wav")
    decoded, rate = read_audio(tmp_path / f"out.{ext}.back.wav")
    assert rate == 48000 and decoded.shape == expected.shape == (channels, 48000)
    if lossless:
        np.testing.assert_array_equal(decoded, expected)
    else:
        assert abs(level_db(decoded) - level_db(expected)) < 0.5
        assert np.max(np.abs(decoded)) < 1.5 * np.max(np.abs(expected))
    if independent:  # another library's reader agrees with ours
        other, other_rate = read_audio(tmp_path / f"out.{ext}")
        assert other_rate == 48000 and other.shape[0] == channels
        if lossless:
            np.testing.assert_array_equal(other, read_audio(tmp_path / "ref.wav")[0])


@pytest.mark.parametrize("out, options, instead", [
    ("out.wav", ["--float"], "name it .rf64 or .w64 instead"),  # FLAC holds no float samples
    ("out.aiff", [], "name it .rf64, .w64 or .flac instead"),
])
def test_a_wav_or_aiff_output_over_4_gb_is_refused_before_processing(tmp_path, out, options, instead):
    """WAV and AIFF count their bytes in 32 bits (the input here is a sparse 4 GB WAV); FLAC is
    suggested only where it holds the samples."""
    data_bytes = 0xFFFF0000
    header = b"RIFF" + struct.pack("<I", 36 + data_bytes) + b"WAVEfmt " + struct.pack(
        "<IHHIIHH", 16, 1, 2, 44100, 44100 * 4, 4, 16) + b"data" + struct.pack("<I", data_bytes)
    with open(tmp_path / "big.wav", "wb") as f:
        f.write(header)
        f.truncate(len(header) + data_bytes)
    result = vozuzi("render", tmp_path / "big.wav", tmp_path / out, *options)
    assert result.returncode == USAGE
    assert ("more than an AIFF" if out.endswith("aiff") else "more than a WAV") in result.stderr
    assert instead in result.stderr
    assert sorted(p.name for p in tmp_path.iterdir()) == ["big.wav"]


def test_the_plugin_binaries_do_not_link_the_tool_s_audio_libraries():
    artefacts = os.path.dirname(os.path.dirname(os.environ["VOZUZI_VST3_BUNDLE"]))
    binaries = [
        os.path.join(os.environ["VOZUZI_VST3_BUNDLE"], "Contents", "x86_64-linux", "Vozuzi Davaz.so"),
        os.path.join(artefacts, "LV2", "Vozuzi Davaz.lv2", "libVozuzi Davaz.so"),
        os.path.join(artefacts, "Standalone", "Vozuzi Davaz"),
    ]

    def needed(path):
        dynamic = subprocess.run(["readelf", "-d", path], capture_output=True, text=True, check=True).stdout
        return [line.split("[")[1].rstrip("]") for line in dynamic.splitlines() if "(NEEDED)" in line]

    tool = needed(VOZUZI)
    assert any("libsndfile" in lib for lib in tool) and any("libebur128" in lib for lib in tool)
    for binary in binaries:
        if os.path.exists(binary) or "Standalone" not in binary:
            libs = needed(binary)
            assert not [lib for lib in libs if "sndfile" in lib or "ebur128" in lib], (binary, libs)


# --- many files at once -------------------------------------------------------------------------

def batch_inputs(folder):
    folder.mkdir()
    write_audio(folder / "a.wav", music_like(2, 1.0, 44100, seed=1), 44100, 16)
    (folder / "b.wav").write_bytes(b"RIFF and nothing after it")
    write_audio(folder / "c.flac", music_like(1, 0.7, 48000, seed=2), 48000, 24)
    return [folder / "a.wav", folder / "b.wav", folder / "c.flac"]


@pytest.mark.parametrize("format_args, names", [([], ["a.wav", "c.flac"]), (["--format", "flac"], ["a.flac", "c.flac"])])
def test_a_batch_renders_every_readable_file_and_names_the_failure(tmp_path, format_args, names):
    inputs = batch_inputs(tmp_path / "in")
    outputs = {}
    for jobs in (1, 4):
        out_dir = tmp_path / f"out{jobs}"
        result = vozuzi("render", *inputs, "--out-dir", out_dir, f"-j{jobs}", "--preset", "Drum Smash", *format_args)
        assert result.returncode == FILE_ERROR
        assert result.stderr.startswith(f"vozuzi: failed {inputs[1]}: cannot read {inputs[1]}: not a readable audio file")
        assert result.stderr.count("vozuzi: failed") == 1
        assert result.stdout.startswith("rendered 2 of 3 files into ") and "; 1 failed" in result.stdout
        assert sorted(p.name for p in out_dir.iterdir()) == names
        outputs[jobs] = {name: (out_dir / name).read_bytes() for name in names}
    assert outputs[1] == outputs[4]

    # each file as a render of its own gives the same bytes
    single = tmp_path / "single" / names[1]
    single.parent.mkdir()
    assert vozuzi("render", inputs[2], single, "--preset", "Drum Smash").returncode == 0
    assert single.read_bytes() == outputs[1][names[1]]


def test_a_batch_never_writes_over_one_of_its_inputs(tmp_path):
    for folder in ("music", "other", "links"):
        (tmp_path / folder).mkdir()
    music = tmp_path / "music"
    own = write_audio(music / "a.wav", music_like(2, 0.3, 44100), 44100, 16)  # would be written to itself
    write_audio(music / "y.wav", music_like(2, 0.3, 44100, seed=3), 44100, 16)
    (tmp_path / "links" / "x.wav").symlink_to(music / "y.wav")  # an input, reached through a link ...
    other = write_audio(tmp_path / "other" / "y.wav", music_like(2, 0.3, 44100), 44100, 16)  # ... that this would replace
    before = {p: p.read_bytes() for p in tmp_path.rglob("*.wav")}

    result = vozuzi("render", own, other, tmp_path / "links" / "x.wav", "--out-dir", music)
    assert result.returncode == FILE_ERROR
    assert f"failed {own}: {own} is the input file {own}; vozuzi never overwrites its input" in result.stderr
    assert f"failed {other}: {music / 'y.wav'} is the input file {tmp_path / 'links' / 'x.wav'}" in result.stderr
    assert {p: p.read_bytes() for p in before} == before
    assert sorted(p.name for p in music.iterdir()) == ["a.wav", "x.wav", "y.wav"]
    assert "rendered 1 of 3 files" in result.stdout


def test_an_interrupted_batch_leaves_no_unfinished_file(tmp_path):
    folder = tmp_path / "in"
    folder.mkdir()
    inputs = [write_audio(folder / f"{i}.wav", music_like(2, 30.0, 48000, seed=i), 48000, 16) for i in range(3)]
    out_dir = tmp_path / "out"
    process = subprocess.Popen([VOZUZI, "render", *inputs, "--out-dir", out_dir, "-j", "2", "--set", "stack=x3"],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    while process.poll() is None and not (out_dir.exists() and len(list(out_dir.iterdir())) == 2):
        time.sleep(0.01)  # until both threads have their temporary output files
    process.terminate()
    _, stderr = process.communicate(timeout=60)
    assert process.returncode == 130 and "interrupted; 0 of 3 files were rendered" in stderr
    assert list(out_dir.iterdir()) == []


# --- measure ------------------------------------------------------------------------------------

def measured(*files):
    result = vozuzi("measure", "--json", *files)
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout)


@pytest.mark.parametrize("level", [-23.0, -33.0])
def test_measure_reads_the_loudness_standard_s_stereo_sine_cases(tmp_path, level):
    """A 1 kHz sine at the same level in both channels reads that level in LUFS (EBU Tech 3341,
    cases 1 and 2)."""
    t = np.arange(20 * 48000) / 48000
    sine = (10 ** (level / 20) * np.sin(2 * np.pi * 1000 * t)).astype(np.float32)
    path = write_audio(tmp_path / "sine.wav", np.stack([sine, sine]), 48000, 32)
    [levels] = measured(path)
    assert levels["integratedLufs"] == pytest.approx(level, abs=0.1)
    assert levels["peakDbfs"] == pytest.approx(level, abs=0.01)
    assert levels["rmsDbfs"] == pytest.approx(level - 3.0103, abs=0.01)
    assert (levels["channels"], levels["sampleRate"], levels["seconds"]) == (2, 48000, 20)


def test_measure_shows_what_a_render_did_and_reads_silence_as_minus_infinity(tmp_path, stereo_wav):
    assert vozuzi("render", stereo_wav, tmp_path / "out.flac", "--set", "out=-6").returncode == 0
    assert vozuzi("render", stereo_wav, tmp_path / "loud.flac").returncode == 0
    write_audio(tmp_path / "silence.wav", np.zeros((1, 4410), np.float32), 44100, 16)
    quiet, loud, silence = measured(tmp_path / "out.flac", tmp_path / "loud.flac", tmp_path / "silence.wav")
    assert loud["integratedLufs"] - quiet["integratedLufs"] == pytest.approx(6.0, abs=0.05)
    assert loud["rmsDbfs"] - quiet["rmsDbfs"] == pytest.approx(6.0, abs=0.05)
    assert quiet["format"] == "FLAC 24-bit"  # the input's float samples in FLAC's deepest
    assert silence["integratedLufs"] is None and silence["peakDbfs"] is None and silence["rmsDbfs"] is None
    text = vozuzi("measure", tmp_path / "silence.wav").stdout
    assert "integrated        -inf LUFS" in text and "WAV 16-bit, 1 ch, 44100 Hz, 0.100 s" in text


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
    (["render", "noise.wav", "out.wav"], FILE_ERROR, "not a readable audio file"),
    (["render", "three.wav", "out.wav"], FILE_ERROR, "3 channels"),
    (["render", "in.wav", "out.wav", "--preset", "Loud"], USAGE, "unknown preset \"Loud\""),
    (["render", "in.wav", "out.wav", "--set", "X_up=3"], USAGE, "unknown parameter ID \"X_up\""),
    (["render", "in.wav", "out.wav", "--set", "depth=deep"], USAGE, "\"Depth\" takes a number"),
    (["render", "in.wav", "out.wav", "--set", "xhi=k"], USAGE, "\"Crossover High\" takes a number"),
    (["render", "in.wav", "out.wav", "--set", "in=dB 3"], USAGE, "\"Input Gain\" takes a number"),
    (["render", "in.wav", "out.wav", "--set", "clip=maybe"], USAGE, "\"Soft Clip\" is a switch"),
    (["render", "in.wav", "out.wav", "--set", "stack=x4"], USAGE, "\"Stack\" takes x1, x2, x3"),
    (["render", "in.wav", "out.wav", "--set", "depth"], USAGE, "ID=TEXT"),
    (["render", "in.wav", "out.wav", "--state", "bad.state"], FILE_ERROR, "not a valid Vozuzi Davaz state file"),
    (["render", "in.wav", "out.wav", "--state", "none.state"], FILE_ERROR, "cannot read state file"),
    (["render", "in.wav", "in.wav"], USAGE, "never overwrites its input"),
    (["render", "in.wav", "link.wav"], USAGE, "never overwrites its input"),
    (["render", "in.wav", "nowhere/out.wav"], FILE_ERROR, "folder does not exist"),
    (["render", "in.wav", "folder.wav"], FILE_ERROR, "is a folder"),
    (["render", "in.wav", "/proc/out.wav"], FILE_ERROR, "cannot create a file in /proc"),
    (["render", "in.wav", "out.txt"], USAGE, "unknown extension .txt; the extension chooses the format: wav,"),
    (["render", "in.wav", "out"], USAGE, "has no extension"),
    (["render", "in.wav", "out.opus"], USAGE, "Opus takes sample rates of 8000, 12000, 16000, 24000, 48000 Hz, not 44100"),
    (["render", "in.wav", "out.flac", "--float"], USAGE, "FLAC does not store"),
    (["render", "in.wav", "out.ogg", "--float"], USAGE, "Ogg Vorbis does not store"),
    (["render", "in.wav", "out.wav", "-j2"], USAGE, "-j goes with --out-dir"),
    (["render", "in.wav", "--out-dir", "o", "--format", "txt"], USAGE, "--format takes one of wav,"),
    (["render", "in.wav", "--out-dir", "o", "-j", "0"], USAGE, "-j takes a whole number"),
    (["render", "in.wav", "in.wav", "--out-dir", "o"], USAGE, "would both be written to"),
    (["render", "--out-dir", "o"], USAGE, "missing arguments"),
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
    (["snapshot", "out.png", "--input", "noise.wav"], FILE_ERROR, "not a readable audio file"),
    (["measure", "noise.wav"], FILE_ERROR, "not a readable audio file"),
    (["measure", "three.wav"], FILE_ERROR, "3 channels"),
    (["measure"], USAGE, "missing arguments"),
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


def test_help_lists_parameters_presets_formats_and_batch_options():
    result = vozuzi("render", "--help")
    assert result.returncode == 0
    assert "xhi     Crossover High  800 Hz .. 8.00 kHz" in result.stdout
    assert "default 88.3 Hz" in result.stdout
    assert "Triple Stack" in result.stdout
    assert "wav, aiff, aif, aifc, flac, ogg, oga, opus, mp3, w64, rf64" in result.stdout
    assert "--out-dir DIR" in result.stdout and "-j N" in result.stdout
    assert vozuzi().returncode == USAGE


# --- settings -----------------------------------------------------------------------------------

SET_TEXTS = [
    # (--set text, plain value, value text)
    ("xhi=1.2k", 1200, "1.20 kHz"),
    ("xhi=1 kHz", 1000, "1.00 kHz"),
    ("xlo=150hz", 150, "150 Hz"),
    ("xlo=40", 40, "40.0 Hz"),  # the ends of the range
    ("xhi=8k", 8000, "8.00 kHz"),
    ("in=+3 dB", 3, "+3.0 dB"),
    ("out=-6.5", -6.5, "-6.5 dB"),
    ("L_gain=0.04", 0.04, "0.0 dB"),
    ("depth=150 %", 150, "150 %"),
    ("time=12.34", 12.3, "12 %"),
    ("mix=5e1", 50, "50 %"),
    ("xhi=1e3", 1000, "1.00 kHz"),
    ("xhi=1.5e3", 1500, "1.50 kHz"),
    ("in=-24 DB", -24, "-24.0 dB"),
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
        "Vozuzi Davaz", "Ridided Studios", VERSION, "Fx")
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
