// Quotes with their tabs and counts.
import { Link, useNavigate, useSearchParams } from "react-router";
import { usePagedList } from "../api/hooks";
import { LoadError } from "../api/ErrorDisplays";
import { formatDate, todayAmman } from "../lib/dates";
import { useCompany } from "../routes/company-context";
import { usePageTitle } from "../routes/page-title";
import { Amount } from "./Amount";
import { QUOTE_STATE_AR, expiryChip } from "./quote-state";
import "../accounting/accounting.css";
import "./sales.css";

interface QuoteRow {
  id: string;
  quote_reference: string;
  status: string;
  customer_name?: string;
  issue_date: string;
  expiry_date: string;
  total: number;
}

const TABS = ["", "draft", "sent", "accepted", "expired", "converted"];

export function QuotesList() {
  const ctx = useCompany();
  const { companyId } = ctx;
  usePageTitle({ header: "عروض الأسعار" });
  const navigate = useNavigate();
  const [params, setParams] = useSearchParams();
  const status = TABS.includes(params.get("status") ?? "") ? (params.get("status") ?? "") : "";
  const list = usePagedList<QuoteRow>("quotes", companyId, "quotes", { size: 20, filters: { status }, include: ["tab_counts"] });
  const counts = (list.aggregates.tab_counts ?? {}) as Record<string, number>;
  const today = todayAmman();
  return (
    <main className="acc-page">
      <header className="acc-head">
        <h1>عروض الأسعار</h1>
        {ctx.can("quotes.create") && (
          <Link className="button primary" to={`/c/${companyId}/quotes/new`}>
            عرض سعر جديد
          </Link>
        )}
      </header>
      <nav className="inv-tabs" aria-label="الحالة">
        {TABS.map((t) => (
          <button
            key={t || "all"}
            type="button"
            className="button"
            aria-pressed={status === t}
            onClick={() => {
              const next = new URLSearchParams(params);
              if (t) next.set("status", t);
              else next.delete("status");
              next.delete("page");
              setParams(next);
            }}
          >
            {t ? QUOTE_STATE_AR[t] : "الكل"} <bdi className="num">{counts[t || "all"] ?? ""}</bdi>
          </button>
        ))}
      </nav>
      {list.isError && !list.data ? (
        <LoadError error={list.error} onRetry={() => void list.refetch()} />
      ) : (
        <table className="acc-table" aria-label="عروض الأسعار">
          <thead>
            <tr>
              <th>العرض</th>
              <th>العميل</th>
              <th>التاريخ</th>
              <th>الحالة</th>
              <th>الإجمالي (د.أ)</th>
            </tr>
          </thead>
          <tbody>
            {list.rows.map((q) => {
              const chip = expiryChip(q.status, q.expiry_date, today);
              return (
                <tr key={q.id} onClick={() => navigate(`/c/${companyId}/quotes/${q.id}`)}>
                  <td>
                    <Link to={`/c/${companyId}/quotes/${q.id}`} onClick={(e) => e.stopPropagation()}>
                      <bdi className="num">{q.quote_reference}</bdi>
                    </Link>
                  </td>
                  <td>{q.customer_name}</td>
                  <td className="num">{formatDate(q.issue_date)}</td>
                  <td>
                    <span className="inv-chip">{QUOTE_STATE_AR[q.status] ?? q.status}</span> {chip && <span className="inv-chip inv-chip-wait">{chip}</span>}
                  </td>
                  <td>
                    <Amount value={q.total} />
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
      {list.rows.length === 0 && !list.isFetching && <p className="acc-muted">لا عروض بهذه الحالة</p>}
    </main>
  );
}

export default QuotesList;
