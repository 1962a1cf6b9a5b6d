// The built-in dial-code list: 83 countries with their ISO code, Arabic name
// and calling code, in the order the screens show them.
export type Country = { iso: string; name: string; dial: string };

const LIST: ReadonlyArray<[string, string, string]> = [
  ["JO", "الأردن", "962"], ["SA", "المملكة العربية السعودية", "966"], ["AE", "الإمارات العربية المتحدة", "971"],
  ["EG", "مصر", "20"], ["PS", "فلسطين", "970"], ["IQ", "العراق", "964"], ["SY", "سوريا", "963"], ["LB", "لبنان", "961"],
  ["KW", "الكويت", "965"], ["QA", "قطر", "974"], ["BH", "البحرين", "973"], ["OM", "عُمان", "968"], ["YE", "اليمن", "967"],
  ["SD", "السودان", "249"], ["LY", "ليبيا", "218"], ["MA", "المغرب", "212"], ["DZ", "الجزائر", "213"], ["TN", "تونس", "216"],
  ["MR", "موريتانيا", "222"], ["SO", "الصومال", "252"], ["DJ", "جيبوتي", "253"], ["KM", "جزر القمر", "269"],
  ["GB", "المملكة المتحدة", "44"], ["DE", "ألمانيا", "49"], ["FR", "فرنسا", "33"], ["IT", "إيطاليا", "39"], ["ES", "إسبانيا", "34"],
  ["NL", "هولندا", "31"], ["BE", "بلجيكا", "32"], ["CH", "سويسرا", "41"], ["AT", "النمسا", "43"], ["SE", "السويد", "46"],
  ["NO", "النرويج", "47"], ["DK", "الدنمارك", "45"], ["FI", "فنلندا", "358"], ["PT", "البرتغال", "351"], ["GR", "اليونان", "30"],
  ["PL", "بولندا", "48"], ["CZ", "التشيك", "420"], ["RO", "رومانيا", "40"], ["HU", "المجر", "36"], ["IE", "أيرلندا", "353"],
  ["UA", "أوكرانيا", "380"], ["RU", "روسيا", "7"], ["RS", "صربيا", "381"], ["HR", "كرواتيا", "385"], ["BG", "بلغاريا", "359"],
  ["CY", "قبرص", "357"], ["US", "الولايات المتحدة", "1"], ["CA", "كندا", "1"], ["MX", "المكسيك", "52"], ["BR", "البرازيل", "55"],
  ["AR", "الأرجنتين", "54"], ["CO", "كولومبيا", "57"], ["CL", "تشيلي", "56"], ["TR", "تركيا", "90"], ["IR", "إيران", "98"],
  ["IN", "الهند", "91"], ["PK", "باكستان", "92"], ["BD", "بنغلاديش", "880"], ["CN", "الصين", "86"], ["JP", "اليابان", "81"],
  ["KR", "كوريا الجنوبية", "82"], ["MY", "ماليزيا", "60"], ["ID", "إندونيسيا", "62"], ["SG", "سنغافورة", "65"], ["TH", "تايلاند", "66"],
  ["PH", "الفلبين", "63"], ["VN", "فيتنام", "84"], ["KZ", "كازاخستان", "7"], ["UZ", "أوزبكستان", "998"], ["AF", "أفغانستان", "93"],
  ["LK", "سريلانكا", "94"], ["NP", "نيبال", "977"], ["AU", "أستراليا", "61"], ["NZ", "نيوزيلندا", "64"], ["NG", "نيجيريا", "234"],
  ["ZA", "جنوب أفريقيا", "27"], ["KE", "كينيا", "254"], ["ET", "إثيوبيا", "251"], ["GH", "غانا", "233"], ["TZ", "تنزانيا", "255"],
  ["SN", "السنغال", "221"],
];

export const COUNTRIES: ReadonlyArray<Country> = LIST.map(([iso, name, dial]) => ({ iso, name, dial: "+" + dial }));

const SHORT: Readonly<Record<string, string>> = { SA: "السعودية", AE: "الإمارات", GB: "بريطانيا" };

/**
 * The sign-up screens' list: the first country of each dial code, only the
 * codes the configuration allows (given without "+"; absent: all), with
 * the short names of SA, AE and GB.
 */
export function signupCountries(allowed?: readonly string[]): Country[] {
  const seen = new Set<string>();
  const out: Country[] = [];
  for (const c of COUNTRIES) {
    if (seen.has(c.dial)) continue;
    seen.add(c.dial);
    if (allowed && !allowed.includes(c.dial.slice(1))) continue;
    out.push({ ...c, name: SHORT[c.iso] ?? c.name });
  }
  return out;
}

/** An option's text: the dial code isolated left to right, a space and the name. */
export function optionText(c: Country): string {
  return "\u2066" + c.dial + "\u2069 " + c.name;
}
