// Cutting a laid-out document into pages: never through a text line, a
// table row or an image, with a table's header row repeated on each page
// that continues its body.

export const MAX_PAGES = 400;
const TOLERANCE = 0.5;
const MIN_PAGE_PX = 24;

export type Interval = [number, number];
export type TableBand = { headTop: number; headBottom: number; bodyBottom: number };
export type Slice = { from: number; to: number; header?: { top: number; bottom: number } };

export class TooManyPagesError extends Error {
  constructor() {
    super("too many pages");
    this.name = "TooManyPagesError";
  }
}

export type Layout = {
  /** Bottom of the document, in CSS px from its top. */
  end: number;
  /** Extents that must not be cut: rows, images, line boxes, kept blocks. */
  forbidden: Interval[];
  tables: TableBand[];
};

// Break points that lie strictly inside no forbidden interval, sorted.
export function breakPoints(forbidden: readonly Interval[]): number[] {
  const spans = forbidden.filter(([a, b]) => b - a > TOLERANCE).sort((x, y) => x[0] - y[0]);
  const edges = [...new Set(spans.flatMap(([a, b]) => [a, b]))].sort((x, y) => x - y);
  // Prefix maximum of the interval ends, over intervals sorted by start.
  const starts = spans.map((s) => s[0]);
  const maxEnd: number[] = [];
  let m = -Infinity;
  for (const [, b] of spans) maxEnd.push((m = Math.max(m, b)));
  const out: number[] = [];
  let k = 0;
  for (const c of edges) {
    while (k < starts.length && starts[k] < c - TOLERANCE) k++;
    const inside = k > 0 && maxEnd[k - 1] > c + TOLERANCE;
    if (!inside) out.push(c);
  }
  return out;
}

function greatestAtMost(sorted: readonly number[], limit: number): number {
  let lo = 0;
  let hi = sorted.length - 1;
  let found = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (sorted[mid] <= limit) {
      found = mid;
      lo = mid + 1;
    } else hi = mid - 1;
  }
  return found;
}

export function cutPages(layout: Layout, pagePx: number): Slice[] {
  const points = breakPoints(layout.forbidden);
  const slices: Slice[] = [];
  let start = 0;
  while (start < layout.end - TOLERANCE) {
    if (slices.length >= MAX_PAGES) throw new TooManyPagesError();
    let available = pagePx;
    let header: Slice["header"];
    if (slices.length > 0) {
      const t = layout.tables.find((b) => start >= b.headBottom - TOLERANCE && start < b.bodyBottom - TOLERANCE);
      if (t) {
        header = { top: t.headTop, bottom: t.headBottom };
        available -= t.headBottom - t.headTop;
      }
    }
    const target = start + Math.max(1, available);
    let end: number;
    if (target >= layout.end) end = layout.end;
    else {
      const i = greatestAtMost(points, target);
      const p = i >= 0 ? points[i] : -Infinity;
      end = p > start + MIN_PAGE_PX ? p : target;
    }
    slices.push(header ? { from: start, to: end, header } : { from: start, to: end });
    start = end;
  }
  return slices;
}

/** Content height of a page in CSS px for a scale of b points per px. */
export function pageContentPx(pageHeightPt: number, topPt: number, bottomPt: number, b: number): number {
  const mm40 = (40 * 72) / 25.4;
  return Math.max(Math.floor(mm40 / b), Math.floor((pageHeightPt - topPt - bottomPt) / b));
}
