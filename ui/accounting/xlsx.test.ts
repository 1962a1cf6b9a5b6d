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

  it("writes every number as String() does, and texts escaped the same on every row and sheet", () => {
    // Whole fils, counts, values past the digit-by-digit range, and random doubles (fixed seed).
    let seed = 7;
    const rand = () => ((seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31);
    const values = [0, -0, 1, -5, 0.1 + 0.2, 1.0005, 2.675, -0.001, 123456789.123, 99999999999.999, 1e11, -1e11 + 0.5, 1e21, 1e-7, 5e-324, 2 ** 53];
    for (let i = 0; i < 3000; i++) {
      const scale = 10 ** Math.floor(rand() * 14 - 2);
      values.push(Math.round((rand() - 0.3) * scale * 1000) / 1000, (rand() - 0.5) * scale);
    }
    const texts = ["سارة & <الكاشير>", "plain", 'q"\u0007x\ttab', "😀 \uD800 lone", "\uFFFEend"];
    const rows = [...values.map((v) => [v]), ...texts.map((t) => [t]), ...texts.map((t) => [t])];
    const book = buildXlsx([{ name: "A", rows, header: false }, { name: "B", rows: texts.map((t) => [t]), header: false }]);
    const xml = entry(book, "xl/worksheets/sheet1.xml");
    const written = [...xml.matchAll(/<v>([^<]*)<\/v>/g)].map((m) => m[1]);
    expect(written).toEqual(values.map(String));
    const cells = (x: string) => [...x.matchAll(/<t xml:space="preserve">([^<]*)<\/t>/g)].map((m) => m[1]);
    const escaped = ["سارة &amp; &lt;الكاشير&gt;", "plain", "q&quot;x\ttab", "😀 \uFFFD lone", "end"];
    expect(cells(xml)).toEqual([...escaped, ...escaped]);
    expect(cells(entry(book, "xl/worksheets/sheet2.xml"))).toEqual(escaped);
  });

  it("writes each stored entry's checksum and sizes in its header", () => {
    const big = new Uint8Array(5 * 1024 * 1024 + 13).map((_, i) => (i * 31) & 0xff);
    const z = zip([{ name: "a", data: new Uint8Array([1, 2, 3]) }, { name: "big", data: big }]);
    const view = new DataView(z.buffer, z.byteOffset);
    const at = 30 + 1 + 3;
    expect(view.getUint32(at + 14, true)).toBe(crc32(big));
    expect(view.getUint32(at + 18, true)).toBe(big.length);
    expect(z.length).toBe(30 + 1 + 3 + 30 + 3 + big.length + 46 + 1 + 46 + 3 + 22);
  });

  it("keeps a sheet whole and checksummed when its rows are longer than the sample of them foretold", () => {
    // Every 32nd row is sampled; the others are 6 KB each, some 12 MB in all.
    const rows = Array.from({ length: 2000 }, (_, r) => [r % 32 === 0 ? "s" : "ب".repeat(3000) + r]);
    const book = buildXlsx([{ name: "T", rows, header: false, widths: [10] }]);
    const view = new DataView(book.buffer, book.byteOffset);
    let p = 0;
    for (;;) {
      const size = view.getUint32(p + 18, true);
      const len = view.getUint16(p + 26, true);
      const data = book.subarray(p + 30 + len, p + 30 + len + size);
      if (text(book.subarray(p + 30, p + 30 + len)) === "xl/worksheets/sheet1.xml") {
        expect(view.getUint32(p + 14, true)).toBe(crc32(data));
        const xml = text(data);
        expect(xml.match(/<row /g)?.length).toBe(2000);
        expect(xml).toContain('<c r="A2000" t="inlineStr"><is><t xml:space="preserve">' + "ب".repeat(3000) + "1999</t>");
        return;
      }
      p += 30 + len + size;
    }
  });
});
