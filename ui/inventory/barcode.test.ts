import { describe, expect, it } from "vitest";
import {
  CODE128_WIDTHS,
  barcodeSvg,
  code128Modules,
  code128Values,
  ean13Modules,
  ean8Modules,
  eanCheckDigit,
  symbologyFor,
} from "./barcode";

describe("EAN", () => {
  it.each([
    ["400638133393", 1],
    ["590123412345", 7],
    ["9638507", 4],
    ["000000000000", 0],
  ])("check digit of %s is %i", (digits, check) => {
    expect(eanCheckDigit(digits)).toBe(check);
  });

  it("EAN-13 modules: guards, parity set by the first digit, 95 modules", () => {
    const m = ean13Modules("4006381333931");
    expect(m).toHaveLength(95);
    expect(m.slice(0, 3)).toBe("101");
    expect(m.slice(45, 50)).toBe("01010");
    expect(m.slice(92)).toBe("101");
    // First digit 4: L G L L G G for digits 2 to 7; "0" in L then "0" in G.
    expect(m.slice(3, 10)).toBe("0001101");
    expect(m.slice(10, 17)).toBe("0100111");
    // Right half in R: the check digit 1.
    expect(m.slice(85, 92)).toBe("1100110");
  });

  it("EAN-8 modules: 67 modules, L left and R right", () => {
    const m = ean8Modules("96385074");
    expect(m).toHaveLength(67);
    expect(m.slice(3, 10)).toBe("0001011"); // 9 in L
    expect(m.slice(57, 64)).toBe("1011100"); // 4 in R
  });
});

describe("symbology choice", () => {
  it.each([
    ["4006381333931", "auto", "EAN13"],
    ["4006381333932", "auto", "CODE128"],
    ["96385074", "auto", "EAN8"],
    ["96385074", "EAN13", "CODE128"],
    ["4006381333931", "EAN8", "CODE128"],
    ["4006381333931", "CODE128", "CODE128"],
    ["4006381333931", "BOTH", "EAN13"],
    ["4006381333931", "QR", null],
    ["قلم 12", "auto", null],
    [" \tAB-1\r\n", "auto", "CODE128"],
    ["", "auto", null],
  ] as const)("%j under %s is %s", (value, choice, expected) => {
    expect(symbologyFor(value, choice)).toBe(expected);
  });
});

describe("Code 128", () => {
  it("every symbol is 11 modules wide, the stop 13", () => {
    expect(CODE128_WIDTHS).toHaveLength(107);
    for (const w of CODE128_WIDTHS.slice(0, 106)) expect([...w].reduce((s, d) => s + Number(d), 0)).toBe(11);
    expect([...CODE128_WIDTHS[106]].reduce((s, d) => s + Number(d), 0)).toBe(13);
  });

  it.each([
    // value, start, symbol values after the start (check symbol last)
    ["123456789012", "C", [12, 34, 56, 78, 90, 12]],
    ["AB12345678", "B", [33, 34, 99, 12, 34, 56, 78]],
    ["Wikipedia", "B", [55, 73, 75, 73, 80, 69, 68, 73, 65]],
    // An odd leading digit run: pairs in C, the last digit in B.
    ["12345X", "C", [12, 34, 100, 21, 56]],
    // Three digits inside text stay in set B; five switch after the odd one.
    ["A123B", "B", [33, 17, 18, 19, 34]],
    ["A12345B", "B", [33, 17, 99, 23, 45, 100, 34]],
    ["X1234", "B", [56, 99, 12, 34]],
    // A lone control character between set-B text is shifted.
    ["a\tb", "B", [65, 98, 73, 66]],
    // Control characters lead: set A.
    ["\t\tA", "A", [73, 73, 33]],
  ] as const)("%j starts in %s", (text, start, body) => {
    const r = code128Values(text);
    expect(r.start).toBe(start);
    const values = r.values.slice(1, -1);
    expect(values).toEqual(body);
    let sum = r.values[0];
    values.forEach((v, i) => (sum += v * (i + 1)));
    expect(r.values.at(-1)).toBe(sum % 103);
  });

  it("the check symbol of Wikipedia is 88", () => {
    expect(code128Values("Wikipedia").values.at(-1)).toBe(88);
  });

  it("modules begin with the start symbol and end with the stop bar", () => {
    const m = code128Modules("123456789012");
    expect(m.startsWith("11010011100")).toBe(true); // start C: 211232
    expect(m.endsWith("1100011101011")).toBe(true); // stop: 2331112
    expect(m).toHaveLength(11 * 8 + 13);
  });
});

describe("barcode SVG", () => {
  it.each([
    ["4006381333931", "EAN13", 11, 7],
    ["96385074", "EAN8", 7, 7],
    ["AB-1", "CODE128", 10, 10],
  ] as const)("%s keeps quiet zones of %i and %i modules", (value, sym, ql, qr) => {
    const b = barcodeSvg(value, sym)!;
    expect(b.width).toBe((ql + b.modules.length + qr) * 2);
    const xs = [...b.svg.matchAll(/<rect x="(\d+)" y="2" width="(\d+)"/g)].map((m) => [Number(m[1]), Number(m[1]) + Number(m[2])]);
    expect(xs[0][0]).toBe(ql * 2);
    expect(xs.at(-1)![1]).toBe(b.width - qr * 2);
    expect(b.height).toBe(80);
  });

  it("escapes the value it carries", () => {
    const b = barcodeSvg(`<a href="x">&`, "CODE128")!;
    expect(b.svg).toContain('aria-label="&lt;a href=&quot;x&quot;&gt;&amp;"');
    expect(b.svg).not.toContain("<a ");
  });

  it("refuses a value its symbology cannot carry", () => {
    expect(barcodeSvg("4006381333932", "EAN13")).toBeNull();
    expect(barcodeSvg("قلم", "CODE128")).toBeNull();
  });
});
