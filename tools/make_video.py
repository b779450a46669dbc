#!/usr/bin/python3
"""Renders the launcher's background video into assets/background.h264.

The frames are our own: a slow camera drift over the dusk landscape that make_assets.py draws,
with the light breathing and the stars twinkling. Every motion is a whole number of cycles over
the 240 frames, so the last frame leads back into the first and the loop has no seam.

The frames go to Debian's ffmpeg as raw RGB and come out as an Annex B H.264 elementary stream:
libx264, Constrained Baseline (no B-frames), level 5.0, 1280x720 at 24 pictures per second, one
IDR picture at the start, BT.601 limited range. Run with Debian's Python (python3-pil,
python3-numpy) and ffmpeg:
    /usr/bin/python3 tools/make_video.py
"""

import math
import pathlib
import subprocess
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import make_assets  # noqa: E402

ASSETS = pathlib.Path(__file__).resolve().parent.parent / "assets"
WIDTH, HEIGHT, FRAMES, FPS = 1280, 720, 240, 24
STAR = np.array([230, 230, 255], np.uint8)


def frames():
    still = np.asarray(make_assets.background(), np.uint8)  # the uncompressed still
    src_h, src_w = still.shape[:2]
    stars = np.all(still == STAR, axis=2)
    # One twinkle phase per 4x4 star block, and one of three speeds (whole cycles per loop).
    rng = np.random.default_rng(11)
    block_phase = rng.random((src_h // 4 + 1, src_w // 4 + 1)) * 2 * math.pi
    block_speed = rng.integers(1, 4, (src_h // 4 + 1, src_w // 4 + 1))
    yy, xx = np.nonzero(stars)
    star_phase = block_phase[yy // 4, xx // 4]
    star_speed = block_speed[yy // 4, xx // 4]
    base = still.astype(np.float32)

    for i in range(FRAMES):
        a = 2 * math.pi * i / FRAMES
        # Light: the whole scene breathes a little and warms as it brightens.
        gain = 0.94 + 0.06 * math.sin(a)
        tint = np.array([1.0 + 0.03 * math.sin(a), 1.0, 1.0 - 0.03 * math.sin(a)], np.float32)
        img = base * (gain * tint)
        twinkle = 0.55 + 0.45 * np.cos(star_speed * a + star_phase)
        img[yy, xx] = STAR.astype(np.float32) * twinkle[:, None]
        img = np.clip(img, 0, 255).astype(np.uint8)

        # Camera: the crop window drifts along a figure eight and breathes in and out.
        scale = 1.22 + 0.04 * math.cos(a)
        cx = src_w / 2 + 30 * math.sin(a)
        cy = src_h / 2 + 10 * math.sin(2 * a)
        x0 = cx - WIDTH * scale / 2
        y0 = cy - HEIGHT * scale / 2
        frame = Image.fromarray(img, "RGB").transform(
            (WIDTH, HEIGHT), Image.AFFINE, (scale, 0, x0, 0, scale, y0), resample=Image.BILINEAR
        )
        yield frame.tobytes()


def main():
    out = ASSETS / "background.h264"
    encoder = subprocess.Popen(
        [
            "ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
            "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", f"{WIDTH}x{HEIGHT}", "-r", str(FPS),
            "-i", "-",
            # RGB to limited-range BT.601 Y'CbCr 4:2:0.
            "-vf", "scale=out_color_matrix=bt601:out_range=tv,format=yuv420p",
            "-c:v", "libx264", "-profile:v", "baseline", "-level:v", "5.0",
            "-preset", "slow", "-crf", "21", "-threads", "1",
            "-x264-params", f"keyint={FRAMES}:min-keyint={FRAMES}:scenecut=0:bframes=0",
            "-color_range", "tv", "-colorspace", "smpte170m",
            "-color_primaries", "smpte170m", "-color_trc", "smpte170m",
            "-f", "h264", str(out),
        ],
        stdin=subprocess.PIPE,
    )
    for data in frames():
        encoder.stdin.write(data)
    encoder.stdin.close()
    if encoder.wait() != 0:
        sys.exit("ffmpeg failed")
    print(f"{out}: {out.stat().st_size} bytes")


if __name__ == "__main__":
    main()
