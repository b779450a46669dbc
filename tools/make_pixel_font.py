#!/usr/bin/python3
"""Builds the launcher's pixel font, assets/pixel_font.ttf, from the glyph table
tools/pixel_font.txt.

Each lit grid pixel becomes a square of the outline; runs of pixels are merged into rectangles.
The font's ascent plus descent is 9 grid pixels, and the GUI toolkit sizes a font by exactly
that, so a text of 9 pixels draws one screen pixel per grid pixel. Running the script again
gives the same file, byte for byte (fixed timestamps; a test rebuilds it and compares). Run with
Debian's Python (python3-fonttools):
    /usr/bin/python3 tools/make_pixel_font.py [output.ttf]
The output defaults to assets/pixel_font.ttf.
"""

import pathlib
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

ROOT = pathlib.Path(__file__).resolve().parent.parent
TABLE = ROOT / "tools" / "pixel_font.txt"
OUTPUT = ROOT / "assets" / "pixel_font.ttf"

UNIT = 128  # font units per grid pixel
ASCENT = 7  # grid pixels above the baseline
DESCENT = 2  # grid pixels below it
ROWS = ASCENT + DESCENT
MARK_GAP = 1  # empty rows between a letter's top and its mark
FAMILY = "Vantori Mono"


class TableError(Exception):
    pass


def is_grid_row(line):
    return line != "" and set(line) <= {"#", "."}


def read_table(path):
    """Gives (glyphs, marks, composites): glyphs maps a code point to its rows (top first),
    marks maps a name to {width: rows}, composites lists (code point, base, mark)."""
    glyphs, marks, composites = {}, {}, []
    lines = path.read_text(encoding="utf-8").split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        i += 1
        if line.startswith("#") or line.strip() == "":
            continue
        if line.startswith("mark "):
            name = line.split()[1]
            marks[name] = {}
            while i < len(lines) and lines[i].startswith("width "):
                width = int(lines[i].split()[1])
                i += 1
                rows = []
                while i < len(lines) and is_grid_row(lines[i]):
                    rows.append(lines[i])
                    i += 1
                marks[name][width] = rows
            continue
        if not line.startswith("U+"):
            raise TableError(f"line {i}: {line!r} is neither a glyph nor a mark")
        code = int(line[2:6], 16)
        if code in glyphs or any(c == code for c, _, _ in composites):
            raise TableError(f"line {i}: U+{code:04X} is drawn twice")
        rest = line[6:]
        if " = " in rest:
            base, mark = rest.split(" = ")[1].split()
            composites.append((code, base, mark))
            continue
        rows = []
        while i < len(lines) and is_grid_row(lines[i]):
            rows.append(lines[i])
            i += 1
        glyphs[code] = rows
    return glyphs, marks, composites


def check_grid(code, rows):
    if len(rows) < ROWS:
        raise TableError(f"U+{code:04X}: {len(rows)} rows, at least {ROWS} wanted")
    width = len(rows[0])
    if any(len(r) != width for r in rows):
        raise TableError(f"U+{code:04X}: rows of different widths")
    if any("#" in r for r in rows):
        if all(r[0] == "." for r in rows) or all(r[-1] == "." for r in rows):
            raise TableError(f"U+{code:04X}: blank first or last column")


def compose(base_rows, mark_rows_by_width):
    """The base with its mark centred above it, one empty row between them: the mark never
    touches its letter."""
    width = len(base_rows[0])
    fitting = [w for w in mark_rows_by_width if w <= width]
    mark = mark_rows_by_width[max(fitting) if fitting else min(mark_rows_by_width)]
    top = next(i for i, r in enumerate(base_rows) if "#" in r)
    offset = (width - len(mark[0])) // 2
    pixels = set()
    for y, row in enumerate(base_rows):
        for x, c in enumerate(row):
            if c == "#":
                pixels.add((x, y))
    mark_bottom = top - MARK_GAP - 1
    for k, row in enumerate(mark):
        y = mark_bottom - (len(mark) - 1 - k)
        for x, c in enumerate(row):
            if c == "#":
                pixels.add((offset + x, y))
    ys = [y for _, y in pixels]
    xs = [x for x, _ in pixels]
    y0, y1 = min(min(ys), 0), len(base_rows)
    x0, x1 = min(xs), max(xs) + 1
    return [
        "".join("#" if (x, y) in pixels else "." for x in range(x0, x1)) for y in range(y0, y1)
    ]


def runs_of(row):
    """The maximal runs of lit pixels of a row, as (first column, column after the last)."""
    runs, x = set(), 0
    while x < len(row):
        if row[x] == "#":
            end = x
            while end < len(row) and row[end] == "#":
                end += 1
            runs.add((x, end))
            x = end
        else:
            x += 1
    return runs


def rectangles(rows):
    """Lit pixels as rectangles (x0, y0, x1, y1) in grid pixels, y up from the baseline: each run
    of a row extended over the rows below that hold the same run."""
    height = len(rows)
    out, open_runs = [], {}  # run -> its top row
    for r in range(height + 1):
        runs = runs_of(rows[r]) if r < height else set()
        for run in [run for run in open_runs if run not in runs]:
            top = open_runs.pop(run)
            # Row r counts from the top; the grid's last row lies DESCENT rows below the baseline.
            out.append((run[0], height - DESCENT - r, run[1], height - DESCENT - top))
        for run in runs:
            open_runs.setdefault(run, r)
    return sorted(out)


def draw(rows):
    pen = TTGlyphPen(None)
    for x0, y0, x1, y1 in rectangles(rows):
        # Clockwise, as TrueType wants outer contours.
        pen.moveTo((x0 * UNIT, y0 * UNIT))
        pen.lineTo((x0 * UNIT, y1 * UNIT))
        pen.lineTo((x1 * UNIT, y1 * UNIT))
        pen.lineTo((x1 * UNIT, y0 * UNIT))
        pen.closePath()
    return pen.glyph()


def notdef():
    rows = ["####"] + ["#..#"] * 5 + ["####"] + ["...."] * 2
    return rows


def main(output):
    glyphs, marks, composites = read_table(TABLE)
    for code, rows in glyphs.items():
        check_grid(code, rows)
    by_char = {chr(code): rows for code, rows in glyphs.items()}
    for code, base, mark in composites:
        if base not in by_char or mark not in marks:
            raise TableError(f"U+{code:04X}: no base {base!r} or mark {mark!r}")
        glyphs[code] = compose(by_char[base], marks[mark])
        check_grid(code, glyphs[code])

    order = [".notdef"] + [f"uni{code:04X}" for code in sorted(glyphs)]
    outlines = {".notdef": draw(notdef())}
    metrics = {".notdef": (5 * UNIT, 0)}
    cmap = {}
    tallest = ASCENT
    for code in sorted(glyphs):
        name = f"uni{code:04X}"
        rows = glyphs[code]
        outlines[name] = draw(rows)
        metrics[name] = ((len(rows[0]) + 1) * UNIT, 0)
        cmap[code] = name
        tallest = max(tallest, len(rows) - DESCENT)

    fb = FontBuilder(unitsPerEm=ROWS * UNIT, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(outlines)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ASCENT * UNIT, descent=-DESCENT * UNIT, lineGap=0)
    fb.setupNameTable(
        {
            "familyName": FAMILY,
            "styleName": "Regular",
            "uniqueFontIdentifier": FAMILY + " 1.0",
            "fullName": FAMILY,
            "psName": FAMILY.replace(" ", ""),
            "version": "Version 1.000",
            "copyright": "Drawn for the Vantori Launcher",
        }
    )
    fb.setupOS2(
        sTypoAscender=ASCENT * UNIT,
        sTypoDescender=-DESCENT * UNIT,
        sTypoLineGap=0,
        usWinAscent=tallest * UNIT,
        usWinDescent=DESCENT * UNIT,
        sxHeight=5 * UNIT,
        sCapHeight=ASCENT * UNIT,
        achVendID="VNTR",
    )
    fb.setupPost(isFixedPitch=0)
    # Fixed, so that the same table always gives the same bytes: saving would otherwise stamp
    # the time of the run into "modified".
    fb.font.recalcTimestamp = False
    fb.font["head"].created = fb.font["head"].modified = 0x7C259DC0
    fb.save(output)
    print(f"{output}: {len(glyphs)} glyphs, {output.stat().st_size} bytes")


if __name__ == "__main__":
    try:
        main(pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else OUTPUT)
    except TableError as e:
        sys.exit(f"make_pixel_font: {e}")
