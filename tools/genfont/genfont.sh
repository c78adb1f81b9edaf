#!/bin/sh
# Builds tools/genfont and regenerates the default font: data/font.png and
# data/font.cfg from DejaVu Sans Mono (Debian package fonts-dejavu-core).
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
font=${1:-/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
g++ -std=c++17 -O2 -Wall -Wextra -I"$root/src" "$root/tools/genfont/genfont.cpp" "$root/src/shared/charset.cpp" \
    $(pkg-config --cflags --libs freetype2 zlib) -o "$out/genfont"
"$out/genfont" "$font" "$root/data/font.png" "$root/data/font.cfg" default "data/font.png" 512
