#!/bin/sh
# Renders the program's pictures from the SVG sources kept here (and the icon's own
# source, ../icons/linetick.svg). Run it after changing a source, then commit the PNGs;
# the build uses the PNGs only. Needs rsvg-convert (librsvg2-bin) and the DejaVu fonts.
set -eu
cd "$(dirname "$0")"
images=../images
icons=../icons

for band in top_band bottom_band left_band right_band notice; do
    rsvg-convert "$band.svg" -o "$images/$band.png"
done

# The image buttons share one drawing per state; only the word differs.
for word in File Hide Help; do
    name=$(echo "$word" | tr 'A-Z' 'a-z')
    for state in off on; do
        sed "s/@LABEL@/$word/g" "button_$state.svg" | rsvg-convert -o "$images/${name}_$state.png"
    done
done

# The icon: its own small drawing at 16 pixels, the full dial from 32 up.
rsvg-convert -w 16 -h 16 linetick-16.svg -o "$icons/linetick-16.png"
for size in 32 48 64 128; do
    rsvg-convert -w "$size" -h "$size" "$icons/linetick.svg" -o "$icons/linetick-$size.png"
done
