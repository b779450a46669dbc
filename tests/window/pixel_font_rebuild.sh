#!/usr/bin/env bash
# Rebuilds the pixel font from its glyph table into the build folder and compares it byte for
# byte with the committed assets/pixel_font.ttf, so the two can never drift apart.
# Usage: pixel_font_rebuild.sh SOURCE_DIR OUTPUT.ttf. Exits 77 (skipped) without fontTools.
set -euo pipefail
source_dir=$1
output=$2

# The README's tool runs with Debian's Python, which has python3-fonttools.
python=/usr/bin/python3
[ -x "$python" ] || python=$(command -v python3 || true)
if [ -z "$python" ] || ! "$python" -c 'import fontTools' 2>/dev/null; then
  echo "skipped: no python3 with fontTools (Debian: python3-fonttools; scripts/install-deps.sh)"
  exit 77
fi

rm -f "$output"
"$python" "$source_dir/tools/make_pixel_font.py" "$output"
if ! cmp "$output" "$source_dir/assets/pixel_font.ttf"; then
  echo "assets/pixel_font.ttf is not what tools/make_pixel_font.py makes of tools/pixel_font.txt:"
  echo "run the tool and commit both"
  exit 1
fi
