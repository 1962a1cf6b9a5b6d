// One account's ledger over a period: opening balance, lines with the running
// balance, totals and the closing balance.
import { useMemo, useRef, useState } from "react";
import { Link, useParams, useSearchParams } from "react-router";
import { isApiError } from "../api/errors";
import { LoadError } from "../api/ErrorDisplays";
import { formatDate, todayAmman } from "../lib/dates";
import { Amount } from "../sales/Amount";
import { useCompany } from "../routes/company-context";
import { usePageTitle } from "../routes/page-title";
import { balanceSide, typeLabel } from "./balance-side";
import { isCashOrBankCode } from "./build-accounts";
import { exportFileName, ledgerSheet } from "./build-report";
import { ReportExport } from "./report-kit";
import { entryNumberText } from "./journal-labels";
import { useLedger, useTreasuryAccounts } from "./api";
import { BalanceText } from "./BalanceText";
import { Card } from "./Card";
import "./accounting.css";

export const LEDGER_PAGE_ROWS = 200;

export function LedgerPage() {
  const { companyId } = useCompany();
  const { id = "" } = useParams();
  const today = todayAmman();
  const [params, setParams] = useSearchParams();
  const from = params.get("from") || today.slice(0, 4) + "-01-01";
  const to = params.get("to") || today;
  const [shownRows, setShownRows] = useState(LEDGER_PAGE_ROWS);
  const section = useRef<HTMLElement>(null);
  const ledger = useLedger(companyId, id, from, to);
  const account = ledger.data?.account;
  const cashOrBank = isCashOrBankCode(account?.code);
  const treasury = useTreasuryAccounts(companyId, cashOrBank);
  usePageTitle({ record: account ? `${account.code} ${account.name}` : null, section: "دفتر الأستاذ" });
  const unposted = useMemo(() => {
    const row = treasury.data?.find((t) => t.account_id === id);
    return Number(row?.unposted_open_sessions) || 0;
  }, [treasury.data, id]);

  const setPeriod = (k: "from" | "to", v: string) => {
    const next = new URLSearchParams(params);
    if (v) next.set(k, v);
    else next.delete(k);
    setParams(next, { replace: true });
    setShownRows(LEDGER_PAGE_ROWS);
  };

  if (ledger.isError && !ledger.data) {
    if (isApiError(ledger.error) && ledger.error.status === 404) {
      return (
        <main className="acc-page">
          <h1>لم نجد هذا الحساب</h1>
          <Link to={`/c/${companyId}/accounts`}>كل الحسابات</Link>
        </main>
      );
    }
    return <LoadError error={ledger.error} onRetry={() => void ledger.refetch()} />;
  }
  if (!ledger.data || !account) return <div className="screen-placeholder" aria-busy="true" />;
  const d = ledger.data;
  const type = account.account_type;
  const lines = d.lines ?? [];
  return (
    <main className={"acc-page" + (ledger.isFetching ? " acc-loading" : "")}>
      <header className="acc-head">
        <h1>
          <bdi className="num">{account.code}</bdi> {account.name}
        </h1>
        <Link to={`/c/${companyId}/accounts`}>كل الحسابات</Link>
        <ReportExport
          title={`حركات الحساب ${account.code}`}
          subtitle={`${formatDate(from)} → ${formatDate(to)}`}
          section={section}
          sheets={() => ({ fileName: exportFileName(`حركات الحساب ${account.code}`, "xlsx"), sheets: [ledgerSheet(d)] })}
        />
      </header>
      <div className="acc-filters" role="group" aria-label="الفترة">
        <label>
          من <input type="date" value={from} onChange={(e) => setPeriod("from", e.target.value)} />
        </label>
        <label>
          إلى <input type="date" value={to} onChange={(e) => setPeriod("to", e.target.value)} />
        </label>
      </div>
      {cashOrBank && unposted >= 0.0005 && (
        <p className="acc-note" role="note">
          مبيعات فترات مفتوحة أو متوقفة غير مرحّلة بعد: <Amount value={unposted} /> د.أ
        </p>
      )}
      <div className="acc-cards">
        <Card label="رصيد أول المدة">
          <BalanceText balance={balanceSide(type, d.opening_balance)} />
        </Card>
        <Card label="مدين">
          <Amount value={d.total_debit} />
        </Card>
        <Card label="دائن">
          <Amount value={d.total_credit} />
        </Card>
        <Card label="الرصيد الختامي">
          <BalanceText balance={balanceSide(type, d.closing_balance)} /> <span className="acc-muted">{typeLabel(type)}</span>
        </Card>
      </div>
      <section ref={section}>
      <table className="acc-table" aria-label="حركات الحساب">
        <thead>
          <tr>
            <th>التاريخ</th>
            <th>القيد</th>
            <th>البيان</th>
            <th>مدين</th>
            <th>دائن</th>
            <th>الرصيد</th>
          </tr>
        </thead>
        <tbody>
          <tr className="acc-strong">
            <td colSpan={5}>رصيد أول المدة</td>
            <td>
              <BalanceText balance={balanceSide(type, d.opening_balance)} />
            </td>
          </tr>
          {lines.slice(0, shownRows).map((l, i) => (
            <tr key={i}>
              <td className="num">{formatDate(l.entry_date)}</td>
              <td>{l.entry_id ? <Link to={`/c/${companyId}/journal/${l.entry_id}`}>{entryNumberText(l.entry_number)}</Link> : entryNumberText(l.entry_number)}</td>
              <td>{l.description || l.entry_description || ""}</td>
              <td>{l.debit ? <Amount value={l.debit} /> : ""}</td>
              <td>{l.credit ? <Amount value={l.credit} /> : ""}</td>
              <td>
                <BalanceText balance={balanceSide(type, l.running_balance)} />
              </td>
            </tr>
          ))}
        </tbody>
        <tfoot>
          <tr className="acc-strong">
            <td colSpan={3}>المجموع والرصيد الختامي</td>
            <td>
              <Amount value={d.total_debit} />
            </td>
            <td>
              <Amount value={d.total_credit} />
            </td>
            <td>
              <BalanceText balance={balanceSide(type, d.closing_balance)} />
            </td>
          </tr>
        </tfoot>
      </table>
      </section>
      {lines.length > shownRows && (
        <button type="button" className="button" onClick={() => setShownRows((n) => n + LEDGER_PAGE_ROWS)}>
          عرض المزيد ({lines.length - shownRows})
        </button>
      )}
    </main>
  );
}

export default LedgerPage;
