// Arabic counted nouns: 1 and 2 take the singular and dual phrases alone,
// 3 to 10 the plural, 11 and more the accusative singular.

export interface PluralForms {
  /** The phrase for exactly one, e.g. "يوم واحد". */
  one: string;
  /** The dual, e.g. "يومين". */
  two: string;
  /** The plural for 3..10, e.g. "أيام". */
  few: string;
  /** The accusative singular for 11 and more, e.g. "يوماً". */
  many: string;
  /** Shown for 0; defaults to the number and the plural. */
  zero?: string;
}

export const DAYS: PluralForms = { one: "يوم واحد", two: "يومين", few: "أيام", many: "يوماً" };

export function pluralAr(count: number, forms: PluralForms): string {
  const n = Math.abs(Math.trunc(count));
  if (n === 0) return forms.zero ?? `0 ${forms.few}`;
  if (n === 1) return forms.one;
  if (n === 2) return forms.two;
  if (n <= 10) return `${n} ${forms.few}`;
  return `${n} ${forms.many}`;
}
