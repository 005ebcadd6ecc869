#!/usr/bin/env python3
"""Makes the built-in XPM images of the toolkit and writes them as C++ sources.

    python3 toolkit/images/make_images.py

writes toolkit/images/text_logo.cpp and toolkit/images/cursor_arrow.cpp next to this
script. Only the Python standard library is used, and the output is the same on every
run, so the sources can be regenerated and compared.

The title logo (378 x 30, 283 colours, 2 characters per pixel) shows the product name in
a small stroke font of our own: every glyph is a set of lines and elliptic arcs, drawn
with round ends and anti-aliased by the distance of each pixel centre from the strokes.
The two cursor images (24 x 24) are an arrow with its tip at (0, 0): a two-colour mask
and a red-shaded colour image with a black outline on a transparent ground.
"""

import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# Characters that may appear in XPM pixel codes: printable ASCII without the quote and the
# backslash, which would need escaping in a C string.
CODE_CHARS = [chr(c) for c in range(32, 127) if chr(c) not in '"\\']

# ---------------------------------------------------------------------------------------
# The stroke font. Units: the capital height is 10, the baseline y = 10, the x-height
# top y = 3, descenders reach y = 13.5; y grows downwards. Arcs take their angles in
# degrees counted counter-clockwise from the positive x axis, as on paper.


def line(*points):
    return [tuple(p) for p in points]


def arc(cx, cy, rx, ry, start, end, step=4.0):
    count = max(2, int(abs(end - start) / step) + 1)
    out = []
    for i in range(count + 1):
        a = math.radians(start + (end - start) * i / count)
        out.append((cx + rx * math.cos(a), cy - ry * math.sin(a)))
    return out


def bowl():  # the round part of a, g and o
    return arc(3.5, 6.5, 3.5, 3.5, 0, 360)


# Each glyph: (advance width, list of polylines).
GLYPHS = {
    "V": (7.4, [line((0, 0), (3.7, 10), (7.4, 0))]),
    "e": (7.0, [line((0.05, 6.5), (6.95, 6.5)), arc(3.5, 6.5, 3.5, 3.5, 0, 318)]),
    "l": (0.0, [line((0, -0.6), (0, 10))]),
    "g": (7.0, [bowl(), line((7, 3), (7, 11)), arc(3.5, 11, 3.5, 2.4, 0, -155)]),
    "a": (7.0, [bowl(), line((7, 3), (7, 10))]),
    "t": (4.4, [line((1.6, 0.6), (1.6, 8.2)), arc(3.8, 8.2, 2.2, 1.8, 180, 292), line((0, 3), (4.2, 3))]),
    "-": (3.6, [line((0, 6.3), (3.6, 6.3))]),
    "R": (6.6, [line((0, 10), (0, 0), (3.4, 0)), arc(3.4, 2.75, 2.9, 2.75, 90, -90),
                line((3.4, 5.5), (0, 5.5)), line((3.0, 5.5), (6.6, 10))]),
    "o": (7.0, [bowl()]),
    "u": (7.0, [line((0, 3), (0, 6.5)), arc(3.5, 6.5, 3.5, 3.5, 180, 360), line((7, 3), (7, 10))]),
    "r": (4.6, [line((0, 3), (0, 10)), arc(4.0, 7.4, 4.0, 4.4, 168, 84)]),
    "M": (7.6, [line((0, 10), (0, 0), (3.8, 7.6), (7.6, 0), (7.6, 10))]),
    "I": (0.0, [line((0, 0), (0, 10))]),
    "D": (6.8, [line((2.2, 0), (0, 0), (0, 10), (2.2, 10)), arc(2.2, 5, 4.6, 5, 90, -90)]),
    "C": (6.6, [arc(4.2, 5, 4.2, 5, 48, 312)]),
    " ": (2.6, []),
}

# Extra space between two glyphs, in units, for pairs that would look too loose.
KERNING = {("V", "e"): -1.2}


def layout(text, x0, baseline, scale, gap):
    """Places the glyphs of text; returns a list of strokes in pixels and the right edge."""
    strokes = []
    x = x0
    previous = None
    for ch in text:
        advance, polylines = GLYPHS[ch]
        if previous is not None:
            x += (gap + KERNING.get((previous, ch), 0.0)) * scale
        for poly in polylines:
            strokes.append([(x + px * scale, baseline + (py - 10) * scale) for (px, py) in poly])
        x += advance * scale
        previous = ch
    return strokes, x


def segment_distance(px, py, ax, ay, bx, by):
    dx = bx - ax
    dy = by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
    ex = ax + t * dx - px
    ey = ay + t * dy - py
    return math.sqrt(ex * ex + ey * ey)


def coverage_map(width, height, strokes, half_width):
    """Coverage 0..1 of every pixel: a one-pixel ramp across the edge of the strokes."""
    cover = [[0.0] * width for _ in range(height)]
    for poly in strokes:
        segments = list(zip(poly, poly[1:])) or [(poly[0], poly[0])]
        xs = [p[0] for p in poly]
        ys = [p[1] for p in poly]
        left = max(0, int(min(xs) - half_width - 2))
        right = min(width, int(max(xs) + half_width + 3))
        top = max(0, int(min(ys) - half_width - 2))
        bottom = min(height, int(max(ys) + half_width + 3))
        for y in range(top, bottom):
            cy = y + 0.5
            row = cover[y]
            for x in range(left, right):
                cx = x + 0.5
                d = min(segment_distance(cx, cy, a[0], a[1], b[0], b[1]) for (a, b) in segments)
                c = max(0.0, min(1.0, half_width - d + 0.5))
                if c > row[x]:
                    row[x] = c
    return cover


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


# ---------------------------------------------------------------------------------------
# The title logo.

LOGO_W, LOGO_H, LOGO_COLOURS = 378, 30, 283
PANEL = (77, 81, 84)  # the panel colour around the logo, for the rounded corners
BACK_TOP, BACK_BOTTOM = (40, 42, 45), (17, 17, 18)
NAME_TOP, NAME_BOTTOM = (250, 250, 250), (200, 203, 206)
ACCENT_TOP, ACCENT_BOTTOM = (255, 160, 40), (235, 105, 0)
SUBTITLE = (138, 145, 150)
MATRIX_OFF, MATRIX_ON, MATRIX_PICKED = (58, 60, 63), (0, 128, 255), (0, 220, 70)
CORNER_RADIUS = 4.0


def background(x, y):
    colour = mix(BACK_TOP, BACK_BOTTOM, y / (LOGO_H - 1))
    if y == 0:
        colour = mix(colour, (92, 96, 100), 0.6)  # a thin highlight along the top edge
    return colour


def corner_alpha(x, y):
    """How much of pixel (x, y) lies inside the rounded rectangle of the logo."""
    r = CORNER_RADIUS
    cx = min(max(x + 0.5, r), LOGO_W - r)
    cy = min(max(y + 0.5, r), LOGO_H - r)
    d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
    return max(0.0, min(1.0, r - d + 0.5))


def draw_matrix_icon(pixels):
    """A 5 x 5 routing grid: the editor's matrix in miniature, a few routes lit."""
    lit = {(0, 3): MATRIX_ON, (1, 1): MATRIX_ON, (2, 4): MATRIX_ON, (3, 0): MATRIX_PICKED, (4, 2): MATRIX_ON}
    x0, y0, cell, pitch = 11, 5, 3, 4
    for gy in range(5):
        for gx in range(5):
            colour = lit.get((gx, gy), MATRIX_OFF)
            for y in range(y0 + gy * pitch, y0 + gy * pitch + cell):
                for x in range(x0 + gx * pitch, x0 + gx * pitch + cell):
                    pixels[y][x] = colour


def paint_text(pixels, strokes, half_width, colour_at):
    cover = coverage_map(LOGO_W, LOGO_H, strokes, half_width)
    for y in range(LOGO_H):
        for x in range(LOGO_W):
            c = cover[y][x]
            if c > 0.0:
                pixels[y][x] = mix(pixels[y][x], colour_at(x, y), c)


def render_logo():
    pixels = [[background(x, y) for x in range(LOGO_W)] for y in range(LOGO_H)]
    draw_matrix_icon(pixels)

    scale, baseline = 1.8, 22.5
    name, name_end = layout("Velgate", 42.0, baseline, scale, 1.75)
    accent, _ = layout("-Router", name_end + 1.75 * scale, baseline, scale, 1.75)
    paint_text(pixels, name, 1.28, lambda x, y: mix(NAME_TOP, NAME_BOTTOM, max(0.0, (y - 4) / 19)))
    paint_text(pixels, accent, 1.28, lambda x, y: mix(ACCENT_TOP, ACCENT_BOTTOM, max(0.0, (y - 4) / 19)))

    # "MIDI CC" in small capitals, right-aligned on the same baseline.
    small = 0.9
    probe, width = layout("MIDI CC", 0.0, 0.0, small, 2.2)
    subtitle, _ = layout("MIDI CC", LOGO_W - 14 - width, baseline, small, 2.2)
    paint_text(pixels, subtitle, 0.72, lambda x, y: SUBTITLE)

    for y in range(LOGO_H):
        for x in range(LOGO_W):
            pixels[y][x] = mix(PANEL, pixels[y][x], corner_alpha(x, y))
    return [[tuple(int(round(v)) for v in p) for p in row] for row in pixels]


def reduce_colours(pixels, count):
    """Keeps the count most frequent colours and maps every other one to its nearest."""
    frequency = {}
    for row in pixels:
        for p in row:
            frequency[p] = frequency.get(p, 0) + 1
    if len(frequency) < count:
        raise SystemExit("the logo has only %d colours, %d wanted" % (len(frequency), count))
    palette = sorted(frequency, key=lambda c: (-frequency[c], c))[:count]
    kept = set(palette)
    nearest = {}
    for c in frequency:
        if c in kept:
            nearest[c] = c
        else:
            nearest[c] = min(palette, key=lambda p: (sum((p[i] - c[i]) ** 2 for i in range(3)), p))
    return [[nearest[p] for p in row] for row in pixels], sorted(palette)


# ---------------------------------------------------------------------------------------
# The cursor images.

CURSOR = 24
ARROW = [(0, 0), (0, 21.5), (5.0, 16.6), (9.0, 23.6), (12.6, 22.0), (8.8, 15.6), (15.9, 15.6)]
CURSOR_SHADES = 114  # with Black and None, 116 colours


def inside(poly, x, y):
    hit = False
    j = len(poly) - 1
    for i in range(len(poly)):
        (xi, yi), (xj, yj) = poly[i], poly[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            hit = not hit
        j = i
    return hit


def arrow_mask():
    """Pixels whose centre lies in the arrow; the tip pixel (0, 0) always does."""
    mask = [[inside(ARROW, x + 0.5, y + 0.5) for x in range(CURSOR)] for y in range(CURSOR)]
    mask[0][0] = True
    return mask


def arrow_outline(mask):
    def filled(x, y):
        return 0 <= x < CURSOR and 0 <= y < CURSOR and mask[y][x]

    return [[mask[y][x] and not all(filled(x + dx, y + dy) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
             for x in range(CURSOR)] for y in range(CURSOR)]


# ---------------------------------------------------------------------------------------
# XPM and C++ output.


def codes(count, width):
    out = []
    for i in range(count):
        code = ""
        n = i
        for _ in range(width):
            code = CODE_CHARS[n % len(CODE_CHARS)] + code
            n //= len(CODE_CHARS)
        out.append(code)
    return out


def xpm(width, height, colour_names, rows):
    """colour_names: list of XPM colour values; rows: lists of indexes into it."""
    per_pixel = 1 if len(colour_names) <= len(CODE_CHARS) and len(colour_names) <= 2 else 2
    keys = codes(len(colour_names), per_pixel)
    lines = ["%d %d %d %d" % (width, height, len(colour_names), per_pixel)]
    lines += ["%s c %s" % (keys[i], name) for i, name in enumerate(colour_names)]
    lines += ["".join(keys[i] for i in row) for row in rows]
    return lines


def hex_colour(c):
    return "#%02X%02X%02X" % c


def c_array(name, lines):
    body = ",\n".join("    \"%s\"" % l for l in lines)
    return "const char* %s_temp[] = {\n%s,\n};\nconst char** const %s = %s_temp;\n" % (name, body, name, name)


HEADER = ("// Generated by toolkit/images/make_images.py: change the script and run it again rather\n"
          "// than editing this file.\n"
          "#include \"toolkit/images/BuiltinImages.h\"\n\nnamespace quil::images {\n\n")
FOOTER = "\n}  // namespace quil::images\n"


def write(path, text):
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write(text)


def main():
    logo, palette = reduce_colours(render_logo(), LOGO_COLOURS)
    index = {c: i for i, c in enumerate(palette)}
    logo_lines = xpm(LOGO_W, LOGO_H, [hex_colour(c) for c in palette], [[index[p] for p in row] for row in logo])
    if len(palette) != LOGO_COLOURS:
        raise SystemExit("logo palette has %d colours" % len(palette))
    write(os.path.join(HERE, "text_logo.cpp"), HEADER + c_array("text_logo", logo_lines) + FOOTER)

    mask = arrow_mask()
    and_lines = xpm(CURSOR, CURSOR, ["Black", "#FFFFFF"], [[0 if m else 1 for m in row] for row in mask])

    outline = arrow_outline(mask)
    interior = sorted(((x + y, y, x) for y in range(CURSOR) for x in range(CURSOR) if mask[y][x] and not outline[y][x]))
    if len(interior) < CURSOR_SHADES:
        raise SystemExit("the arrow has only %d inner pixels" % len(interior))
    shade_of = {}
    for rank, (_, y, x) in enumerate(interior):
        shade_of[(x, y)] = rank * CURSOR_SHADES // len(interior)
    shades = [(255 - 120 * s // (CURSOR_SHADES - 1), 70 - 70 * s // (CURSOR_SHADES - 1), 40 - 40 * s // (CURSOR_SHADES - 1))
              for s in range(CURSOR_SHADES)]
    names = ["None", "Black"] + [hex_colour(c) for c in shades]
    rows = []
    for y in range(CURSOR):
        row = []
        for x in range(CURSOR):
            if not mask[y][x]:
                row.append(0)
            elif outline[y][x]:
                row.append(1)
            else:
                row.append(2 + shade_of[(x, y)])
        rows.append(row)
    xor_lines = xpm(CURSOR, CURSOR, names, rows)
    write(os.path.join(HERE, "cursor_arrow.cpp"),
          HEADER + c_array("cursor_arrow_AND", and_lines) + "\n" + c_array("cursor_arrow_XOR", xor_lines) + FOOTER)


if __name__ == "__main__":
    main()
