// Amounts written out in Arabic words for vouchers and payment documents:
// "فقط ألف ومئتان … دينار أردني وخمسمئة فلس لا غير".

export interface CurrencyWords {
  name: string;
  decimals: number;
  /** Name of the minor unit; without one the fraction is written as digits. */
  fraction?: string;
}

export const CURRENCY_WORDS: Readonly<Record<string, CurrencyWords>> = {
  JOD: { name: "دينار أردني", decimals: 3, fraction: "فلس" },
  ILS: { name: "شيكل", decimals: 2 },
  SAR: { name: "ريال سعودي", decimals: 2, fraction: "هللة" },
  AED: { name: "درهم إماراتي", decimals: 2, fraction: "فلس" },
  KWD: { name: "دينار كويتي", decimals: 3, fraction: "فلس" },
  BHD: { name: "دينار بحريني", decimals: 3, fraction: "فلس" },
  OMR: { name: "ريال عماني", decimals: 3, fraction: "بيسة" },
  QAR: { name: "ريال قطري", decimals: 2, fraction: "درهم" },
  EGP: { name: "جنيه مصري", decimals: 2, fraction: "قرش" },
  IQD: { name: "دينار عراقي", decimals: 0, fraction: "فلس" },
  LBP: { name: "ليرة لبنانية", decimals: 0, fraction: "قرش" },
  SYP: { name: "ليرة سورية", decimals: 0, fraction: "قرش" },
  TND: { name: "دينار تونسي", decimals: 3, fraction: "مليم" },
  MAD: { name: "درهم مغربي", decimals: 2, fraction: "سنتيم" },
  LYD: { name: "دينار ليبي", decimals: 3, fraction: "درهم" },
  SDG: { name: "جنيه سوداني", decimals: 2 },
  USD: { name: "دولار أمريكي", decimals: 2, fraction: "سنت" },
  EUR: { name: "يورو", decimals: 2, fraction: "سنت" },
  GBP: { name: "جنيه إسترليني", decimals: 2 },
  CHF: { name: "فرنك سويسري", decimals: 2 },
  CAD: { name: "دولار كندي", decimals: 2 },
  AUD: { name: "دولار أسترالي", decimals: 2 },
  JPY: { name: "ين ياباني", decimals: 0 },
  CNY: { name: "يوان صيني", decimals: 2 },
  TRY: { name: "ليرة تركية", decimals: 2 },
  INR: { name: "روبية هندية", decimals: 2 },
};

const UNITS = ["", "واحد", "اثنان", "ثلاثة", "أربعة", "خمسة", "ستة", "سبعة", "ثمانية", "تسعة"];
const TEENS = ["عشرة", "أحد عشر", "اثنا عشر", "ثلاثة عشر", "أربعة عشر", "خمسة عشر", "ستة عشر", "سبعة عشر", "ثمانية عشر", "تسعة عشر"];
const TENS = ["", "", "عشرون", "ثلاثون", "أربعون", "خمسون", "ستون", "سبعون", "ثمانون", "تسعون"];
const HUNDREDS = ["", "مئة", "مئتان", "ثلاثمئة", "أربعمئة", "خمسمئة", "ستمئة", "سبعمئة", "ثمانمئة", "تسعمئة"];

// Scale words by group index (1 = thousands). Trillions have their own words
// rather than reusing the billion words, which would misstate the amount.
const SCALES: ReadonlyArray<{ one: string; two: string; plural: string }> = [
  { one: "", two: "", plural: "" },
  { one: "ألف", two: "ألفان", plural: "آلاف" },
  { one: "مليون", two: "مليونان", plural: "ملايين" },
  { one: "مليار", two: "ملياران", plural: "مليارات" },
  { one: "تريليون", two: "تريليونان", plural: "تريليونات" },
];

/** The largest whole amount that can be written (below a thousand trillion). */
export const MAX_WORDS_WHOLE = 10 ** (3 * SCALES.length) - 1;

function groupWords(n: number): string {
  const parts: string[] = [];
  const h = Math.floor(n / 100);
  const r = n % 100;
  if (h) parts.push(HUNDREDS[h]);
  if (r >= 20) parts.push(r % 10 ? UNITS[r % 10] + " و" + TENS[Math.floor(r / 10)] : TENS[r / 10]);
  else if (r >= 10) parts.push(TEENS[r - 10]);
  else if (r > 0) parts.push(UNITS[r]);
  return parts.join(" و");
}

/** A whole number 0 ≤ n ≤ MAX_WORDS_WHOLE in words. */
export function numberWords(n: number): string {
  if (n === 0) return "صفر";
  const groups: number[] = [];
  for (let rest = n; rest > 0; rest = Math.floor(rest / 1000)) groups.push(rest % 1000);
  const parts: string[] = [];
  for (let i = groups.length - 1; i >= 0; i--) {
    const g = groups[i];
    if (g === 0) continue;
    if (i === 0) {
      parts.push(groupWords(g));
      continue;
    }
    const scale = SCALES[i];
    if (g === 1) parts.push(scale.one);
    else if (g === 2) parts.push(scale.two);
    else if (g === 200) parts.push("مئتا " + scale.one);
    else {
      const lastTwo = g % 100;
      parts.push(groupWords(g) + " " + (lastTwo >= 3 && lastTwo <= 10 ? scale.plural : scale.one));
    }
  }
  return parts.join(" و");
}

/**
 * The amount in words. An unknown currency code keeps its own code as the
 * name (with three decimals), so a dollar amount is never called dinars; an
 * amount that is not finite or too large to write gives "".
 */
export function amountInWords(amount: number, currency?: string | null): string {
  if (!Number.isFinite(amount)) return "";
  const code = (currency ?? "").trim().toUpperCase() || "JOD";
  const cur = CURRENCY_WORDS[code] ?? { name: code, decimals: 3 };
  const scale = 10 ** cur.decimals;
  // 15 significant digits removes binary noise (1.0005 × 1000 is 1000.4999…).
  const minor = Math.round(Number((Math.abs(amount) * scale).toPrecision(15)));
  if (!Number.isSafeInteger(minor)) return "";
  const whole = Math.floor(minor / scale);
  const fraction = minor - whole * scale;
  if (whole > MAX_WORDS_WHOLE) return "";
  const parts: string[] = [];
  if (whole > 0 || fraction === 0) parts.push(numberWords(whole) + " " + cur.name);
  if (fraction > 0) {
    parts.push(cur.fraction ? numberWords(fraction) + " " + cur.fraction : `${fraction}/${scale} ${cur.name}`);
  }
  return "فقط " + parts.join(" و") + " لا غير";
}
