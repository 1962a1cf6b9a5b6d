// Rules of the manual journal entry and of editing an entry. Every line is
// rounded to the fil and totals are compared in whole fils, so what passes
// here is exactly what the server receives and balances.
import { fils, round3 } from "../sales/money";
import { partyKindOf, type Account, type PartyKind } from "./build-accounts";

export const MAX_LINES = 500;
export const MAX_TEXT = 500;
export const MAX_LINES_AR = "الحد الأقصى 500 سطر للقيد الواحد — قسّم القيد إلى أكثر من قيد";
export const LOCKED_DATE_AR = "التاريخ داخل فترة مقفلة";

export interface EntryLine {
  key: string;
  account_id: string | null;
  debit: number | null;
  credit: number | null;
  description: string;
  customer_id: string | null;
  supplier_id: string | null;
  party_name: string | null;
}

let keySeq = 0;
export function lineKey(): string {
  keySeq += 1;
  return "l" + keySeq;
}

export function emptyLine(): EntryLine {
  return { key: lineKey(), account_id: null, debit: null, credit: null, description: "", customer_id: null, supplier_id: null, party_name: null };
}

/** Typing a debit clears the line's credit, and the other way round. */
export function setAmount(line: EntryLine, side: "debit" | "credit", value: number | null): EntryLine {
  const filled = value !== null && value !== 0;
  return side === "debit"
    ? { ...line, debit: value, credit: filled ? null : line.credit }
    : { ...line, credit: value, debit: filled ? null : line.debit };
}

/** A new account keeps the line's party only when it is of the same kind. */
export function setAccount(line: EntryLine, accountId: string | null, accounts: readonly Account[]): EntryLine {
  const before = partyKindOf(accounts, line.account_id);
  const after = partyKindOf(accounts, accountId);
  const keep = before !== null && before === after;
  return {
    ...line,
    account_id: accountId,
    customer_id: keep ? line.customer_id : null,
    supplier_id: keep ? line.supplier_id : null,
    party_name: keep ? line.party_name : null,
  };
}

const f = (v: number | null | undefined) => fils(Number(v) || 0);

export interface Totals {
  debit: number;
  credit: number;
  /** debit − credit, exact to the fil. */
  difference: number;
  balanced: boolean;
}

/** Totals over the lines with an account, each line rounded to the fil first. */
export function totals(lines: readonly Pick<EntryLine, "account_id" | "debit" | "credit">[]): Totals {
  let d = 0;
  let c = 0;
  for (const l of lines) {
    if (!l.account_id) continue;
    d += f(l.debit);
    c += f(l.credit);
  }
  return { debit: d / 1000, credit: c / 1000, difference: (d - c) / 1000, balanced: d === c && d > 0 };
}

function hasAmount(l: EntryLine): boolean {
  return f(l.debit) !== 0 || f(l.credit) !== 0;
}

function partyMessage(n: number, kind: PartyKind): string {
  return kind === "customer"
    ? `السطر ${n}: القيد على حساب الذمم المدينة يحتاج اختيار العميل`
    : `السطر ${n}: القيد على حساب الذمم الدائنة يحتاج اختيار المورد`;
}

function missingParty(l: EntryLine, kind: PartyKind | null): boolean {
  return (kind === "customer" && !l.customer_id) || (kind === "supplier" && !l.supplier_id);
}

export interface ManualForm {
  entry_date: string;
  description: string;
  lines: readonly EntryLine[];
}

/** The first failing check of a manual entry, or null. */
export function manualEntryError(form: ManualForm, accounts: readonly Account[], dateLocked: boolean): string | null {
  if (dateLocked) return LOCKED_DATE_AR;
  if (!form.description.trim()) return "اكتب بيان القيد";
  if (form.description.trim().length > MAX_TEXT) return "البيان أطول من المسموح (500 حرف)";
  if (form.lines.length > MAX_LINES) return MAX_LINES_AR;
  const withAccount = form.lines.filter((l) => l.account_id);
  const used = withAccount.filter(hasAmount);
  if (used.length < 2) return "سطران على الأقل بحساب ومبلغ";
  for (const [i, l] of withAccount.entries()) {
    if (f(l.debit) < 0 || f(l.credit) < 0) return `السطر ${i + 1}: المبلغ لا يكون سالباً`;
  }
  if (used.some((l) => f(l.debit) !== 0 && f(l.credit) !== 0)) return "السطر إما مدين أو دائن";
  if (totals(form.lines).difference !== 0) return "القيد غير متوازن";
  for (const [i, l] of withAccount.entries()) {
    if (hasAmount(l) && missingParty(l, partyKindOf(accounts, l.account_id))) return partyMessage(i + 1, partyKindOf(accounts, l.account_id)!);
  }
  return null;
}

/** The body of a manual entry: only lines with an account and an amount. */
export function manualEntryBody(id: string, form: ManualForm, accounts: readonly Account[]): Record<string, unknown> {
  const lines = form.lines
    .filter((l) => l.account_id && hasAmount(l))
    .map((l) => {
      const out: Record<string, unknown> = { account_id: l.account_id, debit: f(l.debit) / 1000, credit: f(l.credit) / 1000 };
      if (l.description.trim()) out.description = l.description.trim();
      const kind = partyKindOf(accounts, l.account_id);
      if (kind === "customer" && l.customer_id) out.customer_id = l.customer_id;
      if (kind === "supplier" && l.supplier_id) out.supplier_id = l.supplier_id;
      return out;
    });
  return { id, entry_date: form.entry_date, description: form.description.trim(), lines };
}

export function balanceText(t: Totals): string {
  return t.balanced ? "متوازن" : "الفرق";
}

// ---- editing an entry ----

export interface EntryRecordLine {
  id?: string;
  account_id: string | null;
  account_code?: string | null;
  account_name?: string | null;
  debit?: number | null;
  credit?: number | null;
  description?: string | null;
  customer_id?: string | null;
  supplier_id?: string | null;
  party_name?: string | null;
  cost_center?: string | null;
  project_id?: string | null;
}

export interface EntryRecord {
  id: string;
  entry_number?: number | string | null;
  entry_date: string;
  description?: string | null;
  status?: string;
  is_auto?: boolean;
  source_type?: string | null;
  source_label_ar?: string | null;
  source_ref?: string | null;
  source_link?: { kind?: string | null; id?: string | null } | null;
  lines: EntryRecordLine[];
  total_debit?: number | null;
  total_credit?: number | null;
  amount_in_words?: string | null;
  currency?: string | null;
  can_edit?: boolean;
  revision_count?: number | null;
  attachments_count?: number | null;
  updated_at?: string | null;
}

export interface EditLine extends EntryLine {
  account_code: string;
  account_name: string;
  cost_center: string | null;
  project_id: string | null;
  /** Carries neither customer nor supplier (entered before parties were asked for). */
  legacy: boolean;
  original: { account_id: string | null; debitFils: number; creditFils: number } | null;
}

export interface EditForm {
  entry_date: string;
  description: string;
  reason: string;
  lines: EditLine[];
}

/** The dialog's form from a freshly read entry: debit lines first, then the others. */
export function editFormFrom(entry: EntryRecord, reason = ""): EditForm {
  const debits = entry.lines.filter((l) => f(l.debit) > 0);
  const others = entry.lines.filter((l) => !(f(l.debit) > 0));
  const lines = [...debits, ...others].map(
    (l): EditLine => ({
      key: lineKey(),
      account_id: l.account_id,
      account_code: l.account_code ?? "",
      account_name: l.account_name ?? "",
      debit: f(l.debit) ? f(l.debit) / 1000 : null,
      credit: f(l.credit) ? f(l.credit) / 1000 : null,
      description: l.description ?? "",
      customer_id: l.customer_id ?? null,
      supplier_id: l.supplier_id ?? null,
      party_name: l.party_name ?? null,
      cost_center: l.cost_center ?? null,
      project_id: l.project_id ?? null,
      legacy: !l.customer_id && !l.supplier_id,
      original: { account_id: l.account_id, debitFils: f(l.debit), creditFils: f(l.credit) },
    }),
  );
  return { entry_date: entry.entry_date, description: entry.description ?? "", reason, lines };
}

export function newEditLine(): EditLine {
  return { ...emptyLine(), account_code: "", account_name: "", cost_center: null, project_id: null, legacy: false, original: null };
}

function unchangedLegacy(l: EditLine): boolean {
  return l.legacy && !!l.original && l.original.account_id === l.account_id && l.original.debitFils === f(l.debit) && l.original.creditFils === f(l.credit);
}

const DATE_RE = /^\d{4}-\d{2}-\d{2}$/;

/** The first failing check of the edit dialog, or null. */
export function editEntryError(form: EditForm, accounts: readonly Account[], datesLocked: boolean): string | null {
  const description = form.description.trim();
  if (!description) return "الرجاء إدخال البيان";
  if (description.length > MAX_TEXT) return "البيان أطول من المسموح (500 حرف)";
  if (!DATE_RE.test(form.entry_date) || form.entry_date < "2000-01-01") return "أدخل تاريخ القيد";
  const reason = form.reason.trim();
  if (reason.length < 2) return "اكتب سبب التعديل (حرفان على الأقل)";
  if (reason.length > MAX_TEXT) return "سبب التعديل أطول من المسموح (500 حرف)";
  const withAccount = form.lines.filter((l) => l.account_id);
  if (withAccount.length < 2) return "يجب تحديد حسابين على الأقل";
  for (const [i, l] of withAccount.entries()) {
    if (!hasAmount(l) || unchangedLegacy(l)) continue;
    const kind = partyKindOf(accounts, l.account_id);
    if (missingParty(l, kind)) return partyMessage(i + 1, kind!);
  }
  for (const [i, l] of withAccount.entries()) {
    const d = f(l.debit);
    const c = f(l.credit);
    if (d < 0 || c < 0) return `السطر ${i + 1}: المبلغ لا يكون سالباً`;
    if ((d === 0) === (c === 0)) return `السطر ${i + 1}: أدخل مبلغاً في المدين أو في الدائن (أحدهما فقط)`;
  }
  const t = totals(form.lines);
  if (t.difference !== 0) return `القيد غير متوازن (الفرق: ${Math.abs(t.difference).toFixed(3)})`;
  if (datesLocked) return LOCKED_DATE_AR;
  return null;
}

/** The PATCH body of an edit. */
export function editEntryBody(form: EditForm, entry: EntryRecord, accounts: readonly Account[]): Record<string, unknown> {
  const entryDescription = (entry.description ?? "").trim();
  const lines = form.lines
    .filter((l) => l.account_id)
    .map((l) => {
      const kind = partyKindOf(accounts, l.account_id);
      const text = l.description.trim();
      return {
        account_id: l.account_id,
        debit: f(l.debit) / 1000,
        credit: f(l.credit) / 1000,
        description: !text || text === entryDescription ? null : text,
        cost_center: l.cost_center,
        project_id: l.project_id,
        customer_id: kind === "customer" ? l.customer_id : kind === "supplier" ? null : l.customer_id,
        supplier_id: kind === "supplier" ? l.supplier_id : kind === "customer" ? null : l.supplier_id,
      };
    });
  return {
    entry_date: form.entry_date,
    description: form.description.trim(),
    reason: form.reason.trim(),
    expected_updated_at: entry.updated_at ?? null,
    lines,
  };
}

/** A line whose original account can no longer take entries. */
export function lineAccountWarning(l: EditLine, accounts: readonly Account[]): string | null {
  const a = accounts.find((x) => x.id === l.account_id);
  if (!a) return null;
  if (a.is_header) return "حساب رئيسي (تجميعي) — لا يُقبل في القيد، اختر حساباً فرعياً لهذا السطر";
  if (!a.is_active) return "الحساب موقوف — يمكن الإبقاء عليه كما هو، ولا يمكن اختياره لسطر جديد";
  return null;
}

export function roundedLine(v: number | null | undefined): number {
  return round3(Number(v) || 0);
}
