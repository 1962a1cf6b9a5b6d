import { describe, expect, it } from "vitest";
import { buildBarcodeIndex, codeForms, createBurstDetector, matchCode, normalizeCode } from "./barcode";

describe("normalizeCode", () => {
  it.each([
    ["\u0002 ABC-1\r\n", "abc-1"],
    ["٦٢٥٠١٢٣", "6250123"],
    ["۱۲۳", "123"],
    ["\u007F12", "12"],
    ["SKU-A1", "sku-a1"],
  ])("%j", (input, out) => expect(normalizeCode(input)).toBe(out));

  it("adds and drops the EAN leading zero", () => {
    expect(codeForms("012345678905")).toEqual(["012345678905", "0012345678905"]);
    expect(codeForms("0012345678905")).toEqual(["0012345678905", "012345678905"]);
    expect(codeForms("1234")).toEqual(["1234"]);
  });
});

describe("matchCode", () => {
  const products = [
    { id: "a", barcode: "0123456789012", code: "A-1" },
    { id: "b", barcode: "5000000000001", code: "B-1" },
    { id: "c", barcode: "5000000000001", code: "C-1" },
    { id: "d", barcode: null, code: "SKU-٧" },
  ];
  const index = buildBarcodeIndex(products);
  it.each([
    ["12-digit scan finds the 0-prefixed barcode", "123456789012", { kind: "one", product: products[0] }],
    ["shared barcode is ambiguous", "5000000000001", { kind: "ambiguous" }],
    ["falls back to the product code", "a-1", { kind: "one", product: products[0] }],
    ["code with Arabic-Indic digits", "sku-7", { kind: "one", product: products[3] }],
    ["unknown", "999999", { kind: "none" }],
    ["empty", "  ", { kind: "none" }],
  ])("%s", (_n, code, expected) => expect(matchCode(index, code)).toEqual(expected));
});

describe("createBurstDetector", () => {
  it("counts fast runs of at least 4 keys as a scan", () => {
    const d = createBurstDetector();
    [0, 10, 20, 30, 40].forEach((t, i) => d.key("12345"[i], t));
    expect(d.enter(50)).toBe("12345");
  });

  it("starts a new run after a gap above 80 ms", () => {
    const d = createBurstDetector();
    d.key("a", 0);
    d.key("b", 20);
    d.key("1", 200);
    d.key("2", 210);
    d.key("3", 220);
    expect(d.enter(230)).toBeNull();
    [300, 310, 320].forEach((t, i) => d.key("xyz"[i], t));
    d.key("w", 400); // 80 ms is still part of the run
    expect(d.enter(480)).toBe("xyzw");
  });

  it("does not treat typing as a scan", () => {
    const d = createBurstDetector();
    [0, 150, 300, 450, 600].forEach((t) => d.key("q", t));
    expect(d.enter(700)).toBeNull();
  });
});
