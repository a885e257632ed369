"""The finishing steps of the vozuzi tool, through the real tool over a table of generated files:
word length and dither, loudness normalisation, metadata, measure in full, encoder quality, batch
naming, the manual page."""

import json
import os
import shutil
import struct
import subprocess

import numpy as np
import pytest

from test_cli import USAGE, VERSION, VOZUZI, music_like, read_audio, sample_format, vozuzi
from wavfiles import (bext_chunk, cue_chunk, cue_positions, data_of, info_chunk, riff_chunks, smpl_chunk, smpl_loops,
                      write_wav)

pytestmark = pytest.mark.skipif(not VOZUZI, reason="VOZUZI_CLI names no built vozuzi tool")

RATE = 48000
TAGS = {"INAM": "Take Five", "IART": "The Band", "ICMT": "mastered twice", "ICOP": "(c) 2026", "IGNR": "Jazz"}
LOOPS = [(4800, 20000)]
CUES = [1000, 30000]


def metadata_chunks():
    return [info_chunk(TAGS), smpl_chunk(RATE, LOOPS), cue_chunk(CUES), bext_chunk("a broadcast take", "vozuzi test")]


# The table of generated inputs: (name, kind, channels, container, with metadata). WAV inputs are
# written byte by byte; the others are made from such a WAV by the tool with the plug-in off.
INPUTS = [
    ("int16-stereo", "int16", 2, "wav", True),
    ("int24-mono", "int24", 1, "wav", False),
    ("int32-stereo", "int32", 2, "wav", True),
    ("float-mono", "float32", 1, "wav", True),
    ("float64-stereo", "float64", 2, "wav", False),
    ("aiff24-stereo", "int24", 2, "aiff", True),
    ("flac16-mono", "int16", 1, "flac", True),
    ("flac24-stereo", "int24", 2, "flac", False),
    ("ogg-stereo", "float32", 2, "ogg", True),
    ("mp3-mono", "float32", 1, "mp3", False),
]
INPUT_IDS = [i[0] for i in INPUTS]


def make_input(folder, name, kind, channels, container, metadata, audio=None):
    audio = music_like(channels, 1.0, RATE) if audio is None else audio
    wav = write_wav(folder / f"{name}.src.wav", audio, RATE, kind, metadata_chunks() if metadata else ())
    if container == "wav":
        return wav
    made = folder / f"{name}.{container}"
    result = vozuzi("render", wav, made, "--set", "power=off")
    assert result.returncode == 0, result.stderr
    return made


@pytest.fixture(params=INPUTS, ids=INPUT_IDS)
def generated(request, tmp_path):
    name, kind, channels, container, metadata = request.param
    return make_input(tmp_path, name, kind, channels, container, metadata), request.param


# --- word length and dither -----------------------------------------------------------------------

BITS = [("16", 16, False), ("24", 24, False), ("32", 32, False), ("float", 32, True)]


@pytest.mark.parametrize("bits, header_bits, is_float", BITS, ids=[b[0] for b in BITS])
def test_bits_sets_the_output_word_length(tmp_path, generated, bits, header_bits, is_float):
    source, (_, _, channels, _, _) = generated
    for ext in ("wav", "aiff", "flac"):
        out = tmp_path / f"out-{bits}.{ext}"
        result = vozuzi("render", source, out, "--bits", bits)
        if ext == "flac" and bits in ("32", "float"):
            assert result.returncode == USAGE and "FLAC does not store" in result.stderr
            continue
        assert result.returncode == 0, result.stderr
        assert sample_format(out)[1:] == (channels, header_bits, is_float)
    lossy = vozuzi("render", source, tmp_path / "out.mp3", "--bits", bits)
    assert lossy.returncode == USAGE and "does not store" in lossy.stderr


def quiet_sine(kind):
    """A 1 kHz sine of 0.4 steps of 16 bits: rounded to 16 bits without dither it vanishes."""
    t = np.arange(RATE) / RATE
    return np.stack([0.4 / 32768 * np.sin(2 * np.pi * 1000 * t)] * 2)


@pytest.mark.parametrize("kind", ["int24", "int32", "float32", "float64"])
def test_tpdf_dither_when_the_word_length_shrinks(tmp_path, kind):
    source = write_wav(tmp_path / "in.wav", quiet_sine(kind), RATE, kind)
    common = ["--bits", "16", "--set", "power=off"]
    assert vozuzi("render", source, tmp_path / "plain.wav", *common, "--no-dither").returncode == 0
    assert vozuzi("render", source, tmp_path / "dither.wav", *common).returncode == 0
    assert vozuzi("render", source, tmp_path / "again.wav", *common).returncode == 0
    plain, _ = read_audio(tmp_path / "plain.wav")
    dithered, _ = read_audio(tmp_path / "dither.wav")
    assert not plain.any()  # the sine is below half a step: rounding alone loses it
    steps = dithered * 32768
    error = steps - quiet_sine(kind) * 32768
    assert np.sqrt(np.mean(error ** 2)) == pytest.approx(0.5, abs=0.03)  # rounding (1/12) + TPDF (2/12)
    assert np.max(np.abs(error)) <= 1.5
    sine = np.sin(2 * np.pi * 1000 * np.arange(RATE) / RATE)
    assert np.mean(steps[0] * sine) * 2 == pytest.approx(0.4, abs=0.05)  # the sine survives in the noise
    assert (tmp_path / "dither.wav").read_bytes() == (tmp_path / "again.wav").read_bytes()  # reproducible


def test_no_dither_where_the_word_length_does_not_shrink(tmp_path):
    source = write_wav(tmp_path / "in.wav", quiet_sine("int16") * 100, RATE, "int16")
    assert vozuzi("render", source, tmp_path / "o.wav", "--bits", "16", "--set", "power=off").returncode == 0
    assert vozuzi("render", source, tmp_path / "o24.wav", "--bits", "24", "--set", "power=off").returncode == 0
    original = data_of(source)
    assert data_of(tmp_path / "o.wav") == original
    padded = b"".join(b"\0" + original[i:i + 2] for i in range(0, len(original), 2))  # each sample, 8 bits more
    assert data_of(tmp_path / "o24.wav") == padded


# --- loudness normalisation ----------------------------------------------------------------------

def measured(path):
    result = vozuzi("measure", "--json", path)
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout)[0]


@pytest.mark.parametrize("target", [-14.0, -23.0])
def test_normalize_reaches_the_target_or_the_true_peak_ceiling(tmp_path, generated, target):
    source, (name, _, _, _, _) = generated
    out = tmp_path / "out.wav"
    result = vozuzi("render", source, out, "--normalize", target, "--true-peak", "-1", "--float")
    assert result.returncode == 0, result.stderr
    report = result.stdout
    assert report.startswith(f"normalized {out}: ") and " before, " in report and " after (gain " in report
    after = measured(out)
    assert after["truePeakDbtp"] <= -1.0 + 0.05
    if "held back by the true-peak ceiling" in report:
        assert after["truePeakDbtp"] == pytest.approx(-1.0, abs=0.05)
        assert after["integratedLufs"] < target
    else:
        assert after["integratedLufs"] == pytest.approx(target, abs=0.05)
    # the figures printed are the ones measured
    printed_after = float(report.split(" before, ")[1].split(" LUFS")[0])
    assert printed_after == pytest.approx(after["integratedLufs"], abs=0.05)
    # one gain for the whole file: the normalised render is the plain render times a constant
    assert vozuzi("render", source, tmp_path / "plain.wav", "--float").returncode == 0
    plain, _ = read_audio(tmp_path / "plain.wav")
    normalised, _ = read_audio(out)
    gain = np.sum(normalised * plain) / np.sum(plain * plain)
    np.testing.assert_allclose(normalised, plain * gain, atol=2e-6)


def test_normalize_into_a_lossy_and_a_16_bit_output(tmp_path):
    source = make_input(tmp_path, "in", "int24", 2, "wav", False, music_like(2, 10.0, RATE) * 0.2)
    for out, extra in (("o.flac", ["--bits", "16"]), ("o.mp3", [])):
        result = vozuzi("render", source, tmp_path / out, "--normalize", "-16", *extra)
        assert result.returncode == 0, result.stderr
        # (MP3 leaves out the top octave, where the noise in the signal has some loudness)
        assert measured(tmp_path / out)["integratedLufs"] == pytest.approx(-16.0, abs=0.6)
    assert sorted(p.name for p in tmp_path.iterdir()) == ["in.src.wav", "o.flac", "o.mp3"]


@pytest.mark.parametrize("args, words", [
    (["--normalize", "5"], "--normalize takes a number from -70 to 0"),
    (["--normalize", "loud"], "--normalize takes a number"),
    (["--true-peak", "-2"], "--true-peak goes with --normalize"),
    (["--normalize", "-14", "--true-peak", "3"], "--true-peak takes a number from -20 to 0"),
])
def test_normalize_options_are_checked(tmp_path, args, words):
    source = make_input(tmp_path, "in", "int16", 2, "wav", False)
    result = vozuzi("render", source, tmp_path / "o.wav", *args)
    assert result.returncode == USAGE and words in result.stderr


# --- metadata ------------------------------------------------------------------------------------

def flac_comments(path):
    data = path.read_bytes()
    pos, comments = 4, {}
    while pos < len(data):
        header = data[pos]
        size = int.from_bytes(data[pos + 1:pos + 4], "big")
        if header & 0x7F == 4:
            body = data[pos + 4:pos + 4 + size]
            vendor = struct.unpack("<I", body[:4])[0]
            p = 4 + vendor
            count = struct.unpack("<I", body[p:p + 4])[0]
            p += 4
            for _ in range(count):
                length = struct.unpack("<I", body[p:p + 4])[0]
                key, _, value = body[p + 4:p + 4 + length].decode().partition("=")
                comments[key.upper()] = value
                p += 4 + length
        pos += 4 + size
        if header & 0x80:
            break
    return comments


def iff_chunks(path):
    data = path.read_bytes()
    pos, found = 12, {}
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4].decode(), struct.unpack(">I", data[pos + 4:pos + 8])[0]
        found[cid] = data[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    return found


def wav_metadata(path):
    chunks = dict(riff_chunks(path))
    return (chunks.get("LIST/INFO", {}), smpl_loops(chunks["smpl"]) if "smpl" in chunks else [],
            cue_positions(chunks["cue "]) if "cue " in chunks else [], chunks.get("bext", b"")[:16])


# (OUT extension, what it keeps: tags, loops, cues, bext; the words of the warning)
KEEPS = [
    ("wav", (TAGS, LOOPS, CUES, True), None),
    ("rf64", (TAGS, [], [], True), "loop points, cue points not kept"),
    ("aiff", ({k: TAGS[k] for k in ("INAM", "IART", "ICMT", "ICOP")}, [], CUES, False),
     'the tag "Genre", loop points, broadcast data (bext) not kept'),
    ("flac", (TAGS, [], [], False), "loop points, cue points, broadcast data (bext) not kept"),
    ("ogg", (TAGS, [], [], False), "loop points, cue points, broadcast data (bext) not kept"),
    ("mp3", ({k: TAGS[k] for k in ("INAM", "IART", "ICMT", "IGNR")}, [], [], False),
     'the tag "Copyright", loop points, cue points, broadcast data (bext) not kept'),
]


@pytest.mark.parametrize("ext, keeps, lost", KEEPS, ids=[k[0] for k in KEEPS])
@pytest.mark.parametrize("kind, channels", [("int24", 2), ("float32", 1)])
def test_metadata_goes_from_input_to_output_where_the_format_holds_it(tmp_path, ext, keeps, lost, kind, channels):
    source = write_wav(tmp_path / "in.wav", music_like(channels, 1.0, RATE), RATE, kind, metadata_chunks())
    out = tmp_path / f"out.{ext}"
    result = vozuzi("render", source, out)
    assert result.returncode == 0, result.stderr
    if lost is None:
        assert result.stderr == ""
    else:
        assert result.stderr.count("vozuzi: warning:") == 1 and lost in result.stderr, result.stderr
    tags, loops, cues, bext = keeps
    # read back through the container's own chunks where they are simple, else via a WAV again
    if ext == "flac":
        names = {"TITLE": "INAM", "ARTIST": "IART", "COMMENT": "ICMT", "COPYRIGHT": "ICOP", "GENRE": "IGNR"}
        assert {names[k]: v for k, v in flac_comments(out).items() if k in names} == tags
    elif ext == "aiff":
        chunks = iff_chunks(out)
        assert chunks["NAME"].rstrip(b"\0").decode() == TAGS["INAM"] and "MARK" in chunks and "INST" not in chunks
    if ext in ("wav", "rf64"):
        back = out
    else:
        back = tmp_path / "back.wav"
        assert vozuzi("render", out, back, "--set", "power=off").returncode == 0
    got_tags, got_loops, got_cues, got_bext = wav_metadata(back)
    assert {k: v for k, v in got_tags.items() if k in TAGS} == tags
    assert got_loops == loops and got_cues == cues
    assert (got_bext == b"a broadcast take") == bext


def test_a_sample_library_keeps_its_loop_points_through_a_batch(tmp_path):
    folder = tmp_path / "library"
    folder.mkdir()
    for i in range(3):
        write_wav(folder / f"note{i}.wav", music_like(1, 1.0, RATE, seed=i), RATE, "int24",
                  [smpl_chunk(RATE, [(1000 * (i + 1), 30000)])])
    result = vozuzi("render", folder, "-r", "--out-dir", tmp_path / "out", "--normalize", "-20")
    assert result.returncode == 0, result.stderr
    for i in range(3):
        assert smpl_loops(dict(riff_chunks(tmp_path / "out" / f"note{i}.wav"))["smpl"]) == [(1000 * (i + 1), 30000)]


# --- measure in full -----------------------------------------------------------------------------

def sine(level_db, seconds, freq=1000):
    t = np.arange(int(seconds * RATE)) / RATE
    return 10 ** (level_db / 20) * np.sin(2 * np.pi * freq * t)


def as_input(tmp_path, name, audio, kind, container):
    source = write_wav(tmp_path / f"{name}.wav", audio, RATE, kind)
    if container == "wav":
        return source
    assert vozuzi("render", source, tmp_path / f"{name}.flac", "--set", "power=off").returncode == 0
    return tmp_path / f"{name}.flac"


@pytest.mark.parametrize("kind, container", [("int16", "wav"), ("int24", "wav"), ("float32", "wav"), ("int16", "flac"),
                                             ("int24", "flac")])
def test_measure_reports_range_momentary_short_term_channel_peaks_and_clipping(tmp_path, kind, container):
    # EBU Tech 3342's first case: 20 s at -20 dBFS, then 20 s at -30 dBFS, in both channels: LRA 10 LU
    steps = np.concatenate([sine(-20, 20), sine(-30, 20)])
    levels = measured(as_input(tmp_path, "steps", np.stack([steps, steps]), kind, container))
    assert levels["loudnessRangeLu"] == pytest.approx(10.0, abs=1.0)
    # 10 s at -30 dBFS with a 1 s burst at -10 dBFS: the highest momentary loudness is the burst's
    # (a stereo 1 kHz sine reads its level in LUFS), the 3 s short-term window averages it down;
    # the right channel 10 dB lower; fifteen samples at full scale
    left = np.concatenate([sine(-30, 5), sine(-10, 1), sine(-30, 4)])
    audio = np.stack([left, left * 10 ** (-10 / 20)])
    audio[0, 1000:1010] = 1.0
    audio[0, 2000:2005] = -1.0
    source = as_input(tmp_path, "burst", audio, kind, container)
    levels = measured(source)
    assert levels["maxMomentaryLufs"] == pytest.approx(-10.0 + 10 * np.log10(0.55), abs=0.1)
    assert levels["maxShortTermLufs"] < levels["maxMomentaryLufs"] - 3.0
    assert levels["channelPeaksDbfs"] == pytest.approx([0.0, -20.0], abs=0.01)
    assert levels["clippedSamples"] == 15
    text = vozuzi("measure", source).stdout
    for label in ("loudness range", "max momentary", "max short-term", "channel peaks", "clipped           15"):
        assert label in text


# --- encoder quality -----------------------------------------------------------------------------

QUALITY = [
    # (extension, lower quality, higher quality)
    ("mp3", "64", "320"),
    ("mp3", "V9", "V0"),
    ("ogg", "0", "10"),
    ("opus", "24", "256"),
]


@pytest.mark.parametrize("ext, low, high", QUALITY, ids=[f"{q[0]}-{q[1]}-{q[2]}" for q in QUALITY])
def test_quality_sets_the_lossy_encoder(tmp_path, ext, low, high):
    source = make_input(tmp_path, "in", "int16", 2, "wav", False, music_like(2, 5.0, RATE))
    sizes = {}
    for quality in (low, high):
        out = tmp_path / f"q{quality}.{ext}"
        result = vozuzi("render", source, out, "--quality", quality)
        assert result.returncode == 0, result.stderr
        sizes[quality] = out.stat().st_size
    assert sizes[high] > 1.5 * sizes[low]
    if ext == "mp3" and high == "320":  # a constant bitrate: 5 s at 320 kbit/s
        assert sizes[high] == pytest.approx(5 * 320000 / 8, rel=0.05)


@pytest.mark.parametrize("out, quality, words", [
    ("o.mp3", "400", "--quality for MP3 takes a bitrate from 32 to 320"),
    ("o.mp3", "V10", "V0 (best) to V9"),
    ("o.ogg", "11", "--quality for Ogg Vorbis takes a quality from 0 to 10"),
    ("o.opus", "4", "--quality for Opus takes a bitrate from 12 to 512"),
    ("o.flac", "5", "FLAC is lossless"),
    ("o.wav", "5", "WAV is lossless"),
])
def test_quality_values_are_checked_per_format(tmp_path, out, quality, words):
    source = make_input(tmp_path, "in", "int16", 2, "wav", False)
    result = vozuzi("render", source, tmp_path / out, "--quality", quality)
    assert result.returncode == USAGE and words in result.stderr, result.stderr


# --- batch naming --------------------------------------------------------------------------------

def test_suffix_and_recursive_folders_mirror_the_tree(tmp_path):
    tree = tmp_path / "album"
    (tree / "cd1" / "bonus").mkdir(parents=True)
    write_wav(tree / "intro.wav", music_like(2, 1.0, RATE), RATE, "int16")
    make_input(tree / "cd1", "song", "int24", 2, "flac", False)
    make_input(tree / "cd1" / "bonus", "demo", "int16", 1, "aiff", False)
    for helper in tree.rglob("*.src.wav"):
        helper.rename(helper.with_name("." + helper.name))  # hidden files are left out
    (tree / "notes.txt").write_text("not audio")
    out = tree / "davaz"  # inside the tree: not taken as input
    result = vozuzi("render", tree, "-r", "--out-dir", out, "--suffix", "-davaz", "-j", "2")
    assert result.returncode == 0, result.stderr
    assert sorted(str(p.relative_to(out)) for p in out.rglob("*") if p.is_file()) == [
        "cd1/bonus/demo-davaz.aiff", "cd1/song-davaz.flac", "intro-davaz.wav"]
    assert "rendered 3 of 3 files" in result.stdout
    # a folder without -r is refused
    refused = vozuzi("render", tree, "--out-dir", tmp_path / "x")
    assert refused.returncode == USAGE and "is a folder: give -r" in refused.stderr
    # --suffix and -r belong to a batch
    single = vozuzi("render", tree / "intro.wav", tmp_path / "y.wav", "--suffix", "-d")
    assert single.returncode == USAGE and "--suffix goes with --out-dir" in single.stderr


# --- the manual page -----------------------------------------------------------------------------

SOURCE = os.environ.get("VOZUZI_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))


@pytest.mark.skipif(not shutil.which("help2man"), reason="help2man is not installed")
def test_the_manual_page_has_every_command_examples_and_exit_status(tmp_path):
    page = tmp_path / "vozuzi.1"
    subprocess.run([os.path.join(SOURCE, "packaging", "make-man-page"), VOZUZI, VERSION, page], check=True)
    sections = [line for line in page.read_text().splitlines() if line.startswith(".SH")]
    for name in ("NAME", "SYNOPSIS", "DESCRIPTION", '"COMMAND RENDER"', '"COMMAND MEASURE"', "EXAMPLES",
                 '"EXIT STATUS"'):
        assert ".SH " + name in sections, sections
    text = page.read_text()
    assert "--normalize" in text and "--quality" in text and "--bits" in text and "130" in text
    build = open(os.path.join(SOURCE, "scripts", "build")).read()
    assert "packaging/make-man-page" in build and ".local/share/man/man1" in build
