import { describe, expect, it } from "vitest";
import { buildXlsx, colName, crc32, sheetNames, zip } from "./xlsx";

const text = (b: Uint8Array) => new TextDecoder().decode(b);

// The stored entry named `name` inside an uncompressed archive.
function entry(bytes: Uint8Array, name: string): string {
  const all = text(bytes);
  const at = all.indexOf(name);
  const view = new DataView(bytes.buffer, bytes.byteOffset);
  let p = 0;
  while (view.getUint32(p, true) === 0x04034b50) {
    const size = view.getUint32(p + 18, true);
    const len = view.getUint16(p + 26, true);
    const n = text(bytes.subarray(p + 30, p + 30 + len));
    if (n === name) return text(bytes.subarray(p + 30 + len, p + 30 + len + size));
    p += 30 + len + size;
  }
  throw new Error("no entry " + name + " " + at);
}

describe("xlsx writer", () => {
  it("names columns in bijective base 26 and sheets uniquely within 31 characters", () => {
    expect([0, 25, 26, 51, 52].map(colName)).toEqual(["A", "Z", "AA", "AZ", "BA"]);
    const long = "س".repeat(40);
    expect(sheetNames(["المبيعات", "المبيعات", long, "", "a/b"])).toEqual([
      "المبيعات",
      "المبيعات 2",
      "س".repeat(31),
      "Sheet4",
      "a b",
    ]);
  });

  it("computes the standard CRC-32 and gives the same bytes for the same content", () => {
    expect(crc32(new TextEncoder().encode("123456789"))).toBe(0xcbf43926);
    const sheets = [{ name: "س", rows: [["a", 1]] }];
    expect(buildXlsx(sheets)).toEqual(buildXlsx(sheets));
    const z = zip([{ name: "x.txt", data: new TextEncoder().encode("hi") }]);
    expect(new DataView(z.buffer).getUint16(12, true)).toBe(0x5c21);
  });

  it("styles non-integers as money, leaves plain integers bare, and bolds header and bold rows", () => {
    const book = buildXlsx([{ name: "T", rows: [["h", 1.5], [2.5, 3, "<&\u0001>"], [null, 4]], boldRows: [2], moneyCols: [] }]);
    const xml = entry(book, "xl/worksheets/sheet1.xml");
    expect(xml).toContain('<c r="A2" s="2"><v>2.5</v></c>');
    expect(xml).toContain('<c r="B2"><v>3</v></c>');
    expect(xml).toContain('<c r="B1" s="3"><v>1.5</v></c>');
    expect(xml).toContain('<c r="A1" t="inlineStr" s="1">');
    expect(xml).toContain("&lt;&amp;&gt;");
    expect(xml).toContain('<c r="A3" s="1"/>');
    expect(xml).toContain('<sheetView workbookViewId="0" rightToLeft="1"/>');
    expect(entry(book, "xl/workbook.xml")).toContain("<workbookView/>");
  });
});
