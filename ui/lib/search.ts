// Arabic search normalisation shared by every search box and the command
// palette. Digits are converted before diacritics are stripped: the diacritic
// block U+064B..U+0670 also covers the Arabic-Indic digits U+0660..U+0669, and
// stripping first would make "١٢٣" unfindable.

const ARABIC_INDIC_ZERO = 0x0660;
const EXTENDED_INDIC_ZERO = 0x06f0;

/** Arabic-Indic and extended Arabic-Indic digits to ASCII digits. */
export function toAsciiDigits(text: string): string {
  return text.replace(/[\u0660-\u0669\u06F0-\u06F9]/g, (ch) => {
    const code = ch.charCodeAt(0);
    const zero = code >= EXTENDED_INDIC_ZERO ? EXTENDED_INDIC_ZERO : ARABIC_INDIC_ZERO;
    return String(code - zero);
  });
}

/** Arabic short vowels, the other marks of U+064B..U+0670, and the tatweel. */
const MARKS_RE = /[\u064B-\u0670\u0640]/g;

export function normalizeArabic(text: string | null | undefined): string {
  return toAsciiDigits(String(text ?? ""))
    .replace(MARKS_RE, "")
    .replace(/[أإآ]/g, "ا")
    .replace(/ة/g, "ه")
    .replace(/ى/g, "ي")
    .toLowerCase()
    .trim();
}

/** True when `needle` (normalised) is contained in any of `haystacks` (normalised). */
export function matchesSearch(needle: string, ...haystacks: Array<string | null | undefined>): boolean {
  const q = normalizeArabic(needle);
  if (!q) return true;
  return haystacks.some((h) => normalizeArabic(h).includes(q));
}
