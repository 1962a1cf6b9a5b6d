// The customer form's checks and the body it sends.
import { toAsciiDigits } from "../lib/search";

export interface CustomerFields {
  name: string;
  is_company: boolean;
  phone: string;
  tax_number: string;
  national_id: string;
  email: string;
  contact_person: string;
  address: string;
  city: string;
  website: string;
  notes: string;
  /** Days; empty keeps the server's default of 30. */
  payment_terms: string;
  /** Dinars; empty or 0 is no limit. */
  credit_limit: number | null;
  contacts: Contact[];
  /** Dinars owed before (negative: owed to the customer); sent only on creation. */
  opening_balance: number | null;
}

export interface Contact {
  name: string;
  role: string;
  phone: string;
  email: string;
}

export const EMPTY_CONTACT: Contact = { name: "", role: "", phone: "", email: "" };

export const EMPTY_CUSTOMER: CustomerFields = {
  name: "",
  is_company: false,
  phone: "",
  tax_number: "",
  national_id: "",
  email: "",
  contact_person: "",
  address: "",
  city: "",
  website: "",
  notes: "",
  payment_terms: "30",
  credit_limit: null,
  contacts: [],
  opening_balance: null,
};

export const NAME_REQUIRED_AR = "اكتب اسم العميل";
export const COMPANY_NAME_REQUIRED_AR = "اكتب اسم الشركة";
export const EMAIL_AR = "بريد غير صحيح";
export const TAX_NUMBER_AR = "الرقم الضريبي أرقام فقط (6–15 خانة)";
export const PHONE_AR = "رقم الهاتف غير صحيح (7–15 رقماً، ويُسمح بـ + في البداية وبالمسافات والشرطات)";
export const PAYMENT_TERMS_AR = "أيام السداد عدد صحيح من 0 إلى 3650";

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

function paymentTermsOf(t: string): number | null {
  const v = toAsciiDigits(t.trim());
  if (!v) return null;
  return /^\d{1,4}$/.test(v) && Number(v) <= 3650 ? Number(v) : NaN;
}

/** Field → message for what is wrong; texts are checked only when not empty, the tax number only for a company. */
export function customerProblems(f: CustomerFields): Record<string, string> {
  const out: Record<string, string> = {};
  if (!f.name.trim()) out.name = f.is_company ? COMPANY_NAME_REQUIRED_AR : NAME_REQUIRED_AR;
  const checks: Array<[keyof CustomerFields, string, (v: string) => string | null]> = [
    ["phone", f.phone, phoneProblem],
    ["email", f.email, emailProblem],
  ];
  if (f.is_company) checks.push(["tax_number", f.tax_number, taxNumberProblem]);
  for (const [k, v, check] of checks) {
    const p = v.trim() ? check(v.trim()) : null;
    if (p) out[k] = p;
  }
  if (Number.isNaN(paymentTermsOf(f.payment_terms))) out.payment_terms = PAYMENT_TERMS_AR;
  f.contacts.forEach((c, i) => {
    const phone = c.phone.trim() ? phoneProblem(c.phone.trim()) : null;
    const email = c.email.trim() ? emailProblem(c.email.trim()) : null;
    if (phone) out[`contacts[${i}].phone`] = phone;
    if (email) out[`contacts[${i}].email`] = email;
  });
  return out;
}

function cleaned(f: CustomerFields): Record<string, unknown> {
  const text = (v: string) => v.trim() || null;
  const digits = (v: string) => toAsciiDigits(v.trim()) || null;
  return {
    name: f.name.trim(),
    is_company: f.is_company,
    phone: digits(f.phone),
    // A company has a tax number, a person a national id.
    tax_number: f.is_company ? digits(f.tax_number) : null,
    national_id: f.is_company ? null : digits(f.national_id),
    email: text(f.email),
    contact_person: text(f.contact_person),
    address: text(f.address),
    city: text(f.city),
    website: text(f.website),
    notes: text(f.notes),
    payment_terms: paymentTermsOf(f.payment_terms),
    credit_limit: f.credit_limit ?? 0,
    // A contact without any filled field is dropped.
    contacts: f.contacts
      .map((c) => ({ name: text(c.name), role: text(c.role), phone: digits(c.phone), email: text(c.email) }))
      .filter((c) => c.name || c.role || c.phone || c.email),
  };
}

/** A new customer: every field, empty texts as null, no credit limit as 0, the opening balance when not zero. An edit: only what changed. */
export function customerBody(f: CustomerFields, before: CustomerFields | null, id: string): Record<string, unknown> {
  const now = cleaned(f);
  if (!before) {
    const out: Record<string, unknown> = { id, ...now };
    if (out.payment_terms === null) delete out.payment_terms;
    if (f.opening_balance) out.opening_balance = f.opening_balance;
    return out;
  }
  const prev = cleaned(before);
  const out: Record<string, unknown> = {};
  for (const k of Object.keys(now)) if (JSON.stringify(now[k]) !== JSON.stringify(prev[k])) out[k] = now[k];
  return out;
}

/** The stored record as the form's fields. */
export function customerFieldsOf(c: Partial<Record<keyof CustomerFields, unknown>>): CustomerFields {
  const t = (v: unknown) => (typeof v === "string" ? v : "");
  return {
    name: t(c.name),
    is_company: c.is_company === true,
    phone: t(c.phone),
    tax_number: t(c.tax_number),
    national_id: t(c.national_id),
    email: t(c.email),
    contact_person: t(c.contact_person),
    address: t(c.address),
    city: t(c.city),
    website: t(c.website),
    notes: t(c.notes),
    payment_terms: typeof c.payment_terms === "number" ? String(c.payment_terms) : "30",
    credit_limit: typeof c.credit_limit === "number" && c.credit_limit > 0 ? c.credit_limit : null,
    contacts: Array.isArray(c.contacts) ? (c.contacts as Array<Partial<Record<keyof Contact, unknown>>>).map((x) => ({ name: t(x.name), role: t(x.role), phone: t(x.phone), email: t(x.email) })) : [],
    opening_balance: null,
  };
}

/** The quick-add dialog's few fields (from a customer picker). */
export interface QuickCustomerFields {
  is_company: boolean;
  name: string;
  tax_number: string;
  phone: string;
  email: string;
}

export const EMPTY_QUICK_CUSTOMER: QuickCustomerFields = { is_company: false, name: "", tax_number: "", phone: "", email: "" };

/** The form's checks on the dialog's fields: the name always, the rest only when filled. */
export function quickCustomerProblems(q: QuickCustomerFields): Record<string, string> {
  const out: Record<string, string> = {};
  if (!q.name.trim()) out.name = q.is_company ? COMPANY_NAME_REQUIRED_AR : NAME_REQUIRED_AR;
  const checks: Array<[keyof QuickCustomerFields, string, (v: string) => string | null]> = [
    ["tax_number", q.tax_number, taxNumberProblem],
    ["phone", q.phone, phoneProblem],
    ["email", q.email, emailProblem],
  ];
  for (const [k, v, check] of checks) {
    const p = v.trim() ? check(v.trim()) : null;
    if (p) out[k] = p;
  }
  return out;
}

/** Only the filled fields, with the client id. */
export function quickCustomerBody(q: QuickCustomerFields, id: string): Record<string, unknown> {
  const out: Record<string, unknown> = { id, name: q.name.trim(), is_company: q.is_company };
  const tax = toAsciiDigits(q.tax_number.trim());
  const phone = toAsciiDigits(q.phone.trim());
  if (tax) out.tax_number = tax;
  if (phone) out.phone = phone;
  if (q.email.trim()) out.email = q.email.trim();
  return out;
}
