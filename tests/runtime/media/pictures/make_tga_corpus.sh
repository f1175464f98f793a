#!/bin/sh
# Writes the TGA corpus of the picture reader tests into the folder given:
# each file made by ImageMagick, beside it ImageMagick's own decode as raw
# 8-bit RGBA (<file>.rgba, rows from the top), and a manifest with one line
# per file: "<file> <width> <height>". ImageMagick only tags a bottom-up
# TGA's orientation, so its decode is auto-oriented. Files the tests build
# byte by byte are decoded by `decode` (second form) after they are written.
set -eu
if [ "$1" = decode ]; then
    convert "$2" -auto-orient -depth 8 rgba:"$2.rgba"
    exit 0
fi
out=$1
mkdir -p "$out"
cd "$out"
: > manifest

W=37
H=23
convert -size ${W}x${H} xc: -channel R -fx 'i/w' -channel G -fx 'j/h' -channel B -fx '((i*j)%7)/7' +channel src.png
convert src.png -alpha set -channel A -fx '((i+j)%5)/4' +channel srca.png
# Long runs of one colour, so that the run-length coder makes run packets.
convert -size ${W}x${H} xc:'#3366cc' -fill '#cc9933' -draw 'rectangle 5,3 30,15' flat.png

add() {  # file
    convert "$1" -auto-orient -depth 8 rgba:"$1.rgba"
    echo "$1 $(identify -format '%w %h' "$1")" >> manifest
}

convert src.png -type TrueColor tga24.tga;                                  add tga24.tga
convert src.png -type TrueColor -orient TopLeft tga24top.tga;               add tga24top.tga
convert src.png -type TrueColor -compress RLE tga24rle.tga;                 add tga24rle.tga
convert flat.png -type TrueColor -compress RLE tga24flatrle.tga;            add tga24flatrle.tga
convert srca.png -type TrueColorAlpha tga32.tga;                            add tga32.tga
convert srca.png -type TrueColorAlpha -orient TopLeft tga32top.tga;         add tga32top.tga
convert srca.png -type TrueColorAlpha -compress RLE -orient TopLeft tga32rletop.tga; add tga32rletop.tga
convert srca.png -type TrueColorAlpha -compress RLE tga32rle.tga;           add tga32rle.tga
# The comment goes into the image ID field.
convert src.png -type TrueColor -set comment 'picture of the test' tga24id.tga; add tga24id.tga
# Refused with their messages (no decode needed).
convert src.png -depth 5 tga16.tga
convert src.png -type Grayscale tga8grey.tga
