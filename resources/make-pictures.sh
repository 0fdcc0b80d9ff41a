#!/usr/bin/env bash
# Draws the settings button's two pictures and the logo with ImageMagick.
# The PNGs are committed; run this only to change them.
set -euo pipefail
cd "$(dirname "$0")"

# Two rows, each a disc beside a bar whose outer end is rounded and whose end
# next to the disc is cut in a concave curve; upper disc left, lower disc right.
icon()
{
    local colour=$1 out=$2
    convert -size 512x512 xc:none -fill "$colour" \
        -draw "roundrectangle 150,136 476,196 30,30" \
        -draw "roundrectangle 36,316 362,376 30,30" \
        \( -size 512x512 xc:none -fill black \
           -draw "circle 112,166 112,264" \
           -draw "circle 400,346 400,444" \) \
        -compose DstOut -composite \
        -compose Over -fill "$colour" \
        -draw "circle 112,166 112,232" \
        -draw "circle 400,346 400,412" \
        -define png:color-type=6 "$out"
}

icon "rgb(255,255,255)" settingsUnselected.png
icon "rgb(40,40,40)" settingsSelected.png

# The logo: a light-blue ring around a stylised clock hand, 60 x 60.
convert -size 60x60 xc:none \
    -fill none -stroke "rgb(173,216,230)" -strokewidth 4 -draw "circle 30,30 30,5" \
    -stroke "rgb(144,238,144)" -strokewidth 4 -draw "line 30,30 30,13" -draw "line 30,30 42,36" \
    -fill "rgb(173,216,230)" -stroke none -draw "circle 30,30 30,34" \
    -depth 8 -define png:color-type=6 VYKlogo.png
