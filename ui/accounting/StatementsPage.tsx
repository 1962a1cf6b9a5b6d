// The financial statements: trial balance at a date and for a period, income
// statement and balance sheet, from posted entries only.
import { useQueryClient } from "@tanstack/react-query";
import { useRef, useState } from "react";
import { Link, useParams, useSearchParams } from "react-router";
import { formatDate, todayAmman } from "../lib/dates";
import { Amount } from "../sales/Amount";
import { fils, toAmount } from "../sales/money";
import { useCompany } from "../routes/company-context";
import { usePageTitle } from "../routes/page-title";
import { balanceSide, formatPercent, naturalBalanceSide, typeLabel } from "./balance-side";
import { BalanceText } from "./BalanceText";
import { presetPeriod } from "./build-report";
import {
  HIDDEN_ZERO_AR,
  PERIOD_REVERSED_TB_AR,
  STATEMENT_TITLES,
  TB_BALANCED_AR,
  TB_EMPTY_AR,
  TB_UNBALANCED_AR,
  balanceSheetView,
  incomeStatementView,
  statementKind,
  trialBalanceDetailData,
  trialBalanceDetailDoc,
  trialBalanceDetailSheet,
  trialBalanceFileName,
  trialBalanceView,
  FIGURE_KEYS,
  type BalanceSheetAnswer,
  type IncomeStatementAnswer,
  type StatementKind,
  type StatementLine,
  type TrialBalanceAnswer,
  type TrialBalanceDetailAnswer,
} from "./build-trial-balance";
import { companyName, internalDocContext, Kpi, ReportError, ReportExport, ReportHead, useReport } from "./report-kit";
import type { PrintDocument } from "../printing/document";
import "./accounting.css";

const POSTED_ONLY_AR = "من القيود المرحّلة فقط. المسودات والمرفوضة خارجها.";
const KINDS: StatementKind[] = ["trial-balance", "trial-balance-detail", "income", "balance-sheet"];

/** A figure; nought (below half a fil) is "—". */
export function Fig({ value }: { value: unknown }) {
  return fils(toAmount(value)) === 0 ? <span className="acc-muted">—</span> : <Amount value={value} />;
}

export function StatementsPage() {
  const { companyId } = useCompany();
  const kind = statementKind(useParams().kind);
  const title = STATEMENT_TITLES[kind];
  usePageTitle({ header: title, section: "القوائم المالية" });
  const [params, setParams] = useSearchParams();
  const today = todayAmman();
  const asOfRaw = params.get("as_of") || today;
  const asOf = asOfRaw > today ? today : asOfRaw;
  const from = params.get("from") ?? today.slice(0, 4) + "-01-01";
  const to = params.get("to") ?? today;
  const [hideZero, setHideZero] = useState(true);
  const [excludeClosing, setExcludeClosing] = useState(false);
  const section = useRef<HTMLElement>(null);

  const set = (patch: { [k: string]: string | null }) => {
    const next = new URLSearchParams(params);
    for (const [k, v] of Object.entries(patch)) v === null ? next.delete(k) : next.set(k, v);
    setParams(next, { replace: true });
  };
  const datedByDay = kind === "trial-balance" || kind === "balance-sheet";
  const subtitle = datedByDay ? `كما في ${formatDate(asOf)}` : from && to ? `${formatDate(from)} → ${formatDate(to)}` : "السنة المالية الحالية";

  return (
    <main className="acc-page">
      <ReportHead title={title} description={POSTED_ONLY_AR}>
        <nav className="rep-tabs" aria-label="القوائم">
          {KINDS.map((k) => (
            <Link key={k} className={"button" + (k === kind ? " primary" : "")} aria-current={k === kind ? "page" : undefined} to={`/c/${companyId}/statements/${k}?${params.toString()}`}>
              {STATEMENT_TITLES[k]}
            </Link>
          ))}
        </nav>
      </ReportHead>
      <div className="acc-filters" role="group" aria-label="الفترة">
        {datedByDay ? (
          <label>
            كما في <input type="date" value={asOf} max={today} onChange={(e) => set({ as_of: e.target.value || null })} />
          </label>
        ) : (
          <>
            {kind === "trial-balance-detail" && (
              <span className="rep-presets">
                <button type="button" className="button" onClick={() => set({ from: "", to: "" })}>السنة المالية الحالية</button>
                <button type="button" className="button" onClick={() => set({ ...presetPeriod("year", today) })}>هذه السنة</button>
                <button type="button" className="button" onClick={() => set({ ...presetPeriod("month", today) })}>هذا الشهر</button>
                <button type="button" className="button" onClick={() => set({ ...presetPeriod("last_month", today) })}>الشهر الماضي</button>
              </span>
            )}
            <label>
              من <input type="date" value={from} onChange={(e) => set({ from: e.target.value })} />
            </label>
            <label>
              إلى <input type="date" value={to} onChange={(e) => set({ to: e.target.value })} />
            </label>
          </>
        )}
        <label className="check">
          <input type="checkbox" checked={hideZero} onChange={(e) => setHideZero(e.target.checked)} /> إخفاء الأرصدة الصفرية
        </label>
        {(kind === "trial-balance" || kind === "trial-balance-detail") && (
          <label className="check">
            <input type="checkbox" checked={excludeClosing} onChange={(e) => setExcludeClosing(e.target.checked)} /> بدون قيود الإقفال
          </label>
        )}
      </div>
      <p className="acc-muted">{subtitle}</p>
      <section ref={section} aria-label={title}>
        {kind === "trial-balance" && <TrialBalance companyId={companyId} asOf={asOf} hideZero={hideZero} excludeClosing={excludeClosing} title={title} subtitle={subtitle} section={section} />}
        {kind === "trial-balance-detail" && <TrialBalanceDetail companyId={companyId} from={from} to={to} hideZero={hideZero} excludeClosing={excludeClosing} />}
        {kind === "income" && <IncomeStatement companyId={companyId} from={from} to={to} hideZero={hideZero} title={title} subtitle={subtitle} section={section} />}
        {kind === "balance-sheet" && <BalanceSheet companyId={companyId} asOf={asOf} hideZero={hideZero} title={title} subtitle={subtitle} section={section} />}
      </section>
    </main>
  );
}

type Sec = React.RefObject<HTMLElement | null>;

function TrialBalance({ companyId, asOf, hideZero, excludeClosing, title, subtitle, section }: { companyId: string; asOf: string; hideZero: boolean; excludeClosing: boolean; title: string; subtitle: string; section: Sec }) {
  const q = useReport<TrialBalanceAnswer>(companyId, "trial-balance", { as_of: asOf, exclude_closing: excludeClosing ? "true" : undefined });
  if (q.isError && !q.data) return <ReportError error={q.error} onRetry={() => void q.refetch()} />;
  if (!q.data) return <div className="screen-placeholder" aria-busy="true" />;
  const v = trialBalanceView(q.data, hideZero);
  return (
    <div className={q.isFetching ? "acc-loading" : undefined}>
      <ReportExport title={title} subtitle={subtitle} section={section} disabled={v.rows.length === 0} />
      {v.hidden > 0 && <p className="acc-muted">{HIDDEN_ZERO_AR(v.hidden)}</p>}
      {v.rows.length === 0 ? (
        <p className="acc-empty">لا أرصدة حتى هذا التاريخ</p>
      ) : (
        <table className="acc-table" aria-label="ميزان المراجعة">
          <thead>
            <tr>
              <th>الحساب</th>
              <th>النوع</th>
              <th>مدين</th>
              <th>دائن</th>
            </tr>
          </thead>
          <tbody>
            {v.rows.map((r) => (
              <tr key={r.id}>
                <td>
                  <Link to={`/c/${companyId}/accounts/${encodeURIComponent(r.id)}`}>{r.name}</Link> <bdi className="num acc-muted">{r.code}</bdi>
                </td>
                <td>{typeLabel(r.account_type)}</td>
                <td><Fig value={r.debit} /></td>
                <td><Fig value={r.credit} /></td>
              </tr>
            ))}
          </tbody>
          <tfoot>
            <tr className="acc-strong">
              <td>المجموع</td>
              <td className={v.balanced ? "acc-ok" : "acc-warn"}>{v.balanced ? "متوازن" : "غير متوازن"}</td>
              <td><Amount value={v.totalDebit} /></td>
              <td><Amount value={v.totalCredit} /></td>
            </tr>
          </tfoot>
        </table>
      )}
    </div>
  );
}

function TrialBalanceDetail({ companyId, from, to, hideZero, excludeClosing }: { companyId: string; from: string; to: string; hideZero: boolean; excludeClosing: boolean }) {
  const { company } = useCompany();
  const qc = useQueryClient();
  const reversed = !!from && !!to && from > to;
  const q = useReport<TrialBalanceDetailAnswer>(
    companyId,
    "trial-balance-period",
    { from: from || undefined, to: to || undefined, exclude_closing: excludeClosing ? "true" : undefined, show_zero: hideZero ? undefined : "true" },
    !reversed,
  );
  if (reversed) return <p className="form-error" role="alert">{PERIOD_REVERSED_TB_AR}</p>;
  if (q.isError && !q.data) return <ReportError error={q.error} onRetry={() => void q.refetch()} />;
  if (!q.data) return <div className="screen-placeholder" aria-busy="true" />;
  const a = q.data;
  const empty = !a.row_count;
  const printDoc = async () => {
    const ctx = await internalDocContext(qc, companyId, companyName(company));
    return trialBalanceDetailDoc(trialBalanceDetailData(a, ctx.currency, ctx.company, todayAmman()), ctx.template) as unknown as PrintDocument<any>;
  };
  return (
    <div className={q.isFetching ? "acc-loading" : undefined}>
      <ReportExport
        title="ميزان المراجعة التفصيلي"
        disabled={empty}
        sheets={() => ({ fileName: trialBalanceFileName(a.from, a.to), sheets: [trialBalanceDetailSheet(a, companyName(company), "JOD")] })}
        printDoc={printDoc}
      />
      <p className={"acc-note " + (a.balanced ? "acc-ok" : "acc-warn")} role="status">{a.balanced ? TB_BALANCED_AR : TB_UNBALANCED_AR}</p>
      {empty ? (
        <p className="acc-empty">{TB_EMPTY_AR}</p>
      ) : (
        <table className="acc-table" aria-label="ميزان المراجعة التفصيلي">
          <thead>
            <tr>
              <th rowSpan={2}>الرمز</th>
              <th rowSpan={2}>اسم الحساب</th>
              <th colSpan={2}>الرصيد الافتتاحي</th>
              <th colSpan={2}>حركة الفترة</th>
              <th colSpan={2}>الرصيد الختامي</th>
            </tr>
            <tr>
              {[0, 1, 2].flatMap((i) => [<th key={`d${i}`}>مدين</th>, <th key={`c${i}`}>دائن</th>])}
            </tr>
          </thead>
          <tbody>
            {a.groups.flatMap((g) => [
              <tr key={g.type} className="rep-group"><td colSpan={8}>{g.label}</td></tr>,
              ...g.rows.map((r) => (
                <tr key={r.id}>
                  <td className="num">{r.code}</td>
                  <td>{r.name}</td>
                  {FIGURE_KEYS.map((k) => <td key={k}><Fig value={r[k]} /></td>)}
                </tr>
              )),
              <tr key={g.type + "-total"} className="acc-strong">
                <td />
                <td>إجمالي {g.label}</td>
                {FIGURE_KEYS.map((k) => <td key={k}><Fig value={g.totals?.[k]} /></td>)}
              </tr>,
            ])}
          </tbody>
          <tfoot>
            <tr className="acc-strong">
              <td />
              <td>الإجمالي العام</td>
              {FIGURE_KEYS.map((k) => <td key={k}><Fig value={a.grand?.[k]} /></td>)}
            </tr>
          </tfoot>
        </table>
      )}
    </div>
  );
}

function LinesTable({ label, lines, companyId }: { label: string; lines: StatementLine[]; companyId: string }) {
  if (!lines.length) return <p className="acc-muted">لا شيء.</p>;
  return (
    <table className="acc-table" aria-label={label}>
      <tbody>
        {lines.map((l) => (
          <tr key={l.id}>
            <td>
              <Link to={`/c/${companyId}/accounts/${encodeURIComponent(l.id)}`}>{l.name}</Link> <bdi className="num acc-muted">{l.code}</bdi>
            </td>
            <td><BalanceText balance={balanceSide(l.account_type, l.balance)} /></td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function SectionTotal({ label, type, value }: { label: string; type: string; value: number }) {
  return (
    <p className="acc-strong">
      {label}: <BalanceText balance={naturalBalanceSide(type, value)} />
    </p>
  );
}

function IncomeStatement({ companyId, from, to, hideZero, title, subtitle, section }: { companyId: string; from: string; to: string; hideZero: boolean; title: string; subtitle: string; section: Sec }) {
  const reversed = !!from && !!to && from > to;
  const q = useReport<IncomeStatementAnswer>(companyId, "income-statement", { from, to }, !reversed);
  if (reversed) return <p className="form-error" role="alert">تاريخ البداية بعد تاريخ النهاية.</p>;
  if (q.isError && !q.data) return <ReportError error={q.error} onRetry={() => void q.refetch()} />;
  if (!q.data) return <div className="screen-placeholder" aria-busy="true" />;
  const a = q.data;
  const v = incomeStatementView(a, hideZero);
  return (
    <div className={q.isFetching ? "acc-loading" : undefined}>
      <ReportExport title={title} subtitle={subtitle} section={section} />
      <div className="acc-cards">
        <Kpi label={v.resultLabel} tone={a.net_income < 0 ? "warn" : "ok"} note={<>الإيرادات <Amount value={a.total_revenue} /> − المصاريف <Amount value={a.total_expenses} /></>}>
          <Amount value={v.resultAmount} />
        </Kpi>
        <Kpi label="هامش صافٍ">
          <bdi className="num">{formatPercent(v.margin)}</bdi>
        </Kpi>
      </div>
      <h2>الإيرادات</h2>
      <LinesTable label="الإيرادات" lines={v.revenues} companyId={companyId} />
      <SectionTotal label="مجموع الإيرادات" type="revenue" value={a.total_revenue} />
      <h2>المصاريف (ومنها تكلفة البضاعة المباعة)</h2>
      <LinesTable label="المصاريف (ومنها تكلفة البضاعة المباعة)" lines={v.expenses} companyId={companyId} />
      <SectionTotal label="مجموع المصاريف" type="expense" value={a.total_expenses} />
    </div>
  );
}

function BalanceSheet({ companyId, asOf, hideZero, title, subtitle, section }: { companyId: string; asOf: string; hideZero: boolean; title: string; subtitle: string; section: Sec }) {
  const q = useReport<BalanceSheetAnswer>(companyId, "balance-sheet", { as_of: asOf });
  if (q.isError && !q.data) return <ReportError error={q.error} onRetry={() => void q.refetch()} />;
  if (!q.data) return <div className="screen-placeholder" aria-busy="true" />;
  const a = q.data;
  const v = balanceSheetView(a);
  const keep = (l: StatementLine[]) => (hideZero ? (l ?? []).filter((x) => fils(toAmount(x.balance)) !== 0) : l ?? []);
  return (
    <div className={q.isFetching ? "acc-loading" : undefined}>
      <ReportExport title={title} subtitle={subtitle} section={section} />
      <p className={"acc-note " + (v.balanced ? "acc-ok" : "acc-warn")} role="status">
        الأصول <Amount value={a.total_assets} /> = الخصوم وحقوق الملكية <Amount value={a.liabilities_and_equity} />
        {v.balanced ? " · متوازنة" : <> · الفرق <Amount value={a.difference} /> — راجع القيود</>}
      </p>
      <h2>الأصول</h2>
      <LinesTable label="الأصول" lines={keep(a.assets)} companyId={companyId} />
      <SectionTotal label="مجموع الأصول" type="asset" value={a.total_assets} />
      <h2>الخصوم</h2>
      <LinesTable label="الخصوم" lines={keep(a.liabilities)} companyId={companyId} />
      <SectionTotal label="مجموع الخصوم" type="liability" value={a.total_liabilities} />
      <h2>حقوق الملكية</h2>
      <LinesTable label="حقوق الملكية" lines={keep(a.equity)} companyId={companyId} />
      <p>
        {v.profitLabel}: <BalanceText balance={naturalBalanceSide("equity", v.profit)} />
      </p>
      <SectionTotal label="مجموع حقوق الملكية" type="equity" value={v.equityTotal} />
    </div>
  );
}

export default StatementsPage;
