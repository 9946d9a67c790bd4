#!/usr/bin/env bash
# Renders the icon set in icons/ from ui/public/logo.svg (run by hand when the
# logo changes; needs rsvg-convert (librsvg2-bin), ImageMagick and Python 3). The results are committed.
set -euo pipefail
cd "$(dirname "$0")/.."
logo=ui/public/logo.svg
mkdir -p icons
render() { rsvg-convert -w "$1" -h "$1" "$logo" -o "$2"; }
render 32 icons/32x32.png
render 128 icons/128x128.png
render 256 icons/128x128@2x.png
tmp=$(mktemp -d)
for size in 16 24 32 48 64 256; do render "$size" "$tmp/$size.png"; done
convert "$tmp"/16.png "$tmp"/24.png "$tmp"/32.png "$tmp"/48.png "$tmp"/64.png "$tmp"/256.png icons/icon.ico
# Apple icon container: 'icns', total length, then typed PNG entries
# (ic07 = 128 px, ic08 = 256 px).
python3 - "$tmp" <<'PY'
import struct, sys
tmp = sys.argv[1]
entries = b""
for kind, path in ((b"ic07", "icons/128x128.png"), (b"ic08", "icons/128x128@2x.png")):
    data = open(path, "rb").read()
    entries += kind + struct.pack(">I", 8 + len(data)) + data
open("icons/icon.icns", "wb").write(b"icns" + struct.pack(">I", 8 + len(entries)) + entries)
PY
rm -rf "$tmp"
