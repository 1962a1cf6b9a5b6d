// The account statement of a customer, supplier, employee or chart account:
// one model built from four sources, its spreadsheet and its printable form.
import { endOfMonth, MONTH_NAMES_AR, parseDate } from "../lib/dates";
import { round3, toAmount } from "../sales/money";
import { normalSide, SIDE_LABELS, type Side } from "./balance-side";
import { sourceLabel } from "./journal-labels";
import type { Sheet, Cell } from "./xlsx";

export type PartyType = "customer" | "supplier" | "employee" | "account";

export const PARTY_TYPE_LABELS: Readonly<Record<PartyType, string>> = { customer: "عميل", supplier: "مورد", employee: "موظف", account: "حساب" };
/** The type choice on the page names the chart account in full. */
export const PARTY_TYPE_CHOICES: Readonly<Record<PartyType, string>> = { customer: "عميل", supplier: "مورد", employee: "موظف", account: "حساب من الشجرة" };
export const CHOOSE_PARTY_AR: Readonly<Record<PartyType, string>> = {
  customer: "اختر العميل لعرض كشف حسابه",
  supplier: "اختر المورد لعرض كشف حسابه",
  employee: "اختر الموظف لعرض كشف حسابه",
  account: "اختر الحساب لعرض كشف حسابه",
};
export const PERIOD_REVERSED_STATEMENT_AR = "تاريخ البداية بعد تاريخ النهاية. صحّح الفترة لعرض الكشف.";
export const NO_MOVES_AR = "لا حركات في هذه الفترة.";

/** An unknown type is a customer; an employee without the payroll module too. */
export function partyType(raw: string | null | undefined, hasPayroll: boolean): PartyType {
  if (raw === "supplier" || raw === "account") return raw;
  if (raw === "employee") return hasPayroll ? "employee" : "customer";
  return "customer";
}

export interface SidedBalance {
  balance: number;
  side: Side;
}

const opposite = (s: Side): Side => (s === "debit" ? "credit" : "debit");

/** A value positive on side `normal` as a balance on a side. */
export function sided(value: unknown, normal: Side): SidedBalance {
  const v = round3(toAmount(value));
  if (v < 0) return { balance: -v, side: opposite(normal) };
  return { balance: v === 0 ? 0 : v, side: normal };
}

export interface StatementRow {
  date: string;
  kind: string;
  ref: string;
  to: string | null;
  description: string;
  debit: number;
  credit: number;
  balance: number;
  side: Side;
}

export interface AccountStatement {
  type: PartyType;
  party: { id: string; name: string; code?: string | null };
  currency: string;
  from: string;
  to: string;
  opening: SidedBalance;
  closing: SidedBalance;
  total_debit: number;
  total_credit: number;
  rows: StatementRow[];
  legend: string;
}

/** The first day of the fiscal year that holds `today` (start month 1 when unknown). */
export function fiscalYearStart(today: string, startMonth: number | null | undefined): string {
  const m = startMonth && startMonth >= 1 && startMonth <= 12 ? Math.trunc(startMonth) : 1;
  const p = parseDate(today)!;
  const y = p.m >= m ? p.y : p.y - 1;
  return `${y}-${String(m).padStart(2, "0")}-01`;
}

type Obj = Record<string, unknown>;
const str = (v: unknown) => (v === null || v === undefined ? "" : String(v));
const list = (v: unknown): Obj[] => (Array.isArray(v) ? (v as Obj[]) : []);

interface Period {
  from: string;
  to: string;
}

// ---- customer: debit-normal

const CUSTOMER_KINDS: Readonly<Record<string, string>> = {
  invoice: "فاتورة",
  credit_note: "إشعار دائن",
  receipt: "سند قبض",
  manual_journal: "قيد يدوي",
  opening_balance: "رصيد سابق",
};
export const CUSTOMER_LEGEND_AR =
  "مدين = ما زاد على العميل (فواتير) • دائن = ما نقص عنه (سندات قبض وإشعارات دائنة) • الرصيد المدين = مستحق لنا على العميل.";

export function customerStatement(answer: Obj, party: { id: string; name: string }, currency: string, p: Period): AccountStatement {
  const entries = list(answer.entries ?? answer.data);
  const opening = entries.find((e) => e.type === "opening_balance");
  const rows = entries
    .filter((e) => e !== opening)
    .map((e): StatementRow => {
      const type = str(e.type);
      const doc = str(e.document_id);
      const b = sided(e.balance ?? e.running_balance, "debit");
      return {
        date: str(e.date),
        kind: CUSTOMER_KINDS[type] ?? type,
        ref: str(e.reference ?? e.ref) === "-" ? "" : str(e.reference ?? e.ref),
        to: doc ? (type === "receipt" ? `/receipts/${doc}` : `/invoices/${doc}`) : null,
        description: str(e.description),
        debit: toAmount(e.debit),
        credit: toAmount(e.credit),
        ...b,
      };
    });
  return {
    type: "customer",
    party,
    currency: str(answer.currency) || currency,
    from: p.from,
    to: p.to,
    opening: sided(opening ? opening.balance ?? opening.running_balance ?? toAmount(opening.debit) - toAmount(opening.credit) : answer.opening_balance, "debit"),
    closing: sided(answer.closing_balance, "debit"),
    total_debit: toAmount(answer.total_debit),
    total_credit: toAmount(answer.total_credit),
    rows,
    legend: CUSTOMER_LEGEND_AR,
  };
}

// ---- supplier: credit-normal; the server's debit and credit change places

const SUPPLIER_KINDS: Readonly<Record<string, string>> = {
  purchase: "فاتورة مشتريات",
  purchase_return: "مرتجع مشتريات",
  expense_credit: "مصروف على الحساب",
  expense_paid: "مصروف مسدد",
  payment: "دفعة",
  payment_cancel: "إلغاء سند صرف",
  opening: "رصيد افتتاحي",
  manual_journal: "قيد يدوي",
  supplier_pay: "سند صرف",
};
export const SUPPLIER_LEGEND_AR =
  "دائن = ما زاد على ذمتنا للمورد (فواتير مشتريات، رصيد افتتاحي، مصروف على الحساب) • مدين = ما أنقص ذمتنا (دفعات، مرتجعات) • الرصيد الدائن = مستحق للمورد علينا.";

function supplierLink(type: string, id: string): string | null {
  if (!id) return null;
  if (type === "purchase" || type === "purchase_return") return `/purchases/${id}`;
  if (type === "payment" || type === "payment_cancel" || type === "supplier_pay") return `/supplier-payments/${id}`;
  if (type === "expense_credit" || type === "expense_paid") return `/expenses/${id}`;
  return null;
}

export function supplierStatement(answer: Obj, party: { id: string; name: string }, currency: string, p: Period): AccountStatement {
  const summary = (answer.summary ?? {}) as Obj;
  const rows = list(answer.entries ?? answer.data).map((e): StatementRow => {
    const type = str(e.type);
    return {
      date: str(e.date),
      kind: SUPPLIER_KINDS[type] ?? type,
      ref: str(e.reference ?? e.ref) === "-" ? "" : str(e.reference ?? e.ref),
      to: supplierLink(type, str(e.document_id ?? e.id)),
      description: str(e.description_plain ?? e.description),
      debit: toAmount(e.credit),
      credit: toAmount(e.debit),
      ...sided(e.balance ?? e.running_balance, "credit"),
    };
  });
  return {
    type: "supplier",
    party,
    currency,
    from: p.from,
    to: p.to,
    opening: sided(answer.opening_balance, "credit"),
    closing: sided(summary.closing_balance ?? answer.closing_balance, "credit"),
    total_debit: toAmount(summary.total_credit ?? answer.total_credit),
    total_credit: toAmount(summary.total_debit ?? answer.total_debit),
    rows,
    legend: SUPPLIER_LEGEND_AR,
  };
}

// ---- chart account, from its ledger

export const DEBIT_NATURE_AR = "حساب مدين بطبيعته: الرصيد يزيد بالمدين وينقص بالدائن.";
export const CREDIT_NATURE_AR = "حساب دائن بطبيعته: الرصيد يزيد بالدائن وينقص بالمدين.";

export function accountStatement(ledger: Obj, currency: string, p: Period): AccountStatement {
  const acc = (ledger.account ?? {}) as Obj;
  const normal: Side = acc.normal_balance === "credit" || acc.normal_balance === "debit" ? acc.normal_balance : normalSide(str(acc.account_type));
  // The ledger's balances are debit-positive.
  const natural = (v: unknown) => (normal === "credit" ? -toAmount(v) : toAmount(v));
  const rows = list(ledger.lines).map((l): StatementRow => {
    const party = str(l.party_name);
    const text = str(l.description) || str(l.entry_description);
    const entryId = str(l.entry_id);
    return {
      date: str(l.entry_date),
      kind: sourceLabel(l as { source_type?: string | null; source_label_ar?: string | null }),
      ref: l.entry_number !== undefined && l.entry_number !== null && l.entry_number !== "" ? `#${l.entry_number}` : "",
      to: entryId ? `/journal/${entryId}` : null,
      description: party ? `${text} — الطرف: ${party}` : text,
      debit: toAmount(l.debit),
      credit: toAmount(l.credit),
      ...sided(natural(l.running_balance), normal),
    };
  });
  return {
    type: "account",
    party: { id: str(acc.id), name: str(acc.name), code: str(acc.code) },
    currency,
    from: p.from,
    to: p.to,
    opening: sided(natural(ledger.opening_balance), normal),
    closing: sided(natural(ledger.closing_balance), normal),
    total_debit: toAmount(ledger.total_debit),
    total_credit: toAmount(ledger.total_credit),
    rows,
    legend: normal === "credit" ? CREDIT_NATURE_AR : DEBIT_NATURE_AR,
  };
}

// ---- employee, computed here: credit-normal

export const EMPLOYEE_LEGEND_AR = "دائن = راتب مستحق للموظف • مدين = ما دُفع له (دفعات وسلف) • الرصيد الدائن = مستحق للموظف علينا.";

export function employeeStatement(employee: Obj, currency: string, p: Period): AccountStatement {
  type Move = StatementRow & { order: number };
  const moves: Move[] = [];
  for (const e of list(employee.payroll_entries ?? employee.payroll)) {
    if (e.status === "draft") continue;
    const month = str(e.period ?? e.period_month).slice(0, 7);
    if (!/^\d{4}-\d{2}$/.test(month)) continue;
    moves.push({
      date: endOfMonth(month + "-01"),
      order: 0,
      kind: "راتب",
      ref: "",
      to: `/payroll?period=${month}`,
      description: `راتب شهر ${MONTH_NAMES_AR[Number(month.slice(5)) - 1]} ${month.slice(0, 4)}`,
      debit: 0,
      credit: toAmount(e.net_salary),
      balance: 0,
      side: "credit",
    });
  }
  for (const pay of list(employee.payments)) {
    if (pay.status === "cancelled") continue;
    const linked = !!pay.payroll_entry_id;
    const method = pay.method === "cash" || pay.payment_method === "cash" ? "نقداً" : "تحويل";
    const notes = str(pay.notes).trim();
    moves.push({
      date: str(pay.payment_date),
      order: 1,
      kind: linked ? "دفعة راتب" : "سلفة / دفعة",
      ref: "",
      to: null,
      description: `${linked ? "دفعة" : "سلفة / دفعة"} — ${method}${notes ? ` — ${notes}` : ""}`,
      debit: toAmount(pay.amount),
      credit: 0,
      balance: 0,
      side: "credit",
    });
  }
  moves.sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : a.order - b.order));
  let running = 0;
  let debit = 0;
  let credit = 0;
  const rows: StatementRow[] = [];
  for (const m of moves) {
    if (p.to && m.date > p.to) continue;
    running = round3(running + m.credit - m.debit);
    if (p.from && m.date < p.from) continue;
    debit = round3(debit + m.debit);
    credit = round3(credit + m.credit);
    const { order: _order, ...row } = m;
    rows.push({ ...row, ...sided(running, "credit") });
  }
  const before = moves.filter((m) => p.from && m.date < p.from);
  let opening = 0;
  for (const m of before) opening = round3(opening + m.credit - m.debit);
  return {
    type: "employee",
    party: { id: str(employee.id), name: str(employee.name ?? employee.full_name) },
    currency,
    from: p.from,
    to: p.to,
    opening: sided(opening, "credit"),
    closing: sided(running, "credit"),
    total_debit: debit,
    total_credit: credit,
    rows,
    legend: EMPLOYEE_LEGEND_AR,
  };
}

// ---- spreadsheet and print

const UNSAFE = /[\\/:*?"<>|]+/g;

export function statementFileName(s: AccountStatement): string {
  const name = `كشف-حساب-${s.party.name}`.replace(UNSAFE, "-").replace(/\s+/g, "-").replace(/-+/g, "-");
  return `${name}-${s.from}_${s.to}.xlsx`;
}

const amountOrEmpty = (v: number): Cell => (round3(v) === 0 ? null : round3(v));

export function statementSheet(s: AccountStatement, company: { name: string; tax_number?: string | null }): Sheet {
  const rows: Cell[][] = [[company.name]];
  if (company.tax_number) rows.push([`الرقم الضريبي: ${company.tax_number}`]);
  rows.push(["كشف حساب"]);
  const code = s.type === "account" && s.party.code ? `${s.party.code} · ` : "";
  rows.push([`${PARTY_TYPE_LABELS[s.type]}: ${code}${s.party.name}`]);
  rows.push([`الفترة: ${s.from || "—"} إلى ${s.to || "—"}`, null, null, `العملة: ${s.currency}`]);
  rows.push([]);
  const bold: number[] = [];
  const push = (r: Cell[], isBold = false) => {
    if (isBold) bold.push(rows.length);
    rows.push(r);
  };
  push(["التاريخ", "النوع", "المرجع", "البيان", "مدين", "دائن", "الرصيد", "جهة الرصيد"], true);
  push([s.from, "رصيد سابق", null, null, null, null, s.opening.balance, SIDE_LABELS[s.opening.side]], true);
  for (const r of s.rows) push([r.date, r.kind, r.ref || null, r.description, amountOrEmpty(r.debit), amountOrEmpty(r.credit), r.balance, SIDE_LABELS[r.side]]);
  push([null, "إجمالي حركة الفترة", null, null, round3(s.total_debit), round3(s.total_credit)], true);
  push([null, "الرصيد الختامي", null, null, null, null, s.closing.balance, SIDE_LABELS[s.closing.side]], true);
  return { name: "كشف حساب", rows, header: false, boldRows: bold, moneyCols: [4, 5, 6], widths: [14, 20, 16, 48, 16, 16, 16, 14] };
}

export function accountStatementData(s: AccountStatement, company: Record<string, unknown> | null, printedAt: string) {
  return {
    title: "كشف حساب",
    party_kind: PARTY_TYPE_LABELS[s.type],
    party_name: s.party.name,
    party_code: s.type === "account" ? s.party.code ?? null : null,
    from: s.from,
    to: s.to,
    currency: s.currency,
    printed_at: printedAt,
    company,
    opening: s.opening,
    total_debit: s.total_debit,
    total_credit: s.total_credit,
    closing: s.closing,
    legend: s.legend,
    rows: s.rows.map(({ date, kind, ref, description, debit, credit, balance, side }) => ({ date, kind, ref, description, debit, credit, balance, side })),
  };
}

export function accountStatementDoc<C extends object>(data: ReturnType<typeof accountStatementData>, config: C) {
  return { type: "account_statement", data, config };
}

// ---- statements printed from the customer and supplier pages

const PRINTED_KINDS: Readonly<Record<string, string>> = { invoice: "فاتورة", credit_note: "إشعار دائن", receipt: "سند قبض" };

/** The customer statement as printed (document type "statement"). */
export function customerStatementData(answer: Obj, p: Period, company: Obj | null, customer: Obj | null, currency: string) {
  const entries = list(answer.entries ?? answer.data);
  const opening = entries.find((e) => e.type === "opening_balance");
  const moves = entries.filter((e) => e !== opening);
  const last = moves.at(-1);
  return {
    from_date: p.from,
    to_date: p.to,
    opening_balance: toAmount(opening ? opening.balance ?? opening.running_balance : answer.opening_balance),
    closing_balance: toAmount(last ? last.balance ?? last.running_balance : answer.closing_balance),
    currency: str(answer.currency) || currency,
    company,
    customer,
    entries: moves.map((e) => {
      const ref = str(e.reference ?? e.ref);
      const kind = PRINTED_KINDS[str(e.type)];
      return {
        date: str(e.date),
        description: kind && ref && ref !== "-" ? `${kind} #${ref}` : str(e.description),
        debit: toAmount(e.debit),
        credit: toAmount(e.credit),
        balance: toAmount(e.balance ?? e.running_balance),
      };
    }),
  };
}

export function customerStatementDoc<C extends object>(data: ReturnType<typeof customerStatementData>, config: C) {
  return { type: "statement", data, config: { ...config, paper_size: "a4" } };
}

/** The supplier statement as printed, in the server's own columns. */
export function supplierStatementData(answer: Obj, p: Period, company: Obj | null, supplier: Obj | null, currency: string) {
  const summary = (answer.summary ?? {}) as Obj;
  const entries = list(answer.entries ?? answer.data);
  return {
    kind: "supplier" as const,
    from_date: p.from,
    to_date: p.to,
    opening_balance: toAmount(answer.opening_balance),
    closing_balance: toAmount(summary.closing_balance ?? answer.closing_balance),
    total_debit: toAmount(summary.total_debit),
    total_credit: toAmount(summary.total_credit),
    currency,
    has_expense_credit: entries.some((e) => e.type === "expense_credit"),
    company,
    supplier,
    entries: entries.map((e) => ({
      date: str(e.date),
      kind: SUPPLIER_KINDS[str(e.type)] ?? str(e.type),
      reference: str(e.reference ?? e.ref) === "-" ? "" : str(e.reference ?? e.ref),
      description: str(e.description_plain ?? e.description),
      debit: toAmount(e.debit),
      credit: toAmount(e.credit),
      balance: toAmount(e.balance ?? e.running_balance),
    })),
  };
}

export function supplierStatementDoc<C extends object>(data: ReturnType<typeof supplierStatementData>, config: C) {
  return { type: "statement", data, config: { ...config, paper_size: "a4" } };
}
