// Tax rates of a line: the automatic rate, the company default and the
// choices offered by the rate selector.
import { finiteOrNull } from "./money";

export const STANDARD_RATES = [0, 4, 5, 8, 10, 16] as const;
export const COMPANY_DEFAULT_RATES = [0, 1, 4, 5, 8, 10, 16] as const;
export const DEFAULT_TAX_RATE = 16;

export interface TaxSettings {
  is_sales_tax_registered?: boolean;
  default_tax_rate?: unknown;
}

function inRange(r: number | null): r is number {
  return r !== null && r >= 0 && r <= 100;
}

/** Registration from the tax settings, else the company record (registered unless it says false). */
export function isRegistered(settings: TaxSettings | null | undefined, company?: { is_sales_tax_registered?: boolean } | null): boolean {
  if (settings && typeof settings.is_sales_tax_registered === "boolean") return settings.is_sales_tax_registered;
  return company?.is_sales_tax_registered !== false;
}

/** The sales company default: 0 when not registered, else the settings' rate (the form record's when given), else 16. */
export function companyDefaultRate(registered: boolean, settings?: TaxSettings | null, formCompanyRate?: unknown): number {
  if (!registered) return 0;
  const fromForm = finiteOrNull(formCompanyRate);
  if (formCompanyRate !== undefined && fromForm !== null) return fromForm;
  return finiteOrNull(settings?.default_tax_rate) ?? DEFAULT_TAX_RATE;
}

/** The default of other forms (purchases): 0 when not registered, else a rate within 0..100, else 16. */
export function purchaseDefaultRate(registered: boolean, settings?: TaxSettings | null): number {
  if (!registered) return 0;
  const r = finiteOrNull(settings?.default_tax_rate);
  return inRange(r) ? r : DEFAULT_TAX_RATE;
}

/** The automatic rate of a line. */
export function autoTaxRate(opts: { registered: boolean; isExport: boolean; productRate?: unknown; companyDefault: number }): number {
  if (!opts.registered || opts.isExport) return 0;
  return finiteOrNull(opts.productRate) ?? opts.companyDefault;
}

/** The rates offered for a line, ascending. */
export function rateChoices(opts: { registered: boolean; companyDefault: number; currentRate: number; productRate?: unknown }): number[] {
  if (!opts.registered) return [0];
  const candidates = [...STANDARD_RATES, opts.companyDefault, opts.currentRate, finiteOrNull(opts.productRate)];
  const set = new Set<number>();
  for (const r of candidates) if (inRange(r)) set.add(r);
  if (Number.isFinite(opts.currentRate)) set.add(opts.currentRate);
  return [...set].sort((a, b) => a - b);
}

export type RateOptionValue =
  | { kind: "auto" }
  | { kind: "zero"; category: "exempt" | "zero_rated" }
  | { kind: "rate"; rate: number };

export interface RateOption {
  key: string;
  label: string;
  value: RateOptionValue;
}

/** The entries of the rate selector. */
export function rateOptions(opts: { registered: boolean; isExport: boolean; autoRate: number; choices: readonly number[] }): RateOption[] {
  const autoLabel = opts.autoRate === 0 ? (opts.isExport ? "نسبة صفرية 0%" : "معفى 0%") : `ض.م ${opts.autoRate}%`;
  const out: RateOption[] = [{ key: "auto", label: `تلقائي · ${autoLabel}`, value: { kind: "auto" } }];
  for (const r of opts.choices) {
    if (r === 0) {
      out.push({ key: "exempt", label: "معفى 0%", value: { kind: "zero", category: "exempt" } });
      if (opts.registered) out.push({ key: "zero_rated", label: "نسبة صفرية 0%", value: { kind: "zero", category: "zero_rated" } });
    } else {
      out.push({ key: `rate:${r}`, label: `ضريبة ${r}%`, value: { kind: "rate", rate: r } });
    }
  }
  return out;
}

/** The selector is locked when the company is not registered and the rate is 0. */
export function rateSelectorDisabled(registered: boolean, rate: number): boolean {
  return !registered && rate === 0;
}

/** The default rate after the registration switch: 0 when turned off; the previous rate (16 when it was 0) when turned on. */
export function defaultRateAfterRegistration(registered: boolean, previousRate: number): number {
  if (!registered) return 0;
  return previousRate > 0 ? previousRate : DEFAULT_TAX_RATE;
}

export const REGISTRATION_NOTE_AR = "يؤثر على الفواتير الجديدة فقط. الفواتير الصادرة تبقى كما هي.";
