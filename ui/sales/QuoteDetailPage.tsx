// A quote: its lines and totals, the state actions, edit while not converted,
// and conversion into a draft invoice once accepted.
import { useState } from "react";
import { Link, useNavigate, useParams } from "react-router";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { apiGet, apiSend } from "../api/client";
import { isApiError } from "../api/errors";
import { LoadError, WriteError } from "../api/ErrorDisplays";
import { invalidationKeys } from "../api/query-client";
import { companyPath } from "../api/query-string";
import { saved } from "../api/notify";
import { formatDate, todayAmman } from "../lib/dates";
import { formatQuantity } from "./money-format";
import { useCompany } from "../routes/company-context";
import { usePageTitle } from "../routes/page-title";
import { Amount } from "./Amount";
import { QUOTE_ACTION_AR, QUOTE_STATE_AR, expiryChip, quoteActions, type QuoteAction } from "./quote-state";
import "../accounting/accounting.css";
import "./sales.css";

export interface QuoteRecord {
  id: string;
  quote_reference: string;
  status: string;
  customer_id: string;
  customer_name: string;
  issue_date: string;
  expiry_date: string;
  notes?: string | null;
  terms_conditions?: string | null;
  discount_type?: string | null;
  discount_value?: number | null;
  lines: Array<{ description: string; quantity: number; unit_price: number; tax_rate: number; product_id?: string | null; discount?: { type: string; value: number } | null; unit?: string | null }>;
  subtotal: number;
  tax_amount: number;
  total: number;
  invoice_id?: string | null;
  version?: number;
}

export function useQuote(companyId: string, id: string | undefined) {
  return useQuery({
    queryKey: ["quotes", companyId, "record", id ?? ""],
    queryFn: ({ signal }) => apiGet<QuoteRecord>(companyPath(companyId, `quotes/${encodeURIComponent(id!)}`), { signal }),
    enabled: !!id,
    staleTime: 5_000,
  });
}

export function QuoteDetailPage() {
  const ctx = useCompany();
  const { companyId } = ctx;
  const { id = "" } = useParams();
  const navigate = useNavigate();
  const qc = useQueryClient();
  const q = useQuote(companyId, id);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  usePageTitle({ record: q.data?.quote_reference ?? null, section: "عروض الأسعار" });
  if (q.isError) {
    if (isApiError(q.error) && q.error.status === 404)
      return (
        <main className="acc-page">
          <h1>لم نجد هذا العرض</h1>
          <Link className="button primary" to={`/c/${companyId}/quotes`}>
            كل العروض
          </Link>
        </main>
      );
    return <LoadError error={q.error} onRetry={() => void q.refetch()} />;
  }
  const quote = q.data;
  if (!quote) return <main className="acc-page" aria-busy="true" />;
  const act = async (a: QuoteAction) => {
    if (busy) return;
    setBusy(true);
    setError(null);
    try {
      const out = await apiSend<{ invoice_id?: string; invoice_reference?: string }>("POST", companyPath(companyId, `quotes/${quote.id}/${a}`), {});
      await Promise.all(invalidationKeys(a === "convert" ? ["quotes", "invoices"] : ["quotes"], companyId).map((queryKey) => qc.invalidateQueries({ queryKey })));
      if (a === "convert" && out.invoice_id) {
        saved("أُنشئت مسودة الفاتورة " + (out.invoice_reference ?? ""));
        navigate(`/c/${companyId}/invoices/${out.invoice_id}`);
      } else saved(QUOTE_ACTION_AR[a]);
    } catch (e) {
      setError(e);
    } finally {
      setBusy(false);
    }
  };
  const chip = expiryChip(quote.status, quote.expiry_date, todayAmman());
  const canWrite = ctx.can("quotes.create");
  return (
    <main className="acc-page">
      <header className="acc-head">
        <h1>
          عرض سعر <bdi className="num">{quote.quote_reference}</bdi>
        </h1>
        <span className="inv-chips">
          <span className="inv-chip" data-testid="quote-state">
            {QUOTE_STATE_AR[quote.status] ?? quote.status}
          </span>
          {chip && <span className="inv-chip inv-chip-wait">{chip}</span>}
        </span>
      </header>
      <p>
        {quote.customer_name} · <span className="num">{formatDate(quote.issue_date)}</span> · ينتهي في <span className="num">{formatDate(quote.expiry_date)}</span>
      </p>
      <div className="inv-actions" role="toolbar" aria-label="الإجراءات">
        {canWrite &&
          quoteActions(quote.status).map((a) => (
            <button key={a} type="button" className={"button" + (a === "convert" || a === "send" || a === "accept" ? " primary" : "")} disabled={busy || (a === "convert" && !ctx.can("invoices.create"))} onClick={() => void act(a)}>
              {QUOTE_ACTION_AR[a]}
            </button>
          ))}
        {canWrite && quote.status !== "converted" && (
          <Link className="button" to={`/c/${companyId}/quotes/${quote.id}/edit`}>
            تعديل
          </Link>
        )}
        {(quote.status === "draft" || quote.status === "sent") && <span className="acc-muted">التحويل إلى فاتورة بعد قبول العميل</span>}
        {quote.status === "converted" && quote.invoice_id && (
          <Link to={`/c/${companyId}/invoices/${quote.invoice_id}`}>الفاتورة المحوّلة</Link>
        )}
      </div>
      <WriteError error={error} marksFields={false} />
      <table className="acc-table" aria-label="البنود">
        <thead>
          <tr>
            <th>الوصف</th>
            <th>الكمية</th>
            <th>السعر</th>
            <th>الضريبة %</th>
          </tr>
        </thead>
        <tbody>
          {quote.lines.map((l, i) => (
            <tr key={i}>
              <td>{l.description}</td>
              <td className="num">{formatQuantity(l.quantity)}</td>
              <td>
                <Amount value={l.unit_price} />
              </td>
              <td className="num">{l.tax_rate}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <table className="inv-totals" aria-label="الإجماليات">
        <tbody>
          <tr>
            <td>قبل الضريبة</td>
            <td>
              <Amount value={quote.subtotal} />
            </td>
          </tr>
          <tr>
            <td>الضريبة</td>
            <td>
              <Amount value={quote.tax_amount} />
            </td>
          </tr>
          <tr>
            <th>الإجمالي</th>
            <td>
              <Amount value={quote.total} currency />
            </td>
          </tr>
        </tbody>
      </table>
      {quote.terms_conditions && <p>الشروط: {quote.terms_conditions}</p>}
      {quote.notes && <p>{quote.notes}</p>}
      <p className="acc-muted">عرض السعر لا يُنشئ قيداً ولا رصيداً.</p>
    </main>
  );
}

export default QuoteDetailPage;
