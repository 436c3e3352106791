#!/usr/bin/python3
"""Reads a WAVE file with scipy's reader, independent of the engine's codec.

Usage:
  wave_samples.py WAV OUT    prints the sample type scipy reads ("float32", "int16" ...), the rate,
                             the channels and the frames, and writes the samples as scipy reads
                             them to OUT (raw, little-endian, interleaved)

Run with Debian's /usr/bin/python3, which sees Debian's numpy and scipy.
"""
import sys

import numpy as np
from scipy.io import wavfile


def main(path, out):
    rate, data = wavfile.read(path)
    if data.ndim == 1:
        data = data.reshape(-1, 1)
    data.astype(data.dtype.newbyteorder("<")).tofile(out)
    print(f"{data.dtype.name} {rate} {data.shape[1]} {data.shape[0]}")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
