import { describe, expect, it } from "vitest";
import { resolveReceiptPaper, thermalHeightMm, withDevicePaper } from "./paper";

describe("resolveReceiptPaper", () => {
  const cases: Array<[string, Record<string, unknown>, Partial<ReturnType<typeof resolveReceiptPaper>>]> = [
    ["default is 80", {}, { paper: "80", paperMm: 80, printableMm: 72, leftMm: 4, basePx: 12, qrMm: 32 }],
    ["58", { receipt_paper: "58" }, { paperMm: 58, printableMm: 48, leftMm: 5, basePx: 10.5, qrMm: 26 }],
    ["unknown kind is 80", { receipt_paper: "a5" }, { paper: "80", paperMm: 80 }],
    ["custom 50", { receipt_paper: "custom", receipt_width_mm: 50 }, { paperMm: 58, printableMm: 50, leftMm: 4 }],
    ["custom 76", { receipt_paper: "custom", receipt_width_mm: 76 }, { paperMm: 80, printableMm: 76 }],
    ["custom 100", { receipt_paper: "custom", receipt_width_mm: 100 }, { paperMm: 104, printableMm: 100 }],
    ["custom 20 raised", { receipt_paper: "custom", receipt_width_mm: 20 }, { printableMm: 30, paperMm: 58, qrMm: 24, basePx: 9.5 }],
    ["custom empty", { receipt_paper: "custom", receipt_width_mm: "" }, { printableMm: 72, paperMm: 80 }],
    ["custom text", { receipt_paper: "custom", receipt_width_mm: "abc" }, { printableMm: 72 }],
    ["custom rounds to 0.1", { receipt_paper: "custom", receipt_width_mm: 72.34 }, { printableMm: 72.3 }],
    ["offset +5 stops at the blank width", { receipt_offset_mm: 5 }, { offsetMm: 5, leftMm: 8 }],
    ["offset -9 clamps", { receipt_offset_mm: -9 }, { offsetMm: -5, leftMm: 0 }],
    ["font scale 2 cut", { receipt_font_scale: 2 }, { fontScale: 1.3, basePx: 15.6 }],
    ["font scale 0.5 raised", { receipt_font_scale: 0.5 }, { fontScale: 0.9, basePx: 10.8 }],
  ];
  it.each(cases)("%s", (_name, config, expected) => {
    expect(resolveReceiptPaper(config)).toMatchObject(expected);
  });
});

describe("withDevicePaper", () => {
  const base = { receipt_paper: "80", footer_note: "x" };
  it.each([
    [58, { receipt_paper: "58" }],
    [80, { receipt_paper: "80" }],
    [72.5, { receipt_paper: "custom", receipt_width_mm: 72.5 }],
    [120, base],
    [null, base],
    [Number.NaN, base],
  ])("width %s", (width, expected) => {
    expect(withDevicePaper(base, width)).toMatchObject(expected);
  });
});

describe("thermalHeightMm", () => {
  it.each([
    [0, 30],
    [378, 101.1], // 100.0125 mm rounds up to 100.1, plus 1 mm
    [96, 30], // 26.4 mm is raised to the 30 mm minimum
    [1e6, 2000],
  ])("%s px -> %s mm", (px, mm) => {
    expect(thermalHeightMm(px)).toBe(mm);
  });
});
