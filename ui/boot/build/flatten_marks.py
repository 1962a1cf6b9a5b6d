"""Rewrite an OpenType font so that its mark glyphs need no vertical offset.

WebKitGTK's Skia text path keeps only the horizontal glyph positions the shaper
returns, so every mark that GPOS lifts or lowers onto its base (the dots and
hamzas that newer Noto Sans Arabic builds attach as separate glyphs, the
harakat) is drawn on the baseline. Here every mark glyph gets copies moved by
the vertical offset it would receive on each group of bases; a GSUB lookup
picks the copy after its base and the copy's own anchors take the move back,
so GPOS leaves a zero vertical offset and every browser draws the same result.

    python3 flatten_marks.py IN.woff2 OUT.woff2
"""
import sys

from fontTools import subset
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables import otTables as ot
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent


# Copies are moved in steps of this many font units; GPOS keeps the remainder, so
# browsers that apply vertical offsets stay exact and WebKitGTK is off by at most
# half a step (0.01 em), while the number of copies stays small.
STEP = 20


def subtables(lookup):
    for st in lookup.SubTable:
        yield st.ExtSubTable if lookup.LookupType == 9 else st


def kind(lookup):
    return lookup.SubTable[0].ExtensionLookupType if lookup.LookupType == 9 else lookup.LookupType


def moved(anchor, dy):
    a = ot.Anchor()
    a.__dict__.update(anchor.__dict__)
    a.YCoordinate = anchor.YCoordinate + dy
    return a


def coverage(glyphs):
    c = ot.Coverage()
    c.glyphs = list(glyphs)
    return c


def new_lookup(gsub, lookup_type, subs, flag=0, mark_set=None):
    lk = ot.Lookup()
    lk.LookupType = lookup_type
    lk.LookupFlag = flag
    lk.SubTable = subs
    lk.SubTableCount = len(subs)
    if mark_set is not None:
        lk.MarkFilteringSet = mark_set
    gsub.LookupList.Lookup.append(lk)
    gsub.LookupList.LookupCount = len(gsub.LookupList.Lookup)
    return len(gsub.LookupList.Lookup) - 1


def reachable(font, unicodes):
    """Glyphs that shaping the given characters can produce."""
    s = subset.Subsetter(subset.Options())
    s.populate(unicodes=unicodes)
    s._closure_glyphs(font)
    return s.glyphs_retained


# The basic Arabic block with the spaces and joiners that run between its letters.
# Marks of the rarer extended blocks keep their offsets, which keeps the font small.
COMMON = list(range(0x0600, 0x0700)) + [0x20, 0xA0, 0x200C, 0x200D]


def flatten(font, unicodes=COMMON):
    reach = reachable(font, unicodes)
    gdef = font["GDEF"].table
    gpos = font["GPOS"].table
    gsub = font["GSUB"].table
    glyf = font["glyf"]
    gid = {g: i for i, g in enumerate(font.getGlyphOrder())}
    order = list(font.getGlyphOrder())

    # Vertical offset of each mark on each base: base anchor minus mark anchor, as
    # the mark-to-base and mark-to-ligature lookups give it (first lookup wins, as
    # in shaping a mark attaches once).
    offset = {}  # mark -> base -> dy
    for lookup in gpos.LookupList.Lookup:
        if kind(lookup) not in (4, 5):
            continue
        for st in subtables(lookup):
            bases = st.BaseCoverage.glyphs if kind(lookup) == 4 else st.LigatureCoverage.glyphs
            for mi, mark in enumerate(st.MarkCoverage.glyphs):
                if mark not in reach:
                    continue
                rec = st.MarkArray.MarkRecord[mi]
                for bi, base in enumerate(bases):
                    if base not in reach:
                        continue
                    if kind(lookup) == 4:
                        anchor = st.BaseArray.BaseRecord[bi].BaseAnchor[rec.Class]
                    else:
                        comps = st.LigatureArray.LigatureAttach[bi].ComponentRecord
                        anchor = comps[-1].LigatureAnchor[rec.Class] if comps else None
                    if anchor is not None:
                        offset.setdefault(mark, {}).setdefault(base, anchor.YCoordinate - rec.MarkAnchor.YCoordinate)

    copies = {}  # mark -> dy -> (copy name, bases)
    for mark, bases in offset.items():
        groups = {}
        for base, dy in bases.items():
            step = int(round(dy / STEP)) * STEP
            if step:
                groups.setdefault(step, []).append(base)
        for dy, members in sorted(groups.items()):
            name = "%s.dy%s%d" % (mark, "m" if dy < 0 else "p", abs(dy))
            copies.setdefault(mark, {})[dy] = (name, sorted(members, key=gid.get))
            order.append(name)
            g = Glyph()
            c = GlyphComponent()
            c.glyphName, c.x, c.y, c.flags = mark, 0, dy, 0
            g.numberOfContours, g.components = -1, [c]
            glyf.glyphs[name] = g
            font["hmtx"].metrics[name] = font["hmtx"].metrics[mark]
            gdef.GlyphClassDef.classDefs[name] = 3
            if "gvar" in font:
                font["gvar"].variations[name] = []
            if "HVAR" in font and font["HVAR"].table.AdvWidthMap is not None:
                m = font["HVAR"].table.AdvWidthMap.mapping
                m[name] = m[mark]
    if not copies:
        return 0
    font.setGlyphOrder(order)
    glyf.glyphOrder = order
    font["maxp"].numGlyphs = len(order)
    if "post" in font:
        font["post"].formatType = 3.0  # no glyph names needed; keeps the table small

    every = [(mark, dy, name) for mark, by_dy in copies.items() for dy, (name, _) in by_dy.items()]

    # Each copy behaves as its mark wherever marks are filtered or positioned.
    sets = gdef.MarkGlyphSetsDef.Coverage if gdef.MarkGlyphSetsDef else []
    for cov in sets:
        have = set(cov.glyphs)
        cov.glyphs += [name for mark, _, name in every if mark in have]
    for lookup in gpos.LookupList.Lookup:
        k = kind(lookup)
        for st in subtables(lookup):
            if k in (4, 5):
                # A copy only ever follows the bases of its group: it needs a record
                # only in the subtables that hold one of them.
                here = set(st.BaseCoverage.glyphs if k == 4 else st.LigatureCoverage.glyphs)
                idx = {g: i for i, g in enumerate(st.MarkCoverage.glyphs)}
                for mark, dy, name in every:
                    if mark in idx and not here.isdisjoint(copies[mark][dy][1]):
                        src = st.MarkArray.MarkRecord[idx[mark]]
                        rec = ot.MarkRecord()
                        rec.Class, rec.MarkAnchor = src.Class, moved(src.MarkAnchor, dy)
                        st.MarkCoverage.glyphs.append(name)
                        st.MarkArray.MarkRecord.append(rec)
                st.MarkArray.MarkCount = len(st.MarkArray.MarkRecord)
            elif k == 6:
                idx1 = {g: i for i, g in enumerate(st.Mark1Coverage.glyphs)}
                idx2 = {g: i for i, g in enumerate(st.Mark2Coverage.glyphs)}
                for mark, dy, name in every:
                    if mark in idx1:
                        src = st.Mark1Array.MarkRecord[idx1[mark]]
                        rec = ot.MarkRecord()
                        rec.Class, rec.MarkAnchor = src.Class, moved(src.MarkAnchor, dy)
                        st.Mark1Coverage.glyphs.append(name)
                        st.Mark1Array.MarkRecord.append(rec)
                    if mark in idx2:
                        src = st.Mark2Array.Mark2Record[idx2[mark]]
                        rec = ot.Mark2Record()
                        rec.Mark2Anchor = [moved(a, dy) if a is not None else None for a in src.Mark2Anchor]
                        st.Mark2Coverage.glyphs.append(name)
                        st.Mark2Array.Mark2Record.append(rec)
                st.Mark1Array.MarkCount = len(st.Mark1Array.MarkRecord)
                st.Mark2Array.Mark2Count = len(st.Mark2Array.Mark2Record)

    # One lookup per mark: filtering on that mark alone, the base before it is
    # found across any other marks between them.
    chains = []
    for mark, by_dy in copies.items():
        cov = coverage([mark])
        sets.append(cov)
        mark_set = len(sets) - 1
        subs = []
        for dy, (name, bases) in by_dy.items():
            single = ot.SingleSubst()
            single.mapping = {mark: name}
            one = new_lookup(gsub, 1, [single])
            chain = ot.ChainContextSubst()
            chain.Format = 3
            chain.BacktrackCoverage = [coverage(bases)]
            chain.InputCoverage = [coverage([mark])]
            chain.LookAheadCoverage = []
            rec = ot.SubstLookupRecord()
            rec.SequenceIndex, rec.LookupListIndex = 0, one
            chain.SubstLookupRecord = [rec]
            chain.BacktrackGlyphCount, chain.InputGlyphCount, chain.LookAheadGlyphCount = 1, 1, 0
            chain.SubstCount = 1
            subs.append(chain)
        chains.append(new_lookup(gsub, 6, subs, flag=0x10, mark_set=mark_set))
    if gdef.MarkGlyphSetsDef:
        gdef.MarkGlyphSetsDef.MarkSetCount = len(sets)

    # Run last among the required ligatures, after every substitution that picks a base.
    for fr in gsub.FeatureList.FeatureRecord:
        if fr.FeatureTag == "rlig":
            fr.Feature.LookupListIndex += chains
            fr.Feature.LookupCount = len(fr.Feature.LookupListIndex)
    return len(every)


def main():
    src, dst = sys.argv[1], sys.argv[2]
    font = TTFont(src, recalcTimestamp=False)  # same input, same bytes
    if "GDEF" not in font or "GPOS" not in font or "GSUB" not in font:
        sys.exit("flatten_marks: %s has no GDEF, GPOS or GSUB table" % src)
    gdef = font["GDEF"].table
    if not getattr(gdef, "MarkGlyphSetsDef", None):
        # GDEF 1.0 fonts have no mark filtering sets; the lookups added here need them.
        gdef.Version = 0x00010002
        sets = ot.MarkGlyphSetsDef()
        sets.MarkSetTableFormat = 1
        sets.Coverage = []
        sets.MarkSetCount = 0
        gdef.MarkGlyphSetsDef = sets
    count = flatten(font)
    font.save(dst)
    print("flatten_marks: %d mark copies" % count)


if __name__ == "__main__":
    main()
