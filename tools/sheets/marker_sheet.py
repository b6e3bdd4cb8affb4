#!/usr/bin/env python3
"""Writes the printable marker sheet: the marker at the width the settings file claims,
a ruler to check the print, and a line of instructions, as a PNG and as a one-page A4 PDF.

    marker_sheet.py --marker data/markers/quorvel.png --ini data/Quorvel.ini \
                    --png out/marker.png --pdf out/marker.pdf

A marker printed at another size scales every position the tool sends, so the sheet is
drawn on a grid of whole pixels per millimetre and the PDF places that image at exactly
its physical size. The width comes from [MARKER] width of the settings file, the one
place the user sees it.

Needs Debian's python3-pil, img2pdf and fonts-dejavu-core (run it with /usr/bin/python3).
"""

import argparse
import configparser
import sys

import img2pdf
from PIL import Image, ImageDraw, ImageFont

PX_PER_MM = 25.6                  # 650.24 dpi: 80 mm of marker is 2048 whole pixels
SHEET_MM = (200, 280)             # the image, centred on an A4 page with 5 mm / 8.5 mm margins
A4_MM = (210, 297)
RULER_MM = 100
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"


def px(mm):
    return int(round(mm * PX_PER_MM))


def marker_width_mm(ini_path):
    """[MARKER] width as the tool reads it: the leading number of the value."""
    parser = configparser.ConfigParser(strict=False, interpolation=None)
    if not parser.read(ini_path):
        raise SystemExit(f"marker_sheet: cannot read {ini_path}")
    section = next((s for s in parser.sections() if s.lower() == "marker"), None)
    value = parser[section].get("width", "") if section else ""
    number = ""
    for ch in value.strip().strip('"'):
        if ch.isdigit() or ch in ".+-eE":
            number += ch
        else:
            break
    try:
        width = float(number)
    except ValueError:
        raise SystemExit(f"marker_sheet: {ini_path} has no usable [MARKER] width ({value!r})")
    if not 10 <= width <= 180:
        raise SystemExit(f"marker_sheet: a width of {width} mm does not fit on the sheet")
    return width


def draw_ruler(draw, left, top, font):
    """A 100 mm line with ticks every millimetre, longer ones every 5 and 10 mm."""
    thick = px(0.3)
    draw.rectangle([left, top, left + px(RULER_MM), top + thick - 1], fill=0)
    for mm in range(RULER_MM + 1):
        x = left + px(mm)
        length = px(6) if mm % 10 == 0 else px(4) if mm % 5 == 0 else px(2.5)
        draw.rectangle([x - thick // 2, top, x - thick // 2 + thick - 1, top + length], fill=0)
        if mm % 10 == 0:
            label = str(mm // 10)
            w = draw.textlength(label, font=font)
            draw.text((x - w / 2, top + px(7)), label, font=font, fill=0)
    draw.text((left + px(RULER_MM) + px(4), top + px(7)), "cm", font=font, fill=0)


def make_sheet(marker_path, width_mm):
    marker = Image.open(marker_path).convert("L")
    side = px(width_mm)
    marker = marker.resize((side, side), Image.NEAREST)

    sheet = Image.new("L", (px(SHEET_MM[0]), px(SHEET_MM[1])), 255)
    draw = ImageDraw.Draw(sheet)
    title = ImageFont.truetype(FONT_BOLD, px(5))
    body = ImageFont.truetype(FONT, px(3.6))
    small = ImageFont.truetype(FONT, px(3))

    def centred(y, text, font):
        w = draw.textlength(text, font=font)
        draw.text(((sheet.width - w) / 2, y), text, font=font, fill=0)

    centred(px(8), "Quorvel marker", title)
    centred(px(18), "Print at actual size (100 %, no \"fit to page\").", body)

    top = px(34)
    left = (sheet.width - side) // 2
    sheet.paste(marker, (left, top))
    # Corner marks 10 mm outside the square show how much white to leave when cutting.
    margin, mark = px(10), px(4)
    for cx, cy, dx, dy in ((left - margin, top - margin, 1, 1),
                           (left + side + margin, top - margin, -1, 1),
                           (left - margin, top + side + margin, 1, -1),
                           (left + side + margin, top + side + margin, -1, -1)):
        draw.line([(cx, cy), (cx + dx * mark, cy)], fill=128, width=px(0.2))
        draw.line([(cx, cy), (cx, cy + dy * mark)], fill=128, width=px(0.2))

    y = top + side + margin + px(10)
    centred(y, f"The black square must measure {width_mm:g} mm on each side:", body)
    centred(y + px(6), "that is the [MARKER] width in Quorvel.ini.", body)
    centred(y + px(12), "Leave the white margin around it when you cut it out.", body)

    ruler_top = y + px(26)
    draw_ruler(draw, (sheet.width - px(RULER_MM)) // 2, ruler_top, small)
    centred(ruler_top + px(14), f"This line must measure exactly {RULER_MM} mm. "
            "If it does not, print again with scaling off.", small)
    return sheet


def write_pdf(sheet_png, pdf_path):
    mm = img2pdf.mm_to_pt
    layout = img2pdf.get_layout_fun(pagesize=(mm(A4_MM[0]), mm(A4_MM[1])),
                                    imgsize=((img2pdf.ImgSize.abs, mm(SHEET_MM[0])),
                                             (img2pdf.ImgSize.abs, mm(SHEET_MM[1]))))
    with open(pdf_path, "wb") as f:
        # No date and img2pdf's own writer (the other one adds a random file id) keep
        # the file the same from build to build.
        f.write(img2pdf.convert(sheet_png, layout_fun=layout, nodate=True,
                                engine=img2pdf.Engine.internal,
                                title="Quorvel marker", producer="Quorvel"))


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--marker", required=True, help="the marker image (the black square only)")
    ap.add_argument("--ini", required=True, help="Quorvel.ini, for [MARKER] width")
    ap.add_argument("--png", required=True)
    ap.add_argument("--pdf", required=True)
    args = ap.parse_args(argv)
    width = marker_width_mm(args.ini)
    sheet = make_sheet(args.marker, width)
    dpi = PX_PER_MM * 25.4
    sheet.save(args.png, dpi=(dpi, dpi), optimize=True)
    write_pdf(args.png, args.pdf)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
