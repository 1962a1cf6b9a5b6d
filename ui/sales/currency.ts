// Currency names and foreign-currency amounts.
import { CURRENCY_JOD_AR, moneyText } from "./money-format";

export const CURRENCY_NAMES_AR: Readonly<Record<string, string>> = {
  JOD: CURRENCY_JOD_AR,
  JD: CURRENCY_JOD_AR,
  USD: "دولار أمريكي",
  EUR: "يورو",
  GBP: "جنيه إسترليني",
  SAR: "ريال سعودي",
  AED: "درهم إماراتي",
  KWD: "دينار كويتي",
  QAR: "ريال قطري",
  BHD: "دينار بحريني",
  OMR: "ريال عُماني",
  EGP: "جنيه مصري",
  ILS: "شيكل",
  TRY: "ليرة تركية",
  CNY: "يوان صيني",
};

function code(currency: string | null | undefined): string {
  return (currency ?? "").trim();
}

export function isDinar(currency: string | null | undefined): boolean {
  const c = code(currency).toUpperCase();
  return c === "" || c === "JOD" || c === "JD";
}

/** The Arabic name of a currency code; an unknown code shows as typed (trimmed). */
export function currencyName(currency: string | null | undefined): string {
  const c = code(currency);
  if (isDinar(c)) return CURRENCY_JOD_AR;
  return CURRENCY_NAMES_AR[c.toUpperCase()] ?? c;
}

/** "<amount> <currency>", with " ≈ <amount> د.أ" when a converted value is given for a foreign currency. */
export function formatForeignAmount(amount: unknown, currency: string | null | undefined, convertedJod?: unknown): string {
  const main = moneyText(amount, currencyName(currency));
  if (convertedJod === undefined || convertedJod === null || isDinar(currency)) return main;
  return `${main} ≈ ${moneyText(convertedJod)}`;
}
