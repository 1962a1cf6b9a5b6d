// Received and issued cheques with their status totals and due warnings.
import { useState } from "react";
import { Link, useNavigate, useSearchParams } from "react-router";
import { useQuery } from "@tanstack/react-query";
import { apiGet } from "../api/client";
import { companyPath } from "../api/query-string";
import { addDays } from "../lib/dates";
import { usePagedList } from "../api/hooks";
import { LoadError } from "../api/ErrorDisplays";
import { formatDate, todayAmman } from "../lib/dates";
import { useCompany } from "../routes/company-context";
import { usePageTitle } from "../routes/page-title";
import { Amount } from "../sales/Amount";
import { useTreasuryBalances, type Cheque } from "../treasury/treasury-api";
import { downloadXlsx } from "../accounting/xlsx";
import { readListForExport } from "../accounting/build-report";
import { errorText } from "../api/errors";
import { chequeSheet, chequeSheetName } from "./cheque-export";
import { dueWarning, stateText, type Direction } from "./cheque-state";
import { ListPager } from "../lib/ListPager";
import "../accounting/accounting.css";
import "../sales/sales.css";

// The status cards around the "due soon" one: those before it, then those after.
const CARDS: Readonly<Record<Direction, [ReadonlyArray<[string, string]>, ReadonlyArray<[string, string]>]>> = {
  in: [
    [
      ["in_hand", "في الحافظة"],
      ["deposited", "مودعة"],
    ],
    [
      ["returned", "مرتجعة"],
      ["cleared", "محصّلة"],
    ],
  ],
  out: [
    [["issued", "بانتظار الصرف"]],
    [
      ["cleared", "صُرفت"],
      ["returned", "مرتجعة"],
    ],
  ],
};

/** The due filter as dates: overdue up to yesterday, today, or the coming week. */
export function dueRange(due: string, today: string): { due_from?: string; due_to?: string } {
  if (due === "overdue") return { due_to: addDays(today, -1) };
  if (due === "today") return { due_from: today, due_to: today };
  if (due === "week") return { due_from: today, due_to: addDays(today, 7) };
  return {};
}

function StatusCard({ label, count, amount, pressed, onClick, tone }: { label: string; count: number; amount: number; pressed: boolean; onClick: () => void; tone?: string }) {
  return (
    <button type="button" className={"acc-card" + (count > 0 && tone ? " " + tone : "")} aria-pressed={pressed} onClick={onClick}>
      <h2>{label}</h2>
      <bdi className="num">{count}</bdi> · <Amount value={amount} />
    </button>
  );
}

export function ChequesList() {
  const ctx = useCompany();
  const { companyId } = ctx;
  usePageTitle({ header: "الشيكات" });
  const navigate = useNavigate();
  const [params, setParams] = useSearchParams();
  const direction: Direction = params.get("dir") === "out" ? "out" : "in";
  const out = direction === "out";
  const status = params.get("status") ?? "";
  const due = ["overdue", "today", "week"].includes(params.get("due") ?? "") ? (params.get("due") as string) : "";
  const today = todayAmman();
  const [q, setQ] = useState(params.get("q") ?? "");
  const range = dueRange(due, today);
  const list = usePagedList<Cheque>("cheques", companyId, "cheques", { size: 50, filters: { direction, status, q: params.get("q") ?? "", ...range }, include: ["status_counts"] });
  const counts = (list.aggregates.status_counts ?? {}) as Record<string, { count: number; amount: number }>;
  const summary = useQuery({
    queryKey: ["cheques", companyId, "due-summary", direction],
    queryFn: ({ signal }) =>
      apiGet<{ soon_count: number; soon_amount: number; overdue_count: number; overdue_amount: number }>(companyPath(companyId, "cheques/due-summary"), { query: { direction, days: 7 }, signal }),
  });
  // The other direction's outstanding count, for its tab.
  const other = usePagedList<Cheque>("cheques", companyId, "cheques", { size: 1, filters: { direction: out ? "in" : "out" }, include: ["status_counts"] });
  const otherCounts = (other.aggregates.status_counts ?? {}) as Record<string, { count: number; amount: number }>;
  const outstanding = (d: Direction, c: Record<string, { count: number }>) => (d === "out" ? (c.issued?.count ?? 0) : (c.in_hand?.count ?? 0) + (c.deposited?.count ?? 0));
  const [before, after] = CARDS[direction];
  const accounts = useTreasuryBalances(companyId);
  const [exporting, setExporting] = useState(false);
  const [exportError, setExportError] = useState<string | null>(null);
  // Every row of the current filter, a hundred a request.
  const exportList = async () => {
    if (exporting) return;
    setExporting(true);
    setExportError(null);
    try {
      const filters = { direction, status, q: params.get("q") ?? "", ...range };
      const { rows } = await readListForExport<Cheque>(async (cursor) => {
        const page = Number(cursor ?? "1");
        const got = await apiGet<{ data?: Cheque[]; total?: number }>(companyPath(companyId, "cheques"), { query: { ...filters, page, page_size: 100 } });
        const more = (got.data?.length ?? 0) === 100 && page * 100 < (got.total ?? Infinity);
        return { data: got.data, next_cursor: more ? String(page + 1) : null };
      });
      const names = new Map((accounts.data?.data ?? []).map((a) => [a.account_id, a.name]));
      downloadXlsx(chequeSheetName(direction) + ".xlsx", [chequeSheet(direction, rows, (id) => names.get(id))]);
    } catch (e) {
      setExportError(errorText(e));
    } finally {
      setExporting(false);
    }
  };
  const set = (changes: Record<string, string>) => {
    const next = new URLSearchParams(params);
    for (const [k, v] of Object.entries(changes)) {
      if (v) next.set(k, v);
      else next.delete(k);
    }
    next.delete("page");
    setParams(next, { replace: true });
  };
  return (
    <main className="acc-page">
      <header className="acc-head">
        <h1>{out ? "الشيكات الصادرة" : "الشيكات الواردة"}</h1>
        <Link className="button" to={`/c/${companyId}/cheques/schedule${out ? "?dir=out" : ""}`}>
          جدول الاستحقاق
        </Link>
        <button type="button" className="button" disabled={exporting} onClick={() => void exportList()}>
          تصدير
        </button>
        {ctx.can(out ? "supplier_payments.create" : "payments.create") && (
          <Link className="button" to={`/c/${companyId}/cheques/batch${out ? "?dir=out" : ""}`}>
            جدول شيكات
          </Link>
        )}
        {out && ctx.can("supplier_payments.create") && (
          <Link className="button primary" to={`/c/${companyId}/cheques/new`}>
            إصدار شيك
          </Link>
        )}
      </header>
      <div className="inv-tabs" role="tablist" aria-label="اتجاه الشيكات">
        {(["in", "out"] as const).map((d) => (
          <button key={d} type="button" role="tab" aria-selected={direction === d} onClick={() => setParams(d === "out" ? { dir: "out" } : {}, { replace: true })}>
            {d === "out" ? "صادرة" : "واردة"} <bdi className="num">{outstanding(d, d === direction ? counts : otherCounts)}</bdi>
          </button>
        ))}
      </div>
      {exportError && (
        <p className="field-error" role="alert">
          {exportError}
        </p>
      )}
      {(summary.data?.overdue_count ?? 0) > 0 && (
        <p className="warning-strip" role="status">
          {summary.data!.overdue_count} {out ? "شيك صادر تجاوز استحقاقه ولم يُصرف" : "شيك وارد تجاوز استحقاقه ولم يُحصَّل"} · <Amount value={summary.data!.overdue_amount} /> د.أ{" "}
          <button type="button" className="link-button" onClick={() => set({ due: "overdue", status: "" })}>
            اعرضها
          </button>
        </p>
      )}
      <div className="acc-cards">
        {before.map(([k, label]) => (
          <StatusCard key={k} label={label} pressed={status === k} count={counts[k]?.count ?? 0} amount={counts[k]?.amount ?? 0} onClick={() => set({ status: status === k ? "" : k, due: "" })} />
        ))}
        <StatusCard label="تستحق خلال 7 أيام" tone="inv-chip-wait" pressed={due === "week"} count={summary.data?.soon_count ?? 0} amount={summary.data?.soon_amount ?? 0} onClick={() => set({ due: due === "week" ? "" : "week", status: "" })} />
        {after.map(([k, label]) => (
          <StatusCard key={k} label={label} tone={k === "returned" ? "inv-chip-bad" : undefined} pressed={status === k} count={counts[k]?.count ?? 0} amount={counts[k]?.amount ?? 0} onClick={() => set({ status: status === k ? "" : k, due: "" })} />
        ))}
      </div>
      <form
        className="acc-filters"
        role="search"
        onSubmit={(e) => {
          e.preventDefault();
          set({ q: q.trim() });
        }}
      >
        <input type="search" aria-label="بحث في الشيكات" placeholder={out ? "رقم الشيك أو المورد" : "رقم الشيك أو العميل"} value={q} onChange={(e) => setQ(e.target.value)} />
        <select aria-label="الاستحقاق" value={due} onChange={(e) => set({ due: e.target.value })}>
          <option value="">كل التواريخ</option>
          <option value="overdue">متأخرة</option>
          <option value="today">تستحق اليوم</option>
          <option value="week">خلال 7 أيام</option>
        </select>
      </form>
      {list.isError && !list.data ? (
        <LoadError error={list.error} onRetry={() => void list.refetch()} />
      ) : (
        <table className="acc-table" aria-label="الشيكات">
          <thead>
            <tr>
              <th>الرقم</th>
              <th>{out ? "المستفيد" : "العميل"}</th>
              <th>الاستحقاق</th>
              <th>الحالة</th>
              <th>المبلغ (د.أ)</th>
            </tr>
          </thead>
          <tbody>
            {list.rows.map((c) => {
              const warn = dueWarning(c.status, c.due_date, today);
              return (
                <tr key={c.id} onClick={() => navigate(`/c/${companyId}/cheques/${c.id}`)}>
                  <td>
                    <Link to={`/c/${companyId}/cheques/${c.id}`} onClick={(e) => e.stopPropagation()}>
                      <bdi className="num">{c.cheque_number}</bdi>
                    </Link>
                  </td>
                  <td>{c.party_name}</td>
                  <td className="num">
                    {formatDate(c.due_date)} {warn && <span className={"inv-chip " + (warn.tone === "danger" ? "inv-chip-bad" : "inv-chip-wait")}>{warn.text}</span>}
                  </td>
                  <td>{stateText(direction, c.status)}</td>
                  <td>
                    <Amount value={c.amount} />
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
      <ListPager page={list.page} hasNext={!!list.info?.hasNext} onPage={list.setPage} />
      <p className="acc-muted">{out ? "الشيك الصادر يبقى في «شيكات صادرة برسم الدفع» (2130) حتى يُصرف من البنك." : "الشيك الوارد يبقى في «شيكات برسم التحصيل» (1170) حتى يُحصَّل."}</p>
    </main>
  );
}

export default ChequesList;
