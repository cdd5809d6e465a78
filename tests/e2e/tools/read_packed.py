#!/usr/bin/env python3
"""A reader of packed files written from docs/packed-file.md alone.

    read_packed.py PACKED OUT

Decodes the imploded stream, undoes the scrambling with the working key that the document
gives, writes the source's bytes to OUT and prints the trailer line's name. It shares
nothing with the program or its test decoder: if it gives back the sources, the document
is enough to write a reader.
"""
import sys

LENGTH_CODES = [  # (bits, value, extra bits, base) for length codes 0 to 15
    (3, 5, 0, 0), (2, 3, 0, 1), (3, 1, 0, 2), (3, 6, 0, 3), (4, 10, 0, 4), (4, 2, 0, 5),
    (4, 12, 0, 6), (5, 20, 0, 7), (5, 4, 1, 8), (5, 24, 2, 10), (5, 8, 3, 14), (6, 48, 4, 22),
    (6, 16, 5, 38), (6, 32, 6, 70), (7, 64, 7, 134), (7, 0, 8, 262)]
DISTANCE_CODES = [  # (bits, value) for distance codes 0 to 63
    (2, 3), (4, 13), (4, 5), (5, 25), (5, 9), (5, 17), (5, 1), (6, 62), (6, 30), (6, 46), (6, 14),
    (6, 54), (6, 22), (6, 38), (6, 6), (6, 58), (6, 26), (6, 42), (6, 10), (6, 50), (6, 18),
    (6, 34), (7, 66), (7, 2), (7, 124), (7, 60), (7, 92), (7, 28), (7, 108), (7, 44), (7, 76),
    (7, 12), (7, 116), (7, 52), (7, 84), (7, 20), (7, 100), (7, 36), (7, 68), (7, 4), (7, 120),
    (7, 56), (7, 88), (7, 24), (7, 104), (7, 40), (7, 72), (7, 8), (8, 240), (8, 112), (8, 176),
    (8, 48), (8, 208), (8, 80), (8, 144), (8, 16), (8, 224), (8, 96), (8, 160), (8, 32), (8, 192),
    (8, 64), (8, 128), (8, 0)]
WORKING_KEY = bytes.fromhex("6EF320BF5D8B69F5")


class Bits:
    def __init__(self, data, start):
        self.data, self.bit = data, start * 8

    def field(self, n):
        value = 0
        for k in range(n):
            byte = self.data[self.bit >> 3]
            value |= ((byte >> (self.bit & 7)) & 1) << k
            self.bit += 1
        return value

    def code(self, table):
        value = 0
        for n in range(1, 9):
            value |= self.field(1) << (n - 1)
            if (n, value) in table:
                return table[(n, value)]
        raise ValueError("no code at bit %d" % self.bit)


def decode(packed):
    if packed[0] != 0 or packed[1] != 6:
        raise ValueError("not binary literals with the 4096-byte dictionary")
    d = packed[1]
    lengths = {(n, v): i for i, (n, v, _, _) in enumerate(LENGTH_CODES)}
    distances = {(n, v): j for j, (n, v) in enumerate(DISTANCE_CODES)}
    bits, out = Bits(packed, 2), bytearray()
    while True:
        if bits.field(1) == 0:
            out.append(bits.field(8))
            continue
        _, _, extra, base = LENGTH_CODES[bits.code(lengths)]
        length = base + bits.field(extra)
        if length == 517:
            return out, (bits.bit + 7) // 8
        length += 2
        j = bits.code(distances)
        distance = (j * 4 + bits.field(2) if length == 2 else (j << d) + bits.field(d)) + 1
        for _ in range(length):
            out.append(out[-distance])


def main():
    packed = open(sys.argv[1], "rb").read()
    data, end = decode(packed)
    size = len(data)
    block = (4096 if size >= 4096 else size) - size % 8
    if block == 0:
        block = size
    source = bytes(b ^ WORKING_KEY[(x % block) % 8] for x, b in enumerate(data))
    open(sys.argv[2], "wb").write(source)
    trailer = packed[end:]
    if not trailer.startswith(b"OUTPUTFILENAME") or not trailer.endswith(b"\r\n"):
        raise ValueError("no trailer line")
    print(trailer[14:-2].decode("latin-1").rstrip(" "))


if __name__ == "__main__":
    main()
