// Received cheques with their status totals and due warnings.
import { Link, useNavigate, useSearchParams } from "react-router";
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

export function ChequesList() {
  const ctx = useCompany();
  const { companyId } = ctx;
  usePageTitle({ header: "الشيكات" });
  const navigate = useNavigate();
  const [params, setParams] = useSearchParams();
  const status = params.get("status") ?? "";
  const list = usePagedList<Cheque>("cheques", companyId, "cheques", { size: 50, filters: { direction: "in", status }, include: ["status_counts"] });
  const counts = (list.aggregates.status_counts ?? {}) as Record<string, { count: number; amount: number }>;
  const today = todayAmman();
  return (
    <main className="acc-page">
      <header className="acc-head">
        <h1>الشيكات الواردة</h1>
      </header>
      <div className="acc-cards">
        {CARDS.map(([k, label]) => (
          <button
            key={k}
            type="button"
            className="acc-card"
            aria-pressed={status === k}
            onClick={() => {
              const next = new URLSearchParams(params);
              if (status === k) next.delete("status");
              else next.set("status", k);
              setParams(next, { replace: true });
            }}
          >
            <h2>{label}</h2>
            <bdi className="num">{counts[k]?.count ?? 0}</bdi> · <Amount value={counts[k]?.amount ?? 0} />
          </button>
        ))}
      </div>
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
