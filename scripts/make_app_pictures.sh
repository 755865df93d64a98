#!/bin/sh
# Makes the desktop program's own pictures with ImageMagick, into src/app/resources:
#  background.jpg  the tile behind the child windows: soft clouds over a fine grain, grey (the
#                  program tints it), seamless because both noises are blurred with wrap-around;
#  toolbar.png     the main tool bar's fallback images (used when the desktop's icon theme has no
#                  icon for a button): one strip of 16 x 15 images in the tool bar's button order.
set -eu
resources=$(cd "$(dirname "$0")/.." && pwd)/src/app/resources
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

convert -size 128x128 xc: -seed 7 +noise Random -channel G -separate +channel \
        -virtual-pixel tile -blur 0x6 -auto-level \
        \( -size 128x128 xc: -seed 11 +noise Random -channel R -separate +channel \
           -virtual-pixel tile -blur 0x0.8 -auto-level \) \
        -compose blend -define compose:args=25 -composite -auto-level +level 45%,80% \
        -colorspace Gray -type TrueColor -quality 85 -sampling-factor 1x1 -strip "$resources/background.jpg"

out=$resources/toolbar.png

n=0
icon() {  # icon DRAW-ARGUMENTS...: one 16 x 15 image on a transparent ground
    n=$((n + 1))
    convert -size 16x15 xc:none -strokewidth 1 "$@" "$work/$(printf %02d $n).png"
}
lens() {  # lens DRAW-ARGUMENTS...: the magnifier of the zoom buttons, then what goes in it
    icon -stroke '#303030' -fill '#dbeefc' -draw 'circle 6,6 6,1' -strokewidth 2 \
         -draw 'line 10,10 14,14' -strokewidth 1 -stroke '#103080' "$@"
}

icon -stroke '#404040' -fill white -draw 'polygon 3,1 10,1 13,4 13,13 3,13' \
     -fill none -draw 'polyline 10,1 10,4 13,4'                                    # New
icon -stroke '#7a5a10' -fill '#e8c050' -draw 'polygon 1,3 5,3 6,4 13,4 13,13 1,13' \
     -fill '#f6dc80' -draw 'polygon 3,7 15,7 13,13 1,13'                            # Open
icon -stroke '#203060' -fill '#4060b0' -draw 'rectangle 1,1 14,13' \
     -fill white -draw 'rectangle 4,1 11,6' -fill '#c0c0c0' -draw 'rectangle 4,9 11,13' # Save
icon -stroke '#404040' -fill white -draw 'rectangle 4,1 11,6' \
     -fill '#b0b0b0' -draw 'rectangle 1,6 14,11' -fill white -draw 'rectangle 4,10 11,14' # Print
icon -stroke '#404040' -fill '#a0a0a0' -draw 'rectangle 1,7 14,12' \
     -fill '#d0d0d0' -draw 'polygon 1,7 3,3 14,3 14,7' -stroke '#20c040' -draw 'line 3,10 12,10' # Acquire
icon -stroke '#303030' -fill none -draw 'line 5,9 11,1' -draw 'line 10,9 4,1' \
     -stroke '#c02020' -draw 'circle 4,11 4,13' -draw 'circle 11,11 11,13'         # Cut
icon -stroke '#404040' -fill white -draw 'rectangle 1,1 8,10' -draw 'rectangle 6,4 13,13' # Copy
icon -stroke '#604010' -fill '#c08a40' -draw 'rectangle 2,2 11,13' \
     -fill '#e0e0e0' -draw 'rectangle 5,1 8,3' -stroke '#404040' -fill white -draw 'rectangle 7,6 14,14' # Paste
icon -stroke '#2050b0' -strokewidth 2 -fill none -draw "path 'M 13,12 C 14,6 9,3 5,6'" \
     -stroke none -fill '#2050b0' -draw 'polygon 1,7 7,2 7,10'                      # Undo
icon -stroke '#2050b0' -strokewidth 2 -fill none -draw "path 'M 2,12 C 1,6 6,3 10,6'" \
     -stroke none -fill '#2050b0' -draw 'polygon 14,7 8,2 8,10'                     # Redo
lens -draw 'line 4,6 8,6' -draw 'line 6,4 6,8'                                    # Zoom In
icon -fill '#103080' -stroke none -font DejaVu-Sans-Bold -pointsize 9 -gravity center -draw "text 0,0 '1:1'" # Normal Viewing
lens -draw 'line 4,6 8,6'                                                         # Zoom Out
icon -stroke '#303030' -fill '#303030' -draw 'line 7,2 7,12' -draw 'line 2,7 12,7' \
     -draw 'polygon 7,0 5,3 9,3' -draw 'polygon 7,14 5,11 9,11' \
     -draw 'polygon 0,7 3,5 3,9' -draw 'polygon 14,7 11,5 11,9'                     # Move
icon -stroke '#303030' -fill none -draw 'stroke-dasharray 2 2 rectangle 1,2 14,12' \
     -draw 'line 9,8 14,14'                    # Select
icon -stroke '#303030' -fill none -draw 'stroke-dasharray 1 1 rectangle 3,3 12,11' \
     -stroke none -fill '#303030' -draw 'rectangle 1,1 3,3' \
     -draw 'rectangle 12,1 14,3' -draw 'rectangle 1,11 3,13' -draw 'rectangle 12,11 14,13' # Tracker
lens                                                                              # Zoom
icon -fill '#202020' -stroke none -font DejaVu-Serif-Bold -pointsize 14 -gravity center -draw "text 0,0 'A'" # Text
icon -stroke none -fill '#3060c0' -draw 'rectangle 1,9 3,14' -draw 'rectangle 5,4 7,14' \
     -draw 'rectangle 9,1 11,14' -draw 'rectangle 13,7 15,14'                       # Histogram
icon -stroke '#404040' -fill '#e03030' -draw 'rectangle 1,1 7,7' -fill '#30a030' -draw 'rectangle 8,1 14,7' \
     -fill '#3050e0' -draw 'rectangle 1,7 7,13' -fill '#f0d020' -draw 'rectangle 8,7 14,13' # Palette
icon -stroke '#505050' -strokewidth 3 -fill none -draw 'stroke-dasharray 2 2 circle 7,7 7,2' \
     -strokewidth 1 -fill '#c0c0c0' -draw 'circle 7,7 7,4'   # Options
icon -stroke '#103080' -fill '#3070d0' -draw 'circle 7,7 7,0' -stroke none -fill white \
     -font DejaVu-Sans-Bold -pointsize 11 -gravity center -draw "text 0,0 '?'"   # About

convert "$work"/*.png +append -strip "PNG32:$out"
echo "$out: $n images"
