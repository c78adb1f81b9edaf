#!/bin/sh
# Generates the shipped blend brushes with ImageMagick (Debian package
# imagemagick) into packages/brushes/: 8-bit grey PNGs, white where the
# brush paints fully, black where it leaves the map alone; one texel of a
# brush covers 2 x 2 world units. data/blendbrush.cfg adds them. The output
# is the same on every run (no time chunks, no metadata).
#   circle_N_hard.png   a disc of diameter N
#   circle_N_soft.png   a disc fading from white at the centre to black at
#                       the rim
#   square_N_hard.png   a full square
#   noise_N_soft.png    a soft disc broken by fixed-seed noise
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
out="$root/packages/brushes"
mkdir -p "$out"
png() { convert "$@" -colorspace Gray -type Grayscale -depth 8 -strip -define png:exclude-chunks=date,time,tIME "$last"; }
for n in 8 16 32 64; do
    c=$(echo "$n" | awk '{ printf "%.1f", ($1 - 1) / 2 }')
    last="$out/circle_${n}_hard.png"
    png -size "${n}x${n}" xc:black -fill white -draw "circle $c,$c $c,0"
    last="$out/circle_${n}_soft.png"
    png -size "${n}x${n}" radial-gradient:white-black
    last="$out/square_${n}_hard.png"
    png -size "${n}x${n}" xc:white
    last="$out/noise_${n}_soft.png"
    png -size "${n}x${n}" radial-gradient:white-black -seed 7 \( -size "${n}x${n}" xc:gray50 +noise Random -blur 0x1 \) \
        -compose Multiply -composite -level 0%,60%
done
