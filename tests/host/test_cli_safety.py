"""The vozuzi tool loses nothing (outputs checked first, written whole or not at all, never over an
input or a protected file) and reports nothing wrongly (states, settings, damaged inputs)."""

import json
import os
import shutil
import signal
import stat
import subprocess
import time

import numpy as np
import pytest

from test_cli import FILE_ERROR, USAGE, VERSION, VOZUZI, music_like, read_audio, sample_format, vozuzi, write_audio
from wavfiles import KINDS, data_of, write_wav

pytestmark = pytest.mark.skipif(not VOZUZI, reason="VOZUZI_CLI names no built vozuzi tool")


def noise(channels, seconds, rate=48000, seed=3):
    return (0.3 * np.random.default_rng(seed).standard_normal((channels, int(seconds * rate)))).clip(-1, 1)


def names(folder):
    return sorted(p.name for p in folder.iterdir())


@pytest.fixture
def small_disk(tmp_path):
    """A 40 KB file system of its own (tmpfs; needs root), unmounted afterwards."""
    mount = tmp_path / "disk"
    mount.mkdir()
    if os.geteuid() != 0 or not shutil.which("mount") or subprocess.run(
            ["mount", "-t", "tmpfs", "-o", "size=40k", "tmpfs", str(mount)], capture_output=True).returncode != 0:
        pytest.skip("mounting a small tmpfs needs root and mount")
    try:
        yield mount
    finally:
        subprocess.run(["umount", "-l", str(mount)], check=False)


def fill(folder):
    """Fills the file system up to its last byte."""
    fd = os.open(folder / "filler", os.O_WRONLY | os.O_CREAT)
    try:
        while os.write(fd, b"\0" * 512) > 0:
            pass
    except OSError:
        pass
    finally:
        os.close(fd)


# --- 1. nothing lost ------------------------------------------------------------------------------

FULL_DISK = [
    # (output name, extra arguments, fill the disk first); the input is 5 s of noise
    ("out.wav", [], False),
    ("out.aiff", [], False),
    ("out.flac", [], False),
    ("out.ogg", [], False),
    ("out.opus", [], False),
    ("out.mp3", [], False),  # libsndfile's MP3 encoder ignores a failed write: the sink catches it
    ("out.mp3", ["--normalize", "-14"], False),
    ("state.bin", ["--save-state"], True),
    ("shot.png", ["snapshot"], True),
]


@pytest.mark.parametrize("out, extra, filled", FULL_DISK, ids=[f"{c[0]}{' '.join(c[1])}" for c in FULL_DISK])
def test_a_full_disk_fails_the_command_and_leaves_nothing(tmp_path, small_disk, out, extra, filled):
    source = write_audio(tmp_path / "in.wav", noise(2, 5.0).astype(np.float32), 48000, 16)
    if filled:
        fill(small_disk)
    target = small_disk / out
    if extra == ["snapshot"]:
        args = ["snapshot", target, "--seconds", "1"]
    elif extra == ["--save-state"]:
        args = ["render", source, tmp_path / "o.wav", "--save-state", target]
    else:
        args = ["render", source, target, *extra]
    result = vozuzi(*args)
    assert result.returncode == FILE_ERROR, result.stderr
    assert "No space left on device" in result.stderr
    assert names(small_disk) == (["filler"] if filled else [])


SAVE_STATE_REFUSED = [
    # (arguments after the inputs, exit code, words of the message); in.wav is the input
    (["o.wav", "--save-state", "in.wav"], USAGE, "is the input file"),
    (["o.wav", "--save-state", "link.wav"], USAGE, "is the input file"),
    (["o.wav", "--save-state", "o.wav"], USAGE, "--save-state names OUT"),
    (["o.wav", "--save-state", "old.state"], USAGE, "old.state exists; give -y (--overwrite)"),
    (["o.wav", "--save-state", "dir/"], USAGE, "ends with a slash"),
    (["b.wav", "--out-dir", "out", "--save-state", "in.wav"], USAGE, "is the input file"),
    (["b.wav", "--out-dir", "out", "--save-state", "out/in.wav"], USAGE, "an output of this batch"),
]


@pytest.mark.parametrize("args, code, words", SAVE_STATE_REFUSED, ids=[" ".join(c[0]) for c in SAVE_STATE_REFUSED])
def test_save_state_never_replaces_an_input_the_output_or_an_existing_file(tmp_path, args, code, words):
    write_audio(tmp_path / "in.wav", music_like(2, 0.3, 44100), 44100, 16)
    write_audio(tmp_path / "b.wav", music_like(2, 0.3, 44100, seed=2), 44100, 16)
    (tmp_path / "link.wav").symlink_to(tmp_path / "in.wav")
    (tmp_path / "old.state").write_bytes(b"keep")
    before = {p.name: p.read_bytes() for p in tmp_path.iterdir()}
    result = vozuzi("render", "in.wav", *args, cwd=tmp_path)
    assert result.returncode == code and words in result.stderr, result.stderr
    assert {p.name: p.read_bytes() for p in tmp_path.iterdir()} == before


def test_save_state_replaces_an_existing_file_with_y_through_a_rename(tmp_path):
    source = write_audio(tmp_path / "in.wav", music_like(2, 0.3, 44100), 44100, 16)
    state = tmp_path / "s.state"
    state.write_bytes(b"old")
    inode = state.stat().st_ino
    assert vozuzi("render", source, tmp_path / "o.wav", "--save-state", state, "-y").returncode == 0
    assert state.read_bytes() != b"old" and state.stat().st_ino != inode  # a new file moved into place
    assert names(tmp_path) == ["in.wav", "o.wav", "s.state"]


REPLACE_REFUSED = [
    # (command, exit code, words): OUT exists, and is write-protected where "protected"
    (["render", "in.wav", "b.wav"], USAGE, "b.wav exists; give -y (--overwrite) to replace it"),
    (["render", "in.wav", "b.wav", "-y", "protected"], FILE_ERROR, "write-protected"),
    (["snapshot", "shot.png", "--seconds", "1"], USAGE, "shot.png exists; give -y"),
    (["snapshot", "shot.png", "--seconds", "1", "-y", "protected"], FILE_ERROR, "write-protected"),
    (["render", "in.wav", "o.wav", "--save-state", "s.state", "-y", "protected"], FILE_ERROR, "write-protected"),
]


@pytest.mark.parametrize("args, code, words", REPLACE_REFUSED, ids=[" ".join(c[0]) for c in REPLACE_REFUSED])
def test_an_existing_file_is_replaced_only_with_y_and_never_when_write_protected(tmp_path, args, code, words):
    write_audio(tmp_path / "in.wav", music_like(2, 0.3, 44100), 44100, 16)
    for name in ("b.wav", "shot.png", "s.state"):
        (tmp_path / name).write_bytes(b"precious")
    protected = "protected" in args
    args = [a for a in args if a != "protected"]
    if protected:
        for name in ("b.wav", "shot.png", "s.state"):
            (tmp_path / name).chmod(0o444)
    result = vozuzi(*args, cwd=tmp_path)
    assert result.returncode == code and words in result.stderr, result.stderr
    for name in ("b.wav", "shot.png", "s.state"):
        assert (tmp_path / name).read_bytes() == b"precious"
        assert stat.S_IMODE((tmp_path / name).stat().st_mode) == (0o444 if protected else 0o644)
    assert "o.wav" not in names(tmp_path)


def test_a_batch_replaces_existing_outputs_with_y_and_skips_them_with_n(tmp_path):
    inputs = [write_audio(tmp_path / f"{n}.wav", music_like(2, 0.3, 44100, seed=i), 44100, 16)
              for i, n in enumerate("abc")]
    out = tmp_path / "out"
    out.mkdir()
    (out / "b.wav").write_bytes(b"precious")

    refused = vozuzi("render", *inputs, "--out-dir", out)
    assert refused.returncode == USAGE
    assert "1 output(s) exist already" in refused.stderr and "-y (--overwrite)" in refused.stderr
    assert "-n (--no-clobber)" in refused.stderr and names(out) == ["b.wav"]

    skipped = vozuzi("render", *inputs, "--out-dir", out, "-n")
    assert skipped.returncode == 0, skipped.stderr
    assert "rendered 2 of 3 files" in skipped.stdout and "1 skipped" in skipped.stdout
    assert (out / "b.wav").read_bytes() == b"precious" and names(out) == ["a.wav", "b.wav", "c.wav"]

    replaced = vozuzi("render", *inputs, "--out-dir", out, "--overwrite")
    assert replaced.returncode == 0 and "rendered 3 of 3 files" in replaced.stdout
    assert sample_format(out / "b.wav")[0] == "WAVE"


def test_render_with_an_existing_second_name_does_not_replace_it(tmp_path):
    """`vozuzi render a.wav b.wav`, meant as a batch without --out-dir, leaves b.wav alone."""
    a = write_audio(tmp_path / "a.wav", music_like(2, 0.3, 44100), 44100, 16)
    b = write_audio(tmp_path / "b.wav", music_like(2, 0.3, 44100, seed=5), 44100, 16)
    original = b.read_bytes()
    result = vozuzi("render", a, b)
    assert result.returncode == USAGE and "-y (--overwrite)" in result.stderr
    assert b.read_bytes() == original


SNAPSHOT_PLACES = [
    # (OUT, what is there first, words)
    ("missing/shot.png", None, "the folder does not exist"),
    ("shot.png", "folder", "it is a folder"),
    ("shot.png/", None, "ends with a slash"),
]


@pytest.mark.parametrize("out, there, words", SNAPSHOT_PLACES, ids=[c[0] for c in SNAPSHOT_PLACES])
def test_snapshot_refuses_a_missing_folder_and_a_folder_in_the_way(tmp_path, out, there, words):
    if there == "folder":
        (tmp_path / out).mkdir()
    before = names(tmp_path)
    result = vozuzi("snapshot", out, "--seconds", "1", "-y", cwd=tmp_path)
    assert result.returncode in (USAGE, FILE_ERROR) and words in result.stderr, result.stderr
    assert names(tmp_path) == before
    if there == "folder":
        assert (tmp_path / out).is_dir()


def stale(folder, name, age, pid=999999999):
    path = folder / f".{name}.vozuzi-{pid}-0123abcd.part"
    path.write_bytes(b"half a file")
    os.utime(path, (time.time() + age, time.time() + age))
    return path


def test_a_run_removes_stale_temporaries_of_its_own_pattern_only(tmp_path):
    source = write_audio(tmp_path / "in.wav", music_like(2, 0.3, 44100), 44100, 16)
    out = tmp_path / "out"
    out.mkdir()
    gone = stale(out, "x.wav", -3600)  # a process that no longer runs, an hour ago
    kept = [
        stale(out, "y.wav", -3600, pid=os.getpid()),  # its process still runs
        stale(out, "z.wav", 3600),  # newer than the run
        out / ".x.wav.other-999999999-0123abcd.part",  # not the pattern
        out / ".x.wav_temp1234.wav",
    ]
    for path in kept[2:]:
        path.write_bytes(b"someone else's")
    result = vozuzi("render", source, out / "o.wav")
    assert result.returncode == 0, result.stderr
    assert not gone.exists() and f"removed {gone}" in result.stderr
    assert all(path.exists() for path in kept)


def test_a_killed_render_leaves_a_temporary_file_that_the_next_run_removes(tmp_path):
    source = write_audio(tmp_path / "in.wav", music_like(2, 60.0, 48000), 48000, 16)
    process = subprocess.Popen([VOZUZI, "render", source, tmp_path / "a.wav", "--set", "stack=x3"])
    while process.poll() is None and len(list(tmp_path.iterdir())) == 1:
        time.sleep(0.005)
    process.send_signal(signal.SIGKILL)  # as soon as its temporary file is there
    process.wait()
    [left] = [p for p in tmp_path.iterdir() if p.name != "in.wav"]
    assert left.name.startswith(".a.wav.vozuzi-") and left.name.endswith(".part")
    os.utime(left, (time.time() - 10, time.time() - 10))
    short = write_audio(tmp_path / "short.wav", music_like(2, 0.2, 48000), 48000, 16)
    result = vozuzi("render", short, tmp_path / "b.wav")
    assert result.returncode == 0 and f"removed {left}" in result.stderr
    assert names(tmp_path) == ["b.wav", "in.wav", "short.wav"]


# --- 2. nothing reported wrongly ------------------------------------------------------------------

def saved_state(tmp_path):
    source = write_audio(tmp_path / "src.wav", music_like(2, 0.2, 44100), 44100, 16)
    state = tmp_path / "good.state"
    assert vozuzi("render", source, tmp_path / "x.wav", "--set", "depth=150", "--save-state", state).returncode == 0
    return state.read_bytes()


BAD_STATES = {
    "truncated": lambda good: good[: len(good) // 2],
    "one byte short": lambda good: good[:-1],
    "another tree": lambda good: good.replace(b"VCRoot", b"XXRoot"),
    "empty": lambda good: b"",
    "random": lambda good: bytes(np.random.default_rng(1).integers(0, 256, 300, dtype=np.uint8)),
}


@pytest.mark.parametrize("damage", BAD_STATES, ids=list(BAD_STATES))
def test_a_state_file_the_plugin_would_ignore_is_refused(tmp_path, damage):
    bad = tmp_path / "bad.state"
    bad.write_bytes(BAD_STATES[damage](saved_state(tmp_path)))
    for args in (["render", tmp_path / "src.wav", tmp_path / "o.wav"], ["info"]):
        result = vozuzi(*args, "--state", bad)
        assert result.returncode == FILE_ERROR
        assert "is not a valid Vozuzi Davaz state file" in result.stderr
    assert not (tmp_path / "o.wav").exists()


SET_REFUSED = [
    # (--set text, words of the message)
    ("xhi=1,5k", '"Crossover High" takes a number (800 Hz .. 8.00 kHz), not "1,5k"'),
    ("xhi=2k5", 'not "2k5"'),
    ("in=--3", 'not "--3"'),
    ("in=3foo", 'not "3foo"'),
    ("in=3 %", 'not "3 %"'),  # a unit the parameter does not take
    ("xlo=150 dB", 'not "150 dB"'),
    ("in=100", '"Input Gain" takes a number within -24.0 dB .. +24.0 dB, not "100" (out of range)'),
    ("mix=150", '"Mix" takes a number within 0 % .. 100 %, not "150" (out of range)'),
    ("xhi=1e4", "(out of range)"),
    ("xlo=-100", "(out of range)"),
    ("depth=nan", 'not "nan"'),
    ("time=inf", 'not "inf"'),
    ("out=0x10", 'not "0x10"'),
]


@pytest.mark.parametrize("text, words", SET_REFUSED, ids=[c[0] for c in SET_REFUSED])
def test_set_refuses_a_text_that_is_not_a_whole_number_in_range(text, words):
    result = vozuzi("info", "--set", text)
    assert result.returncode == USAGE and words in result.stderr, result.stderr


def test_measure_leaves_out_non_finite_samples_and_says_where_the_first_is(tmp_path):
    audio = np.stack([0.5 * np.ones(48000), 0.25 * np.ones(48000)])
    audio[0, 24000] = np.nan
    audio[1, 30000] = np.inf
    audio[0, 40000] = -np.inf
    path = write_wav(tmp_path / "bad.wav", audio, 48000, "float32")
    [levels] = json.loads(vozuzi("measure", "--json", path).stdout)
    assert levels["nonFiniteSamples"] == 3 and levels["firstNonFiniteFrame"] == 24000
    assert levels["peakDbfs"] == pytest.approx(-6.02, abs=0.01)
    assert levels["channelPeaksDbfs"] == pytest.approx([-6.02, -12.04], abs=0.01)
    assert levels["integratedLufs"] is not None and levels["rmsDbfs"] is not None
    text = vozuzi("measure", path).stdout
    assert "non-finite        3 sample(s), left out; the first at 0.500 s (frame 24000, channel 1)" in text


def test_render_warns_once_about_non_finite_input(tmp_path):
    audio = music_like(2, 1.0, 48000).astype(np.float64)
    audio[0, 12000:12010] = np.nan
    path = write_wav(tmp_path / "bad.wav", audio, 48000, "float32")
    result = vozuzi("render", path, tmp_path / "o.wav")
    assert result.returncode == 0
    assert result.stderr.count("warning") == 1
    assert "holds 10 sample(s) that are not finite numbers (NaN or infinity), the first at 0.250 s" in result.stderr


def test_measure_prints_each_file_as_it_goes_and_fails_at_the_end(tmp_path):
    good = write_audio(tmp_path / "good.wav", music_like(2, 0.5, 44100), 44100, 16)
    bad = tmp_path / "bad.wav"
    bad.write_bytes(b"RIFF and nothing")
    result = vozuzi("measure", good, bad, good)
    assert result.returncode == FILE_ERROR
    assert result.stdout.count(str(good) + "\n") == 2 and "integrated" in result.stdout
    assert f"cannot read {bad}" in result.stderr
    listed = json.loads(vozuzi("measure", "--json", good, bad).stdout)
    assert listed[0]["file"] == str(good) and listed[1] == {"file": str(bad), "error": listed[1]["error"]}


def cut(path, fraction):
    data = path.read_bytes()
    path.write_bytes(data[: int(len(data) * fraction)])
    return path


TRUNCATED = ["wav", "flac", "ogg", "opus", "mp3"]


@pytest.mark.parametrize("ext", TRUNCATED)
def test_a_truncated_input_renders_what_it_holds_with_a_warning(tmp_path, ext):
    whole = write_audio(tmp_path / "whole.wav", noise(2, 5.0).astype(np.float32), 48000, 16)
    if ext == "wav":
        source = write_wav(tmp_path / "cut.wav", noise(2, 1.0), 48000, "int16", claimed_frames=96000)
    else:
        assert vozuzi("render", whole, tmp_path / f"full.{ext}", "--set", "power=off").returncode == 0
        source = cut(tmp_path / f"full.{ext}", 0.6)
    result = vozuzi("render", source, tmp_path / "out.wav")
    assert result.returncode == 0, result.stderr
    assert "warning" in result.stderr and "ends after" in result.stderr and "the output holds the" in result.stderr
    # nothing a library prints reaches the terminal but through the tool's own prefix
    assert all(line.startswith("vozuzi: ") for line in result.stderr.splitlines()), result.stderr
    rendered, _ = read_audio(tmp_path / "out.wav")
    assert 0 < rendered.shape[1] < (96000 if ext == "wav" else 240000)
    if ext == "wav":
        assert "ends after 48000 of 96000 frames" in result.stderr


UP_FRONT = [
    # (rate, channels, OUT, words)
    (256000, 2, "out.ogg", "cannot write Ogg Vorbis at 256000 Hz with 2 channel(s)"),
    (44100, 1, "out.opus", "Opus takes sample rates of"),
    (96000, 2, "out.mp3", "MP3 takes sample rates of"),
    (768000, 1, "out.flac", "cannot write FLAC as 16-bit at 768000 Hz"),
]


@pytest.mark.parametrize("rate, channels, out, words", UP_FRONT, ids=[c[2] + str(c[0]) for c in UP_FRONT])
def test_each_format_s_limits_are_checked_before_any_work(tmp_path, rate, channels, out, words):
    source = write_wav(tmp_path / "in.wav", noise(channels, 0.2, rate), rate, "int16")
    result = vozuzi("render", source, tmp_path / out)
    assert result.returncode == USAGE and words in result.stderr, result.stderr
    assert "disk full" not in result.stderr
    assert names(tmp_path) == ["in.wav"]


@pytest.mark.parametrize("kind", list(KINDS))
@pytest.mark.parametrize("out", ["out.wav", "out.w64"])
def test_power_off_copies_every_depth_bit_for_bit(tmp_path, kind, out):
    audio = noise(2, 0.5) * 0.9
    audio[0, :4] = [1.0 - 2 ** -31, -1.0, 2 ** -31, 1e-300 if kind == "float64" else 0.0]
    source = write_wav(tmp_path / "in.wav", audio, 48000, kind)
    result = vozuzi("render", source, tmp_path / out, "--set", "power=off")
    assert result.returncode == 0, result.stderr
    if out == "out.wav":
        assert data_of(tmp_path / out) == data_of(source)
    back = vozuzi("render", tmp_path / out, tmp_path / "back.wav", "--set", "power=off")
    assert back.returncode == 0 and data_of(tmp_path / "back.wav") == data_of(source)


def test_render_help_says_what_the_block_size_and_the_length_do():
    text = vozuzi("render", "--help").stdout
    assert "a size that is not a multiple of 32" in text and "changes the sound slightly" in text
    assert "the render has no latency and adds nothing after the last input sample" in text.replace("\n", " ")


STANDALONE = os.environ.get("VOZUZI_STANDALONE", "")


@pytest.mark.skipif(not os.path.exists(STANDALONE), reason="the Standalone app is not built")
@pytest.mark.parametrize("args, code, stream, words", [
    ([], 1, "stderr", "no display to open a window on"),
    (["--help"], 0, "stdout", "Usage: Vozuzi Davaz [--help] [--version]"),
    (["--version"], 0, "stdout", f"Vozuzi Davaz {VERSION}"),
])
def test_the_standalone_app_without_a_display_says_so(args, code, stream, words):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    result = subprocess.run([STANDALONE, *args], capture_output=True, text=True, env=env, timeout=60)
    assert result.returncode == code
    assert words in getattr(result, stream)


def test_help_command_and_version():
    assert vozuzi("help", "render").stdout == vozuzi("render", "--help").stdout
    assert vozuzi("help", "measure").stdout.startswith("Usage: vozuzi measure")
    version = vozuzi("--version")
    assert version.returncode == 0 and version.stdout.startswith(f"vozuzi {VERSION} (Vozuzi Davaz {VERSION}, libsndfile-")


def test_double_dash_ends_the_options(tmp_path):
    write_audio(tmp_path / "-in.wav", music_like(2, 0.2, 44100), 44100, 16)
    assert vozuzi("render", "--", "-in.wav", "-out.flac", cwd=tmp_path).returncode == 0
    assert sample_format(tmp_path / "-out.flac")[0] == "FLAC"
    assert vozuzi("measure", "--", "-in.wav", cwd=tmp_path).returncode == 0


def test_small_format_fixes(tmp_path):
    source = write_audio(tmp_path / "in.wav", music_like(2, 0.2, 44100), 44100, 16)
    # a trailing slash names a folder
    slash = vozuzi("render", source, str(tmp_path / "d.wav") + "/")
    assert slash.returncode == USAGE and "ends with a slash" in slash.stderr
    assert not (tmp_path / "d.wav").exists()
    # --format in capitals
    batch = vozuzi("render", source, "--out-dir", tmp_path / "o", "--format", "FLAC")
    assert batch.returncode == 0 and names(tmp_path / "o") == ["in.flac"]
    # .aifc with whole numbers is AIFC
    assert vozuzi("render", source, tmp_path / "o.aifc").returncode == 0
    data = (tmp_path / "o.aifc").read_bytes()
    assert data[8:12] == b"AIFC" and sample_format(tmp_path / "o.aifc")[:3] == ("AIFF", 2, 16)
    # float WAV with the extensible fmt chunk
    assert vozuzi("render", source, tmp_path / "f.wav", "--float").returncode == 0
    fmt = dict((cid, body) for cid, body in __import__("wavfiles").riff_chunks(tmp_path / "f.wav"))["fmt "]
    assert len(fmt) >= 18 and sample_format(tmp_path / "f.wav") == ("WAVE", 2, 32, True)


@pytest.mark.parametrize("block", ["1", "65536"])
def test_render_and_bench_take_the_same_block_sizes(tmp_path, block):
    source = write_audio(tmp_path / "in.wav", music_like(1, 0.1, 44100), 44100, 16)
    assert vozuzi("render", source, tmp_path / "o.wav", "--block", block).returncode == 0
    assert vozuzi("bench", "--block", block, "--seconds", "0.1", "--runs", "1").returncode == 0
    for command in (["render", source, tmp_path / "p.wav"], ["bench"]):
        result = vozuzi(*command, "--block", "65537")
        assert result.returncode == USAGE and "from 1 to 65536" in result.stderr
