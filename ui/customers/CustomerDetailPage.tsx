// A customer: its record, balance and statement, and the way to take a payment.
import { Link, useParams } from "react-router";
import { useQuery } from "@tanstack/react-query";
import { apiGet } from "../api/client";
import { isApiError } from "../api/errors";
import { LoadError } from "../api/ErrorDisplays";
import { companyPath } from "../api/query-string";
import { formatDate } from "../lib/dates";
import { useCompany } from "../routes/company-context";
import { usePageTitle } from "../routes/page-title";
import { Amount } from "../sales/Amount";
import "../accounting/accounting.css";

interface Statement {
  opening_balance: number;
  total_debit: number;
  total_credit: number;
  closing_balance: number;
  entries: Array<{ date: string; type: string; ref: string; document_id: string | null; description: string; debit: number; credit: number; running_balance: number }>;
}

export function CustomerDetailPage() {
  const ctx = useCompany();
  const { companyId } = ctx;
  const { id = "" } = useParams();
  const customer = useQuery({
    queryKey: ["customers", companyId, "record", id],
    queryFn: ({ signal }) => apiGet<{ id: string; name: string; phone?: string; tax_number?: string; is_company?: boolean }>(companyPath(companyId, `customers/${id}`), { signal }),
  });
  const statement = useQuery({
    queryKey: ["customers", companyId, "statement", id],
    queryFn: ({ signal }) => apiGet<Statement>(companyPath(companyId, `customers/${id}/statement`), { signal }),
  });
  usePageTitle({ record: customer.data?.name ?? null, section: "العملاء" });
  if (customer.isError) {
    if (isApiError(customer.error) && customer.error.status === 404)
      return (
        <main className="acc-page">
          <h1>لم نجد هذا العميل</h1>
          <Link className="button primary" to={`/c/${companyId}/customers`}>
            كل العملاء
          </Link>
        </main>
      );
    return <LoadError error={customer.error} onRetry={() => void customer.refetch()} />;
  }
  const c = customer.data;
  if (!c) return <main className="acc-page" aria-busy="true" />;
  const s = statement.data;
  return (
    <main className="acc-page">
      <header className="acc-head">
        <h1>{c.name}</h1>
        {(ctx.can("customers.edit") || ctx.can("customers.create")) && (
          <Link className="button" to={`/c/${companyId}/customers/${c.id}/edit`}>
            تعديل
          </Link>
        )}
        {ctx.can("invoices.create") && (
          <Link className="button primary" to={`/c/${companyId}/invoices/new?customer=${c.id}`}>
            فاتورة جديدة
          </Link>
        )}
      </header>
      <p>
        {c.phone && <bdi dir="ltr">{c.phone}</bdi>} {c.tax_number && <>· {c.is_company ? "الرقم الضريبي" : "الرقم الوطني"} <bdi className="num">{c.tax_number}</bdi></>}
      </p>
      <section className="acc-card" aria-label="الرصيد">
        <h2>الرصيد</h2>
        <Amount value={s?.closing_balance ?? 0} currency />
      </section>
      <section aria-label="كشف الحساب">
        <h2>كشف الحساب</h2>
        {statement.isError ? (
          <LoadError error={statement.error} onRetry={() => void statement.refetch()} />
        ) : (
          <table className="acc-table">
            <thead>
              <tr>
                <th>التاريخ</th>
                <th>المستند</th>
                <th>البيان</th>
                <th>مدين</th>
                <th>دائن</th>
                <th>الرصيد</th>
              </tr>
            </thead>
            <tbody>
              {(s?.entries ?? []).map((e, i) => (
                <tr key={i}>
                  <td className="num">{formatDate(e.date)}</td>
                  <td>{e.document_id && e.type === "invoice" ? <Link to={`/c/${companyId}/invoices/${e.document_id}`}>{e.ref}</Link> : e.ref}</td>
                  <td>{e.description}</td>
                  <td>{e.debit ? <Amount value={e.debit} /> : ""}</td>
                  <td>{e.credit ? <Amount value={e.credit} /> : ""}</td>
                  <td>
                    <Amount value={e.running_balance} />
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </section>
    </main>
  );
}

export default CustomerDetailPage;
