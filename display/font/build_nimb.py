#!/usr/bin/python3
"""Composes the music font "Nimb" (TrueType) from the Emmentaler outlines.

The drawing engine places every glyph by its baseline point, in a font whose
cell (ascent + descent) is four staff heights: one staff space is 1/16 of the
cell, 128 units of 2048 here. Each code below is built so that the engine's
placement puts it where engraving wants it: heads centred on the baseline,
stems of the engine's lengths, flags whose origin lies on the stem, clefs with
their line at the engine's offset, ink inside the advance where the engine
clips to it.

Run with Debian's /usr/bin/python3 (python3-fonttools):
    build_nimb.py --emmentaler-dir DIR --letters FONT --out Nimb.ttf
"""

import argparse
import math
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.recordingPen import RecordingPen
from fontTools.pens.reverseContourPen import ReverseContourPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._c_m_a_p import cmap_format_4

UPM = 2048
S = 128                   # one staff space
ASCENT = DESCENT = 8 * S  # the cell: 16 spaces, the baseline in its middle
STEM = 16                 # stem thickness
MARGIN = 8                # room between ink and the advance box

FAMILY = "Nimb"
VERSION = "Version 1.000"


class Sources:
    def __init__(self, emm_dir, letters_path):
        self.emm = TTFont(os.path.join(emm_dir, "emmentaler-20.otf"))
        self.emm_glyphs = self.emm.getGlyphSet()
        self.k = S / 250.0  # an Emmentaler staff space is 250 units
        self.brace = TTFont(os.path.join(emm_dir, "emmentaler-brace.otf"))
        self.brace_glyphs = self.brace.getGlyphSet()
        self.letters = TTFont(letters_path)
        self.letter_glyphs = self.letters.getGlyphSet()
        self.letter_cmap = self.letters.getBestCmap()
        self.letter_k = None  # set by the letter size


class Shape:
    """Contours in Nimb units, oriented as TrueType wants (outer clockwise)."""

    def __init__(self):
        self.rec = RecordingPen()

    def emm(self, src, name, scale=1.0, dx=0.0, dy=0.0, sx=None):
        """An Emmentaler glyph scaled to Nimb's staff space, its origin moved to (dx, dy)."""
        kx = src.k * scale * (sx if sx is not None else 1.0)
        ky = src.k * scale
        pen = TransformPen(ReverseContourPen(self.rec), (kx, 0, 0, ky, dx, dy))
        src.emm_glyphs[name].draw(pen)
        return self

    def letters(self, src, text, height, dx=0.0, dy=0.0, gap=0.0):
        """Text from the letter font, its cap height `height`, from (dx, dy); answers the end x."""
        cap = src.letters["OS/2"].sCapHeight or 1409
        kk = height / cap
        x = dx
        for ch in text:
            name = src.letter_cmap[ord(ch)]
            pen = TransformPen(self.rec, (kk, 0, 0, kk, x, dy))
            src.letter_glyphs[name].draw(pen)
            x += src.letter_glyphs[name].width * kk + gap
        return x

    def poly(self, pts):
        """A filled polygon; any winding, made clockwise."""
        area = 0.0
        for i in range(len(pts)):
            x1, y1 = pts[i]
            x2, y2 = pts[(i + 1) % len(pts)]
            area += x1 * y2 - x2 * y1
        if area > 0:  # counter-clockwise in y-up
            pts = list(reversed(pts))
        self.rec.moveTo(pts[0])
        for p in pts[1:]:
            self.rec.lineTo(p)
        self.rec.closePath()
        return self

    def rect(self, x0, y0, x1, y1):
        return self.poly([(x0, y0), (x1, y0), (x1, y1), (x0, y1)])

    def add(self, other):
        other.rec.replay(self.rec)
        return self

    def bounds(self):
        bp = BoundsPen(None)
        self.rec.replay(bp)
        return bp.bounds  # None when empty

    def moved(self, dx, dy):
        out = Shape()
        self.rec.replay(TransformPen(out.rec, (1, 0, 0, 1, dx, dy)))
        return out


class Glyph:
    def __init__(self, shape, advance, dx=0.0):
        self.shape = shape.moved(dx, 0) if dx else shape
        self.advance = int(round(advance))


def centred(shape, anchor=None, margin=MARGIN):
    """A glyph drawn centred on x: the anchor (the ink's middle when not given)
    lies in the middle of the advance, all ink inside it."""
    b = shape.bounds()
    if anchor is None:
        anchor = (b[0] + b[2]) / 2.0
    half = max(anchor - b[0], b[2] - anchor) + margin
    return Glyph(shape, 2 * half, half - anchor)


def left(shape, margin=MARGIN, origin_at_ink=True, advance=None):
    """A glyph drawn from its origin: ink from the origin (plus a margin) to the advance."""
    b = shape.bounds()
    dx = margin - b[0] if origin_at_ink else 0.0
    adv = advance if advance is not None else b[2] + dx + margin
    return Glyph(shape, adv, dx)


def exact(shape):
    """Ink from 0 to the advance exactly (heads: the advance is the visible width)."""
    b = shape.bounds()
    return Glyph(shape, b[2] - b[0], -b[0])


# ---- Composed symbols -----------------------------------------------------------

def head(src, name):
    return Shape().emm(src, name)


def head_width(src, name):
    return head(src, name).bounds()[2] - head(src, name).bounds()[0]


def note(src, head_name, stem_up, stem_len, flag=None):
    """A head with its stem and flags; the head from x = 0, centred on the baseline."""
    s = Shape().emm(src, head_name)
    b = s.bounds()
    w = b[2] - b[0]
    s = s.moved(-b[0], 0)
    attach = int(0.2 * S)  # the stem starts inside the head
    if stem_len:
        if stem_up:
            s.rect(w - STEM, attach, w, stem_len)
        else:
            s.rect(0, -stem_len, STEM, -attach)
    if flag:
        if stem_up:
            s.emm(src, flag, dx=w - STEM / 2.0, dy=stem_len)
        else:
            s.emm(src, flag, dx=STEM / 2.0, dy=-stem_len)
    return s, w


def slash(x0, y0, x1, y1, thick):
    """A slanted bar between two points, thick vertically."""
    h = thick / 2.0
    return Shape().poly([(x0, y0 - h), (x1, y1 - h), (x1, y1 + h), (x0, y0 + h)])


def digits(src, text, scale=1.0, dx=0.0, dy=0.0):
    """Time-signature digits, side by side; answers the shape and its end."""
    s = Shape()
    x = dx
    names = ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"]
    for ch in text:
        n = names[int(ch)]
        s.emm(src, n, scale=scale, dx=x, dy=dy)
        x += src.emm_glyphs[n].width * src.k * scale
    return s, x


def flatten(shape, steps=24):
    """The contours as polygons (curves sampled), for clipping."""
    polys = []
    cur = []
    last = None
    for op, args in shape.rec.value:
        if op == "moveTo":
            cur = [args[0]]
            last = args[0]
        elif op == "lineTo":
            cur.append(args[0])
            last = args[0]
        elif op == "curveTo":
            p0 = last
            p1, p2, p3 = args
            for i in range(1, steps + 1):
                t = i / steps
                mt = 1 - t
                cur.append((mt ** 3 * p0[0] + 3 * mt * mt * t * p1[0] + 3 * mt * t * t * p2[0] + t ** 3 * p3[0],
                            mt ** 3 * p0[1] + 3 * mt * mt * t * p1[1] + 3 * mt * t * t * p2[1] + t ** 3 * p3[1]))
            last = p3
        elif op == "qCurveTo":
            pts = [last] + list(args)
            # Implied on-curve points between successive off-curve points.
            segs = []
            p = pts[0]
            offs = pts[1:-1]
            end = pts[-1]
            for i, c in enumerate(offs):
                nxt = end if i == len(offs) - 1 else ((c[0] + offs[i + 1][0]) / 2, (c[1] + offs[i + 1][1]) / 2)
                segs.append((p, c, nxt))
                p = nxt
            for a, c, e in segs:
                for j in range(1, steps + 1):
                    t = j / steps
                    mt = 1 - t
                    cur.append((mt * mt * a[0] + 2 * mt * t * c[0] + t * t * e[0],
                                mt * mt * a[1] + 2 * mt * t * c[1] + t * t * e[1]))
            last = end
        elif op in ("closePath", "endPath"):
            if len(cur) > 2:
                polys.append(cur)
            cur = []
    return polys


def clip_below(poly, y, keep_above):
    """Sutherland-Hodgman against a horizontal line."""
    def inside(p):
        return p[1] >= y if keep_above else p[1] <= y
    out = []
    for i in range(len(poly)):
        a = poly[i - 1]
        b = poly[i]
        if inside(b):
            if not inside(a):
                t = (y - a[1]) / (b[1] - a[1])
                out.append((a[0] + t * (b[0] - a[0]), y))
            out.append(b)
        elif inside(a):
            t = (y - a[1]) / (b[1] - a[1])
            out.append((a[0] + t * (b[0] - a[0]), y))
    return out


def brace_half(src, upper):
    """Half of a brace. The engine draws both halves in a font whose cell is the
    brace's height, each on a baseline a quarter of the height from its end,
    right-aligned; horizontally the font keeps the main font's scale."""
    g = src.brace_glyphs["brace200"]
    bp = BoundsPen(src.brace_glyphs)
    g.draw(bp)
    x0, y0, x1, y1 = bp.bounds
    ky = (ASCENT + DESCENT) / (y1 - y0)
    kx = 1.25 * S / (x1 - x0)
    whole = Shape()
    g.draw(TransformPen(ReverseContourPen(whole.rec), (kx, 0, 0, ky, -x0 * kx, -(y0 + y1) / 2 * ky)))
    # The whole brace spans -1024..1024 around its middle; the upper half is
    # drawn with its baseline a quarter cell below its top.
    shape = Shape()
    for poly in flatten(whole):
        part = clip_below(poly, 0.0, keep_above=upper)
        if len(part) > 2:
            dy = -ASCENT / 2.0 if upper else ASCENT / 2.0
            shape.poly([(p[0], p[1] + dy) for p in part])
    b = shape.bounds()
    return Glyph(shape, b[2], 0)  # the ink ends at the advance: no right bearing


def bracket_tip(src, top):
    """The thick bracket line's end with its hook; the line's left edge at the origin."""
    s = Shape()
    thick = int(0.5 * S)
    if top:
        s.rect(0, -2 * S, thick, 0)
        s.emm(src, "brackettips.up", dx=0, dy=0)
    else:
        s.rect(0, 0, thick, 2 * S)
        s.emm(src, "brackettips.down", dx=0, dy=0)
    b = s.bounds()
    return Glyph(s, b[2] + MARGIN, 0)


def percent(src, slashes, number=None):
    """The measure-repeat sign: slashes between two dots, centred two spaces up."""
    s = Shape()
    w = 1.4 * S
    gap = 0.8 * S
    for i in range(slashes):
        x = i * gap
        s.add(slash(x, 1.0 * S, x + w, 3.0 * S, 0.45 * S))
    s.emm(src, "dots.dot", dx=0.05 * S, dy=2.6 * S)
    s.emm(src, "dots.dot", dx=w + (slashes - 1) * gap - 0.5 * S, dy=1.4 * S)
    if number:
        d, end = digits(src, number, scale=0.55)
        b = s.bounds()
        d = d.moved((b[0] + b[2]) / 2 - end / 2, 4.4 * S)
        s.add(d)
    return s


def end_mark():
    """The end mark: a flag on a post, right-aligned, from a space below the
    reference line's baseline point to four spaces above."""
    s = Shape()
    s.rect(-0.3 * S, -1.0 * S, 0, 4.0 * S)
    s.poly([(-0.3 * S, 4.0 * S), (-2.6 * S, 3.1 * S), (-0.3 * S, 2.2 * S)])
    return s


def break_mark():
    """The break mark: a return arrow."""
    s = Shape()
    t = 0.22 * S
    s.rect(0.8 * S - t, 0.8 * S, 0.8 * S, 3.6 * S)       # the riser
    s.rect(-0.6 * S, 0.8 * S, 0.8 * S, 0.8 * S + t)      # the foot
    s.poly([(-1.2 * S, 0.8 * S + t / 2), (-0.5 * S, 1.35 * S), (-0.5 * S, 0.25 * S)])  # the head
    return s


# ---- The layout ---------------------------------------------------------------------

def build(src):
    g = {}
    E = lambda name, **kw: Shape().emm(src, name, **kw)

    g[0] = Glyph(Shape(), 0)
    g[32] = Glyph(Shape(), S)

    # Clefs: the reference line one, three and two spaces above the baseline.
    g[38] = centred(E("clefs.G", dy=1 * S))
    g[63] = centred(E("clefs.F", dy=3 * S))
    g[66] = centred(E("clefs.C", dy=2 * S))
    g[33] = centred(E("eight", scale=0.55, dy=-0.55 * S))  # clef octave mark, centred on the baseline

    # Accidentals, centred on the note's line or space.
    for code, name, scale in [(35, "accidentals.sharp", 1), (98, "accidentals.flat", 1),
                              (110, "accidentals.natural", 1), (220, "accidentals.doublesharp", 1),
                              (186, "accidentals.flatflat", 1), (73, "accidentals.sharp", 0.62),
                              (105, "accidentals.flat", 0.62), (233, "accidentals.natural", 0.62),
                              (218, "accidentals.doublesharp", 0.62), (216, "accidentals.flatflat", 0.62)]:
        g[code] = centred(E(name, scale=scale))

    # Heads: the advance is the visible width; stems attach at both ends.
    g[207] = exact(head(src, "noteheads.s2"))
    g[250] = exact(head(src, "noteheads.s1"))
    g[119] = exact(head(src, "noteheads.s0"))
    g[87] = exact(head(src, "noteheads.sM1"))
    g[79] = exact(head(src, "noteheads.s2cross"))
    g[89] = exact(head(src, "noteheads.s2diamond"))
    g[159] = exact(head(src, "noteheads.s2triangle"))

    # Whole notes with their stems and flags: stems of 3.5 spaces (4 for 32nds,
    # 5 for 64ths) as the engine's default lengths.
    L = {4: 3.5 * S, 5: 3.5 * S, 6: 4 * S, 7: 5 * S}
    flags_up = {4: "flags.u3", 5: "flags.u4", 6: "flags.u5", 7: "flags.u6"}
    flags_down = {4: "flags.d3", 5: "flags.d4", 6: "flags.d5", 7: "flags.d6"}
    s, w = note(src, "noteheads.s2", True, 3.5 * S)
    g[113] = centred(s, anchor=w / 2.0)
    s, w = note(src, "noteheads.s2", False, 3.5 * S)
    g[81] = centred(s, anchor=w / 2.0)
    s, w = note(src, "noteheads.s1", True, 3.5 * S)
    g[104] = centred(s, anchor=w / 2.0)
    s, w = note(src, "noteheads.s1", False, 3.5 * S)
    g[72] = centred(s, anchor=w / 2.0)
    for t, (up, down) in {4: (101, 69), 5: (120, 88), 6: (114, 82), 7: (198, 239)}.items():
        s, w = note(src, "noteheads.s2", True, L[t], flags_up[t])
        # Drawn from x minus half the head: the head must start at the origin.
        b = s.bounds()
        g[up] = Glyph(s, b[2] + MARGIN, 0)
        s, w = note(src, "noteheads.s2", False, L[t], flags_down[t])
        g[down] = centred(s, anchor=w / 2.0)

    # Flags alone: the origin on the stem, the baseline where the head of a
    # stem of the default length would be.
    for code, t in [(150, 4), (151, 5), (152, 6), (153, 7)]:
        g[code] = Glyph(E(flags_up[t], dy=L[t]), src.emm_glyphs[flags_up[t]].width * src.k + MARGIN)
    for code, t in [(74, 4), (75, 5), (130, 6), (131, 7)]:
        g[code] = Glyph(E(flags_down[t], dy=-L[t]), src.emm_glyphs[flags_down[t]].width * src.k + MARGIN)

    # Rests: the reference (middle) line two spaces above the baseline; the
    # double whole rest hangs a space below its line, three spaces up.
    g[208] = centred(E("rests.M1", dy=2 * S))
    for code, name in [(206, "rests.2"), (228, "rests.3"), (197, "rests.4"), (168, "rests.5"), (244, "rests.6")]:
        g[code] = centred(E(name, dy=2 * S))

    # Dots, articulations and ornaments, centred on the baseline.
    g[46] = centred(E("dots.dot"))
    d = E("dots.dot").add(E("dots.dot", dx=0.75 * S))
    g[223] = left(d)
    g[45] = centred(E("scripts.tenuto"))
    g[39] = centred(E("scripts.ustaccatissimo", dy=-0.5 * S))
    g[174] = centred(E("scripts.dmarcato", dy=0.55 * S))
    g[62] = centred(E("scripts.sforzato"))
    g[94] = centred(E("scripts.umarcato", dy=-0.55 * S))
    g[43] = centred(E("scripts.stopped"))
    g[111] = centred(E("scripts.flageolet"))
    g[145] = centred(slash(-0.5 * S, -0.3 * S, 0.5 * S, 0.3 * S, 0.25 * S))
    g[85] = centred(E("scripts.ufermata", dy=-0.7 * S))
    g[117] = centred(E("scripts.dfermata", dy=0.7 * S))
    g[86] = centred(E("scripts.turn"))
    g[84] = centred(E("scripts.reverseturn"))
    g[109] = centred(E("scripts.prall"))
    g[181] = centred(E("scripts.prallprall"))
    g[77] = centred(E("scripts.mordent"))
    g[180] = centred(E("scripts.prallmordent"))
    g[217] = centred(E("scripts.trill", dy=-1.05 * S))
    g[118] = centred(E("scripts.rcomma", dy=-0.25 * S))
    g[40] = centred(E("accidentals.leftparen", scale=0.9))
    g[41] = centred(E("accidentals.rightparen", scale=0.9))

    # The trill line: its advance tiles it and is also the arpeggio's step.
    tr = E("scripts.trill_element", dy=-100 * src.k)
    g[126] = Glyph(tr, src.emm_glyphs["scripts.trill_element"].width * src.k)
    # The arpeggio segment: within one staff height above its baseline.
    g[103] = centred(E("scripts.arpeggio", dy=56 * src.k + 4))

    # Tremolo stroke.
    g[230] = centred(slash(-0.8 * S, -0.45 * S, 0.8 * S, 0.45 * S, 0.5 * S))

    # Time signatures: digits centred on the baseline, C two spaces up.
    for i in range(10):
        n = ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"][i]
        s = E(n, dy=-1 * S)
        b = s.bounds()
        adv = src.emm_glyphs[n].width * src.k
        g[48 + i] = Glyph(s, max(adv, b[2] - b[0] + 2 * MARGIN), max(0, MARGIN - b[0]))
    g[99] = centred(E("timesig.C44", dy=2 * S))
    g[67] = centred(E("timesig.C22", dy=2 * S))

    # Dynamics: letters on the baseline; runs of them advance letter by letter.
    for code, name in [(112, "p"), (102, "f")]:
        g[code] = Glyph(E(name), src.emm_glyphs[name].width * src.k)
    # Two letters as one glyph: mp, mf and the accent dynamics sf and fz.
    for code, first, second in [(80, "m", "p"), (70, "m", "f"), (235, "s", "f"), (182, "f", "z")]:
        pair = E(first)
        pair.emm(src, second, dx=src.emm_glyphs[first].width * src.k)
        g[code] = centred(pair)

    # Pedal marks.
    ped = E("pedal.Ped", dy=-1 * S)
    ped.emm(src, "pedal..", dx=800 * src.k, dy=-1 * S)
    g[161] = centred(ped)
    g[42] = centred(E("pedal.*", dy=-0.78 * S))

    # Repeat and jump signs: on the baseline, inside their advance.
    g[37] = left(E("scripts.segno", dy=375 * src.k))
    g[222] = left(E("scripts.coda", dy=353 * src.k))
    coda = Shape()
    coda.letters(src, "Coda", 1.4 * S)
    g[219] = left(coda, margin=0.25 * S)
    to = Shape()
    to.letters(src, "to", 1.4 * S)
    g[138] = left(to, margin=0.25 * S)

    # Octave lines' labels, centred on the line's height: "8va" shows "8" in its
    # left 40 %, "15ma" shows "15" in its left 48 %.
    lab = Shape()
    d8, end = digits(src, "8", scale=0.6, dy=-0.6 * S)
    lab.add(d8)
    lab.letters(src, "va", 0.55 * S, dx=end + 0.1 * S, dy=-0.6 * S)
    g[195] = left(lab, margin=4)
    lab = Shape()
    d15, end = digits(src, "15", scale=0.6, dy=-0.6 * S)
    lab.add(d15)
    lab.letters(src, "ma", 0.55 * S, dx=end + 0.1 * S, dy=-0.6 * S)
    g[146] = left(lab, margin=4)
    bassa = Shape()
    bassa.letters(src, "bassa", 0.55 * S, dy=-0.3 * S)
    g[147] = left(bassa, margin=4)

    # System brackets and braces.
    g[194] = bracket_tip(src, top=True)
    g[76] = bracket_tip(src, top=False)
    g[91] = Glyph(Shape().rect(0, 0, 0.5 * S, 2 * S), 0.5 * S + MARGIN)
    g[167] = brace_half(src, upper=True)
    g[234] = brace_half(src, upper=False)

    # Measure repeats for one, two and four bars, centred two spaces up.
    g[212] = centred(percent(src, 1))
    g[251] = centred(percent(src, 2))
    g[252] = centred(percent(src, 2, "4"))

    # The editor's end and break marks.
    g[64] = left(end_mark(), margin=MARGIN)
    g[65] = centred(break_mark())
    return g


def write_font(glyphs, out_path):
    order = [".notdef"] + ["c%03d" % c for c in sorted(glyphs)]
    fb = FontBuilder(UPM, isTTF=True)
    fb.setupGlyphOrder(order)
    ttglyphs = {".notdef": TTGlyphPen(None).glyph()}
    metrics = {".notdef": (0, 0)}
    for code, gl in glyphs.items():
        name = "c%03d" % code
        pen = TTGlyphPen(None)
        gl.shape.rec.replay(Cu2QuPen(pen, max_err=1.0, reverse_direction=False))
        ttglyphs[name] = pen.glyph()
        b = gl.shape.bounds()
        metrics[name] = (max(gl.advance, 0), int(math.floor(b[0])) if b else 0)
    fb.setupGlyf(ttglyphs)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT, lineGap=0)
    # Glyph codes, not characters: a symbol cmap (3, 0) at U+F000 + code.
    fb.setupCharacterMap({})
    sub = cmap_format_4(4)
    sub.platformID, sub.platEncID, sub.language = 3, 0, 0
    sub.cmap = {0xF000 + code: "c%03d" % code for code in glyphs}
    fb.font["cmap"].tables = [sub]
    notice = ("Nimb: music symbols composed from the Emmentaler fonts of LilyPond (SIL Open Font "
              "License 1.1) and letters of Liberation Serif (SIL Open Font License 1.1).")
    fb.setupNameTable({
        "familyName": FAMILY,
        "styleName": "Regular",
        "uniqueFontIdentifier": FAMILY + " " + VERSION,
        "fullName": FAMILY,
        "psName": FAMILY,
        "version": VERSION,
        "copyright": notice,
        "licenseDescription": "This Font Software is licensed under the SIL Open Font License, Version 1.1.",
        "licenseInfoURL": "https://openfontlicense.org",
    })
    fb.setupOS2(usWinAscent=ASCENT, usWinDescent=DESCENT, sTypoAscender=ASCENT, sTypoDescender=-DESCENT,
                sTypoLineGap=0, xAvgCharWidth=2 * S, usWeightClass=400, fsType=0, achVendID="NIMB",
                ulCodePageRange1=1 << 31, ulUnicodeRange1=0, fsSelection=0x40,
                yStrikeoutSize=STEM * 2, yStrikeoutPosition=S)
    fb.setupPost(underlinePosition=-S, underlineThickness=STEM * 2)
    fb.font["head"].created = fb.font["head"].modified = 3600 * 24 * 365 * 66  # fixed: the build is repeatable
    tmp = out_path + ".tmp"
    fb.save(tmp)
    os.replace(tmp, out_path)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--emmentaler-dir", required=True)
    ap.add_argument("--letters", required=True)
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    src = Sources(args.emmentaler_dir, args.letters)
    glyphs = build(src)
    write_font(glyphs, args.out)
    print("Nimb: %d glyphs written to %s" % (len(glyphs), args.out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
