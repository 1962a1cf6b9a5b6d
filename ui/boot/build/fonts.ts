// Vite plugin that writes the self-hosted UI fonts into public/fonts from the
// @fontsource variable packages, so neither the dev server nor the shell ever
// asks a font host. Runs for `vite`, `vite build` and the tests' builds alike.
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { copyFileSync, existsSync, mkdirSync, readFileSync, renameSync, statSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Plugin } from "vite";
import { AVAILABLE_FONTS } from "../../printing/fonts.ts";

interface FontFile {
  family: string;
  /** Output name under /fonts. */
  name: string;
  /** Package and the subset file inside its files/ folder. */
  pkg: string;
  source: string;
  range: string;
  /** Rewrite the marks so that they need no vertical offset (see flatten_marks.py). */
  flattenMarks?: boolean;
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
    flattenMarks: true,
  },
  // Last, so that the Arabic file wins where ranges overlap with the Latin ones.
  {
    family: "Noto Sans Arabic",
    name: "noto-sans-arabic-ar.v1.woff2",
    pkg: "@fontsource-variable/noto-sans-arabic",
    source: "noto-sans-arabic-arabic-wght-normal.woff2",
    range: ARABIC_BASE,
    flattenMarks: true,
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

const FLATTEN_SCRIPT = join(dirname(fileURLToPath(import.meta.url)), "flatten_marks.py");

/** Debian's interpreter, where python3-fonttools and python3-brotli live; KESTRIM_PYTHON overrides it. */
function python(): string {
  return process.env.KESTRIM_PYTHON || (existsSync("/usr/bin/python3") ? "/usr/bin/python3" : "python3");
}

/**
 * Writes `to` from `from` with its marks flattened. Results are cached under
 * node_modules/.cache by the hash of the source and the script, so rebuilds,
 * the dev server and test runs reuse them.
 */
function writeFlattened(from: string, to: string, cacheDir: string): void {
  const key = createHash("sha256").update(readFileSync(from)).update(readFileSync(FLATTEN_SCRIPT)).digest("hex");
  const cached = join(cacheDir, key.slice(0, 32) + ".woff2");
  if (!existsSync(cached)) {
    mkdirSync(cacheDir, { recursive: true });
    const tmp = cached + "." + process.pid + ".tmp";
    try {
      execFileSync(python(), [FLATTEN_SCRIPT, from, tmp], { stdio: ["ignore", "ignore", "pipe"] });
    } catch (e) {
      const detail = (e as { stderr?: Buffer }).stderr?.toString().trim() || String(e);
      throw new Error(
        `UI fonts: could not flatten the marks of ${from} (needs Debian's python3-fonttools and python3-brotli): ${detail}`,
      );
    }
    renameSync(tmp, cached);
  }
  if (!existsSync(to) || !readFileSync(to).equals(readFileSync(cached))) copyFileSync(cached, to);
}

/** Unicode range of each output file, as it goes into ui-fonts.css. */
function fileRange(f: FontFile, pkgDir: string): string {
  const full = packageRanges(pkgDir).get(f.source) ?? "";
  return f.range === "EXT" ? subtractRange(full, ARABIC_BASE) : f.range || full;
}

function packageDir(f: FontFile): string {
  return dirname(createRequire(import.meta.url).resolve(f.pkg + "/package.json"));
}

/** The generated stylesheet, one rule per file, later rules winning. */
export function uiFontsCss(): string {
  const faces = UI_FONT_FILES.map((f) => fontFace(f, fileRange(f, packageDir(f))));
  return "/* Generated from the @fontsource variable packages by boot/build/fonts.ts. */\n" + faces.join("\n\n") + "\n";
}

export function writeUiFonts(publicDir: string): void {
  const outDir = join(publicDir, "fonts");
  mkdirSync(outDir, { recursive: true });
  for (const f of UI_FONT_FILES) {
    const from = join(packageDir(f), "files", f.source);
    const to = join(outDir, f.name);
    if (f.flattenMarks) writeFlattened(from, to, join(packageDir(f), "..", "..", ".cache", "kestrim-ui-fonts"));
    else if (!existsSync(to) || statSync(to).size !== statSync(from).size) copyFileSync(from, to);
  }
  const css = uiFontsCss();
  const cssPath = join(outDir, "ui-fonts.css");
  if (!existsSync(cssPath) || readFileSync(cssPath, "utf8") !== css) writeFileSync(cssPath, css);
}

/**
 * The print fonts the document templates name, one static file per family,
 * weight and subset from the @fontsource packages, written as
 * /fonts/<family>-<weight>-<subset>.woff2. Arabic files get the same mark
 * rewrite as the UI font: the shell's print view is WebKitGTK too.
 */
export function printFontFiles(): Array<{ pkg: string; source: string; name: string; flattenMarks: boolean }> {
  const out: Array<{ pkg: string; source: string; name: string; flattenMarks: boolean }> = [];
  for (const f of AVAILABLE_FONTS) {
    // Printed from the UI's variable files (see printing/fonts.ts).
    if (f.family === "Noto Sans Arabic") continue;
    const stem = f.family.toLowerCase().replace(/ /g, "-");
    const subsets = f.latinExt ? ["arabic", "latin", "latin-ext"] : ["arabic", "latin"];
    for (const w of f.weights)
      for (const subset of subsets)
        out.push({
          pkg: "@fontsource/" + stem,
          source: `${stem}-${subset}-${w}-normal.woff2`,
          name: `${stem}-${w}-${subset}.woff2`,
          flattenMarks: subset === "arabic" && f.flattenMarks,
        });
  }
  return out;
}

export function writePrintFonts(publicDir: string): void {
  const outDir = join(publicDir, "fonts");
  mkdirSync(outDir, { recursive: true });
  for (const f of printFontFiles()) {
    const dir = dirname(createRequire(import.meta.url).resolve(f.pkg + "/package.json"));
    const from = join(dir, "files", f.source);
    const to = join(outDir, f.name);
    if (f.flattenMarks) writeFlattened(from, to, join(dir, "..", "..", ".cache", "kestrim-ui-fonts"));
    else if (!existsSync(to) || statSync(to).size !== statSync(from).size) copyFileSync(from, to);
  }
}

export function uiFonts(): Plugin {
  return {
    name: "kestrim-ui-fonts",
    configResolved(cfg) {
      if (!cfg.publicDir) return;
      writeUiFonts(cfg.publicDir);
      // Unit tests serve no files; the print fonts are for builds and the dev server.
      if (!process.env.VITEST) writePrintFonts(cfg.publicDir);
    },
  };
}
