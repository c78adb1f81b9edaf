#!/bin/sh
# Generates the shipped sky (tools/gensky/gensky.cpp) and converts it with
# ImageMagick (Debian package imagemagick):
#   packages/skies/glimmer_{lf,rt,ft,bk,dn,up}.jpg        the sky box
#   packages/skies/glimmerclouds_{lf,rt,ft,bk,dn,up}.png  the cloud box (alpha)
#   packages/skies/cloudlayer.png                        the cloud layer (alpha, tiles)
# A map uses them with: skybox "skies/glimmer"; cloudbox "skies/glimmerclouds";
# cloudlayer "skies/cloudlayer". The output is the same on every run.
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out="$root/packages/skies"
mkdir -p "$out"
g++ -std=c++17 -O2 -Wall -Wextra "$root/tools/gensky/gensky.cpp" -o "$work/gensky"
"$work/gensky" "$work"
for side in lf rt ft bk dn up; do
    convert "$work/glimmer_$side.ppm" -strip -sampling-factor 1x1 -quality 90 "$out/glimmer_$side.jpg"
    convert "$work/glimmerclouds_$side.pam" -depth 8 -strip -define png:exclude-chunk=date,time,tIME \
        "PNG32:$out/glimmerclouds_$side.png"
done
convert "$work/cloudlayer.pam" -depth 8 -strip -define png:exclude-chunk=date,time,tIME "PNG32:$out/cloudlayer.png"
