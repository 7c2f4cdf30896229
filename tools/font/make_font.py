#!/usr/bin/env python3
"""Generate src/platform/font_data.cpp, Brevanox's 8 x 16 code page 437 font.

The glyphs come from Terminus (SIL Open Font License 1.1), normally the
code page 437 build that Debian ships in xfonts-terminus-dos:

    /usr/share/fonts/X11/misc/ter-u16n_ibm437.pcf.gz

The PCF file is converted to BDF with pcf2bdf, or a BDF file can be given
directly with --bdf.  The font may be encoded either by code page 437
position (CHARSET_ENCODING "CP437", as the Debian file is) or by Unicode
(CHARSET_REGISTRY "ISO10646"); in the latter case each code page position is
mapped to its Unicode character first.

Debian's ibm437 build leaves out two glyphs: 0x07 (bullet) and 0x0E (beamed
eighth notes).  For those the Terminus glyphs of U+2022 and U+266B are kept
below, copied from ter-u16n_unicode.pcf.gz (xfonts-terminus 4.48).

Standard library only.  Run from anywhere:

    python3 tools/font/make_font.py
"""

import argparse
import os
import subprocess
import sys

CELL_WIDTH = 8
CELL_HEIGHT = 16

DEFAULT_PCF = "/usr/share/fonts/X11/misc/ter-u16n_ibm437.pcf.gz"
REPO_ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
DEFAULT_OUTPUT = os.path.join(REPO_ROOT, "src", "platform", "font_data.cpp")

# Code page 437 shows graphic characters at the control positions; Python's
# 'cp437' codec maps those bytes to the C0 controls, so they are listed here.
CONTROL_GRAPHICS = "\u0000☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
DELETE_GRAPHIC = "⌂"

# Terminus 16 px medium glyphs (ter-u16n_unicode, xfonts-terminus 4.48), one
# byte per row from the top of the cell, for characters the code page 437
# build does not carry.
TERMINUS_EXTRA = {
    0x2022: [0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0x3C,
             0x3C, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00],  # bullet
    0x266B: [0x00, 0x00, 0x7E, 0x42, 0x7E, 0x42, 0x42, 0x42,
             0x42, 0x42, 0x42, 0x44, 0x80, 0x00, 0x00, 0x00],  # beamed eighth notes
}


def cp437_to_unicode(code):
    """The character shown at code page 437 position `code`."""
    if code < 0x20:
        return ord(CONTROL_GRAPHICS[code])
    if code == 0x7F:
        return ord(DELETE_GRAPHIC)
    return ord(bytes([code]).decode("cp437"))


class FontError(Exception):
    pass


def read_bdf_text(args):
    if args.bdf:
        with open(args.bdf, encoding="latin-1") as f:
            return f.read()
    try:
        result = subprocess.run(["pcf2bdf", args.pcf], check=True, capture_output=True)
    except FileNotFoundError:
        raise FontError("pcf2bdf not found (Debian package pcf2bdf)")
    except subprocess.CalledProcessError as e:
        raise FontError(f"pcf2bdf failed on {args.pcf}: {e.stderr.decode(errors='replace')}")
    return result.stdout.decode("latin-1")


def parse_bdf(text):
    """Return (properties, glyphs) where glyphs maps encoding -> glyph dict."""
    props = {}
    glyphs = {}
    lines = iter(text.splitlines())
    for line in lines:
        words = line.split()
        if not words:
            continue
        key = words[0]
        if key == "FONTBOUNDINGBOX":
            props["FONTBOUNDINGBOX"] = [int(w) for w in words[1:5]]
        elif key == "STARTPROPERTIES":
            for line in lines:
                if line.startswith("ENDPROPERTIES"):
                    break
                name, _, value = line.partition(" ")
                props[name] = value.strip().strip('"')
        elif key == "STARTCHAR":
            glyph = {"name": line[len("STARTCHAR"):].strip(), "encoding": None}
            for line in lines:
                words = line.split()
                if not words:
                    continue
                if words[0] == "ENCODING":
                    # "ENCODING -1 n" means unencoded; keep the standard value only.
                    glyph["encoding"] = int(words[1])
                elif words[0] == "BBX":
                    glyph["bbx"] = [int(w) for w in words[1:5]]
                elif words[0] == "BITMAP":
                    rows = []
                    for line in lines:
                        if line.startswith("ENDCHAR"):
                            break
                        rows.append(line.strip())
                    glyph["rows"] = rows
                    break
            if "bbx" not in glyph or "rows" not in glyph:
                raise FontError(f"glyph {glyph['name']} lacks BBX or BITMAP")
            enc = glyph["encoding"]
            if enc is not None and enc >= 0:
                if enc in glyphs:
                    raise FontError(f"encoding {enc} appears twice")
                glyphs[enc] = glyph
    return props, glyphs


def place_glyph(glyph, ascent):
    """Render a BDF glyph into CELL_HEIGHT bytes, MSB = leftmost pixel.

    The cell's top row is the font's ascent line; the BBX offsets are
    relative to the origin on the baseline.
    """
    width, height, x_off, y_off = glyph["bbx"]
    if len(glyph["rows"]) != height:
        raise FontError(f"glyph {glyph['name']}: {len(glyph['rows'])} rows, BBX says {height}")
    cell = [0] * CELL_HEIGHT
    top = ascent - (y_off + height)  # cell row of the bitmap's first row
    for i, hex_row in enumerate(glyph["rows"]):
        bits = int(hex_row, 16) if hex_row else 0
        row_bits = len(hex_row) * 4
        for x in range(width):
            if not (bits >> (row_bits - 1 - x)) & 1:
                continue
            cx = x_off + x
            cy = top + i
            if not (0 <= cx < CELL_WIDTH and 0 <= cy < CELL_HEIGHT):
                raise FontError(f"glyph {glyph['name']}: pixel ({cx}, {cy}) falls outside the cell")
            cell[cy] |= 0x80 >> cx
    return cell


def build_font(props, glyphs):
    """Return (cells, notes): 256 glyphs and a line per code on where it came from."""
    registry = props.get("CHARSET_REGISTRY", "").upper()
    encoding = props.get("CHARSET_ENCODING", "").upper()
    if registry == "ISO10646":
        by_unicode = True
    elif (registry, encoding) in (("IBM", "CP437"), ("IBM", "437"), ("CP437", ""), ("CP437", "0")):
        by_unicode = False
    else:
        raise FontError(f"unexpected charset {registry}-{encoding}; want IBM-CP437 or ISO10646")

    try:
        ascent = int(props["FONT_ASCENT"])
        descent = int(props["FONT_DESCENT"])
    except KeyError as e:
        raise FontError(f"font lacks property {e}")
    if ascent + descent != CELL_HEIGHT:
        raise FontError(f"ascent {ascent} + descent {descent} is not {CELL_HEIGHT}")

    cells = []
    notes = []
    for code in range(256):
        uni = cp437_to_unicode(code)
        key = uni if by_unicode else code
        if code in (0x00, 0x20):
            # The game draws both as empty cells.  Terminus puts a dotted box
            # at 0x00, which is dropped here.
            cell = [0] * CELL_HEIGHT
            if key in glyphs and any(place_glyph(glyphs[key], ascent)):
                notes.append((code, f"blank; replaces ENCODING {key} ({glyphs[key]['name']})"))
            else:
                notes.append((code, "blank"))
        elif key in glyphs:
            cell = place_glyph(glyphs[key], ascent)
            notes.append((code, f"ENCODING {key} ({glyphs[key]['name']})"))
        elif uni in TERMINUS_EXTRA:
            cell = list(TERMINUS_EXTRA[uni])
            notes.append((code, f"not in font; kept Terminus U+{uni:04X}"))
        else:
            raise FontError(f"no glyph for code {code} (U+{uni:04X})")
        cells.append(cell)
    return cells, notes


def char_label(code):
    if code == 0:
        return "NUL"
    if code == 0x20:
        return "space"
    if code == 0xFF:
        return "no-break space"
    ch = chr(cp437_to_unicode(code))
    if ch in ("\\",):
        return "backslash"  # a trailing backslash would splice the next line
    return ch


def write_cpp(cells, path):
    out = []
    out.append("// Generated by tools/font/make_font.py; do not edit by hand.")
    out.append("// Glyphs from Terminus Font, copyright (c) Dimitar Toshkov Zhekov, licensed under")
    out.append("// the SIL Open Font License 1.1 (see FONT-LICENSE.txt beside this file).")
    out.append("")
    out.append('#include "platform/font.h"')
    out.append("")
    out.append("namespace brevanox {")
    out.append("")
    out.append("// clang-format off")
    out.append("const std::array<std::array<std::uint8_t, 16>, 256> kFont8x16 = {{")
    for code, cell in enumerate(cells):
        body = ", ".join(f"0x{b:02X}" for b in cell)
        out.append(f"    {{{{{body}}}}},  // 0x{code:02X} {code:3d} {char_label(code)}")
    out.append("}};")
    out.append("// clang-format on")
    out.append("")
    out.append("}  // namespace brevanox")
    out.append("")
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(out))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    source = parser.add_mutually_exclusive_group()
    source.add_argument("--pcf", default=DEFAULT_PCF, help=f"PCF font (default {DEFAULT_PCF})")
    source.add_argument("--bdf", help="read this BDF file instead of converting the PCF")
    parser.add_argument("-o", "--output", default=DEFAULT_OUTPUT,
                        help="C++ file to write (default src/platform/font_data.cpp)")
    parser.add_argument("-v", "--verbose", action="store_true",
                        help="print where each glyph came from")
    args = parser.parse_args()
    try:
        props, glyphs = parse_bdf(read_bdf_text(args))
        cells, notes = build_font(props, glyphs)
    except FontError as e:
        print(f"make_font: {e}", file=sys.stderr)
        return 1
    write_cpp(cells, args.output)
    for code, note in notes:
        if args.verbose or not note.startswith("ENCODING"):
            print(f"0x{code:02X}: {note}")
    print(f"wrote {args.output}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
