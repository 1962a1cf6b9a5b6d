// Report and statement pages on the A4 skeleton: the generic report, the
// customer (or supplier) statement, the account statement and the detailed
// trial balance. Every cell text goes through esc().
import { esc } from "./escape";
import {
  a4Context,
  a4Page,
  footerBarHtml,
  headerHtml,
  moneyCur,
  num,
  partyHtml,
  poweredHtml,
  type A4Context,
  type Party,
} from "./a4";
import { PRODUCT_NAME_AR, PRODUCT_WEB_ADDRESS } from "./receipt-print";
import { LETTERHEAD_KINDS, letterheadState, type TemplateRecord } from "./template";
import { formatDate, todayAmman } from "../lib/dates";
import { formatMoney } from "../sales/money-format";
import { toAmount } from "../sales/money";

type Doc<D> = { type: string; data: D; config: TemplateRecord };
type Opts = { guides?: boolean };

const PAGE_COUNTER_ATTR = "data-page-counter";

// ---------------------------------------------------------------------------
// Number cells

const NUMERIC_CELL = /^[-−+]?(\d+|\d{1,3}(,\d{3})+)(\.\d+)?%?$/;

export function isNumericCell(cell: unknown): boolean {
  const t = String(cell ?? "").replace(/\s+/g, " ").trim();
  return NUMERIC_CELL.test(t);
}

export function numericColumns(rows: ReadonlyArray<ReadonlyArray<unknown>>, width: number): boolean[] {
  const out: boolean[] = [];
  for (let c = 0; c < width; c++) {
    let any = false;
    let ok = true;
    for (const r of rows) {
      const v = String(r[c] ?? "").trim();
      if (!v) continue;
      any = true;
      if (!isNumericCell(v)) {
        ok = false;
        break;
      }
    }
    out.push(any && ok);
  }
  return out;
}

// Statement amounts: 3 decimals, grouping, the minus sign; nought is "—".
export function statementAmount(x: unknown): string {
  const v = toAmount(x);
  return Math.abs(v) < 0.0005 ? `<td class="n z">—</td>` : `<td class="n">${num(formatMoney(v))}</td>`;
}

// ---------------------------------------------------------------------------
// Generic report

export type ReportTable = { title?: string; head: string[]; rows: string[][]; foot?: string[][] };
export type ReportData = {
  title?: string;
  subtitle?: string | null;
  date?: string;
  kpis?: Array<{ label: string; value: string }>;
  tables?: ReportTable[];
  company?: Party | null;
};

const REPORT_CSS = [
  `table.kpi{width:100%;border-collapse:collapse;margin-bottom:20px;font-size:12px}`,
  `table.kpi td{border:1px solid #e5e7eb;padding:6px 8px}`,
  `table.kpi td.k{background:#f3f4f6;width:21%;color:#374151}`,
  `table.kpi td.kv{width:29%;font-weight:700}`,
  `.rt{font-weight:700;margin:16px 0 6px}`,
  `table.rep{width:100%;border-collapse:collapse;margin-bottom:12px}`,
  `table.rep thead{display:table-header-group}`,
  `table.rep tr{break-inside:avoid;page-break-inside:avoid}`,
  `table.rep th,table.rep td{font-size:12px;padding:5px 8px;border-bottom:1px solid #e5e7eb;text-align:start;overflow-wrap:anywhere;word-break:break-word}`,
  `table.rep th{background:#f3f4f6;font-weight:700}`,
  `table.rep .n{text-align:end;white-space:nowrap;direction:ltr;unicode-bidi:isolate;overflow-wrap:normal;word-break:normal}`,
  `table.rep th.n{direction:inherit}`,
  `table.rep tfoot td{background:#f3f4f6;font-weight:700}`,
  `table.rep td.empty{text-align:center;color:#6b7280}`,
].join("\n");

function kpiTable(kpis: ReportData["kpis"]): string {
  const list = kpis ?? [];
  if (!list.length) return "";
  const rows: string[] = [];
  for (let i = 0; i < list.length; i += 2) {
    const a = list[i];
    const b = list[i + 1];
    rows.push(
      b
        ? `<tr><td class="k">${esc(a.label)}</td><td class="kv">${num(a.value)}</td><td class="k">${esc(b.label)}</td><td class="kv">${num(b.value)}</td></tr>`
        : `<tr><td class="k">${esc(a.label)}</td><td class="kv" colspan="3">${num(a.value)}</td></tr>`,
    );
  }
  return `<table class="kpi"><tbody>${rows.join("")}</tbody></table>`;
}

function reportTable(t: ReportTable, emptyText: string): string {
  const width = t.head.length;
  const numeric = numericColumns([...t.rows, ...(t.foot ?? [])], width);
  const cell = (v: unknown, c: number, tag = "td") => `<${tag}${numeric[c] ? ' class="n"' : ""}>${esc(v)}</${tag}>`;
  const head = `<thead><tr>${t.head.map((h, c) => cell(h, c, "th")).join("")}</tr></thead>`;
  const body = t.rows.length
    ? t.rows.map((r) => `<tr>${t.head.map((_, c) => cell(r[c] ?? "", c)).join("")}</tr>`).join("")
    : `<tr><td class="empty" colspan="${Math.max(1, width)}">${esc(emptyText)}</td></tr>`;
  const foot = t.foot?.length ? `<tfoot>${t.foot.map((r) => `<tr>${t.head.map((_, c) => cell(r[c] ?? "", c)).join("")}</tr>`).join("")}</tfoot>` : "";
  return `${t.title ? `<div class="rt">${esc(t.title)}</div>` : ""}<table class="rep">${head}<tbody>${body}</tbody>${foot}</table>`;
}

export function reportHtml(doc: Doc<ReportData>, origin: string, opts: Opts = {}): string {
  const ctx = a4Context("report", doc.config);
  const d = doc.data;
  const date = d.date ? formatDate(d.date) : "";
  const title = d.title ?? "";
  const content =
    headerHtml(ctx, { company: d.company, titleWord: title, refLabel: "الفترة", ref: d.subtitle || "-", dates: [{ label: "تاريخ التقرير", value: date }] }) +
    kpiTable(d.kpis) +
    (d.tables ?? []).map((t) => reportTable(t, "لا توجد بيانات")).join("") +
    footerBarHtml(ctx, d.company);
  return a4Page(ctx, { title: `${title} - ${date}`, origin, content, after: poweredHtml(ctx, true), css: REPORT_CSS, guides: opts.guides });
}

// ---------------------------------------------------------------------------
// Customer or supplier statement

export type StatementData = {
  kind?: "customer" | "supplier";
  customer?: Party | null;
  company?: Party | null;
  currency?: string;
  from_date?: string | null;
  to_date?: string | null;
  opening_balance?: number;
  closing_balance?: number;
  entries?: Array<{ date?: string; description?: string; debit?: number; credit?: number; balance?: number }>;
};

const STATEMENT_CSS = [
  `table.lines tr{break-inside:avoid;page-break-inside:avoid}`,
  `table.lines thead{display:table-header-group}`,
  `tr.open td{background:#f3f4f6;font-weight:700}`,
  `td.bal{font-weight:700}`,
].join("\n");

function periodText(from: unknown, to: unknown): string {
  const f = typeof from === "string" && from ? formatDate(from) : "";
  const t = typeof to === "string" && to ? formatDate(to) : "";
  return f && t ? `${f} → ${t}` : t || f;
}

export function statementHtml(doc: Doc<StatementData>, origin: string, opts: Opts = {}): string {
  const ctx = a4Context("statement", doc.config);
  const d = doc.data;
  const en = ctx.lang === "en";
  const currency = d.currency || "JOD";
  const amt = (x: unknown) => (toAmount(x) === 0 ? "-" : formatMoney(x));
  const rows = [
    `<tr class="open"><td></td><td>${esc(en ? "Opening balance" : "رصيد افتتاحي")}</td><td></td><td></td><td class="n">${num(formatMoney(d.opening_balance))}</td></tr>`,
    ...(d.entries ?? []).map(
      (e) =>
        `<tr><td class="n">${num(e.date ? formatDate(e.date) : "")}</td><td class="d">${esc(e.description)}</td>` +
        `<td class="n">${num(amt(e.debit))}</td><td class="n">${num(amt(e.credit))}</td><td class="n bal">${num(formatMoney(e.balance))}</td></tr>`,
    ),
  ];
  const head = (en ? ["Date", "Description", "Debit", "Credit", "Balance"] : ["التاريخ", "البيان", "مدين", "دائن", "الرصيد"])
    .map((h, k) => `<th${k !== 1 ? ' class="n"' : ""}>${esc(h)}</th>`)
    .join("");
  const title = en ? "STATEMENT" : "كشف حساب";
  const content =
    headerHtml(ctx, {
      company: d.company,
      titleWord: title,
      refLabel: en ? "Period" : "الفترة",
      ref: periodText(d.from_date, d.to_date),
      dates: [{ label: en ? "Issue date" : "تاريخ الإصدار", value: formatDate(todayAmman()) }],
    }) +
    partyHtml(ctx, en ? "Statement for" : "كشف حساب عن", d.customer) +
    `<table class="lines"><thead><tr>${head}</tr></thead><tbody>${rows.join("")}</tbody></table>` +
    `<div class="totals keep"><div class="tr grand"><span>${esc(en ? "Closing balance" : "الرصيد الختامي")}</span><span class="v">${moneyCur(d.closing_balance, currency)}</span></div></div>` +
    footerBarHtml(ctx, d.company);
  return a4Page(ctx, { title: `${title} ${periodText(d.from_date, d.to_date)}`.trim(), origin, content, after: poweredHtml(ctx, true), css: STATEMENT_CSS, guides: opts.guides });
}

// ---------------------------------------------------------------------------
// Account statement

type Side = "debit" | "credit";
export type AccountStatementData = {
  title?: string;
  party_kind?: string;
  party_name?: string;
  party_code?: string | null;
  currency?: string;
  from?: string | null;
  to?: string | null;
  printed_at?: string;
  opening?: { balance?: number; side?: Side };
  rows?: Array<{ date?: string; kind?: string; ref?: string; description?: string; debit?: number; credit?: number; balance?: number; side?: Side }>;
  total_debit?: number;
  total_credit?: number;
  closing?: { balance?: number; side?: Side };
  legend?: string;
  company?: Party | null;
};

function balanceCell(balance: unknown, side: unknown): string {
  const v = toAmount(balance);
  if (Math.abs(v) < 0.0005) return `<td class="n z">—</td>`;
  const label = side === "credit" ? "دائن" : side === "debit" ? "مدين" : "";
  return `<td class="n">${num(formatMoney(Math.abs(v)))}${label ? ` <small class="side">${esc(label)}</small>` : ""}</td>`;
}

function pageMarginsCss(ctx: A4Context, top: number, side: number, bottom: number, landscape = false): string {
  const lh = ctx.letterhead;
  const m = lh.on ? `${lh.topMm}mm ${side}mm ${lh.bottomMm}mm` : `${top}mm ${side}mm ${bottom}mm`;
  return `@page{size:A4${landscape ? " landscape" : ""};margin:${m};@bottom-center{content:"صفحة " counter(page) " / " counter(pages);font-size:9px;color:#6b7280}}`;
}

const STMT_TABLE_CSS = [
  `@media print{.wrap{padding:0!important}}`,
  `table.st{width:100%;border-collapse:collapse;font-size:10.5px}`,
  `table.st thead{display:table-header-group}`,
  `table.st tr{break-inside:avoid;page-break-inside:avoid}`,
  `table.st th{background:#f3f4f6;font-weight:700;padding:5px 6px;text-align:start;border-bottom:1px solid #d4d4d8}`,
  `table.st td{padding:4px 6px;border-bottom:1px solid #eee;vertical-align:top}`,
  `table.st td.d{overflow-wrap:anywhere}`,
  `table.st .n{text-align:end;white-space:nowrap}`,
  `table.st td.z{color:#9ca3af}`,
  `table.st tr.g td{background:#f3f4f6;font-weight:700}`,
  `table.st tr.t td{font-weight:700;background:#fafafa}`,
  `table.st tr.fin td{font-weight:800;border-top:2px solid #111827;border-bottom:2px solid #111827}`,
  `.side{font-size:9px;color:#6b7280}`,
  `.pline{border:1px solid #e5e7eb;border-radius:8px;padding:8px 12px;display:flex;justify-content:space-between;margin-bottom:8px}`,
  `.cur{font-size:12px;margin-bottom:8px;color:#374151}`,
  `.legend{font-size:11px;color:#6b7280;margin-top:8px}`,
  `.issued{text-align:center;font-size:11px;color:#6b7280;margin-top:16px}`,
].join("\n");

function issuedFoot(ctx: A4Context): string {
  if (ctx.letterhead.on) return "";
  return `<div class="issued">صدر من <b>${esc(PRODUCT_NAME_AR)}</b> <span class="num">${esc(PRODUCT_WEB_ADDRESS)}</span></div>`;
}

function withCounter(html: string): string {
  return html.replace('<div class="wrap">', `<div class="wrap" ${PAGE_COUNTER_ATTR}="1">`);
}

export function accountStatementHtml(doc: Doc<AccountStatementData>, origin: string, opts: Opts = {}): string {
  const ctx = a4Context("account_statement", doc.config);
  const d = doc.data;
  const from = d.from ? formatDate(d.from) : "—";
  const to = d.to ? formatDate(d.to) : "—";
  const head = ["التاريخ", "النوع", "المرجع", "البيان", "مدين", "دائن", "الرصيد"].map((h, k) => `<th${k >= 4 ? ' class="n"' : ""}>${esc(h)}</th>`).join("");
  const rows: string[] = [
    `<tr class="g"><td class="n">${num(from)}</td><td></td><td></td><td>${esc("رصيد سابق")}</td><td></td><td></td>${balanceCell(d.opening?.balance, d.opening?.side)}</tr>`,
  ];
  for (const r of d.rows ?? []) {
    rows.push(
      `<tr><td class="n">${num(r.date ? formatDate(r.date) : "")}</td><td>${esc(r.kind)}</td><td>${num(r.ref ?? "")}</td><td class="d">${esc(r.description)}</td>` +
        `${statementAmount(r.debit)}${statementAmount(r.credit)}${balanceCell(r.balance, r.side)}</tr>`,
    );
  }
  if (!(d.rows ?? []).length) rows.push(`<tr><td colspan="7" style="text-align:center;color:#6b7280">${esc("لا حركات في هذه الفترة")}</td></tr>`);
  rows.push(`<tr class="t"><td colspan="4">${esc("إجمالي حركة الفترة")}</td>${statementAmount(d.total_debit)}${statementAmount(d.total_credit)}<td></td></tr>`);
  rows.push(`<tr class="fin"><td colspan="6">${esc("الرصيد الختامي")}</td>${balanceCell(d.closing?.balance, d.closing?.side)}</tr>`);
  const title = d.title ?? "كشف حساب";
  const content =
    headerHtml(ctx, { company: d.company, titleWord: title, refLabel: "الفترة", ref: `${from} → ${to}`, dates: [{ label: "وقت الطباعة", value: d.printed_at ?? "" }] }) +
    `<div class="pline"><span>${esc(d.party_kind ?? "")}: <b>${esc(d.party_name ?? "")}</b></span>${d.party_code ? num(d.party_code) : ""}</div>` +
    `<div class="cur">${esc("العملة: " + (d.currency || "JOD"))}</div>` +
    `<table class="st"><thead><tr>${head}</tr></thead><tbody>${rows.join("")}</tbody></table>` +
    (d.legend ? `<div class="legend">${esc(d.legend)}</div>` : "");
  return withCounter(
    a4Page(ctx, { title: `${title} - ${d.party_name ?? ""}`.trim(), origin, content, after: issuedFoot(ctx), css: STMT_TABLE_CSS, pageCss: pageMarginsCss(ctx, 12, 12, 16), guides: opts.guides }),
  );
}

// The account statement takes the internal-document template (the receipt
// template without its letterhead keys) with its own fixed look, and the
// letterhead of the statement template.
export function accountStatementConfig(printSettings: Record<string, TemplateRecord | undefined> | null | undefined): TemplateRecord {
  const receipt = { ...(printSettings?.receipt ?? {}) };
  delete receipt.letterhead;
  delete receipt.letterhead_top_mm;
  delete receipt.letterhead_bottom_mm;
  const st = printSettings?.statement ?? {};
  const lh: TemplateRecord = {};
  for (const k of ["letterhead", "letterhead_top_mm", "letterhead_bottom_mm"]) if (st[k] !== undefined) lh[k] = st[k];
  return {
    ...receipt,
    language: "ar",
    paper_size: "a4",
    show_signatures: false,
    show_tax_number: true,
    layout: "classic",
    header_style: "light",
    primary_color: "#18181b",
    secondary_color: "#52525b",
    font_family: "Noto Sans Arabic",
    footer_note: "",
    ...lh,
  };
}

export function printedAtNow(now: Date = new Date()): string {
  const p = (n: number) => String(n).padStart(2, "0");
  return `${now.getFullYear()}-${p(now.getMonth() + 1)}-${p(now.getDate())} ${p(now.getHours())}:${p(now.getMinutes())}`;
}

// ---------------------------------------------------------------------------
// Detailed trial balance

type TbFigures = { opening_debit?: number; opening_credit?: number; debit?: number; credit?: number; closing_debit?: number; closing_credit?: number };
export type TrialBalanceData = {
  title?: string;
  from?: string;
  to?: string;
  date?: string;
  currency?: string;
  exclude_closing?: boolean;
  groups?: Array<{ label: string; rows: Array<TbFigures & { code?: string; name?: string }>; totals?: TbFigures }>;
  grand?: TbFigures;
  company?: Party | null;
};

function six(f: TbFigures | undefined): string {
  const x = f ?? {};
  return [x.opening_debit, x.opening_credit, x.debit, x.credit, x.closing_debit, x.closing_credit].map(statementAmount).join("");
}

export function trialBalanceHtml(doc: Doc<TrialBalanceData>, origin: string, opts: Opts = {}): string {
  const ctx = a4Context("trial_balance_detail", doc.config);
  const d = doc.data;
  const groups = (d.groups ?? []).filter((g) => g.rows?.length);
  const rows: string[] = [];
  for (const g of groups) {
    rows.push(`<tr class="g"><td colspan="8">${esc(g.label)}</td></tr>`);
    for (const r of g.rows) rows.push(`<tr><td class="n">${num(r.code ?? "")}</td><td class="d">${esc(r.name)}</td>${six(r)}</tr>`);
    rows.push(`<tr class="t"><td colspan="2">${esc("إجمالي " + g.label)}</td>${six(g.totals)}</tr>`);
  }
  if (!groups.length) rows.push(`<tr><td colspan="8" style="text-align:center;color:#6b7280">${esc("لا توجد أرصدة أو حركات في هذه الفترة")}</td></tr>`);
  else rows.push(`<tr class="fin"><td colspan="2">${esc("الإجمالي العام")}</td>${six(d.grand)}</tr>`);
  const sub = ["مدين", "دائن"].map((h) => `<th class="n">${esc(h)}</th>`).join("");
  const head =
    `<tr><th rowspan="2">${esc("الرمز")}</th><th rowspan="2">${esc("اسم الحساب")}</th>` +
    ["الرصيد الافتتاحي", "حركة الفترة", "الرصيد الختامي"].map((h) => `<th colspan="2" style="text-align:center">${esc(h)}</th>`).join("") +
    `</tr><tr>${sub}${sub}${sub}</tr>`;
  const title = d.title ?? "ميزان المراجعة التفصيلي";
  const line = ["العملة: " + (d.currency || "JOD"), ...(d.exclude_closing ? ["قبل قيود الإقفال"] : []), "من القيود المرحّلة فقط"];
  const content =
    headerHtml(ctx, {
      company: d.company,
      titleWord: title,
      refLabel: "الفترة",
      ref: periodText(d.from, d.to),
      dates: [{ label: "تاريخ التقرير", value: d.date ? formatDate(d.date) : "" }],
    }) +
    `<div class="cur">${line.map((t) => esc(t)).join(" · ")}</div>` +
    `<table class="st"><thead>${head}</thead><tbody>${rows.join("")}</tbody></table>`;
  return a4Page(ctx, {
    title,
    origin,
    content,
    after: issuedFoot(ctx),
    css: STMT_TABLE_CSS,
    landscape: true,
    pageCss: `@page{size:A4 landscape;margin:12mm}`,
    guides: opts.guides,
  });
}

export { LETTERHEAD_KINDS, letterheadState };
