#!/usr/bin/python3
"""Draws the launcher's embedded pictures into assets/.

Everything here is our own artwork, drawn from code with a fixed seed, so running the script
again gives the same files. Run with Debian's Python (python3-pil, python3-numpy):
    /usr/bin/python3 tools/make_assets.py
"""

import pathlib

import numpy as np
from PIL import Image

ASSETS = pathlib.Path(__file__).resolve().parent.parent / "assets"

# 5x7 block letters; "#" is a filled cell.
LETTERS = {
    "V": ["#...#", "#...#", "#...#", "#...#", "##.##", ".###.", "..#.."],
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "N": ["#...#", "##..#", "###.#", "#.###", "#..##", "#...#", "#...#"],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "R": ["####.", "#...#", "#...#", "####.", "#.##.", "#..##", "#...#"],
    "I": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"],
}


def lerp(a, b, t):
    return a + (b - a) * t


def background(width=1672, height=941):
    """A dusk landscape in chunky pixels: sky, stars, a moon, three ridges and a lake."""
    rng = np.random.default_rng(7)
    px = 4  # the scene is drawn at a quarter of the size and enlarged without smoothing
    w, h = width // px + 1, height // px + 1
    y = np.linspace(0.0, 1.0, h)[:, None]
    x = np.linspace(0.0, 1.0, w)[None, :]

    top = np.array([12, 14, 38], float)
    mid = np.array([58, 36, 92], float)
    low = np.array([214, 116, 84], float)
    t = np.clip(y / 0.62, 0, 1)
    sky = np.where(
        (t < 0.6)[..., None],
        lerp(top, mid, (t / 0.6)[..., None]),
        lerp(mid, low, ((t - 0.6) / 0.4)[..., None]),
    )
    img = np.broadcast_to(sky, (h, w, 3)).copy()
    # Bands of colour keep the pixel look.
    img = np.floor(img / 6) * 6

    stars = (rng.random((h, w)) > 0.992) & (y < 0.45)
    img[stars] = [230, 230, 255]

    cy, cx, r = int(h * 0.2), int(w * 0.74), 14
    yy, xx = np.mgrid[0:h, 0:w]
    moon = (yy - cy) ** 2 + (xx - cx) ** 2 <= r * r
    img[moon] = [240, 232, 200]
    crater = (yy - cy + 4) ** 2 + (xx - cx - 5) ** 2 <= 9
    img[crater & moon] = [214, 206, 176]

    def ridge(base, amp, seed, colour, fog):
        g = np.random.default_rng(seed)
        phases = g.random(4) * 6.28
        xs = np.arange(w) / w
        line = base + sum(
            amp / (k + 1) * np.sin(xs * (k + 2) * 3.1 + phases[k]) for k in range(4)
        )
        line = (np.floor(line * h / 2) * 2).astype(int)  # two-pixel steps
        for col in range(w):
            top_row = max(0, line[col])
            depth = np.arange(h - top_row)[:, None]
            shade = np.clip(depth / (h * 0.5), 0, 1)
            img[top_row:, col] = lerp(np.array(colour, float), np.array(fog, float), shade)

    ridge(0.56, 0.08, 1, [52, 38, 78], [30, 22, 48])
    ridge(0.66, 0.06, 2, [34, 26, 56], [20, 16, 34])
    ridge(0.76, 0.05, 3, [18, 20, 34], [10, 12, 20])

    # A lake in the foreground reflects the sky's warm band.
    lake_top = int(h * 0.86)
    lake = img[lake_top:].copy()
    refl = sky[int(h * 0.55) : int(h * 0.55) + (h - lake_top)][::-1]
    lake = lerp(lake, np.broadcast_to(refl, lake.shape), 0.35)
    ripple = (np.arange(h - lake_top)[:, None] + (np.arange(w)[None, :] // 6)) % 5 == 0
    lake[ripple] *= 1.15
    img[lake_top:] = lake
    img[int(h * 0.92) :] *= 0.7

    img = np.clip(img, 0, 255).astype(np.uint8)
    big = Image.fromarray(img, "RGB").resize((w * px, h * px), Image.NEAREST)
    return big.crop((0, 0, width, height))


def logo(width=900, height=319):
    """VANTORI in shaded blocks with a dark outline and a drop shadow."""
    word = "VANTORI"
    cell = 20
    gap = 1  # empty cells between letters
    cols = len(word) * 5 + (len(word) - 1) * gap
    grid = np.zeros((7, cols), bool)
    for i, ch in enumerate(word):
        for r, row in enumerate(LETTERS[ch]):
            for c, v in enumerate(row):
                if v == "#":
                    grid[r, i * (5 + gap) + c] = True
    img = np.zeros((height, width, 4), np.uint8)
    ox = (width - cols * cell) // 2
    oy = (height - 7 * cell) // 2 - 10
    outline, shadow = 6, 12

    def paint(rect, colour):
        x0, y0, x1, y1 = rect
        img[max(0, y0) : y1, max(0, x0) : x1] = colour

    for r in range(7):
        for c in range(cols):
            if grid[r, c]:
                x0, y0 = ox + c * cell, oy + r * cell
                paint((x0 + shadow - outline, y0 + shadow - outline, x0 + cell + shadow + outline,
                       y0 + cell + shadow + outline), [0, 0, 0, 110])
    for r in range(7):
        for c in range(cols):
            if grid[r, c]:
                x0, y0 = ox + c * cell, oy + r * cell
                paint((x0 - outline, y0 - outline, x0 + cell + outline, y0 + cell + outline),
                      [24, 18, 40, 255])
    for r in range(7):
        for c in range(cols):
            if not grid[r, c]:
                continue
            x0, y0 = ox + c * cell, oy + r * cell
            t = r / 6
            face = [int(lerp(255, 250, t)), int(lerp(214, 130, t)), int(lerp(92, 40, t)), 255]
            paint((x0, y0, x0 + cell, y0 + cell), face)
            # Light on the top and left edge of a run of blocks, dark on the bottom and right.
            if r == 0 or not grid[r - 1, c]:
                paint((x0, y0, x0 + cell, y0 + 4), [255, 244, 200, 255])
            if c == 0 or not grid[r, c - 1]:
                paint((x0, y0, x0 + 4, y0 + cell), [255, 232, 170, 255])
            if r == 6 or not grid[r + 1, c]:
                paint((x0, y0 + cell - 4, x0 + cell, y0 + cell), [150, 66, 20, 255])
            if c == cols - 1 or not grid[r, c + 1]:
                paint((x0 + cell - 4, y0, x0 + cell, y0 + cell), [176, 82, 28, 255])
    return Image.fromarray(img, "RGBA")


def glyph_icon(rows, mode, colour, size=96):
    """A 12x12 pixel glyph enlarged to `size`; "#" is the colour, "o" a darker rim."""
    n = len(rows)
    scale = size // n
    if mode == "LA":
        img = np.zeros((size, size, 2), np.uint8)
        keys = {"#": [colour, 255], "o": [colour * 2 // 3, 255]}
    else:
        img = np.zeros((size, size, 4), np.uint8)
        dark = [v * 2 // 3 for v in colour]
        keys = {"#": colour + [255], "o": dark + [255], "w": [255, 255, 255, 255]}
    for r, row in enumerate(rows):
        for c, ch in enumerate(row):
            if ch in keys:
                img[r * scale : (r + 1) * scale, c * scale : (c + 1) * scale] = keys[ch]
    return Image.fromarray(img, mode)


ICON_X = [
    "............",
    ".##......##.",
    ".###....###.",
    "..###..###..",
    "...######...",
    "....####....",
    "....####....",
    "...######...",
    "..###..###..",
    ".###....###.",
    ".##......##.",
    "............",
]

# Angle brackets around a slash: a code mark of our own for the code host.
ICON_CODE = [
    "............",
    "........##..",
    "..#.....#...",
    ".##....##.#.",
    "##.....#..##",
    "#.....##...#",
    "#.....#....#",
    "##...##...##",
    ".##..#...##.",
    "..#.##...#..",
    "....#.......",
    "............",
]

# A speech bubble with two eyes: the chat server.
ICON_CHAT = [
    "............",
    "..oooooooo..",
    ".o########o.",
    "o##########o",
    "o##ww##ww##o",
    "o##ww##ww##o",
    "o##########o",
    "o##########o",
    ".o#######oo.",
    "..ooo##oo...",
    ".....#o.....",
    "............",
]


def window_icon(size=256):
    """A rounded tile with a shaded pixel V."""
    cell = 16
    n = size // cell
    img = np.zeros((size, size, 4), np.uint8)
    for r in range(n):
        for c in range(n):
            corner = min(r, n - 1 - r) + min(c, n - 1 - c)
            if corner < 2:
                continue
            t = r / (n - 1)
            edge = r in (0, n - 1) or c in (0, n - 1) or corner == 2
            colour = [24, 18, 40, 255] if edge else [int(lerp(70, 36, t)), int(lerp(44, 24, t)),
                                                     int(lerp(120, 66, t)), 255]
            img[r * cell : (r + 1) * cell, c * cell : (c + 1) * cell] = colour
    v = LETTERS["V"]
    ox, oy = (n - 5 * 2) // 2, (n - 7 * 2) // 2 + 1
    for r, row in enumerate(v):
        for c, ch in enumerate(row):
            if ch != "#":
                continue
            for dr in range(2):
                for dc in range(2):
                    rr, cc = oy + r * 2 + dr, ox + c * 2 + dc
                    t = (r * 2 + dr) / 13
                    colour = [255, int(lerp(224, 140, t)), int(lerp(110, 40, t)), 255]
                    img[rr * cell : (rr + 1) * cell, cc * cell : (cc + 1) * cell] = colour
    return Image.fromarray(img, "RGBA")


def main():
    ASSETS.mkdir(exist_ok=True)
    background().save(ASSETS / "background.jpg", "JPEG", quality=90, progressive=False,
                      optimize=False)
    logo().save(ASSETS / "logo.png", optimize=True)
    glyph_icon(ICON_X, "LA", 200).save(ASSETS / "icon_x.png", optimize=True)
    glyph_icon(ICON_CODE, "LA", 200).save(ASSETS / "icon_github.png", optimize=True)
    glyph_icon(ICON_CHAT, "RGBA", [96, 110, 240]).save(ASSETS / "icon_discord.png", optimize=True)
    window_icon().save(ASSETS / "window_icon.png", optimize=True)


if __name__ == "__main__":
    main()
