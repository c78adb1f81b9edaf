#!/bin/sh
# Generates the engine's own images with ImageMagick (Debian package
# imagemagick) and the DejaVu fonts (fonts-dejavu-core):
#   packages/textures/notexture.png   the core fallback texture
#   packages/textures/sky.png         texture slot 0 of the default map settings
#   packages/textures/default.png     texture slot 1, the face of fresh cubes
#   packages/textures/*.jpg           the rest of the default palette (genpalette.cpp)
#   data/background*.png, data/logo*.png, data/mapshot_frame.png,
#   data/loading_frame.png, data/loading_bar.png   the loading screens
#   packages/caustics/caust00..31.png   underwater caustics (gencaustics.cpp)
#   data/crosshair.png, teammate.png, hit.png, packages/hud/damage.png,
#   packages/hud/items.png, radar.png, blip_*.png   the HUD's images
# Sizes follow the texture coordinates the loading screens draw with: the
# background tiles repeat every 256 pixels, the logo is 2:1, the loading frame
# shows 511x52 of 512x64 with the bar slot at x 17..494, y 16..36, and the bar
# shows 30x20 of 32x32 with 7-pixel caps. Seeds are fixed, dates left out, so
# the output is the same on every run.
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
fonts=/usr/share/fonts/truetype/dejavu
bold="$fonts/DejaVuSans-Bold.ttf"
plain="$fonts/DejaVuSans.ttf"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$root/data" "$root/packages/textures"

# 8-bit RGB (PNG24) or RGBA (PNG32) without time stamps or other metadata:
# "out" names the next file, "png" makes it from a convert command line.
png() { convert "$@" -depth 8 -strip -define png:exclude-chunk=date,time,tIME "$last"; }
out() { last="$2:$1"; }

# Core fallback: 64x64 magenta and black checkerboard of 8-pixel cells.
out "$root/packages/textures/notexture.png" PNG24
png -size 16x16 xc:magenta -fill black -draw "rectangle 8,0 15,7" -draw "rectangle 0,8 7,15" \
    -write mpr:cell +delete -size 64x64 tile:mpr:cell

# Tileable noise: random pixels blurred with wrap-around edges.
noise() { # size seed blur
    convert -size "$1" xc:gray50 -seed "$2" +noise Random -channel G -separate +channel \
        -virtual-pixel tile -blur "0x$3" -auto-level "$work/noise_$2.png"
}

# Background: deep blue-grey cloud texture, 256x256, tiles seamlessly.
noise 256x256 11 10
out "$root/data/background.png" PNG24
png "$work/noise_11.png" -sigmoidal-contrast 3x50% \
    +level 18%,42% -fill "#2a4a6a" -tint 100 -modulate 100,70

# Detail: finer grain laid lightly over the background.
noise 256x256 23 2
out "$root/data/background_detail.png" PNG32
png "$work/noise_23.png" +level 35%,65% -alpha set -channel A -evaluate set 22% +channel

# Decal: a soft four-pointed glint with alpha, scattered over the background.
out "$root/data/background_decal.png" PNG32
png -size 128x128 xc:none -fill "rgba(255,214,140,0.55)" \
    -draw "polygon 64,4 72,56 124,64 72,72 64,124 56,72 4,64 56,56" \
    -fill "rgba(255,240,200,0.7)" -draw "circle 64,64 64,52" -blur 0x2

# Logo: the title and subtitle on transparent ground, 2:1, with a dark outline
# so it reads over any background; a 512 and a 1024 version.
logo() { # width height file
    w=$1; h=$2
    title=$((w * 11 / 100)); sub=$((w * 6 / 100)); edge=$((w / 170 + 1))
    out "$3" PNG32
    png -size "${w}x${h}" xc:none -gravity center \
        -font "$bold" -pointsize "$title" \
        -stroke "#0b1520" -strokewidth $((edge * 2)) -fill "#0b1520" -annotate +0-$((h / 10)) "Glimmerhavn" \
        -stroke none -fill "#f2c36b" -annotate +0-$((h / 10)) "Glimmerhavn" \
        -font "$plain" -pointsize "$sub" \
        -stroke "#0b1520" -strokewidth "$edge" -fill "#0b1520" -annotate +0-$((h * 34 / 100)) "VORN 2" \
        -stroke none -fill "#d8e6f2" -annotate +0-$((h * 34 / 100)) "VORN 2" \
       
}
logo 512 256 "$root/data/logo.png"
logo 1024 512 "$root/data/logo_1024.png"

# Map-shot frame: square border with a transparent inside.
out "$root/data/mapshot_frame.png" PNG32
png -size 256x256 xc:none -fill none \
    -stroke "#0b1520" -strokewidth 10 -draw "rectangle 5,5 250,250" \
    -stroke "#c9a25a" -strokewidth 4 -draw "rectangle 6,6 249,249" \
    -stroke "#f2d49a" -strokewidth 1 -draw "rectangle 9,9 246,246"

# Loading frame: a plate of 511x52 visible pixels with a sunken slot for the bar.
out "$root/data/loading_frame.png" PNG32
png -size 512x64 xc:none \
    -fill "rgba(12,22,34,0.85)" -stroke "#c9a25a" -strokewidth 2 -draw "roundrectangle 2,2 508,49 10,10" \
    -fill "#05090e" -stroke "#51657a" -strokewidth 1 -draw "roundrectangle 15,14 496,37 4,4"

# Loading bar: 30x20 visible of 32x32; caps 0..6 and 23..29 are rounded,
# the middle 7..22 is uniform across so that it can be stretched.
out "$root/data/loading_bar.png" PNG32
png -size 32x32 xc:none \
    -fill "#f2c36b" -draw "roundrectangle 0,1 29,18 6,6" \
    -fill "#ffe7b0" -draw "roundrectangle 2,3 27,7 3,2" \
    -fill "#b57d2c" -draw "roundrectangle 2,13 27,17 3,2"

# Sky (slot 0): a vertical gradient from deep to pale blue.
out "$root/packages/textures/sky.png" PNG24
png -size 256x256 gradient:"#2f5f9a"-"#b9d4ec"

# Default face (slot 1): light grey stone with a 32-pixel grid, tileable.
noise 256x256 37 3
out "$root/packages/textures/default.png" PNG24
png "$work/noise_37.png" +level 58%,74% \
    -fill "#5c6470" -draw "rectangle 0,0 255,1" -draw "rectangle 0,0 1,255" \
    -fill "#7a828e" -draw "line 0,128 255,128" -draw "line 128,0 128,255"

# The default palette (tools/gentextures/genpalette.cpp): tileable surface
# textures with normal (_n) and specular (_s) maps, the light panel's glow
# map (_g) and the water, lava and glass textures of the material slots.
# JPEG keeps them small; the pictures have no sharp-edged alpha to lose.
g++ -std=c++17 -O2 -Wall -Wextra "$root/tools/gentextures/genpalette.cpp" -o "$work/genpalette"
mkdir -p "$work/palette"
"$work/genpalette" "$work/palette"
for f in "$work"/palette/*.ppm "$work"/palette/*.pgm; do
    name=$(basename "$f"); name=${name%.*}
    case "$name" in
        *_n) quality=92 ;;
        *) quality=88 ;;
    esac
    convert "$f" -strip -sampling-factor 1x1 -quality "$quality" "$root/packages/textures/$name.jpg"
done

# Underwater caustics (tools/gentextures/gencaustics.cpp): 32 looping grey
# frames of 128x128 that tile.
g++ -std=c++17 -O2 -Wall -Wextra "$root/tools/gentextures/gencaustics.cpp" -o "$work/gencaustics"
mkdir -p "$work/caustics" "$root/packages/caustics"
"$work/gencaustics" "$work/caustics"
for f in "$work"/caustics/*.pgm; do
    name=$(basename "$f" .pgm)
    out "$root/packages/caustics/$name.png" PNG
    png "$f" -define png:color-type=0 -define png:bit-depth=8
done

# HUD images. Crosshairs: white on transparent, 64x64, drawn tinted by the
# HUD (plain ring with a centre dot; the teammate mark a ring with four
# inward ticks; the hit mark four diagonal strokes). The damage screen: red, clear in the middle and dense towards the edges, drawn with
# premultiplied alpha.
mkdir -p "$root/packages/hud"
out "$root/data/crosshair.png" PNG32
png -size 64x64 xc:none -fill none -stroke white -strokewidth 3 -draw "circle 32,32 32,20" \
    -stroke none -fill white -draw "circle 32,32 32,29.5"
out "$root/data/teammate.png" PNG32
png -size 64x64 xc:none -fill none -stroke white -strokewidth 3 -draw "circle 32,32 32,16" \
    -draw "line 32,8 32,22" -draw "line 32,42 32,56" -draw "line 8,32 22,32" -draw "line 42,32 56,32"
out "$root/data/hit.png" PNG32
png -size 64x64 xc:none -stroke white -strokewidth 4 \
    -draw "line 12,12 24,24" -draw "line 52,12 40,24" -draw "line 12,52 24,40" -draw "line 52,52 40,40"
out "$root/packages/hud/damage.png" PNG32
png -size 256x256 radial-gradient:none-"rgba(200,0,0,0.95)" -channel A -evaluate Pow 1.6 +channel

# Item icons (packages/hud/items.png): a 4 x 4 atlas of 128-pixel cells on
# transparent ground, read by cell n at column n mod 4, row n / 4: 0..2 the
# blue, green and yellow armour, 3 health, 4..10 the guns (fist, shotgun,
# chaingun, rocket launcher, rifle, grenade launcher, pistol), 11 quad
# damage, 12..14 the carried flags, 15 a carried skull. Each emblem is a flat shape with a dark outline so
# that it reads at HUD size over any scene.
itemcell() { # index draw-arguments...
    n=$1; shift
    convert -size 128x128 xc:none -stroke "#0b1520" -strokewidth 4 "$@" "$work/item_$n.png"
}
shield() { # index colour
    itemcell "$1" -fill "$2" -draw "polygon 64,10 112,26 106,74 64,118 22,74 16,26" \
        -stroke none -fill "rgba(255,255,255,0.35)" -draw "polygon 64,22 100,34 96,56 64,48"
}
shield 0 "#3a6cf0"
shield 1 "#3fbf4f"
shield 2 "#f0d030"
itemcell 3 -fill "#f4f4f4" -draw "roundrectangle 12,12 116,116 18,18" \
    -fill "#e03030" -draw "polygon 50,26 78,26 78,50 102,50 102,78 78,78 78,102 50,102 50,78 26,78 26,50 50,50"
itemcell 4 -fill "#d8a070" -draw "roundrectangle 24,34 104,104 22,22" \
    -draw "roundrectangle 24,22 48,62 10,10" -draw "roundrectangle 46,18 70,60 10,10" -draw "roundrectangle 68,22 92,62 10,10"
itemcell 5 -fill "#8a6a4a" -draw "polygon 10,70 60,60 68,100 40,112 30,84 10,86" \
    -fill "#9aa0a8" -draw "rectangle 56,46 120,58" -draw "rectangle 56,62 120,74"
itemcell 6 -fill "#9aa0a8" -draw "rectangle 40,32 120,48" -draw "rectangle 40,56 120,72" -draw "rectangle 40,80 120,96" \
    -fill "#5a6068" -draw "roundrectangle 8,24 52,104 10,10"
itemcell 7 -fill "#6a7a3a" -draw "roundrectangle 8,46 104,82 12,12" \
    -fill "#e04020" -draw "polygon 104,50 124,64 104,78" -fill "#3a4420" -draw "rectangle 36,82 52,108"
itemcell 8 -fill "#4a5a7a" -draw "rectangle 6,56 122,68" -draw "polygon 6,56 40,56 40,92 14,100" \
    -fill "#9ab0d8" -draw "roundrectangle 54,38 90,52 5,5"
itemcell 9 -fill "#2f6f4f" -draw "roundrectangle 10,48 96,80 10,10" -draw "rectangle 30,80 48,106" \
    -fill "#7fd060" -draw "circle 104,64 104,46"
itemcell 10 -fill "#505050" -draw "rectangle 16,36 112,58" \
    -fill "#e08a30" -draw "polygon 24,58 56,58 50,110 20,110"
itemcell 11 -fill "#a040e0" -draw "polygon 64,6 80,48 122,64 80,80 64,122 48,80 6,64 48,48" \
    -stroke none -fill "#f0d8ff" -draw "circle 64,64 64,48"
# 12..14: the carried flag of the flag modes, enemy (red), own (blue), hold.
flagcell() { # index colour
    itemcell "$1" -fill "#c8c8c8" -draw "rectangle 24,8 34,120" \
        -fill "$2" -draw "polygon 34,12 112,24 96,44 116,66 34,70"
}
flagcell 12 "#e03a3a"
flagcell 13 "#3a6ae0"
flagcell 14 "#e0e0e0"
# 15: a carried skull of collect.
itemcell 15 -fill "#ece4d0" -draw "roundrectangle 26,14 102,88 34,34" -draw "roundrectangle 42,76 86,112 8,8" \
    -fill "#0b1520" -draw "circle 48,56 48,68" -draw "circle 80,56 80,68" -draw "polygon 64,70 58,82 70,82"
row() { convert "$work/item_$1.png" "$work/item_$2.png" "$work/item_$3.png" "$work/item_$4.png" +append +repage "$work/itemrow_$1.png"; }
row 0 1 2 3; row 4 5 6 7; row 8 9 10 11; row 12 13 14 15
out "$root/packages/hud/items.png" PNG32
png "$work/itemrow_0.png" "$work/itemrow_4.png" "$work/itemrow_8.png" "$work/itemrow_12.png" -append +repage

# Radar blips: an arrow pointing up (texture y 0), 32 x 32 on transparent
# ground; living teammates bright, dead ones dim; blue for the own team.
blip() { # file colour
    out "$root/packages/hud/$1" PNG32
    png -size 32x32 xc:none -fill "$2" -stroke "#0b1520" -strokewidth 2 -draw "polygon 16,2 29,29 16,22 3,29"
}
blip blip_blue_alive.png "#4a90ff"
blip blip_red_alive.png "#ff4a4a"
blip blip_blue_dead.png "#2a4670"
blip blip_red_dead.png "#702a2a"

# The objective modes' radar: a ring with tick marks around the minimap's
# disc (486 x 486 drawn over a 450 disc: the ring's inner edge at 18/486 of
# the side), base blips as dots and flag blips as small pennants, blue own,
# red enemy, light for the neutral ones (grey: the neutral bases of capture).
out "$root/packages/hud/radar.png" PNG32
png -size 256x256 xc:none -fill none -stroke "#0b1520" -strokewidth 10 -draw "circle 128,128 128,13" \
    -stroke "#8aa0b8" -strokewidth 5 -draw "circle 128,128 128,13" \
    -strokewidth 3 -draw "line 128,3 128,18" -draw "line 128,238 128,253" -draw "line 3,128 18,128" -draw "line 238,128 253,128"
baseblip() { # file colour
    out "$root/packages/hud/$1" PNG32
    png -size 32x32 xc:none -fill "$2" -stroke "#0b1520" -strokewidth 3 -draw "circle 16,16 16,4"
}
baseblip blip_blue.png "#3a6ae0"
baseblip blip_red.png "#e03a3a"
baseblip blip_neutral.png "#d8d8d8"
baseblip blip_grey.png "#8c8c8c"
flagblip() { # file colour
    out "$root/packages/hud/$1" PNG32
    png -size 32x32 xc:none -stroke "#0b1520" -strokewidth 2 -fill "#c8c8c8" -draw "rectangle 8,3 11,30" \
        -fill "$2" -draw "polygon 11,4 29,9 23,14 29,19 11,20"
}
flagblip blip_blue_flag.png "#4a90ff"
flagblip blip_red_flag.png "#ff4a4a"
flagblip blip_neutral_flag.png "#f0f0f0"
# Skull carriers in collect: a small skull, red for the enemy's.
skullblip() { # file colour
    out "$root/packages/hud/$1" PNG32
    png -size 32x32 xc:none -stroke "#0b1520" -strokewidth 2 -fill "$2" -draw "roundrectangle 6,3 26,23 9,9" \
        -draw "rectangle 11,21 21,29" -stroke none -fill "#0b1520" -draw "circle 12,13 12,16" -draw "circle 20,13 20,16"
}
skullblip blip_red_skull.png "#ff6a6a"
skullblip blip_blue_skull.png "#6aa0ff"
