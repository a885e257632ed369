"""Pictures for the Windows checks, in plain Python: X window dumps (xwd) and PNG files read into
RGB rows, and RGB rows written as PNG files."""
import struct
import zlib


class Picture:
    """An RGB picture: `rows` is a list of bytes objects, three bytes a pixel."""

    def __init__(self, width, height, rows):
        self.width, self.height, self.rows = width, height, rows

    def crop(self, x, y, w, h):
        x0, y0 = max(0, x), max(0, y)
        x1, y1 = min(self.width, x + w), min(self.height, y + h)
        return Picture(x1 - x0, y1 - y0, [row[3 * x0 : 3 * x1] for row in self.rows[y0:y1]])

    def write_png(self, path):
        raw = b"".join(b"\0" + row for row in self.rows)

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
            f.write(chunk(b"IEND", b""))


def read_xwd(data):
    """A TrueColor X window dump (xwd's output) as a Picture."""
    fields = struct.unpack(">25I", data[:100])
    header_size, version = fields[0], fields[1]
    assert version == 7, "not an X11 window dump"
    width, height = fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    masks = fields[14:17]
    ncolors = fields[19]
    assert bits_per_pixel in (24, 32), bits_per_pixel
    start = header_size + 12 * ncolors
    step = bits_per_pixel // 8
    shifts = [(m & -m).bit_length() - 1 for m in masks]
    # The usual layouts: the red, green and blue bytes at fixed offsets within each pixel.
    offsets = []
    for mask, shift in zip(masks, shifts):
        assert mask >> shift == 0xFF, "unexpected colour mask %x" % mask
        index = shift // 8
        offsets.append(index if byte_order == 0 else step - 1 - index)
    rows = []
    for y in range(height):
        line = data[start + y * bytes_per_line : start + y * bytes_per_line + width * step]
        row = bytearray(3 * width)
        for channel, offset in enumerate(offsets):
            row[channel::3] = line[offset::step]
        rows.append(bytes(row))
    return Picture(width, height, rows)


def read_png(path):
    """An 8-bit RGB or RGBA PNG file (alpha dropped) as a Picture."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos : pos + 8])
        body = data[pos + 8 : pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert depth == 8 and colour in (2, 6) and interlace == 0, (path, header)
    channels = 3 if colour == 2 else 4
    stride = width * channels
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
        if kind == 1:
            for i in range(channels, stride):
                line[i] = (line[i] + line[i - channels]) & 0xFF
        elif kind == 2:
            for i in range(stride):
                line[i] = (line[i] + previous[i]) & 0xFF
        elif kind == 3:
            for i in range(stride):
                left = line[i - channels] if i >= channels else 0
                line[i] = (line[i] + ((left + previous[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                a = line[i - channels] if i >= channels else 0
                b = previous[i]
                c = previous[i - channels] if i >= channels else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        previous = line
        if channels == 4:
            rgb = bytearray(3 * width)
            for channel in range(3):
                rgb[channel::3] = line[channel::4]
            rows.append(bytes(rgb))
        else:
            rows.append(bytes(line))
    return Picture(width, height, rows)


def difference(a, b):
    """How two pictures of one size differ: (mean absolute difference per channel in 0 … 255,
    fraction of pixels where a channel differs by more than 24)."""
    assert (a.width, a.height) == (b.width, b.height), ((a.width, a.height), (b.width, b.height))
    total, far, pixels = 0, 0, a.width * a.height
    for row_a, row_b in zip(a.rows, b.rows):
        diffs = [abs(x - y) for x, y in zip(row_a, row_b)]
        total += sum(diffs)
        far += sum(1 for i in range(0, len(diffs), 3) if max(diffs[i : i + 3]) > 24)
    return (total / (3.0 * pixels) if pixels else 0.0), (far / pixels if pixels else 0.0)
