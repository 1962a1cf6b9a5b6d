// The financial statements as the UI shows them: the trial balance at a date
// and for a period, the income statement, the balance sheet and the cash
// flow, each checked in whole fils; their spreadsheet and printable forms;
// and the same statements computed from journal lines (the server's rules,
// kept here for checks and measurements).
import { pluralAr } from "../lib/plural";
import { fils, fromFils, round3, toAmount } from "../sales/money";
import { ACCOUNT_TYPE_FILTER_LABELS, normalSide, type AccountType } from "./balance-side";
import type { Sheet, Cell } from "./xlsx";

const isZero = (v: unknown) => fils(toAmount(v)) === 0;
/** Two figures agree when their difference rounds to zero fils. */
export const sameFils = (a: unknown, b: unknown) => fils(toAmount(a) - toAmount(b)) === 0;

const HIDDEN_ACCOUNTS = { one: "حساب واحد رصيده", two: "حسابان رصيدهما", few: "حسابات رصيدها", many: "حساباً رصيده" };
export const HIDDEN_ZERO_AR = (n: number) => `أُخفي ${pluralAr(n, HIDDEN_ACCOUNTS)} صفر — ألغِ «إخفاء الأرصدة الصفرية» لعرضها.`;

export const STATEMENT_TITLES: Readonly<Record<string, string>> = {
  "trial-balance": "ميزان المراجعة",
  "trial-balance-detail": "ميزان المراجعة التفصيلي",
  income: "قائمة الدخل",
  "balance-sheet": "الميزانية العمومية",
};

export type StatementKind = "trial-balance" | "trial-balance-detail" | "income" | "balance-sheet";

/** An unknown kind (and "equity-changes") shows the trial balance. */
export function statementKind(kind: string | undefined): StatementKind {
  return kind === "trial-balance-detail" || kind === "income" || kind === "balance-sheet" ? kind : "trial-balance";
}

// ---------------------------------------------------------------------------
// Trial balance at a date

export interface TrialBalanceRow {
  id: string;
  code: string;
  name: string;
  account_type: AccountType | string;
  debit: number;
  credit: number;
}
export interface TrialBalanceAnswer {
  rows: TrialBalanceRow[];
  total_debit: number;
  total_credit: number;
}

export function trialBalanceView(a: TrialBalanceAnswer, hideZero: boolean) {
  const all = a.rows ?? [];
  const rows = hideZero ? all.filter((r) => !(isZero(r.debit) && isZero(r.credit))) : all;
  return {
    rows,
    hidden: all.length - rows.length,
    totalDebit: toAmount(a.total_debit),
    totalCredit: toAmount(a.total_credit),
    balanced: sameFils(a.total_debit, a.total_credit),
  };
}

// ---------------------------------------------------------------------------
// Detailed trial balance of a period

export interface Figures {
  opening_debit: number;
  opening_credit: number;
  debit: number;
  credit: number;
  closing_debit: number;
  closing_credit: number;
}
export const FIGURE_KEYS: ReadonlyArray<keyof Figures> = ["opening_debit", "opening_credit", "debit", "credit", "closing_debit", "closing_credit"];
export interface TrialBalanceDetailRow extends Figures {
  id: string;
  code: string;
  name: string;
  account_type: string;
}
export interface TrialBalanceDetailAnswer {
  from: string;
  to: string;
  exclude_closing?: boolean;
  row_count: number;
  balanced: boolean;
  groups: Array<{ type: string; label: string; rows: TrialBalanceDetailRow[]; totals: Figures }>;
  grand: Figures;
}

export const TB_BALANCED_AR = "الميزان متوازن: إجمالي المدين يساوي إجمالي الدائن.";
export const TB_UNBALANCED_AR = "الميزان غير متوازن بهذه الفترة، راجع القيود قبل الاعتماد.";
export const TB_EMPTY_AR = "لا توجد أرصدة أو حركات في هذه الفترة";
export const PERIOD_REVERSED_TB_AR = "تاريخ البداية بعد تاريخ النهاية. صحّح الفترة لعرض الميزان.";

const figure = (v: unknown): Cell => (isZero(v) ? null : round3(toAmount(v)));
const figures = (f: Partial<Figures> | undefined): Cell[] => FIGURE_KEYS.map((k) => figure(f?.[k]));
const pad = (row: Cell[], n: number) => (row.length >= n ? row : [...row, ...Array<Cell>(n - row.length).fill(null)]);

export const trialBalanceFileName = (from: string, to: string) => `ميزان-المراجعة-${from}_${to}.xlsx`;

/** The spreadsheet of the detailed trial balance, one sheet, no header row. */
export function trialBalanceDetailSheet(a: TrialBalanceDetailAnswer, companyName: string, currency: string): Sheet {
  const rows: Cell[][] = [[companyName], ["ميزان المراجعة"], [`الفترة: ${a.from} إلى ${a.to}`, null, null, `العملة: ${currency}`]];
  if (a.exclude_closing) rows.push(["قبل قيود الإقفال"]);
  rows.push([]);
  const bold: number[] = [];
  const push = (r: Cell[], isBold = false) => {
    if (isBold) bold.push(rows.length);
    rows.push(pad(r, 9));
  };
  push(["الرمز", "اسم الحساب", "النوع", "افتتاحي مدين", "افتتاحي دائن", "حركة مدين", "حركة دائن", "ختامي مدين", "ختامي دائن"], true);
  for (const g of a.groups ?? []) {
    push([g.label], true);
    for (const r of g.rows ?? []) push([r.code, r.name, ACCOUNT_TYPE_FILTER_LABELS[r.account_type as AccountType] ?? r.account_type, ...figures(r)]);
    push([null, `إجمالي ${g.label}`, null, ...figures(g.totals)], true);
    rows.push([]);
  }
  push([null, "الإجمالي العام", null, ...figures(a.grand)], true);
  return {
    name: "ميزان المراجعة",
    rows,
    header: false,
    boldRows: bold,
    moneyCols: [3, 4, 5, 6, 7, 8],
    widths: [12, 40, 12, 16, 16, 16, 16, 16, 16],
  };
}

/** Fixed layout of the printed statements, whatever the company's template says. */
export const STATEMENT_PRINT_LAYOUT = {
  layout: "classic",
  header_style: "light",
  primary_color: "#18181b",
  secondary_color: "#52525b",
  font_family: "Noto Sans Arabic",
  show_signatures: false,
  footer_note: "",
} as const;

export function trialBalanceDetailData(a: TrialBalanceDetailAnswer, currency: string | null | undefined, company: Record<string, unknown> | null, today: string) {
  return {
    title: "ميزان المراجعة التفصيلي",
    date: today,
    currency: currency || "JOD",
    from: a.from,
    to: a.to,
    exclude_closing: !!a.exclude_closing,
    groups: a.groups,
    grand: a.grand,
    company,
  };
}

export function trialBalanceDetailDoc<C extends object>(data: ReturnType<typeof trialBalanceDetailData>, internalTemplate: C) {
  return { type: "trial_balance_detail", data, config: { ...internalTemplate, ...STATEMENT_PRINT_LAYOUT } };
}

// ---------------------------------------------------------------------------
// Income statement

export interface StatementLine {
  id: string;
  code: string;
  name: string;
  account_type: string;
  balance: number;
}
export interface IncomeStatementAnswer {
  revenues: StatementLine[];
  expenses: StatementLine[];
  total_revenue: number;
  total_expenses: number;
  net_income: number;
}

export function incomeStatementView(a: IncomeStatementAnswer, hideZero: boolean) {
  const keep = (l: StatementLine[]) => (hideZero ? (l ?? []).filter((x) => !isZero(x.balance)) : l ?? []);
  const net = round3(toAmount(a.net_income));
  const revenue = toAmount(a.total_revenue);
  return {
    revenues: keep(a.revenues),
    expenses: keep(a.expenses),
    resultLabel: net < 0 ? "صافي الخسارة" : "صافي الربح",
    resultAmount: Math.abs(net),
    margin: revenue && !isZero(revenue) ? (net / revenue) * 100 : 0,
  };
}

// ---------------------------------------------------------------------------
// Balance sheet

export interface BalanceSheetAnswer {
  assets: StatementLine[];
  liabilities: StatementLine[];
  equity: StatementLine[];
  total_assets: number;
  total_liabilities: number;
  total_equity: number;
  current_profit: number;
  liabilities_and_equity: number;
  difference: number;
}

export function balanceSheetView(a: BalanceSheetAnswer) {
  const profit = round3(toAmount(a.current_profit));
  return {
    // Balanced to the fil: a difference of one fil is a difference.
    balanced: isZero(a.difference),
    equityTotal: round3(toAmount(a.total_equity) + profit),
    profitLabel: profit < 0 ? "خسارة الفترة غير المُقفَلة" : "ربح الفترة غير المُقفَل",
    profit,
  };
}

// ---------------------------------------------------------------------------
// Cash flow, direct method

export type FlowSection = "operating" | "investing" | "financing";
export const FLOW_SECTIONS: ReadonlyArray<{ key: FlowSection; label: string }> = [
  { key: "operating", label: "الأنشطة التشغيلية" },
  { key: "investing", label: "الأنشطة الاستثمارية" },
  { key: "financing", label: "الأنشطة التمويلية" },
];
export interface CashFlowAnswer {
  cash_accounts: Array<{ id: string; code: string; name: string }>;
  flow: {
    opening: number;
    closing: number;
    entries: number;
    netChange: number;
    check: number;
    items: Array<{ key: string; label: string; section: FlowSection; inflow: number; outflow: number }>;
    sections: Partial<Record<FlowSection, { net: number }>>;
  };
  book: {
    opening: number;
    closing: number;
    totalDebit: number;
    totalCredit: number;
    rows: Array<{ lineId: string; entryId: string; date: string; description: string; ref: string; counter: string; debit: number; credit: number; balance: number }>;
  };
}

export function cashFlowView(a: CashFlowAnswer) {
  const items = a.flow?.items ?? [];
  const inflow = fromFils(items.reduce((t, i) => t + fils(toAmount(i.inflow)), 0));
  const outflow = fromFils(items.reduce((t, i) => t + fils(toAmount(i.outflow)), 0));
  return {
    inflow,
    outflow,
    matched: isZero(a.flow?.check),
    sections: FLOW_SECTIONS.map((s) => ({ ...s, net: toAmount(a.flow?.sections?.[s.key]?.net), items: items.filter((i) => i.section === s.key) })),
    empty: items.length === 0,
  };
}

// ---------------------------------------------------------------------------
// The statements from journal lines (amounts in fils)

export interface BookAccount {
  id: string;
  code: string;
  name: string;
  account_type: AccountType;
}
export interface BookLine {
  account_id: string;
  entry_date: string;
  debit: number;
  credit: number;
  /** A year-end closing line. */
  closing?: boolean;
}

function balancesFils(lines: ReadonlyArray<BookLine>, keep: (l: BookLine) => boolean): Map<string, number> {
  const out = new Map<string, number>();
  for (const l of lines) {
    if (!keep(l)) continue;
    out.set(l.account_id, (out.get(l.account_id) ?? 0) + fils(l.debit) - fils(l.credit));
  }
  return out;
}

const byCode = (a: BookAccount, b: BookAccount) => (a.code < b.code ? -1 : a.code > b.code ? 1 : 0);

export function trialBalanceFromLines(accounts: ReadonlyArray<BookAccount>, lines: ReadonlyArray<BookLine>, asOf: string, excludeClosing = false): TrialBalanceAnswer {
  const bal = balancesFils(lines, (l) => l.entry_date <= asOf && !(excludeClosing && l.closing));
  let d = 0;
  let c = 0;
  const rows: TrialBalanceRow[] = [];
  for (const a of [...accounts].sort(byCode)) {
    const b = bal.get(a.id) ?? 0;
    if (b === 0) continue;
    if (b > 0) d += b;
    else c -= b;
    rows.push({ id: a.id, code: a.code, name: a.name, account_type: a.account_type, debit: b > 0 ? fromFils(b) : 0, credit: b < 0 ? fromFils(-b) : 0 });
  }
  return { rows, total_debit: fromFils(d), total_credit: fromFils(c) };
}

function section(accounts: ReadonlyArray<BookAccount>, bal: Map<string, number>, types: ReadonlyArray<AccountType>) {
  let total = 0;
  const rows: StatementLine[] = [];
  for (const a of [...accounts].sort(byCode)) {
    if (!types.includes(a.account_type)) continue;
    const raw = bal.get(a.id) ?? 0;
    if (raw === 0) continue;
    const natural = normalSide(a.account_type) === "credit" ? -raw : raw;
    total += natural;
    rows.push({ id: a.id, code: a.code, name: a.name, account_type: a.account_type, balance: fromFils(raw) });
  }
  return { rows, total };
}

export function incomeStatementFromLines(accounts: ReadonlyArray<BookAccount>, lines: ReadonlyArray<BookLine>, from: string, to: string): IncomeStatementAnswer {
  const bal = balancesFils(lines, (l) => l.entry_date >= from && l.entry_date <= to && !l.closing);
  const rev = section(accounts, bal, ["revenue"]);
  const exp = section(accounts, bal, ["expense"]);
  return {
    revenues: rev.rows,
    expenses: exp.rows,
    total_revenue: fromFils(rev.total),
    total_expenses: fromFils(exp.total),
    net_income: fromFils(rev.total - exp.total),
  };
}

export function balanceSheetFromLines(accounts: ReadonlyArray<BookAccount>, lines: ReadonlyArray<BookLine>, asOf: string): BalanceSheetAnswer {
  const bal = balancesFils(lines, (l) => l.entry_date <= asOf);
  const assets = section(accounts, bal, ["asset"]);
  const liabilities = section(accounts, bal, ["liability"]);
  const equity = section(accounts, bal, ["equity"]);
  // Revenue and expense left open (closed years were carried to equity by their closing entries).
  const result = section(accounts, bal, ["revenue"]).total - section(accounts, bal, ["expense"]).total;
  const le = liabilities.total + equity.total + result;
  return {
    assets: assets.rows,
    liabilities: liabilities.rows,
    equity: equity.rows,
    total_assets: fromFils(assets.total),
    total_liabilities: fromFils(liabilities.total),
    total_equity: fromFils(equity.total),
    current_profit: fromFils(result),
    liabilities_and_equity: fromFils(le),
    difference: fromFils(assets.total - le),
  };
}
