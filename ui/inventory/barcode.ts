// Barcodes drawn by the program itself: EAN-13, EAN-8 and Code 128 (with the
// code sets chosen automatically) as module patterns and as SVG.
import { esc } from "../printing/escape";

export type Symbology = "EAN13" | "EAN8" | "CODE128";
export type CodeChoice = "auto" | "EAN13" | "EAN8" | "CODE128" | "QR" | "BOTH";

export function cleanCode(value: unknown): string {
  return typeof value === "string" || typeof value === "number" ? String(value).replace(/[\r\n\t]/g, "").trim() : "";
}

/** Weights 3 and 1 from the right end (the last digit weighs 3). */
export function eanCheckDigit(digits: string): number {
  let sum = 0;
  for (let i = 0; i < digits.length; i++) {
    const fromRight = digits.length - i;
    sum += Number(digits[i]) * (fromRight % 2 === 1 ? 3 : 1);
  }
  return (10 - (sum % 10)) % 10;
}

export function isValidEan13(v: string): boolean {
  return /^\d{13}$/.test(v) && eanCheckDigit(v.slice(0, 12)) === Number(v[12]);
}

export function isValidEan8(v: string): boolean {
  return /^\d{8}$/.test(v) && eanCheckDigit(v.slice(0, 7)) === Number(v[7]);
}

/** Code 128 carries printable ASCII only (space to "~"). */
export function isCode128Text(v: string): boolean {
  return v.length > 0 && /^[\x20-\x7e]+$/.test(v);
}

/** The barcode a value gets under a code choice; null: none (QR only, or not encodable). */
export function symbologyFor(value: unknown, choice: CodeChoice): Symbology | null {
  const v = cleanCode(value);
  if (!v || choice === "QR") return null;
  if ((choice === "auto" || choice === "BOTH" || choice === "EAN13") && isValidEan13(v)) return "EAN13";
  if ((choice === "auto" || choice === "BOTH" || choice === "EAN8") && isValidEan8(v)) return "EAN8";
  return isCode128Text(v) ? "CODE128" : null;
}

// ---------------------------------------------------------------------------
// EAN

const L = ["0001101", "0011001", "0010011", "0111101", "0100011", "0110001", "0101111", "0111011", "0110111", "0001011"];
const R = L.map((p) => [...p].map((b) => (b === "1" ? "0" : "1")).join(""));
const G = R.map((p) => [...p].reverse().join(""));
const PARITY = ["LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG", "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"];

export function ean13Modules(v: string): string {
  const first = Number(v[0]);
  let out = "101";
  for (let i = 1; i <= 6; i++) out += (PARITY[first][i - 1] === "L" ? L : G)[Number(v[i])];
  out += "01010";
  for (let i = 7; i <= 12; i++) out += R[Number(v[i])];
  return out + "101";
}

export function ean8Modules(v: string): string {
  let out = "101";
  for (let i = 0; i < 4; i++) out += L[Number(v[i])];
  out += "01010";
  for (let i = 4; i < 8; i++) out += R[Number(v[i])];
  return out + "101";
}

// ---------------------------------------------------------------------------
// Code 128

// Bar and space widths of the 107 symbols; the stop (106) has its terminating bar.
export const CODE128_WIDTHS = [
  "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
  "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
  "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
  "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
  "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
  "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
  "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
  "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
  "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
  "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
  "114131", "311141", "411131", "211412", "211214", "211232", "2331112",
];

const START = { A: 103, B: 104, C: 105 } as const;
const STOP = 106;
const SHIFT = 98;
// Switch to a set, by the set written in.
const CODE_TO: Record<"A" | "B" | "C", Record<string, number>> = {
  A: { B: 100, C: 99 },
  B: { A: 101, C: 99 },
  C: { A: 101, B: 100 },
};

type AB = "A" | "B";
const inA = (c: number) => c >= 0 && c <= 95;
const inB = (c: number) => c >= 32 && c <= 127;
const inSet = (set: AB, c: number) => (set === "A" ? inA(c) : inB(c));
const valueIn = (set: AB, c: number) => (set === "A" ? (c >= 32 ? c - 32 : c + 64) : c - 32);
const isDigit = (c: number) => c >= 48 && c <= 57;

function digitRun(codes: number[], at: number): number {
  let n = 0;
  while (at + n < codes.length && isDigit(codes[at + n])) n++;
  return n;
}

function leadingRun(codes: number[], test: (c: number) => boolean): number {
  let n = 0;
  while (n < codes.length && test(codes[n])) n++;
  return n;
}

export type Code128 = { start: "A" | "B" | "C"; values: number[] };

/** Symbol values from the start code to the check symbol (the stop left out). */
export function code128Values(text: string): Code128 {
  const codes = [...text].map((c) => c.charCodeAt(0));
  if (codes.some((c) => c > 127)) throw new Error("Code 128 carries ASCII only");
  const values: number[] = [];
  let set: "A" | "B" | "C";
  let i = 0;
  const lead = digitRun(codes, 0);
  if (lead >= 2) {
    set = "C";
    values.push(START.C);
  } else {
    set = leadingRun(codes, inA) > leadingRun(codes, inB) ? "A" : "B";
    values.push(START[set]);
  }
  const start = set;
  while (i < codes.length) {
    if (set === "C") {
      const run = digitRun(codes, i);
      if (run >= 2) {
        values.push(Number(text.substr(i, 2)));
        i += 2;
        continue;
      }
      const next: AB = inB(codes[i]) ? "B" : "A";
      values.push(CODE_TO.C[next]);
      set = next;
      continue;
    }
    const run = digitRun(codes, i);
    // Four or more digits in whole pairs, running to a non-digit or the end, go in set C;
    // an odd digit in front of them stays in this set.
    if (run >= 4) {
      if (run % 2 === 1) {
        values.push(valueIn(set, codes[i]));
        i++;
      }
      values.push(CODE_TO[set].C);
      set = "C";
      continue;
    }
    const c = codes[i];
    if (inSet(set, c)) {
      values.push(valueIn(set, c));
      i++;
      continue;
    }
    const other: AB = set === "A" ? "B" : "A";
    const next = codes[i + 1];
    // A lone character of the other set between two of this one is shifted, not switched to.
    if (next !== undefined && inSet(set, next) && !(digitRun(codes, i + 1) >= 4)) {
      values.push(SHIFT, valueIn(other, c));
      i++;
      continue;
    }
    values.push(CODE_TO[set][other]);
    set = other;
  }
  let sum = values[0];
  for (let k = 1; k < values.length; k++) sum += values[k] * k;
  values.push(sum % 103);
  return { start, values };
}

export function code128Modules(text: string): string {
  const { values } = code128Values(text);
  let out = "";
  for (const v of [...values, STOP]) {
    const w = CODE128_WIDTHS[v];
    for (let k = 0; k < w.length; k++) out += (k % 2 === 0 ? "1" : "0").repeat(Number(w[k]));
  }
  return out;
}

// ---------------------------------------------------------------------------
// Drawing

const MODULE = 2;
const BAR_H = 60;
const PAD_Y = 2;
const DIGITS_H = 16;
const FONT = 14;
// Quiet zones in modules, left and right: the symbologies' own minimums.
export const QUIET_MODULES: Record<Symbology, [number, number]> = { EAN13: [11, 7], EAN8: [7, 7], CODE128: [10, 10] };

export type Barcode = { symbology: Symbology; modules: string; width: number; height: number; svg: string };

function bars(modules: string, x0: number): string {
  const out: string[] = [];
  let i = 0;
  while (i < modules.length) {
    if (modules[i] !== "1") {
      i++;
      continue;
    }
    let j = i;
    while (j < modules.length && modules[j] === "1") j++;
    out.push(`<rect x="${x0 + i * MODULE}" y="${PAD_Y}" width="${(j - i) * MODULE}" height="${BAR_H}"/>`);
    i = j;
  }
  return out.join("");
}

function text(x: number, y: number, t: string, anchor: "middle" | "end"): string {
  return `<text x="${x}" y="${y}" text-anchor="${anchor}" font-family="monospace" font-size="${FONT}">${esc(t)}</text>`;
}

/** The barcode of a value as SVG, or null when the value cannot carry this symbology. */
export function barcodeSvg(value: unknown, symbology: Symbology, showDigits = true): Barcode | null {
  const v = cleanCode(value);
  let modules: string;
  if (symbology === "EAN13") {
    if (!isValidEan13(v)) return null;
    modules = ean13Modules(v);
  } else if (symbology === "EAN8") {
    if (!isValidEan8(v)) return null;
    modules = ean8Modules(v);
  } else {
    if (!isCode128Text(v)) return null;
    modules = code128Modules(v);
  }
  const [ql, qr] = QUIET_MODULES[symbology];
  const left = ql * MODULE;
  const width = (ql + modules.length + qr) * MODULE;
  const height = PAD_Y + BAR_H + PAD_Y + (showDigits ? DIGITS_H : 0);
  const y = PAD_Y + BAR_H + FONT;
  let digits = "";
  if (showDigits) {
    if (symbology === "EAN13") digits = text(left - 1, y, v[0], "end") + text(left + 48, y, v.slice(1, 7), "middle") + text(left + 142, y, v.slice(7), "middle");
    else if (symbology === "EAN8") digits = text(left + 34, y, v.slice(0, 4), "middle") + text(left + 100, y, v.slice(4), "middle");
    else digits = text(width / 2, y, v, "middle");
  }
  const svg =
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${width} ${height}" preserveAspectRatio="xMidYMid meet" width="100%" height="100%" role="img" aria-label="${esc(v)}">` +
    `<rect width="${width}" height="${height}" fill="#fff"/><g fill="#000">${bars(modules, left)}</g>${digits}</svg>`;
  return { symbology, modules, width, height, svg };
}
