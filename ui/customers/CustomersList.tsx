// The customers, searched by name, phone or tax number.
import { useState } from "react";
import { Link, useNavigate, useSearchParams } from "react-router";
import { usePagedList } from "../api/hooks";
import { LoadError } from "../api/ErrorDisplays";
import { useCompany } from "../routes/company-context";
import { usePageTitle } from "../routes/page-title";
import { ListPager } from "../lib/ListPager";
import "../accounting/accounting.css";

interface CustomerRow {
  id: string;
  name: string;
  phone?: string;
  tax_number?: string;
  is_company?: boolean;
}

export function CustomersList() {
  const ctx = useCompany();
  const { companyId } = ctx;
  usePageTitle({ header: "العملاء" });
  const navigate = useNavigate();
  const [params, setParams] = useSearchParams();
  const [q, setQ] = useState(params.get("q") ?? "");
  const list = usePagedList<CustomerRow>("customers", companyId, "customers", { size: 20, filters: { q: params.get("q") ?? "" } });
  return (
    <main className="acc-page">
      <header className="acc-head">
        <h1>العملاء</h1>
        {ctx.can("customers.create") && (
          <Link className="button primary" to={`/c/${companyId}/customers/new`}>
            عميل جديد
          </Link>
        )}
      </header>
      <form
        className="acc-filters"
        role="search"
        onSubmit={(e) => {
          e.preventDefault();
          const next = new URLSearchParams(params);
          if (q.trim()) next.set("q", q.trim());
          else next.delete("q");
          next.delete("page");
          setParams(next);
        }}
      >
        <input type="search" aria-label="بحث في العملاء" placeholder="الاسم أو الهاتف أو الرقم الضريبي" value={q} onChange={(e) => setQ(e.target.value)} />
      </form>
      {list.isError && !list.data ? (
        <LoadError error={list.error} onRetry={() => void list.refetch()} />
      ) : (
        <table className="acc-table" aria-label="العملاء">
          <thead>
            <tr>
              <th>الاسم</th>
              <th>الهاتف</th>
              <th>الرقم الضريبي</th>
            </tr>
          </thead>
          <tbody>
            {list.rows.map((c) => (
              <tr key={c.id} onClick={() => navigate(`/c/${companyId}/customers/${c.id}`)}>
                <td>
                  <Link to={`/c/${companyId}/customers/${c.id}`} onClick={(e) => e.stopPropagation()}>
                    {c.name}
                  </Link>
                </td>
                <td dir="ltr" className="num">
                  {c.phone}
                </td>
                <td className="num">{c.tax_number}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {list.rows.length === 0 && !list.isFetching && <p className="acc-muted">لا عملاء بهذا البحث</p>}
      <ListPager page={list.page} hasNext={!!list.info?.hasNext} onPage={list.setPage} />
    </main>
  );
}

export default CustomersList;
