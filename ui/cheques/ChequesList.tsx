// Received cheques with their status totals and due warnings.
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
import type { Cheque } from "../treasury/treasury-api";
import { IN_STATE_AR, dueWarning } from "./cheque-state";
import "../accounting/accounting.css";
import "../sales/sales.css";

const CARDS: ReadonlyArray<[string, string]> = [
  ["in_hand", "في الحافظة"],
  ["deposited", "مودعة"],
  ["returned", "مرتجعة"],
  ["cleared", "محصّلة"],
];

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
  const status = params.get("status") ?? "";
  const due = ["overdue", "today", "week"].includes(params.get("due") ?? "") ? (params.get("due") as string) : "";
  const today = todayAmman();
  const [q, setQ] = useState(params.get("q") ?? "");
  const range = dueRange(due, today);
  const list = usePagedList<Cheque>("cheques", companyId, "cheques", { size: 50, filters: { direction: "in", status, q: params.get("q") ?? "", ...range }, include: ["status_counts"] });
  const counts = (list.aggregates.status_counts ?? {}) as Record<string, { count: number; amount: number }>;
  const summary = useQuery({
    queryKey: ["cheques", companyId, "due-summary", "in"],
    queryFn: ({ signal }) =>
      apiGet<{ soon_count: number; soon_amount: number; overdue_count: number; overdue_amount: number }>(companyPath(companyId, "cheques/due-summary"), { query: { direction: "in", days: 7 }, signal }),
  });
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
        <h1>الشيكات الواردة</h1>
      </header>
      {(summary.data?.overdue_count ?? 0) > 0 && (
        <p className="warning-strip" role="status">
          {summary.data!.overdue_count} شيك وارد تجاوز استحقاقه ولم يُحصَّل · <Amount value={summary.data!.overdue_amount} /> د.أ{" "}
          <button type="button" className="link-button" onClick={() => set({ due: "overdue", status: "" })}>
            اعرضها
          </button>
        </p>
      )}
      <div className="acc-cards">
        {CARDS.slice(0, 2).map(([k, label]) => (
          <StatusCard key={k} label={label} pressed={status === k} count={counts[k]?.count ?? 0} amount={counts[k]?.amount ?? 0} onClick={() => set({ status: status === k ? "" : k, due: "" })} />
        ))}
        <StatusCard label="تستحق خلال 7 أيام" tone="inv-chip-wait" pressed={due === "week"} count={summary.data?.soon_count ?? 0} amount={summary.data?.soon_amount ?? 0} onClick={() => set({ due: due === "week" ? "" : "week", status: "" })} />
        {CARDS.slice(2).map(([k, label]) => (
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
        <input type="search" aria-label="بحث في الشيكات" placeholder="رقم الشيك أو العميل" value={q} onChange={(e) => setQ(e.target.value)} />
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
              <th>العميل</th>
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
                  <td>{IN_STATE_AR[c.status] ?? c.status}</td>
                  <td>
                    <Amount value={c.amount} />
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
      <p className="acc-muted">الشيك الوارد يبقى في «شيكات برسم التحصيل» (1170) حتى يُحصَّل.</p>
    </main>
  );
}

export default ChequesList;
