// Vite plugin that writes the self-hosted UI fonts into public/fonts from the
// @fontsource variable packages, so neither the dev server nor the shell ever
// asks a font host. Runs for `vite`, `vite build` and the tests' builds alike.
import { copyFileSync, existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import type { Plugin } from "vite";

interface FontFile {
  family: string;
  /** Output name under /fonts. */
  name: string;
  /** Package and the subset file inside its files/ folder. */
  pkg: string;
  source: string;
  range: string;
}

// The packages ship one "arabic" subset; the extended Arabic blocks (presentation
// forms, supplements) get their own file so a page of plain Arabic text never
// downloads them twice. The spaces are the Arabic file's too (it has them, and it
// is the last rule, so it wins over the Latin one): WebKit shapes each font's
// stretch of a line separately, and a word shaped on its own whose first glyph
// is a positioned mark (a final tanween or dot) shifts the words after it.
const ARABIC_BASE = "U+0020,U+00A0,U+0600-06FF,U+200C-200E,U+2010-2011,U+204F,U+2E41";

export const UI_FONT_FILES: FontFile[] = [
  {
    family: "Inter",
    name: "inter-lat.v1.woff2",
    pkg: "@fontsource-variable/inter",
    source: "inter-latin-wght-normal.woff2",
    range: "",
  },
  {
    family: "Noto Sans Arabic",
    name: "noto-sans-arabic-symbols.v1.woff2",
    pkg: "@fontsource-variable/noto-sans-arabic",
    source: "noto-sans-arabic-symbols-wght-normal.woff2",
    range: "",
  },
  {
    family: "Noto Sans Arabic",
    name: "noto-sans-arabic-math.v1.woff2",
    pkg: "@fontsource-variable/noto-sans-arabic",
    source: "noto-sans-arabic-math-wght-normal.woff2",
    range: "",
  },
  {
    family: "Noto Sans Arabic",
    name: "noto-sans-arabic-lat-ext.v1.woff2",
    pkg: "@fontsource-variable/noto-sans-arabic",
    source: "noto-sans-arabic-latin-ext-wght-normal.woff2",
    range: "",
  },
  {
    family: "Noto Sans Arabic",
    name: "noto-sans-arabic-lat.v1.woff2",
    pkg: "@fontsource-variable/noto-sans-arabic",
    source: "noto-sans-arabic-latin-wght-normal.woff2",
    range: "",
  },
  {
    family: "Noto Sans Arabic",
    name: "noto-sans-arabic-ar-ext.v1.woff2",
    pkg: "@fontsource-variable/noto-sans-arabic",
    source: "noto-sans-arabic-arabic-wght-normal.woff2",
    range: "EXT",
  },
  // Last, so that the Arabic file wins where ranges overlap with the Latin ones.
  {
    family: "Noto Sans Arabic",
    name: "noto-sans-arabic-ar.v1.woff2",
    pkg: "@fontsource-variable/noto-sans-arabic",
    source: "noto-sans-arabic-arabic-wght-normal.woff2",
    range: ARABIC_BASE,
  },
];

/** Unicode ranges as the package's own stylesheet declares them, by file. */
function packageRanges(pkgDir: string): Map<string, string> {
  const css = readFileSync(join(pkgDir, "wght.css"), "utf8");
  const out = new Map<string, string>();
  for (const block of css.split("@font-face").slice(1)) {
    const src = /files\/([^)]+\.woff2)/.exec(block)?.[1];
    const range = /unicode-range:\s*([^;]+);/.exec(block)?.[1];
    if (src && range) out.set(src, range.trim());
  }
  return out;
}

function subtractRange(all: string, base: string): string {
  const drop = new Set(base.split(","));
  return all
    .split(",")
    .filter((r) => !drop.has(r))
    .join(",");
}

export function fontFace(f: FontFile, range: string): string {
  return [
    "@font-face {",
    `  font-family: "${f.family}";`,
    "  font-style: normal;",
    "  font-display: swap;",
    "  font-weight: 400 700;",
    `  src: url("/fonts/${f.name}") format("woff2-variations"), url("/fonts/${f.name}") format("woff2");`,
    `  unicode-range: ${range};`,
    "}",
  ].join("\n");
}

export function writeUiFonts(publicDir: string): void {
  const require = createRequire(import.meta.url);
  const outDir = join(publicDir, "fonts");
  mkdirSync(outDir, { recursive: true });
  const faces: string[] = [];
  for (const f of UI_FONT_FILES) {
    const pkgDir = dirname(require.resolve(f.pkg + "/package.json"));
    const from = join(pkgDir, "files", f.source);
    const to = join(outDir, f.name);
    if (!existsSync(to) || statSync(to).size !== statSync(from).size) copyFileSync(from, to);
    const full = packageRanges(pkgDir).get(f.source) ?? "";
    const range = f.range === "EXT" ? subtractRange(full, ARABIC_BASE) : f.range || full;
    faces.push(fontFace(f, range));
  }
  const css = "/* Generated from the @fontsource variable packages by boot/build/fonts.ts. */\n" + faces.join("\n\n") + "\n";
  const cssPath = join(outDir, "ui-fonts.css");
  if (!existsSync(cssPath) || readFileSync(cssPath, "utf8") !== css) writeFileSync(cssPath, css);
}

export function uiFonts(): Plugin {
  return {
    name: "kestrim-ui-fonts",
    configResolved(cfg) {
      if (cfg.publicDir) writeUiFonts(cfg.publicDir);
    },
  };
}
