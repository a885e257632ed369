"""WAV files written byte by byte, for inputs no other writer makes: 32-bit integer and 64-bit float
samples, non-finite samples, and metadata chunks (LIST/INFO, smpl, cue, bext)."""

import struct

import numpy as np

# name: (format tag, bits, numpy type of the stored samples)
KINDS = {
    "int16": (1, 16, "<i2"),
    "int24": (1, 24, None),
    "int32": (1, 32, "<i4"),
    "float32": (3, 32, "<f4"),
    "float64": (3, 64, "<f8"),
}


def chunk(cid, body):
    return cid + struct.pack("<I", len(body)) + body + (b"\0" if len(body) & 1 else b"")


def sample_bytes(audio, kind):
    """Interleaved sample bytes of audio (channels x frames, floats in -1..1) in the kind's encoding."""
    tag, bits, dtype = KINDS[kind]
    frames = np.asarray(audio, dtype=np.float64).T
    if tag == 3:
        return frames.astype(dtype).tobytes()
    scale = 2.0 ** (bits - 1)
    ints = np.clip(np.round(frames * scale), -scale, scale - 1).astype(np.int64)
    if bits == 24:
        flat = ints.reshape(-1).astype("<i4").view(np.uint8).reshape(-1, 4)[:, :3]
        return flat.tobytes()
    return ints.astype(dtype).tobytes()


def info_chunk(tags):
    body = b"INFO" + b"".join(chunk(cid.encode(), text.encode() + b"\0") for cid, text in tags.items())
    return chunk(b"LIST", body)


def smpl_chunk(rate, loops):
    """loops: [(start, end)] in frames, forward loops."""
    body = struct.pack("<9I", 0, 0, int(1e9 / rate), 60, 0, 0, 0, len(loops), 0)
    for i, (start, end) in enumerate(loops):
        body += struct.pack("<6I", i, 0, start, end, 0, 0)
    return chunk(b"smpl", body)


def cue_chunk(positions):
    body = struct.pack("<I", len(positions))
    for i, pos in enumerate(positions):
        body += struct.pack("<II4sIII", i + 1, pos, b"data", 0, 0, pos)
    return chunk(b"cue ", body)


def bext_chunk(description, originator):
    body = description.encode().ljust(256, b"\0") + originator.encode().ljust(32, b"\0")
    body += b"REF".ljust(32, b"\0") + b"2026-12-13" + b"12:00:00" + struct.pack("<IIH", 0, 0, 1)
    body += bytes(64) + bytes(190) + b"A=PCM,F=48000,W=24,M=stereo\r\n"
    return chunk(b"bext", body)


def write_wav(path, audio, rate, kind, extra_chunks=(), claimed_frames=None):
    """A WAV file of the samples in the kind's encoding, with extra chunks before the data. A
    claimed_frames larger than the audio makes a header that promises more than the file holds."""
    tag, bits, _ = KINDS[kind]
    channels = audio.shape[0]
    data = sample_bytes(audio, kind)
    block = channels * bits // 8
    fmt = struct.pack("<HHIIHH", tag, channels, rate, rate * block, block, bits)
    claimed = len(data) if claimed_frames is None else claimed_frames * block
    body = b"WAVE" + chunk(b"fmt ", fmt) + b"".join(extra_chunks) + b"data" + struct.pack("<I", claimed) + data
    path.write_bytes(b"RIFF" + struct.pack("<I", 4 + len(body)) + body)
    return path


def riff_chunks(path):
    """Every chunk of a RIFF (or RF64) file as (id, body), LIST chunks opened up as ("LIST/INFO",
    {id: text}). An RF64 data chunk whose size is in its ds64 chunk ends the list."""
    data = path.read_bytes()
    assert data[:4] in (b"RIFF", b"RF64"), path
    pos, found = 12, []
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if size == 0xFFFFFFFF:
            found.append((cid.decode(), data[pos + 8:]))
            break
        body = data[pos + 8:pos + 8 + size]
        if cid == b"LIST" and body[:4] == b"INFO":
            tags, p = {}, 4
            while p + 8 <= len(body):
                tid, tsize = body[p:p + 4], struct.unpack("<I", body[p + 4:p + 8])[0]
                tags[tid.decode()] = body[p + 8:p + 8 + tsize].rstrip(b"\0").decode()
                p += 8 + tsize + (tsize & 1)
            found.append(("LIST/INFO", tags))
        else:
            found.append((cid.decode(), body))
        pos += 8 + size + (size & 1)
    return found


def data_of(path):
    return dict(riff_chunks(path))["data"]


def smpl_loops(body):
    count = struct.unpack("<I", body[28:32])[0]
    return [struct.unpack("<6I", body[36 + 24 * i:60 + 24 * i])[2:4] for i in range(count)]


def cue_positions(body):
    count = struct.unpack("<I", body[:4])[0]
    return [struct.unpack("<II4sIII", body[4 + 24 * i:28 + 24 * i])[5] for i in range(count)]
