#!/bin/sh
# Writes the image corpus of the bitmap reader tests into the folder given:
# each image file made by ImageMagick, beside it ImageMagick's own decode of
# that file as raw 8-bit RGBA (<file>.rgba), and a manifest with one line per
# file: "<file> <width> <height> <mode>". The mode says how the test compares
# (exact; tga16: 5-bit channels; bmp555, bmp565: 5- and 6-bit channels;
# png16: 16-bit samples, whose reference is written with 16 bits; jpeg: the
# same inverse DCT; dxt: against the test's block decoder; refused: the
# reader must refuse the file). ImageMagick only
# tags a bottom-up TGA's orientation, so its decode is auto-oriented.
# Top-down BMPs are made from bottom-up ones by reversing the rows, since
# ImageMagick writes bottom-up only. RLE4 BMPs,
# which ImageMagick does not write, are built by the tests themselves.
set -eu
out=$1
mkdir -p "$out"
cd "$out"
: > manifest

W=37
H=23
convert -size ${W}x${H} xc: -channel R -fx 'i/w' -channel G -fx 'j/h' -channel B -fx '((i*j)%7)/7' +channel src.png
convert src.png -alpha set -channel A -fx '((i+j)%5)/4' +channel srca.png
# Power-of-two source for DDS (block formats need whole blocks).
convert -size 32x16 xc: -channel R -fx 'i/w' -channel G -fx 'j/h' -channel B -fx '((i*j)%7)/7' +channel \
    -alpha set -channel A -fx '((i+j)%5)/4' +channel src32.png

add() {  # file mode [ImageMagick read options]
    file=$1
    mode=$2
    shift 2
    depth=8
    [ "$mode" = png16 ] && depth=16
    convert "$@" "$file" -auto-orient -depth $depth -endian MSB rgba:"$file.rgba"
    size=$(identify -format '%w %h' "$file[0]")
    echo "$file $size $mode" >> manifest
}

# TGA
convert src.png -type TrueColor tga24.tga;                        add tga24.tga exact
convert src.png -type TrueColor -orient TopLeft tga24top.tga;     add tga24top.tga exact
convert src.png -type TrueColor -compress RLE tga24rle.tga;       add tga24rle.tga exact
convert srca.png -type TrueColorAlpha tga32.tga;                  add tga32.tga exact
convert srca.png -type TrueColorAlpha -compress RLE -orient TopLeft tga32rletop.tga; add tga32rletop.tga exact
convert src.png -depth 5 tga16.tga;                               add tga16.tga tga16
convert src.png -depth 5 -compress RLE tga16rle.tga;              add tga16rle.tga tga16
# Images of 8 bits per pixel (greyscale, colour-mapped) are refused.
convert src.png -type Grayscale tga8grey.tga;                     add tga8grey.tga refused
convert src.png -type Grayscale -compress RLE tga8greyrle.tga;    add tga8greyrle.tga refused
convert src.png -type Palette tga8map.tga;                        add tga8map.tga refused
convert src.png -type Palette -compress RLE tga8maprle.tga;       add tga8maprle.tga refused

# BMP
convert src.png -type Bilevel BMP3:bmp1.bmp;                      add bmp1.bmp exact
convert src.png -colors 16 -type Palette -compress None BMP3:bmp4.bmp; add bmp4.bmp exact
convert src.png -type Palette -compress None BMP3:bmp8.bmp;       add bmp8.bmp exact
convert src.png -type Palette -compress RLE BMP3:bmp8rle.bmp;     add bmp8rle.bmp exact
convert src.png -define bmp:subtype=RGB565 bmp16_565.bmp;         add bmp16_565.bmp bmp565
convert src.png -define bmp:subtype=RGB555 bmp16_555.bmp;         add bmp16_555.bmp bmp555
convert src.png -type TrueColor BMP3:bmp24.bmp;                   add bmp24.bmp exact
convert srca.png -type TrueColorAlpha BMP:bmp32.bmp;              add bmp32.bmp exact
convert src.png -type TrueColor BMP3:bmp24top.bmp
python3 - bmp24top.bmp <<'PY'
import struct, sys
p = sys.argv[1]
d = bytearray(open(p, 'rb').read())
off = struct.unpack_from('<I', d, 10)[0]
w, h = struct.unpack_from('<ii', d, 18)
row = (w * 3 + 3) // 4 * 4
rows = [d[off + r * row: off + (r + 1) * row] for r in range(h)]
d[off: off + row * h] = b''.join(reversed(rows))
struct.pack_into('<i', d, 22, -h)
open(p, 'wb').write(d)
PY
add bmp24top.bmp exact

# The compression field and the colours-used field as the reader takes
# them, on copies of the files above whose pixels and reference stay those
# of the original: a 4-bit palette holds 16 entries whatever colours-used
# says, 1- and 24-bit rows are read whatever the compression says, and any
# compression of an 8-bit image is RLE8.
patch() {  # source copy offset value(u32)
    python3 - "$1" "$2" "$3" "$4" <<'PY'
import struct, sys
src, dst, at, value = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
d = bytearray(open(src, 'rb').read())
struct.pack_into('<I', d, at, value)
open(dst, 'wb').write(d)
PY
    cp "$1.rgba" "$2.rgba"
    echo "$2 $(identify -format '%w %h' "$1[0]") exact" >> manifest
}
patch bmp4.bmp bmp4used2.bmp 46 2
patch bmp1.bmp bmp1comp2.bmp 30 2
patch bmp24.bmp bmp24comp1.bmp 30 1
patch bmp8rle.bmp bmp8rlecomp2.bmp 30 2

# DDS
convert src32.png -define dds:compression=dxt1 -define dds:mipmaps=3 dxt1.dds; add dxt1.dds dxt
# ImageMagick writes no DXT3: its DXT5 file with each block's alpha replaced
# by explicit 4-bit alpha of a fixed pattern, then decoded by ImageMagick.
convert src32.png -define dds:compression=dxt5 -define dds:mipmaps=0 dxt3.dds
python3 - dxt3.dds <<'PY'
import sys
p = sys.argv[1]
d = bytearray(open(p, 'rb').read())
d[84:88] = b'DXT3'
for b, at in enumerate(range(128, len(d) - 15, 16)):
    d[at:at + 8] = bytes(((b * 7 + i * 37) & 0xFF) for i in range(8))
open(p, 'wb').write(d)
PY
add dxt3.dds dxt
convert src32.png -define dds:compression=dxt5 -define dds:mipmaps=4 dxt5.dds; add dxt5.dds dxt
convert src32.png -define dds:compression=none -define dds:mipmaps=2 plain.dds; add plain.dds exact

# PNG
convert src.png -type Palette PNG8:png_palette.png;               add png_palette.png exact
convert src.png -type Grayscale -depth 8 png_grey.png;            add png_grey.png exact
convert src.png -type Grayscale -depth 16 png_grey16.png;         add png_grey16.png png16
convert src.png -type Bilevel png_grey1.png;                      add png_grey1.png exact
convert srca.png -type GrayscaleAlpha -depth 8 png_greyalpha.png; add png_greyalpha.png exact
convert srca.png -depth 16 PNG64:png_rgba16.png;                  add png_rgba16.png png16
convert srca.png -depth 8 -interlace PNG png_interlaced.png;      add png_interlaced.png exact

# JPEG (ImageMagick decodes with the same inverse DCT as the reader)
convert src.png -quality 90 jpeg_baseline.jpg;                    add jpeg_baseline.jpg jpeg -define jpeg:dct-method=float
convert src.png -quality 90 -interlace Plane jpeg_progressive.jpeg; add jpeg_progressive.jpeg jpeg -define jpeg:dct-method=float
convert src.png -type Grayscale -quality 90 jpeg_grey.jpg;        add jpeg_grey.jpg jpeg -define jpeg:dct-method=float
