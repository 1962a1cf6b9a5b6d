import { describe, expect, it } from "vitest";
import { breakPoints, cutPages, MAX_PAGES, pageContentPx, TooManyPagesError, type Interval, type Layout } from "./cut";
import { pdfFileName } from "./pdf";
import { utf16Hex, writePdf } from "./writer";

// A table of `rows` rows of `h` px under a header of 30 px starting at `top`.
function table(top: number, rows: number, h: number): Layout {
  const forbidden: Interval[] = [[top, top + 30]];
  for (let i = 0; i < rows; i++) forbidden.push([top + 30 + i * h, top + 30 + (i + 1) * h]);
  const bodyBottom = top + 30 + rows * h;
  return { end: bodyBottom + 100, forbidden, tables: [{ headTop: top, headBottom: top + 30, bodyBottom }] };
}

describe("cutting pages", () => {
  it("a 60-row table over two pages cuts between rows and repeats its header", () => {
    const layout = table(100, 60, 40);
    const slices = cutPages(layout, 1500);
    expect(slices.length).toBe(2);
    const rowEdges = new Set(layout.forbidden.flat());
    expect(rowEdges.has(slices[0].to)).toBe(true);
    expect(slices[0].header).toBeUndefined();
    expect(slices[1].header).toEqual({ top: 100, bottom: 130 });
    // The second page holds the header, so its body is 30 px shorter.
    expect(slices[1].to - slices[1].from).toBeLessThanOrEqual(1470);
    expect(slices.at(-1)!.to).toBe(layout.end);
  });

  it("a paragraph breaks between two lines, never through one", () => {
    const lines: Interval[] = Array.from({ length: 50 }, (_, i) => [i * 21, i * 21 + 20]);
    const [first] = cutPages({ end: 50 * 21, forbidden: lines, tables: [] }, 500);
    // Line 23 (483..503) would cross 500: the page ends at its top.
    expect(first.to).toBe(23 * 21);
    expect(lines.some(([a, b]) => first.to > a && first.to < b)).toBe(false);
  });

  it("a block taller than a page is cut at the page height", () => {
    const slices = cutPages({ end: 2500, forbidden: [[0, 2500]], tables: [] }, 1000);
    expect(slices.map((s) => s.to)).toEqual([1000, 2000, 2500]);
  });

  it("nested intervals are not break points inside their parent", () => {
    expect(breakPoints([[0, 100], [10, 20], [100, 150]])).toEqual([0, 100, 150]);
  });

  it(`more than ${MAX_PAGES} pages is too large`, () => {
    const lines: Interval[] = Array.from({ length: 401 }, (_, i) => [i * 100, i * 100 + 100]);
    expect(() => cutPages({ end: 401 * 100, forbidden: lines, tables: [] }, 100)).toThrow(TooManyPagesError);
    expect(cutPages({ end: 400 * 100, forbidden: lines.slice(0, 400), tables: [] }, 100)).toHaveLength(400);
  });

  it("page content height keeps at least 40 mm", () => {
    const b = 547.28 / 800;
    expect(pageContentPx(841.89, 24, 24, b)).toBe(Math.floor(793.89 / b));
    expect(pageContentPx(841.89, 400, 400, b)).toBe(Math.floor(((40 * 72) / 25.4) / b));
  });
});

describe("PDF file", () => {
  it.each([
    ["تقرير/آذار", "تقرير-آذار.pdf"],
    ["فاتورة.PDF", "فاتورة.pdf"],
  ])("%s is saved as %s", (name, file) => {
    expect(pdfFileName(name)).toBe(file);
  });

  it("has a cross-reference table that points at every object", async () => {
    const jpeg = new Uint8Array([0xff, 0xd8, 0xff, 0xd9]);
    const page = { jpeg, pixelWidth: 2, pixelHeight: 2, pageWidth: 595.28, pageHeight: 841.89, drawWidth: 547.28, drawHeight: 100, left: 24, top: 24 };
    const bytes = new Uint8Array(await writePdf([page, page], "فاتورة").arrayBuffer());
    const text = new TextDecoder("latin1").decode(bytes);
    expect(text.startsWith("%PDF-1.4\n%")).toBe(true);
    expect([...bytes.slice(10, 14)].every((b) => b > 127)).toBe(true);
    const xref = Number(/startxref\n(\d+)/.exec(text)![1]);
    expect(text.slice(xref, xref + 4)).toBe("xref");
    const offsets = [...text.slice(xref).matchAll(/(\d{10}) 00000 n/g)].map((m) => Number(m[1]));
    expect(offsets).toHaveLength(9);
    offsets.forEach((o, i) => expect(text.slice(o).startsWith(`${i + 1} 0 obj`)).toBe(true));
    expect(text).toContain("/Title " + utf16Hex("فاتورة"));
    expect(text).toContain("q 547.28 0 0 100 24 717.89 cm /Im0 Do Q");
  });
});
