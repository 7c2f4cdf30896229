"""The frames of a live game's stream (docs/WORLD.md, "Live games"), read as a watcher reads
them, and the replay file they rebuild."""


def varint(value):
    out = bytearray()
    while value >= 0x80:
        out.append((value & 0x7F) | 0x80)
        value >>= 7
    out.append(value)
    return bytes(out)


def read_varint(data, at):
    value, shift = 0, 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        if byte < 0x80:
            return value, at
        shift += 7


def frames(data):
    """(type, body) of each frame of the bytes, in order."""
    at = 0
    while at < len(data):
        kind = chr(data[at])
        length, at = read_varint(data, at + 1)
        yield kind, data[at:at + length]
        at += length


def rebuilt(data):
    """The replay file of the stream so far after each tail frame (each piece ends with one)."""
    head = start = keys = chunks = b""
    files = []
    for kind, body in frames(data):
        if kind == "H":
            head = body
        elif kind == "S":
            start = varint(len(body)) + body
        elif kind == "K":
            keys += body
        elif kind == "C":
            chunks += varint(len(body)) + body
        elif kind == "T":
            files.append(head + varint(len(keys)) + keys + start + chunks + varint(len(body)) +
                         body + b"\0")
    return files


def pieces(data):
    """The stream cut where each tail ends: the bytes of each piece as its sender posted it."""
    cuts, at = [], 0
    for kind, body in frames(data):
        at += 1 + len(varint(len(body))) + len(body)
        if kind in "TE":
            cuts.append(at)
    out, last = [], 0
    for cut in cuts:
        if cut > last:
            out.append(data[last:cut])
        last = cut
    return out
