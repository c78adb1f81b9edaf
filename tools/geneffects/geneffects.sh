#!/bin/sh
# Generates the images of the effects with ImageMagick (Debian package
# imagemagick), procedurally from fixed seeds, so every run writes the same
# files:
#   packages/particles/scorch.png, blood.png, bullet.png   the decals
#   packages/particles/blob.png                            blob shadows
#   packages/particles/base.png, smoke.png, steam.png, flames.png,
#     ball1..3.png, flare.jpg, lightning.jpg, explosion.png, plasma.png,
#     spark.png, snow.png, muzzleflash1..3.jpg             the particles
#   packages/particles/lensflares.png                      lens flares
#   packages/textures/grass_blades.png                     grass blades
#   packages/textures/waterfall.jpg, water_dudv.jpg        water falls and
#                                                          refraction wobble
# How each is drawn decides its look:
#   - images loaded through "<grey>" are read for their brightness (and
#     alpha); the vertex colour tints them;
#   - scorch and blob blend by alpha: black with a soft alpha disc;
#   - blood darkens the world by its brightness (inverse modulate): white
#     splats on black, one variant in each 2 x 2 quarter;
#   - bullet multiplies the world by twice its brightness: grey 128 leaves
#     the world as it is, the hole is darker and its rim lighter;
#   - the .jpg particles are added: bright shapes on black.
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
parts="$root/packages/particles"
mkdir -p "$parts" "$root/packages/textures"

# 8-bit output without time stamps or other metadata: "out" names the next
# file and its format, "img" makes it from a convert command line.
img() { convert "$@" -depth 8 -strip -define png:exclude-chunk=date,time,tIME "$last"; }
out() { last="$2:$1"; }

# A radial profile: distance from the centre 0 at the middle to 1 at the
# edge of a size x size image, as a grey image in mpr:<name>.
radial() { # size name
    convert -size "$1x$1" radial-gradient:white-black "$work/$2.png"
}

# Tileable noise: random pixels blurred with wrap-around edges.
noise() { # size seed blur
    convert -size "$1" xc:gray50 -seed "$2" +noise Random -channel G -separate +channel \
        -virtual-pixel tile -blur "0x$3" -auto-level "$work/noise_$2.png"
}

radial 128 r128
radial 64 r64
noise 128x128 5 3
noise 128x128 6 6
noise 256x256 7 5
noise 256x256 8 2

# --- Decals --------------------------------------------------------------

# Scorch: black, alpha a ragged soft disc that is densest at the middle.
out "$parts/scorch.png" PNG32
convert "$work/r128.png" "$work/noise_5.png" -compose multiply -composite -level 5%,60% \
    -gamma 0.8 "$work/scorch_a.png"
img -size 128x128 xc:black "$work/scorch_a.png" -alpha off -compose copy_opacity -composite

# Blood: four splats, white on black, one per 64-pixel quarter; droplets
# around a blotch, each quarter with its own seed.
for q in 0 1 2 3; do
    convert -size 64x64 xc:black -fill white -seed $((40 + q)) \
        -draw "circle 32,32 32,$((16 + q * 2))" \
        -draw "circle $((14 + q * 5)),$((46 - q * 3)) $((14 + q * 5)),$((40 - q * 3))" \
        -draw "circle $((50 - q * 4)),$((18 + q * 6)) $((50 - q * 4)),$((14 + q * 6))" \
        -draw "circle $((44 + q)),$((50 - q * 2)) $((44 + q)),$((47 - q * 2))" \
        \( "$work/noise_6.png" -crop 64x64+$((q * 16))+$((q * 8)) +repage \) \
        -compose multiply -composite -blur 0x1.2 -level 20%,70% "$work/blood$q.png"
done
out "$parts/blood.png" PNG24
img "$work/blood0.png" "$work/blood1.png" +append \( "$work/blood2.png" "$work/blood3.png" +append \) -append \
    -colorspace gray -type truecolor

# Bullet hole: grey 128 ground, a dark core and a lighter rim.
out "$parts/bullet.png" PNG24
img -size 64x64 xc:gray50 -fill gray70 -draw "circle 32,32 32,16" -fill gray35 -draw "circle 32,32 32,20" \
    -fill gray8 -draw "circle 32,32 32,25" -blur 0x1.5 -type truecolor

# Blob shadow: black, alpha falling smoothly from the middle to 0 at the edge.
out "$parts/blob.png" PNG32
img -size 64x64 xc:black \( "$work/r64.png" -sigmoidal-contrast 4x40% \) -alpha off \
    -compose copy_opacity -composite

# --- Particles -----------------------------------------------------------

# Base: soft white disc fading out, alpha and brightness alike.
out "$parts/base.png" PNG32
convert "$work/r64.png" -gamma 0.7 "$work/base_a.png"
img -size 64x64 xc:white "$work/base_a.png" -alpha off -compose copy_opacity -composite

# Smoke and steam: puffs of noise under a soft disc, no hard edge anywhere.
puff() { # noise file level
    out "$2" PNG32
    convert "$work/r128.png" "$1" -compose multiply -composite -level "$3" "$work/puff_a.png"
    img "$1" -level 30%,100% "$work/puff_a.png" -alpha off -compose copy_opacity -composite
}
puff "$work/noise_5.png" "$parts/smoke.png" 0%,55%
puff "$work/noise_6.png" "$parts/steam.png" 0%,40%

# Flames: four flame tongues, one per 64-pixel quarter: a tall ellipse of
# light, noisy and warm, bright at the root.
for q in 0 1 2 3; do
    convert -size 64x64 xc:black -fill white \
        -draw "ellipse $((30 + q)),40 $((12 + q * 2)),$((22 + q)) 0,360" -blur 0x5 \
        \( "$work/noise_7.png" -crop 64x64+$((q * 40))+$((q * 24)) +repage \) -compose multiply -composite \
        -level 0%,55% "$work/flame$q.png"
done
convert "$work/flame0.png" "$work/flame1.png" +append \( "$work/flame2.png" "$work/flame3.png" +append \) -append \
    "$work/flames_a.png"
out "$parts/flames.png" PNG32
img "$work/flames_a.png" -fill "#ffb040" -tint 100 "$work/flames_a.png" -alpha off -compose copy_opacity -composite

# Three glowing balls: a hard core, a medium and a wide halo.
ball() { # file gamma core
    out "$1" PNG32
    convert "$work/r64.png" -gamma "$2" -fill white -draw "circle 32,32 32,$3" -blur 0x1 "$work/ball_a.png"
    img -size 64x64 xc:white "$work/ball_a.png" -alpha off -compose copy_opacity -composite
}
ball "$parts/ball1.png" 0.5 26
ball "$parts/ball2.png" 1.0 28
ball "$parts/ball3.png" 2.0 30

# Flare (beams): a bright horizontal band with dark edges, added to the scene.
out "$parts/flare.jpg" JPEG
img -size 16x64 gradient:black-white \( -size 16x64 gradient:white-black \) -compose multiply -composite \
    -level 0%,25% -gamma 1.5 -rotate 0 -resize 128x64\! -quality 92

# Lightning: a core line across the image (v across, u along) that stays
# the same at the left and right edges, so u can scroll.
out "$parts/lightning.jpg" JPEG
img -size 256x64 xc:black -fill white -draw "rectangle 0,29 255,34" -virtual-pixel tile -blur 0x4 \
    -fill white -draw "rectangle 0,31 255,32" \
    \( "$work/noise_8.png" -crop 256x64+0+0 +repage +level 55%,100% \) -compose multiply -composite \
    -level 0%,80% -quality 92

# Fireball spheres: tileable fiery noise; plasma is the same in blue.
out "$parts/explosion.png" PNG24
img "$work/noise_7.png" "$work/noise_8.png" -compose overlay -colorspace sRGB -composite -level 10%,90% -colorspace sRGB -type truecolor \
    +level-colors "#300800","#ffd060" -type truecolor
out "$parts/plasma.png" PNG24
img "$work/noise_8.png" "$work/noise_7.png" -compose overlay -colorspace sRGB -composite -level 10%,90% -colorspace sRGB -type truecolor \
    +level-colors "#000830","#a0d0ff" -type truecolor

# Spark: a four-pointed star with a bright centre.
out "$parts/spark.png" PNG32
convert -size 64x64 xc:black -fill white -draw "polygon 32,2 35,29 62,32 35,35 32,62 29,35 2,32 29,29" \
    -draw "circle 32,32 32,27" -blur 0x1.5 "$work/spark_a.png"
img -size 64x64 xc:white "$work/spark_a.png" -alpha off -compose copy_opacity -composite

# Snow: four six-armed flakes, one per 32-pixel quarter.
for q in 0 1 2 3; do
    a=$((q * 15))
    convert -size 32x32 xc:black -stroke white -strokewidth $((1 + q % 2)) \
        -draw "translate 16,16 rotate $a line -13,0 13,0 rotate 60 line -13,0 13,0 rotate 60 line -13,0 13,0" \
        -blur 0x0.6 "$work/snow$q.png"
done
convert "$work/snow0.png" "$work/snow1.png" +append \( "$work/snow2.png" "$work/snow3.png" +append \) -append \
    "$work/snow_a.png"
out "$parts/snow.png" PNG32
img -size 64x64 xc:white "$work/snow_a.png" -alpha off -compose copy_opacity -composite

# Muzzle flashes: three star bursts of 5, 6 and 8 points on black.
flash() { # file points seed
    n=$2
    pts=""
    i=0
    while [ $i -lt $((n * 2)) ]; do
        r=$((i % 2 == 0 ? 60 : 18))
        pts="$pts $(awk -v i=$i -v n=$n -v r=$r 'BEGIN { a = 3.14159265 * i / n; printf "%d,%d", 64 + r * cos(a), 64 + r * sin(a) }')"
        i=$((i + 1))
    done
    out "$1" JPEG
    img -size 128x128 xc:black -fill "#fff0c0" -draw "polygon$pts" -blur 0x3 \
        \( "$work/r128.png" -level 40%,100% \) -compose screen -composite -fill "#ffd080" -tint 90 -quality 92
}
flash "$parts/muzzleflash1.jpg" 5
flash "$parts/muzzleflash2.jpg" 6
flash "$parts/muzzleflash3.jpg" 8

# Lens flares: a 4 x 4 sheet of 64-pixel cells; cells 0..5 the flare shapes
# (ring, disc, soft disc, hexagon, halo, thin ring), cells 6..15 sparkle
# stars with 4 to 8 points.
cell() { convert -size 64x64 xc:black "$@"; }
cell -fill none -stroke white -strokewidth 5 -draw "circle 32,32 32,6" -blur 0x2 "$work/lf0.png"
cell -fill white -draw "circle 32,32 32,8" -blur 0x1 "$work/lf1.png"
convert "$work/r64.png" -gamma 0.6 "$work/lf2.png"
cell -fill white -draw "polygon 58,32 45,54 19,54 6,32 19,10 45,10" -blur 0x1.5 "$work/lf3.png"
convert "$work/r64.png" -gamma 2.5 "$work/lf4.png"
cell -fill none -stroke white -strokewidth 2 -draw "circle 32,32 32,4" -blur 0x1 "$work/lf5.png"
for c in 6 7 8 9 10 11 12 13 14 15; do
    n=$((4 + (c - 6) % 5))
    rot=$(((c - 6) * 17))
    pts=""
    i=0
    while [ $i -lt $((n * 2)) ]; do
        r=$((i % 2 == 0 ? 30 : 4))
        pts="$pts $(awk -v i=$i -v n=$n -v r=$r -v t=$rot 'BEGIN { a = 3.14159265 * i / n + t / 57.29578; printf "%d,%d", 32 + r * cos(a), 32 + r * sin(a) }')"
        i=$((i + 1))
    done
    cell -fill white -draw "polygon$pts" -blur 0x1 "$work/lf$c.png"
done
rows=""
for r in 0 1 2 3; do
    convert "$work/lf$((r * 4)).png" "$work/lf$((r * 4 + 1)).png" "$work/lf$((r * 4 + 2)).png" \
        "$work/lf$((r * 4 + 3)).png" +append "$work/lfrow$r.png"
    rows="$rows $work/lfrow$r.png"
done
out "$parts/lensflares.png" PNG24
img $rows -append -type truecolor

# --- Surfaces ------------------------------------------------------------

# Grass blades: vertical blades rooted at the bottom, transparent above and
# between them; the strip repeats across.
out "$root/packages/textures/grass_blades.png" PNG32
blades=""
i=0
while [ $i -lt 24 ]; do
    x=$(((i * 37) % 128 + 2))
    h=$((28 + (i * 13) % 30))
    lean=$(((i * 7) % 9 - 4))
    blades="$blades polygon $((x - 2)),63 $((x + 2)),63 $((x + lean)),$((63 - h))"
    i=$((i + 1))
done
img -size 128x64 xc:none -fill "#4f8a2c" -draw "$blades" \
    \( -size 128x64 gradient:"#a8d860"-"#2f5a18" \) -compose src_in -composite -background none -compose over -flatten

# Water fall: streaks running down that repeat in both directions.
out "$root/packages/textures/waterfall.jpg" JPEG
img "$work/noise_8.png" -virtual-pixel tile -motion-blur 0x24+90 -level 25%,75% -colorspace sRGB -type truecolor \
    +level-colors "#1c4860","#c8e8f0" -quality 90

# Refraction wobble (du, dv in red and green, 128 = none), tileable.
out "$root/packages/textures/water_dudv.jpg" JPEG
img "$work/noise_7.png" \( "$work/noise_8.png" \) \( -size 256x256 xc:gray50 \) -combine -set colorspace sRGB -type truecolor \
    -level 20%,80% -quality 92
