"""Writes a second of a 440 Hz sine as a 16-bit stereo WAV file at 48 kHz (the path in argv[1]).

The install check renders it with the installed tool.
"""
import math
import struct
import sys
import wave

with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(2)
    w.setsampwidth(2)
    w.setframerate(48000)
    w.writeframes(b"".join(struct.pack("<hh", v, v) for v in
                           (int(8000 * math.sin(2 * math.pi * 440 * i / 48000)) for i in range(48000))))
