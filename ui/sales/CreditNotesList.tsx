// The credit notes: search, e-invoicing state and value of each.
import { useState } from "react";
import { Link, useNavigate, useSearchParams } from "react-router";
import { usePagedList } from "../api/hooks";
import { LoadError, ListStaleStrip } from "../api/ErrorDisplays";
import { usePageSize } from "../api/page-size";
import { todayAmman } from "../lib/dates";
import { Amount } from "./Amount";
import { useCompany } from "../routes/company-context";
import { usePageTitle } from "../routes/page-title";
import { EinvoiceChip } from "../einvoicing/EinvoiceChip";
import { deriveInvoiceState } from "./invoice-state";
import { DocChip } from "./InvoiceChips";
import type { InvoiceRecord } from "./invoices-api";
import { ListPager } from "../lib/ListPager";
import "../accounting/accounting.css";
import "./sales.css";

export function CreditNotesList() {
  const ctx = useCompany();
  const { companyId } = ctx;
  usePageTitle({ header: "الإشعارات الدائنة" });
  const navigate = useNavigate();
  const [params, setParams] = useSearchParams();
  const [size] = usePageSize(ctx.me.user?.id);
  const [q, setQ] = useState(params.get("q") ?? "");
  const filters: Record<string, string> = { type: "credit_note" };
  for (const k of ["q", "from", "to"]) {
    const v = params.get(k);
    if (v) filters[k] = v;
  }
  const list = usePagedList<InvoiceRecord>("invoices", companyId, "invoices", { size, filters, include: ["flags"] });
  const rows = list.rows;
  const today = todayAmman();
  const setParam = (k: string, v: string) => {
    const next = new URLSearchParams(params);
    if (v) next.set(k, v);
    else next.delete(k);
    next.delete("page");
    setParams(next);
  };
  return (
    <main className="acc-page">
      <header className="acc-head">
        <h1>الإشعارات الدائنة</h1>
        {ctx.can("invoices.create") && (
          <Link className="button" to={`/c/${companyId}/credit-notes/jofotara`}>
            إشعار للفوترة الوطنية
          </Link>
        )}
      </header>
      <p className="acc-muted">تصحيح فاتورة مقبولة أو مرتجع: يُصدر من صفحة الفاتورة الأصلية بزر «إشعار دائن».</p>
      <form
        className="acc-filters"
        role="search"
        onSubmit={(e) => {
          e.preventDefault();
          setParam("q", q.trim());
        }}
      >
        <input type="search" aria-label="بحث في الإشعارات" placeholder="رقم الإشعار" value={q} onChange={(e) => setQ(e.target.value)} />
        <label>
          من <input type="date" value={filters.from ?? ""} onChange={(e) => setParam("from", e.target.value)} />
        </label>
        <label>
          إلى <input type="date" value={filters.to ?? ""} onChange={(e) => setParam("to", e.target.value)} />
        </label>
      </form>
      {list.isError && !list.data ? (
        <LoadError error={list.error} onRetry={() => void list.refetch()} />
      ) : (
        <>
          {list.staleWarning && <ListStaleStrip onRetry={() => void list.refetch()} />}
          <table className="acc-table" aria-label="الإشعارات الدائنة">
            <thead>
              <tr>
                <th>الإشعار</th>
                <th>العميل</th>
                <th>الفوترة</th>
                <th>الحالة</th>
                <th>القيمة (د.أ)</th>
              </tr>
            </thead>
            <tbody>
              {rows.map((r) => {
                const v = deriveInvoiceState(r, today);
                return (
                  <tr key={r.id} className={v.posted ? "" : "inv-dim"} onClick={() => navigate(`/c/${companyId}/invoices/${r.id}`)}>
                    <td>
                      <Link to={`/c/${companyId}/invoices/${r.id}`} onClick={(e) => e.stopPropagation()}>
                        <bdi className="num">{v.ref}</bdi>
                      </Link>
                    </td>
                    <td>{v.party ?? "عميل نقدي"}</td>
                    <td>
                      <EinvoiceChip state={v.einv} />
                    </td>
                    <td>
                      <DocChip view={v} />
                    </td>
                    <td>
                      <Amount value={v.total} />
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
          {rows.length === 0 && !list.isFetching && <p className="acc-muted">افتح الفاتورة الأصلية واضغط «إشعار دائن» لإرجاع منتجات أو تصحيح مبلغ.</p>}
          <ListPager page={list.page} hasNext={!!list.info?.hasNext} onPage={list.setPage} />
        </>
      )}
    </main>
  );
}

export default CreditNotesList;
