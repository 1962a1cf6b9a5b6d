// The customer form's checks and the body it sends.
import { toAsciiDigits } from "../lib/search";

export interface CustomerFields {
  name: string;
  is_company: boolean;
  phone: string;
  tax_number: string;
}

export const NAME_REQUIRED_AR = "اكتب اسم العميل";
export const COMPANY_NAME_REQUIRED_AR = "اكتب اسم الشركة";
export const EMAIL_AR = "بريد غير صحيح";
export const TAX_NUMBER_AR = "الرقم الضريبي أرقام فقط (6–15 خانة)";
export const PHONE_AR = "رقم الهاتف غير صحيح (7–15 رقماً، ويُسمح بـ + في البداية وبالمسافات والشرطات)";

export function emailProblem(e: string): string | null {
  return /^\S+@\S+\.\S+$/.test(e) ? null : EMAIL_AR;
}

export function taxNumberProblem(t: string): string | null {
  return /^\d{6,15}$/.test(toAsciiDigits(t)) ? null : TAX_NUMBER_AR;
}

export function phoneProblem(p: string): string | null {
  const t = toAsciiDigits(p);
  if (!/^\+?[\d\s-]+$/.test(t)) return PHONE_AR;
  const digits = t.replace(/\D/g, "").length;
  return digits >= 7 && digits <= 15 ? null : PHONE_AR;
}

/** Field → message for what is wrong; texts are checked only when not empty. */
export function customerProblems(f: CustomerFields): Record<string, string> {
  const out: Record<string, string> = {};
  if (!f.name.trim()) out.name = f.is_company ? COMPANY_NAME_REQUIRED_AR : NAME_REQUIRED_AR;
  if (f.phone.trim()) {
    const p = phoneProblem(f.phone.trim());
    if (p) out.phone = p;
  }
  if (f.tax_number.trim()) {
    const p = taxNumberProblem(f.tax_number.trim());
    if (p) out.tax_number = p;
  }
  return out;
}

/** A new customer: every field, empty texts as null. An edit: only what changed. */
export function customerBody(f: CustomerFields, before: CustomerFields | null, id: string): Record<string, unknown> {
  const clean = {
    name: f.name.trim(),
    is_company: f.is_company,
    phone: toAsciiDigits(f.phone.trim()) || null,
    tax_number: toAsciiDigits(f.tax_number.trim()) || null,
  };
  if (!before) return { id, ...clean };
  const out: Record<string, unknown> = {};
  const prev = { name: before.name.trim(), is_company: before.is_company, phone: before.phone.trim() || null, tax_number: before.tax_number.trim() || null };
  for (const k of Object.keys(clean) as Array<keyof typeof clean>) if (clean[k] !== prev[k]) out[k] = clean[k] ?? "";
  return out;
}
