#!/bin/sh
# Generates the 3D GUI's images with ImageMagick (Debian package imagemagick):
#   data/guiskin.png      the window and tab skin
#   data/guioverlay.png   the frame laid over overlaid icons and previews
#   data/guislider.png    bars and slider tracks
#   data/guicursor.png    the GUI's mouse cursor
#   packages/icons/*.jpg  the icons of the menus, the server browser and the scoreboard
#
# The skin is read as 1024 x 512 skin units cut into 28 records; the image
# is half that size (512 x 256 pixels, so below the size at which textures
# are compressed): every record edge below is in pixels, half its skin
# coordinate. Across: 22 46 74 210 238 274 302 430 458 492; down: 14 42 68
# 86 96 112 208 222 234. Records that stretch repeat their pixels, so each
# stretched span is uniform along its stretch direction:
#   window     x 22..492, y 68..234: a rounded plate whose top band
#              (y 68..86) is the title bar; the plate's top edge is the line
#              at y 86, where boxes fitted with the skin begin; corners
#              within x 22..46 and 458..492, y 68..112 and 208..234.
#   bar        y 68..86 is the same title bar at every x of 46..458, and
#              y 86..96 the same plate, so the header strip (x 238..274)
#              and the bottoms of both tab kinds (x 46..238, 274..458) join
#              the window's top seamlessly.
#   tabs       selected x 46..238, other x 274..458, y 14..68 above the bar:
#              rounded tops with corners inside x 46..74 / 210..238 and
#              274..302 / 430..458, straight sides down to the bar.
# Output is the same on every run (no dates or other metadata).
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$root/data" "$root/packages/icons"

png() { convert "$@" -depth 8 -strip -define png:exclude-chunk=date,time,tIME "PNG32:$out"; }

gold="#c9a25a"
pale="#f2d49a"
plate="rgba(16,28,44,0.88)"

# Skin: the tabs above y 68; the window plate from y 68, its top band the
# title bar (a vertical gradient), a line under the bar, a gold outline.
# The title bar is drawn row by row: a vertical gradient from #6a5230 to
# #2e2314, its two top corners rounded with radius 10.
set --
y=68
while [ $y -lt 86 ]; do
    row=$(awk -v y=$y 'BEGIN {
        t = (y - 68) / 17; d = y < 78 ? 78 - y : 0; inset = 10 - sqrt(100 - d * d);
        printf "rgba(%d,%d,%d,0.92)|line %.1f,%d %.1f,%d", 106 - 60 * t, 82 - 47 * t, 48 - 28 * t, 30 + inset, y, 480 - inset, y }')
    set -- "$@" -fill "${row%%|*}" -draw "${row#*|}"
    y=$((y + 1))
done
out="$root/data/guiskin.png"
png -size 512x256 xc:none \
    \( -size 512x68 xc:none \
       -fill "rgba(58,80,108,0.95)" -stroke "$gold" -strokewidth 2 -draw "roundrectangle 52,18 232,90 10,10" \
       -fill "rgba(24,34,48,0.92)" -stroke "#7d6a48" -strokewidth 2 -draw "roundrectangle 280,22 452,90 10,10" \
    \) -geometry +0+0 -composite \
    -stroke none "$@" -fill "$plate" -draw "path 'M 30,86 L 480,86 L 480,216 A 10,10 0 0 1 470,226 L 40,226 A 10,10 0 0 1 30,216 Z'" \
    -fill none -stroke "$gold" -strokewidth 2 -draw "roundrectangle 30,68 480,226 10,10" \
    -stroke "$pale" -strokewidth 1 -draw "line 31,86 479,86"

# Overlay: a square gold frame with a transparent inside.
out="$root/data/guioverlay.png"
png -size 64x64 xc:none -fill none \
    -stroke "#0b1520" -strokewidth 6 -draw "rectangle 3,3 60,60" \
    -stroke "$gold" -strokewidth 3 -draw "rectangle 3,3 60,60" \
    -stroke "$pale" -strokewidth 1 -draw "rectangle 6,6 57,57"

# Bar: the image runs along the bar from top to bottom (drawn turned a
# quarter in rows of items); across it a rounded profile, pale in the middle.
out="$root/data/guislider.png"
png -size 32x64 xc:"$pale" \( -size 32x64 xc:"#7a5a2c" \) \
    \( -size 32x64 xc: -fx "abs(i - 15.5) / 15.5" \) -composite \
    \( -size 32x64 xc: -fx "i < 2 || i > 29 ? 0 : 1" \) -alpha off -compose copy_opacity -composite +repage

# Cursor: an arrow with its point at the top left (the hot spot), white
# with a dark outline, on transparent ground.
out="$root/data/guicursor.png"
png -size 64x64 xc:none -fill white -stroke "#0b1520" -strokewidth 3 \
    -draw "polygon 3,3 3,50 15,39 24,58 32,54 23,36 39,36"

# Icons: 64 x 64 JPEG on the panel's own dark blue.
icon() { # name draw-arguments...
    name=$1; shift
    convert -size 64x64 xc:"#101c2c" "$@" -strip -quality 92 "$root/packages/icons/$name.jpg"
}
icon menu -fill "$pale" -stroke none -draw "roundrectangle 12,14 52,22 3,3" \
    -draw "roundrectangle 12,28 52,36 3,3" -draw "roundrectangle 12,42 52,50 3,3"
icon action -fill "$pale" -stroke "$gold" -strokewidth 2 -draw "polygon 18,12 52,32 18,52"
icon info -fill none -stroke "$pale" -strokewidth 4 -draw "circle 32,32 32,8" \
    -fill "$pale" -stroke none -draw "circle 32,19 32,15" -draw "roundrectangle 28,26 36,48 2,2"
icon checkbox_off -fill none -stroke "$pale" -strokewidth 4 -draw "roundrectangle 10,10 54,54 6,6"
icon checkbox_on -fill none -stroke "$pale" -strokewidth 4 -draw "roundrectangle 10,10 54,54 6,6" \
    -stroke "#7fe07f" -strokewidth 7 -draw "polyline 18,33 28,43 46,20"
icon radio_off -fill none -stroke "$pale" -strokewidth 4 -draw "circle 32,32 32,9"
icon radio_on -fill none -stroke "$pale" -strokewidth 4 -draw "circle 32,32 32,9" \
    -fill "#7fe07f" -stroke none -draw "circle 32,32 32,19"

# Server-browser icons: a server box of two drive bays; open servers plain,
# locked ones with a padlock, private ones with a closed bar, full ones red,
# unknown ones greyed. The scoreboard's spectator icon is an eye.
servericon() { # name fill draw-arguments...
    name=$1; fill=$2; shift 2
    icon "$name" -fill "$fill" -stroke "$pale" -strokewidth 2 -draw "roundrectangle 10,12 54,52 5,5" \
        -stroke "#101c2c" -strokewidth 3 -draw "line 14,32 50,32" "$@"
}
servericon server "#3a5a7a" -fill "#7fe07f" -stroke none -draw "circle 44,22 44,19" -draw "circle 44,42 44,39"
servericon serverlock "#3a5a7a" -fill none -stroke "$gold" -strokewidth 4 -draw "arc 30,30 50,50 180,360" \
    -fill "$gold" -stroke "#101c2c" -strokewidth 2 -draw "roundrectangle 27,38 53,58 3,3"
servericon serverpriv "#3a5a7a" -fill "#e04040" -stroke "#101c2c" -strokewidth 2 -draw "circle 42,44 42,30" \
    -fill "$pale" -stroke none -draw "rectangle 33,41 51,47"
servericon serverfull "#a03030" -fill "#ffb0a0" -stroke none -draw "circle 44,22 44,19" -draw "circle 44,42 44,39"
servericon serverunk "#404850" -fill "#808890" -stroke none -draw "circle 44,22 44,19" -draw "circle 44,42 44,39"
icon spectator -fill "$pale" -stroke none -draw "ellipse 32,32 26,15 0,360" \
    -fill "#3a5a7a" -draw "circle 32,32 32,21" -fill "#101c2c" -draw "circle 32,32 32,26"

# Player icons of the five player-model rows, each plain, blue and red: a
# head of the row's own shape on the panel's ground, tinted by team.
playericons() { # row-name draw-arguments...
    row=$1; shift
    for team in plain blue red; do
        case $team in
            plain) skin="#c8b48a"; file=$row ;;
            blue) skin="#5a8ae0"; file=${row}_blue ;;
            red) skin="#e05a5a"; file=${row}_red ;;
        esac
        icon "$file" -fill "$skin" -stroke "$pale" -strokewidth 2 "$@" \
            -fill "#101c2c" -stroke none -draw "circle 25,30 25,26" -draw "circle 39,30 39,26"
    done
}
playericons mrfixit -draw "circle 32,34 32,12" -draw "rectangle 22,52 42,60"
playericons snoutx10k -draw "roundrectangle 14,14 50,50 10,10" -draw "roundrectangle 24,40 40,58 6,6"
playericons ogro -draw "polygon 14,14 22,24 42,24 50,14 50,56 14,56"
playericons inky -draw "ellipse 32,36 22,20 0,360" -draw "polygon 12,52 20,44 26,56 32,44 38,56 44,44 52,52"
playericons captaincannon -draw "circle 32,38 32,18" -draw "rectangle 14,14 50,22" -draw "rectangle 22,6 42,16"
