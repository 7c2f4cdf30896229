#!/usr/bin/env python3
"""Writes the replay fuzzers' hostile seeds: small files of the shapes that once hung, swelled or
fooled the replay, made from the corpus' own recordings.

    tests/fuzz/hostile_seeds.py DIR

The files in tests/fuzz/corpus/replay_read/ and replay_run/ named hostile-* were made by it.
"""
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
REPLAYS = os.path.join(HERE, "..", "replays")
MAGIC = b"BREVANOX REPLAY\n"


def varint(data, at):
    value = shift = 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if not byte & 0x80:
            return value, at


def put_varint(value):
    out = bytearray()
    while value >= 0x80:
        out.append((value & 0x7F) | 0x80)
        value >>= 7
    out.append(value)
    return bytes(out)


def take_apart(name):
    """(version, keys, records) of a corpus recording; a clock record holds its reading's bits."""
    data = open(os.path.join(REPLAYS, name), "rb").read()
    at = len(MAGIC)
    _, at = varint(data, at)
    length, at = varint(data, at)
    version = data[at:at + length]
    at += length
    length, at = varint(data, at)
    keys = data[at:at + length]
    at += length
    events = b""
    while True:
        length, at = varint(data, at)
        if length == 0:
            break
        events += zlib.decompress(data[at:at + length])
        at += length
    records, at, bits = [], 0, 0
    while at < len(events):
        code = events[at]
        at += 1
        op, small = code >> 5, code & 31
        if op in (0, 2, 4):
            count = small + 1
            if small == 31:
                more, at = varint(events, at)
                count = more + 32
            records.append((op, count))
        elif op == 3:
            zigzag = small
            if small == 31:
                more, at = varint(events, at)
                zigzag = more + 31
            bits += (zigzag >> 1) ^ -(zigzag & 1)
            records.append((3, bits))
        elif op in (1, 5, 6):
            records.append((op, events[at:at + 4]))
            at += 4
        else:
            start = at
            if small in (0, 1):
                length, at = varint(events, at + 1)
                at += length
            else:
                at += 25
            records.append((7, small, events[start:at]))
    return version, keys, records


def encode_events(records):
    out, bits = bytearray(), 0
    for record in records:
        op = record[0]
        if op in (0, 2, 4):
            count = record[1]
            out += bytes([op << 5 | (count - 1)]) if count <= 31 else bytes([op << 5 | 31]) + put_varint(count - 32)
        elif op == 3:
            difference = record[1] - bits
            bits = record[1]
            zigzag = difference * 2 if difference >= 0 else -difference * 2 - 1
            out += bytes([96 | zigzag]) if zigzag < 31 else bytes([96 | 31]) + put_varint(zigzag - 31)
        elif op in (1, 5, 6):
            out += bytes([op << 5]) + record[1]
        else:
            out += bytes([224 | record[1]]) + record[2]
    return bytes(out)


def file_of(version, keys, chunks):
    out = bytearray(MAGIC) + put_varint(1) + put_varint(len(version)) + version
    out += put_varint(len(keys)) + keys
    for chunk in chunks:
        packed = zlib.compress(chunk, 9)
        out += put_varint(len(packed)) + packed
    return bytes(out + put_varint(0))


def float_bits(value):
    return struct.unpack("<I", struct.pack("<f", value))[0]


def seeds():
    version, keys, records = take_apart("slow-specials.rep")
    yield "hostile-empty-polls.rep", file_of(version, b"", [encode_events(
        [records[0]] + [(0, 1 << 40)] * 200 + [records[-1]])])
    # Within the bounds: three million looks at the keyboard in the title, all played.
    yield "hostile-title-wait.rep", file_of(version, b"", [encode_events(
        [records[0], (0, 3000000), records[-1]])])
    wait = next(i for i, r in enumerate(records) if r[0] == 2 and r[1] >= 30)
    yield "hostile-same-clocks.rep", file_of(version, keys, [encode_events(
        records[:wait] + [(2, 1 << 40)] * 20 + records[wait + 1:])])
    yield "hostile-zeros.rep", file_of(version, b"", [bytes(1 << 20)] * 4)
    version, keys, records = take_apart("fast-level5.rep")
    key = next(i for i, r in enumerate(records) if r[0] == 1)
    changed = list(records)
    changed[key] = (1, bytes(4))
    yield "hostile-version.rep", file_of(b"\x1b]0;owned\x07\x1b[2J1.0", keys, [encode_events(changed)])
    clock = next(i for i, r in enumerate(records) if r[0] == 3)
    for name, bits in (("nan", 0x7FC00000), ("huge", float_bits(1e30)), ("day", float_bits(86400.5))):
        changed = list(records)
        changed[clock] = (3, bits)
        yield "hostile-clock-%s.rep" % name, file_of(version, keys, [encode_events(changed)])
    # A day and more in four readings.
    changed = records[:clock] + [(3, float_bits(v)) for v in (1000, 41000, 81000, 35000)] + records[clock:]
    yield "hostile-days.rep", file_of(version, keys, [encode_events(changed)])


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
        print(name, len(data))


if __name__ == "__main__":
    main()
