# Builds the music font Notane11 from LilyPond's Emmentaler (SIL OFL 1.1; the reserved names
# "Emmentaler" and "Feta" are not used) and Liberation Sans Bold digits and letters (SIL OFL 1.1).
#
#   fontforge -lang=py -script make-font.py OUTPUT.otf [emmentaler-20.otf] [LiberationSans-Bold.ttf]
#
# Design: em 1000, staff space S = 250 units, ascent 1100 + descent 500 = 1600, so a font whose
# cell height is S x 480 / 75 pixels has a staff space of S pixels. Each glyph is at U+F000 + its
# one-byte code, the way symbol fonts are addressed. Writes the same bytes on every run when
# SOURCE_DATE_EPOCH is set.
import glob
import os
import sys

import fontforge
import psMat

S = 250
ASCENT = 1100
DESCENT = 500
SYMBOL_BASE = 0xF000


def find_source(pattern, explicit):
    if explicit:
        return explicit
    found = sorted(glob.glob(pattern))
    if not found:
        sys.exit("make-font: no file matches " + pattern)
    return found[-1]


out_path = sys.argv[1]
emm = fontforge.open(find_source("/usr/share/lilypond/*/fonts/otf/emmentaler-20.otf",
                                 sys.argv[2] if len(sys.argv) > 2 else None))
sans = fontforge.open(find_source("/usr/share/fonts/truetype/liberation*/LiberationSans-Bold.ttf",
                                  sys.argv[3] if len(sys.argv) > 3 else None))

font = fontforge.font()
font.encoding = "UnicodeFull"
font.em = 1000
font.ascent = 800
font.descent = 200
font.fontname = "Notane11"
font.familyname = "Notane11"
font.fullname = "Notane11"
font.weight = "Regular"
font.version = "1.0"
font.copyright = ("Copyright (c) 1996-2017 The LilyPond authors (lilypond.org), with Reserved Font "
                  "Names \"Emmentaler\" and \"Feta\". Digitized data copyright (c) 2010 Google Corporation. "
                  "Copyright (c) 2012 Red Hat, Inc., with Reserved "
                  "Font Name \"Liberation\". Modified as Notane11 for Quavertine.")
font.appendSFNTName("English (US)", "License",
                    "This Font Software is licensed under the SIL Open Font License, Version 1.1.")
font.appendSFNTName("English (US)", "License URL", "https://openfontlicense.org")
for attr, value in (("os2_winascent", ASCENT), ("os2_windescent", DESCENT),
                    ("os2_typoascent", ASCENT), ("os2_typodescent", -DESCENT),
                    ("hhea_ascent", ASCENT), ("hhea_descent", -DESCENT),
                    ("os2_typolinegap", 0), ("hhea_linegap", 0)):
    setattr(font, attr, value)
for attr in ("os2_winascent_add", "os2_windescent_add", "os2_typoascent_add",
             "os2_typodescent_add", "hhea_ascent_add", "hhea_descent_add"):
    setattr(font, attr, False)
font.os2_use_typo_metrics = True


def layer_of(source, name, scale=1.0):
    layer = source[name].foreground.dup()
    layer.is_quadratic = False
    if scale != 1.0:
        layer.transform(psMat.scale(scale))
    return layer


def shifted(layer, dx, dy):
    layer = layer.dup()
    layer.transform(psMat.translate(dx, dy))
    return layer


def box(layer):
    return layer.boundingBox()  # xmin, ymin, xmax, ymax


def polygon(points):
    c = fontforge.contour()
    c.is_quadratic = False
    for x, y in points:
        c += fontforge.point(x, y)
    c.closed = True
    if c.isClockwise() == 0:
        c.reverseDirection()
    layer = fontforge.layer()
    layer.is_quadratic = False
    layer += c
    return layer


def rect(x0, y0, x1, y1):
    return polygon([(x0, y0), (x0, y1), (x1, y1), (x1, y0)])


def join(*layers):
    out = fontforge.layer()
    out.is_quadratic = False
    for layer in layers:
        out += layer
    return out


def glyph_for(code):
    return font.createChar(SYMBOL_BASE + code, "n11_%02X" % code)


def put(code, layer, advance=None, lsb=0, dy=0):
    """Stores a layer at a code: moved up by dy and so that its ink starts at lsb; the advance is the
    ink width plus lsb unless given (ink centred in its advance when lsb = rsb)."""
    g = glyph_for(code)
    xmin, _, xmax, _ = box(layer)
    g.foreground = shifted(layer, lsb - xmin, dy)
    g.removeOverlap()
    g.width = int(round(advance if advance is not None else (xmax - xmin) + 2 * lsb))
    return g


def put_raw(code, layer, advance, dy=0):
    g = glyph_for(code)
    g.foreground = shifted(layer, 0, dy)
    g.removeOverlap()
    g.width = int(round(advance))


def put_empty(code, advance=S):
    g = glyph_for(code)
    g.width = advance


def centre_above(layer, height):
    _, ymin, _, ymax = box(layer)
    return height - (ymin + ymax) / 2


def bottom_at(layer, y):
    return y - box(layer)[1]


def top_at(layer, y):
    return y - box(layer)[3]


# Digits 0-9: on the baseline, 2 S tall, a fifth of S apart in a number ("12/8", "14/4").
DIGIT_GAP = S / 5
for i, name in enumerate("zero one two three four five six seven eight nine".split()):
    layer = layer_of(emm, name)
    put(0x30 + i, layer, advance=box(layer)[2] - box(layer)[0] + DIGIT_GAP)

# Noteheads.
for code, name, centre in ((0x45, "noteheads.sM1", 0.75 * S), (0x44, "noteheads.s0", S / 2),
                           (0x4F, "noteheads.s1", S / 2), (0x4D, "noteheads.s2", S / 2),
                           (0xC4, "noteheads.s2do", S / 2), (0xC5, "noteheads.s1do", S / 2),
                           (0xC6, "noteheads.s2diamond", S / 2), (0xC7, "noteheads.s1diamond", S / 2),
                           (0xC8, "noteheads.s2cross", S / 2)):
    layer = layer_of(emm, name)
    put(code, layer, dy=centre_above(layer, centre))
grace_head = layer_of(emm, "noteheads.s2", 0.6)
put(0x5B, grace_head, dy=centre_above(grace_head, S / 4))

# Flags: the origin is the stem's left edge; up flags attach 3 S above the baseline, down flags
# 3 S above the cell bottom.
STEM_HALF = 16
for i in range(5):
    put_raw(0x46 + i, shifted(layer_of(emm, "flags.u%d" % (3 + i)), STEM_HALF, 0),
            emm["flags.u%d" % (3 + i)].width + STEM_HALF, dy=3 * S)
    put_raw(0x54 + i, shifted(layer_of(emm, "flags.d%d" % (3 + i)), STEM_HALF, 0),
            emm["flags.d%d" % (3 + i)].width + STEM_HALF, dy=3 * S - DESCENT)
# Grace flags (0.6) attach at the baseline.
for code, name in ((0x3A, "flags.u3"), (0x3B, "flags.d3"), (0xB4, "flags.u4"), (0xB5, "flags.d4"),
                   (0xB6, "flags.u5"), (0xB7, "flags.d5")):
    put_raw(code, shifted(layer_of(emm, name, 0.6), STEM_HALF * 0.6, 0), emm[name].width * 0.6 + 10)

# Clefs keep Emmentaler's reference line on the baseline.
for code, name in ((0x6F, "clefs.G"), (0x70, "clefs.F"), (0x71, "clefs.C"), (0x6C, "clefs.G_change"),
                   (0x6D, "clefs.F_change"), (0x6E, "clefs.C_change"), (0xB3, "clefs.percussion")):
    put(code, layer_of(emm, name))

# Accidentals: the pitch on the baseline, no side bearings; parenthesised forms and small forms.
ACCIDENTALS = ((0x72, 0xA0, 0xA5, 0xAA, "accidentals.sharp"),
               (0x73, 0xA1, 0xA6, 0xAB, "accidentals.doublesharp"),
               (0x74, 0xA2, 0xA7, 0xAC, "accidentals.flat"),
               (0x75, 0xA3, 0xA8, 0xAD, "accidentals.flatflat"),
               (0x76, 0xA4, 0xA9, 0xAE, "accidentals.natural"))
PAREN_GAP = 30


def parenthesised(name, scale):
    left = layer_of(emm, "accidentals.leftparen", scale)
    sign = layer_of(emm, name, scale)
    right = layer_of(emm, "accidentals.rightparen", scale)
    left = shifted(left, -box(left)[0], 0)
    sign = shifted(sign, box(left)[2] + PAREN_GAP * scale - box(sign)[0], 0)
    right = shifted(right, box(sign)[2] + PAREN_GAP * scale - box(right)[0], 0)
    return join(left, sign, right)


for plain, paren, small, small_paren, name in ACCIDENTALS:
    put(plain, layer_of(emm, name))
    put(paren, parenthesised(name, 1.0))
    put(small, layer_of(emm, name, 0.6))
    put(small_paren, parenthesised(name, 0.6))

# Common time and alla breve: centre 1 S above the baseline.
for code, name in ((0x6A, "timesig.C44"), (0x6B, "timesig.C22")):
    layer = layer_of(emm, name)
    put(code, layer, dy=centre_above(layer, S))

# Rests: Emmentaler's origin lands on the drawer's position once the drawer's offset is undone. The
# whole rest is the exception: its origin is its top, which hangs from the line the drawer raises it
# to (a space above its position, as the half rest sits on the line of its position).
REST_OFFSET = {1: 0, 2: 0, 3: 0, 4: 1.5 * S, 5: S, 6: 1.5 * S, 7: 1.5 * S, 8: 1.5 * S, 9: 2 * S}
for kind, (code, name) in enumerate(((0x62, "rests.M1"), (0x61, "rests.0"), (0x63, "rests.1"),
                                     (0x64, "rests.2"), (0x65, "rests.3"), (0x66, "rests.4"),
                                     (0x67, "rests.5"), (0x68, "rests.6"), (0x69, "rests.7")), start=1):
    put(code, layer_of(emm, name), dy=REST_OFFSET[kind])

# Dot and articulations, centred in their advance.
dot = layer_of(emm, "dots.dot")
put(0x42, dot, dy=centre_above(dot, S / 3))
tenuto = layer_of(emm, "scripts.tenuto")
put(0x50, tenuto, dy=centre_above(tenuto, S / 3))
for code, name in ((0x51, "scripts.umarcato"), (0x52, "scripts.dmarcato"), (0x53, "scripts.sforzato"),
                   (0x77, "scripts.prall"), (0x78, "scripts.mordent"), (0x7E, "scripts.segno"),
                   (0x7C, "scripts.ufermata"), (0x7D, "scripts.coda"), (0x79, "scripts.turn"),
                   (0xB1, "scripts.downbow"), (0xB2, "scripts.upbow")):
    layer = layer_of(emm, name)
    put(code, layer, dy=bottom_at(layer, 0))
dfermata = layer_of(emm, "scripts.dfermata")
put(0x7A, dfermata, dy=top_at(dfermata, S))

# Trills: "tr" at 0.8 on the baseline, an accidental at 0.55 centred above it.
trill = layer_of(emm, "scripts.trill", 0.8)
trill = shifted(trill, -box(trill)[0], -box(trill)[1])
put(0x9B, trill)
for code, name in ((0x9C, "accidentals.sharp"), (0x9D, "accidentals.flat"), (0x9E, "accidentals.natural")):
    sign = layer_of(emm, name, 0.55)
    sx = (box(trill)[0] + box(trill)[2]) / 2 - (box(sign)[0] + box(sign)[2]) / 2
    sy = box(trill)[3] + 0.2 * S - box(sign)[1]
    put(code, join(trill, shifted(sign, sx, sy)))

# Tremolo strokes: parallelograms S / 2 apart, the lowest centred ASCENT - 3.45 S above the baseline.
STROKE_W, STROKE_H, STROKE_RISE = 1.2 * S, 0.3 * S, 0.3 * S
for strokes in range(1, 5):
    parts = []
    for k in range(strokes):
        yc = ASCENT - 3.45 * S + k * S / 2
        parts.append(polygon([(0, yc - STROKE_RISE / 2 - STROKE_H / 2), (0, yc - STROKE_RISE / 2 + STROKE_H / 2),
                              (STROKE_W, yc + STROKE_RISE / 2 + STROKE_H / 2),
                              (STROKE_W, yc + STROKE_RISE / 2 - STROKE_H / 2)]))
    put(0x8E + strokes, join(*parts))

# Octave "8" of the clef preview.
put(0x2E, layer_of(emm, "eight", 0.5))

# Multi-measure rest: an H-bar whose middle line lies 0.75 S above the baseline.
mid = 0.75 * S
put(0x7B, join(rect(0, mid - S / 4, 4 * S, mid + S / 4), rect(0, mid - S, 0.12 * S, mid + S),
               rect(3.88 * S, mid - S, 4 * S, mid + S)))

# Bracket tips, trill tile, breath mark as they are.
put_raw(0x24, layer_of(emm, "brackettips.up"), emm["brackettips.up"].width)
put_raw(0x25, layer_of(emm, "brackettips.down"), emm["brackettips.down"].width)
put_raw(0x5E, layer_of(emm, "scripts.trill_element"), S)
put(0x21, layer_of(emm, "scripts.rcomma"))

# Pedal marks on the baseline.
ped = layer_of(emm, "pedal.Ped")
ped_dot = layer_of(emm, "pedal..")
put(0x4B, join(ped, shifted(ped_dot, box(ped)[2] + 10, 0)))
put(0x59, layer_of(emm, "pedal.*"))

# Measure repeat: a slash and two dots centred on the baseline.
slash = polygon([(0, -S), (0.6 * S, -S), (2 * S, S), (1.4 * S, S)])
dot_r = (box(dot)[2] - box(dot)[0]) / 2
put(0x8B, join(slash, shifted(dot, 0.35 * S - dot_r, 0.5 * S), shifted(dot, 1.65 * S - dot_r, -0.5 * S)))

# Arpeggio tile: the wave united with its neighbours one period away, cut to one period S tall.
arp = layer_of(emm, "scripts.arpeggio")
g = glyph_for(0x60)
g.foreground = join(arp, shifted(arp, 0, S), shifted(arp, 0, -S))
g.removeOverlap()
g.foreground += rect(-100, 0, 400, S)
g.intersect()
xmin, _, xmax, _ = g.boundingBox()
g.transform(psMat.translate(-xmin, 0))
g.width = int(round(xmax - xmin))

# Boxed rehearsal numbers 1-10 and letters A-J from Liberation Sans Bold.
CAP = 1.6 * S
PAD = 0.3 * S
FRAME = 0.15 * S
sans_scale = CAP / (sans["H"].boundingBox()[3])


def boxed(text):
    layers = []
    x = 0
    for ch in text:
        name = fontforge.nameFromUnicode(ord(ch))
        layers.append(shifted(layer_of(sans, name, sans_scale), x, 0))
        x += sans[name].width * sans_scale
    inner = join(*layers)
    xmin, _, xmax, _ = box(inner)
    inner = shifted(inner, FRAME + PAD - xmin, FRAME + PAD)
    w = (xmax - xmin) + 2 * (FRAME + PAD)
    h = CAP + 2 * (FRAME + PAD)
    outer = rect(0, 0, w, h)
    hole = polygon([(FRAME, FRAME), (w - FRAME, FRAME), (w - FRAME, h - FRAME), (FRAME, h - FRAME)])
    return join(outer, hole, inner)


for n in range(1, 11):
    g = glyph_for(0x80 + n)
    layer = boxed(str(n))
    g.foreground = layer
    g.width = int(round(box(layer)[2]))
for i, letter in enumerate("ABCDEFGHIJ"):
    g = glyph_for(0xBA + i)
    layer = boxed(letter)
    g.foreground = layer
    g.width = int(round(box(layer)[2]))

# Tempo notes: a head with a stem on its right, 3.5 S long; the quarter advances to the stem's left
# edge, where its flags attach.
STEM_W = 2 * STEM_HALF
for code, name, advance_to_stem in ((0x3E, "noteheads.s2", True), (0x40, "noteheads.s1", False)):
    head = layer_of(emm, name)
    head = shifted(head, -box(head)[0], centre_above(head, S / 2))
    right = box(head)[2]
    stem = rect(right - STEM_W, S / 2, right, S / 2 + 3.5 * S)
    g = glyph_for(code)
    g.foreground = join(head, stem)
    g.removeOverlap()
    g.width = int(round(right - STEM_W if advance_to_stem else right))

# Space and the empty codes.
put_empty(0x20, S)
for code in [0x43, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2F] + list(range(0x93, 0x9B)):
    put_empty(code)
notdef = font.createChar(-1, ".notdef")
notdef.width = S

for g in font.glyphs():
    g.round()
font.generate(out_path, flags=("opentype", "omit-instructions"))
