// Print fonts served from /fonts/ as family-weight-subset.woff2 files.

// flattenMarks: the Arabic file gets the build-time mark rewrite for WebKitGTK.
export type PrintFont = { family: string; weights: number[]; latinExt: boolean; flattenMarks: boolean };

export const AVAILABLE_FONTS: PrintFont[] = [
  { family: "Cairo", weights: [400, 600, 700, 900], latinExt: true, flattenMarks: true },
  { family: "Tajawal", weights: [400, 500, 700, 900], latinExt: false, flattenMarks: true },
  { family: "Almarai", weights: [400, 700, 800], latinExt: false, flattenMarks: true },
  { family: "Readex Pro", weights: [400, 600, 700], latinExt: true, flattenMarks: true },
  { family: "IBM Plex Sans Arabic", weights: [400, 600, 700], latinExt: true, flattenMarks: false },
  { family: "Noto Sans Arabic", weights: [400, 600, 700], latinExt: true, flattenMarks: false },
  { family: "Rubik", weights: [400, 500, 700, 900], latinExt: true, flattenMarks: false },
];

export type FontSubset = "arabic" | "latin" | "latin-ext";

const UNICODE_RANGES: Record<FontSubset, string> = {
  arabic:
    "U+0600-06FF, U+0750-077F, U+0870-088E, U+0890-0891, U+0897-08E1, U+08E3-08FF, U+200C-200E, U+2010-2011, U+204F, U+2E41, U+FB50-FDFF, U+FE70-FE74, U+FE76-FEFC",
  latin:
    "U+0000-00FF, U+0131, U+0152-0153, U+02BB-02BC, U+02C6, U+02DA, U+02DC, U+0304, U+0308, U+0329, U+2000-206F, U+20AC, U+2122, U+2191, U+2193, U+2212, U+2215, U+FEFF, U+FFFD",
  "latin-ext":
    "U+0100-02BA, U+02BD-02C5, U+02C7-02CC, U+02CE-02D7, U+02DD-02FF, U+1D00-1DBF, U+1E00-1E9F, U+1EF2-1EFF, U+2020, U+20A0-20AB, U+20AD-20C0, U+2113, U+2C60-2C7F, U+A720-A7FF",
};

const NUMERIC_FONT_FAMILIES = new Set(["Almarai", "Readex Pro", "Tajawal", "Rubik"]);

export function needsNumericFont(family: string): boolean {
  return NUMERIC_FONT_FAMILIES.has(family);
}

function fontByFamily(family: string): PrintFont | undefined {
  return AVAILABLE_FONTS.find((f) => f.family === family);
}

// A template font name is used in CSS only when it is a plain name.
export function isPlainFontName(name: unknown): name is string {
  return typeof name === "string" && /^[A-Za-z0-9 ]{1,40}$/.test(name);
}

export function safeFontFamily(name: unknown): string {
  return isPlainFontName(name) && fontByFamily(name) ? name : "Cairo";
}

export function fontStack(name: unknown): string {
  const head = isPlainFontName(name) ? `'${name}', ` : "";
  return `${head}Tahoma, 'Arial', sans-serif`;
}

function fileStem(family: string): string {
  return family.toLowerCase().replace(/ /g, "-");
}

// One @font-face per weight of the family for a subset; an unknown family
// gets Cairo's files under its own name so the page still has its faces.
// Noto Sans Arabic prints from the UI's own variable files (marks already
// rewritten for WebKitGTK), one face per subset for every weight.
const UI_NOTO_FILES: Record<FontSubset, string> = {
  arabic: "noto-sans-arabic-ar.v1.woff2",
  latin: "noto-sans-arabic-lat.v1.woff2",
  "latin-ext": "noto-sans-arabic-lat-ext.v1.woff2",
};

export function fontFaceCss(family: string, origin: string, subset: FontSubset): string {
  if (!isPlainFontName(family)) return "";
  if (family === "Noto Sans Arabic")
    return (
      `@font-face{font-family:'Noto Sans Arabic';font-style:normal;font-weight:400 700;font-display:block;` +
      `src:url(${origin.replace(/\/+$/, "")}/fonts/${UI_NOTO_FILES[subset]}) format('woff2');` +
      `unicode-range:${UNICODE_RANGES[subset]};}`
    );
  const font = fontByFamily(family) ?? { ...AVAILABLE_FONTS[0], family };
  const files = fontByFamily(family) ? font : AVAILABLE_FONTS[0];
  if (subset === "latin-ext" && !files.latinExt) return "";
  const base = origin.replace(/\/+$/, "");
  return files.weights
    .map(
      (w) =>
        `@font-face{font-family:'${font.family}';font-style:normal;font-weight:${w};font-display:block;` +
        `src:url(${base}/fonts/${fileStem(files.family)}-${w}-${subset}.woff2) format('woff2');` +
        `unicode-range:${UNICODE_RANGES[subset]};}`,
    )
    .join("\n");
}

// All faces a printed page needs for its template font.
export function printFontCss(family: unknown, origin: string): string {
  if (!isPlainFontName(family)) return "";
  const parts: string[] = [];
  for (const subset of ["arabic", "latin", "latin-ext"] as FontSubset[]) parts.push(fontFaceCss(family, origin, subset));
  if (needsNumericFont(family)) {
    parts.push(fontFaceCss("Noto Sans Arabic", origin, "latin"));
    parts.push(
      `.num,.t-val{font-family:'Noto Sans Arabic', '${family}', 'Arial', sans-serif}`,
    );
  }
  return parts.filter(Boolean).join("\n");
}
