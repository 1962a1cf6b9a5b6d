// The account statement of a customer, supplier, employee or chart account.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useMemo, useState } from "react";
import { Link, useSearchParams } from "react-router";
import { apiGet } from "../api/client";
import { companyPath } from "../api/query-string";
import { formatDate, todayAmman } from "../lib/dates";
import { Amount } from "../sales/Amount";
import { useCompany } from "../routes/company-context";
import { usePageTitle } from "../routes/page-title";
import { accountStatementConfig, printedAtNow } from "../printing/report-docs";
import type { PrintDocument } from "../printing/document";
import type { TemplateRecord } from "../printing/template";
import { AccountPicker } from "./AccountPicker";
import { rowsOf, useChart } from "./api";
import { SIDE_LABELS } from "./balance-side";
import { isDate, MOVES_COUNTED, presetPeriod } from "./build-report";
import {
  CHOOSE_PARTY_AR,
  NO_MOVES_AR,
  PARTY_TYPE_CHOICES,
  PERIOD_REVERSED_STATEMENT_AR,
  accountStatement,
  accountStatementData,
  accountStatementDoc,
  customerStatement,
  employeeStatement,
  fiscalYearStart,
  partyType,
  statementFileName,
  statementSheet,
  supplierStatement,
  type AccountStatement,
  type PartyType,
  type SidedBalance,
} from "./build-statement";
import { PartyPicker } from "./PartyPicker";
import { Fig } from "./StatementsPage";
import { companyName, internalDocContext, Kpi, ReportError, ReportExport, ReportHead } from "./report-kit";
import { pluralAr } from "../lib/plural";
import "./accounting.css";

const PAGE_ROWS = 200;
type Obj = Record<string, unknown>;

function Sided({ b }: { b: SidedBalance }) {
  return (
    <span className="acc-balance">
      <Amount value={b.balance} /> {b.balance !== 0 && <span className="acc-muted">{SIDE_LABELS[b.side]}</span>}
    </span>
  );
}

export function StatementPage() {
  const { companyId, company, hasModule } = useCompany();
  usePageTitle({ header: "كشف حساب" });
  const [params, setParams] = useSearchParams();
  const payroll = hasModule("payroll");
  const type = partyType(params.get("type"), payroll);
  const id = params.get("id") ?? "";
  const today = todayAmman();
  const fy = useQuery({
    queryKey: ["fiscal", companyId, "years"],
    queryFn: ({ signal }) => apiGet<{ start_month?: number }>(companyPath(companyId, "fiscal-years"), { signal }),
    staleTime: 5 * 60_000,
  });
  const defaultFrom = fiscalYearStart(today, fy.data?.start_month);
  const from = isDate(params.get("from")) ? params.get("from")! : defaultFrom;
  const to = isDate(params.get("to")) ? params.get("to")! : today;
  const reversed = from > to;
  const [partyName, setPartyName] = useState<string | null>(null);
  const [shown, setShown] = useState(PAGE_ROWS);
  const qc = useQueryClient();
  const chart = useChart(companyId);

  const set = (patch: Record<string, string | null>) => {
    const next = new URLSearchParams(params);
    for (const [k, v] of Object.entries(patch)) v === null || v === "" ? next.delete(k) : next.set(k, v);
    setParams(next, { replace: true });
    setShown(PAGE_ROWS);
  };

  const source = useMemo(() => {
    if (!id) return null;
    if (type === "customer") return `customers/${encodeURIComponent(id)}/statement`;
    if (type === "supplier") return `suppliers/${encodeURIComponent(id)}/statement`;
    if (type === "employee") return `payroll/employees/${encodeURIComponent(id)}`;
    return `accounts/${encodeURIComponent(id)}/ledger`;
  }, [type, id]);
  const q = useQuery({
    queryKey: [type === "account" ? "accounts" : type === "employee" ? "payroll" : type + "s", companyId, "statement", source, type === "employee" ? {} : { from, to }],
    queryFn: ({ signal }) => apiGet<Obj>(companyPath(companyId, source!), { query: type === "employee" ? undefined : { from, to }, signal }),
    enabled: !!source && !reversed,
    staleTime: 30_000,
  });

  const statement: AccountStatement | null = useMemo(() => {
    if (!q.data) return null;
    const p = { from, to };
    const party = { id, name: partyName ?? String((q.data.customer as Obj)?.name ?? (q.data.supplier as Obj)?.name ?? "") };
    if (type === "customer") return customerStatement(q.data, party, "JOD", p);
    if (type === "supplier") return supplierStatement(q.data, party, "JOD", p);
    if (type === "employee") return employeeStatement(q.data, "JOD", p);
    return accountStatement(q.data, "JOD", p);
  }, [q.data, type, id, from, to, partyName]);

  const presets: Array<[string, { from: string; to: string }]> = [
    ["السنة المالية", { from: defaultFrom, to: today }],
    ["هذه السنة", presetPeriod("year", today)],
    ["هذا الشهر", presetPeriod("month", today)],
    ["الشهر الماضي", presetPeriod("last_month", today)],
  ];

  const printDoc = async () => {
    const ctx = await internalDocContext(qc, companyId, companyName(company));
    const config = accountStatementConfig(ctx.printSettings as Record<string, TemplateRecord | undefined>);
    return accountStatementDoc(accountStatementData(statement!, ctx.company, printedAtNow()), config) as unknown as PrintDocument<any>;
  };

  return (
    <main className="acc-page">
      <ReportHead title="كشف حساب">
        {statement && (
          <ReportExport
            title={`كشف حساب ${statement.party.name}`}
            sheets={() => ({ fileName: statementFileName(statement), sheets: [statementSheet(statement, { name: companyName(company) })] })}
            printDoc={printDoc}
          />
        )}
      </ReportHead>
      <div className="acc-filters" role="group" aria-label="الكشف">
        <select aria-label="نوع الكشف" value={type} onChange={(e) => { setPartyName(null); set({ type: e.target.value, id: null }); }}>
          {(Object.keys(PARTY_TYPE_CHOICES) as PartyType[])
            .filter((t) => t !== "employee" || payroll)
            .map((t) => (
              <option key={t} value={t}>{PARTY_TYPE_CHOICES[t]}</option>
            ))}
        </select>
        {type === "customer" || type === "supplier" ? (
          <PartyPicker companyId={companyId} kind={type} value={id || null} name={partyName} label={type === "customer" ? "العميل" : "المورد"} onChange={(pid, name) => { setPartyName(name); set({ id: pid }); }} />
        ) : type === "account" ? (
          <AccountPicker accounts={chart.data ?? []} value={id || null} label="الحساب" includeInactive onChange={(a) => { setPartyName(a?.name ?? null); set({ id: a?.id ?? null }); }} />
        ) : (
          <EmployeePicker companyId={companyId} value={id} onChange={(eid) => set({ id: eid })} />
        )}
        <label>من <input type="date" value={from} onChange={(e) => set({ from: e.target.value })} /></label>
        <label>إلى <input type="date" value={to} onChange={(e) => set({ to: e.target.value })} /></label>
        <span className="rep-presets">
          {presets.map(([label, p]) => (
            <button key={label} type="button" className="button" onClick={() => set(p)}>{label}</button>
          ))}
        </span>
      </div>
      {reversed ? (
        <p className="form-error" role="alert">{PERIOD_REVERSED_STATEMENT_AR}</p>
      ) : !id ? (
        <p className="acc-empty">{CHOOSE_PARTY_AR[type]}</p>
      ) : q.isError && !q.data ? (
        <ReportError error={q.error} onRetry={() => void q.refetch()} />
      ) : !statement ? (
        <div className="screen-placeholder" aria-busy="true" />
      ) : (
        <StatementBody s={statement} shown={shown} more={() => setShown((n) => n + PAGE_ROWS)} companyId={companyId} />
      )}
    </main>
  );
}

function StatementBody({ s, shown, more, companyId }: { s: AccountStatement; shown: number; more: () => void; companyId: string }) {
  return (
    <section aria-label="كشف حساب">
      <div className="acc-cards">
        <Kpi label="رصيد سابق"><Sided b={s.opening} /></Kpi>
        <Kpi label="مدين"><Amount value={s.total_debit} /></Kpi>
        <Kpi label="دائن"><Amount value={s.total_credit} /></Kpi>
        <Kpi label="الرصيد الختامي"><Sided b={s.closing} /></Kpi>
      </div>
      <p className="acc-muted">{s.legend}</p>
      {s.rows.length === 0 ? (
        <p className="acc-empty">{NO_MOVES_AR}</p>
      ) : (
        <>
          <table className="acc-table" aria-label="حركات الكشف">
            <thead>
              <tr><th>التاريخ</th><th>النوع</th><th>المرجع</th><th>البيان</th><th>مدين</th><th>دائن</th><th>الرصيد</th></tr>
            </thead>
            <tbody>
              {s.rows.slice(0, shown).map((r, i) => (
                <tr key={i}>
                  <td className="num">{formatDate(r.date)}</td>
                  <td>{r.kind}</td>
                  <td>{r.to ? <Link to={`/c/${companyId}${r.to}`}>{r.ref || "عرض"}</Link> : r.ref}</td>
                  <td>{r.description}</td>
                  <td><Fig value={r.debit} /></td>
                  <td><Fig value={r.credit} /></td>
                  <td><Sided b={r} /></td>
                </tr>
              ))}
            </tbody>
            <tfoot>
              <tr className="acc-strong">
                <td colSpan={4}>إجمالي حركة الفترة</td>
                <td><Amount value={s.total_debit} /></td>
                <td><Amount value={s.total_credit} /></td>
                <td />
              </tr>
              <tr className="acc-strong">
                <td colSpan={6}>الرصيد الختامي</td>
                <td><Sided b={s.closing} /></td>
              </tr>
            </tfoot>
          </table>
          {s.rows.length > shown && (
            <p>
              عُرض {shown} من {pluralAr(s.rows.length, MOVES_COUNTED)}{" "}
              <button type="button" className="button" onClick={more}>عرض المزيد ({s.rows.length - shown})</button>
            </p>
          )}
        </>
      )}
    </section>
  );
}

function EmployeePicker({ companyId, value, onChange }: { companyId: string; value: string; onChange: (id: string | null) => void }) {
  const q = useQuery({
    queryKey: ["payroll", companyId, "employees"],
    queryFn: ({ signal }) => apiGet(companyPath(companyId, "payroll/employees"), { signal }).then((a) => rowsOf<{ id: string; name?: string; full_name?: string }>(a)),
    staleTime: 60_000,
  });
  return (
    <select aria-label="الموظف" value={value} onChange={(e) => onChange(e.target.value || null)}>
      <option value="">اختر الموظف</option>
      {(q.data ?? []).map((e) => (
        <option key={e.id} value={e.id}>{e.name ?? e.full_name}</option>
      ))}
    </select>
  );
}

export default StatementPage;
