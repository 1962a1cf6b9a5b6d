// @vitest-environment node
import { describe, expect, it } from "vitest";
import { uiFontsCss } from "./fonts";

interface Rule {
  file: string;
  ranges: [number, number][];
}

function rules(css: string): Rule[] {
  return css
    .split("@font-face")
    .slice(1)
    .filter((b) => b.includes('"Noto Sans Arabic"'))
    .map((b) => ({
      file: /url\("\/fonts\/([^"]+)"\)/.exec(b)![1],
      ranges: /unicode-range:\s*([^;]+);/
        .exec(b)![1]
        .split(",")
        .map((r) => {
          const [lo, hi] = r.trim().slice(2).split("-");
          return [parseInt(lo, 16), parseInt(hi ?? lo, 16)] as [number, number];
        }),
    }));
}

/** The file the browser draws a character from: the last rule whose range holds it. */
function fileFor(all: Rule[], cp: number): string | undefined {
  return all.findLast((r) => r.ranges.some(([lo, hi]) => cp >= lo && cp <= hi))?.file;
}

describe("UI font rules", () => {
  const all = rules(uiFontsCss());

  // WebKit shapes each font's stretch of a line on its own, so the letters, marks,
  // joiners and the spaces between Arabic words must all come from one file.
  it.each([
    ["words and spaces", "أنشئ حساباً جديداً في علي مدير يومي"],
    ["no-break space", "٢٠\u00a0ريال"],
    ["marks and joiners", "مُدَرِّسٌ\u200cها ـ ؟،؛"],
  ])("draws an Arabic run from the one Arabic file: %s", (_, text) => {
    const files = new Set([...text].map((ch) => fileFor(all, ch.codePointAt(0)!)));
    expect([...files]).toEqual(["noto-sans-arabic-ar.v1.woff2"]);
  });
});
