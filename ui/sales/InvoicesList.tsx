// The invoice list: views with their counts, filters, summary cards and the
// documents page by page, each with its chips and attention flags.
import { useState } from "react";
import { apiGet } from "../api/client";
import { errorText } from "../api/errors";
import { cleanFilters, companyPath } from "../api/query-string";
import { notify } from "../boot/notices";
import { downloadXlsx } from "../accounting/xlsx";
import { downloadCsv, exportFileName, LIST_EXPORT_PAGE, LIST_EXPORT_TITLE_AR, listCsv, listExportMessage, rowsToExport } from "../accounting/build-report";
import { INVOICES_EXPORT_TITLE_AR, invoiceExportColumns, invoicesSheet } from "./invoice-export";
import { Link, useNavigate, useSearchParams } from "react-router";
import { usePagedList } from "../api/hooks";
import { LoadError, ListStaleStrip } from "../api/ErrorDisplays";
import { usePageSize } from "../api/page-size";
import { failed, saved } from "../api/notify";
import { formatDate, todayAmman } from "../lib/dates";
import { Amount } from "./Amount";
import { formatMoney } from "./money-format";
import { useCompany } from "../routes/company-context";
import { usePageTitle } from "../routes/page-title";
import { Card } from "../accounting/Card";
import { deriveInvoiceState, isDeletableDraft, STATUS_LABELS_AR, TYPE_LABELS_AR } from "./invoice-state";
import { InvoiceChips } from "./InvoiceChips";
import { DELETE_WRITES, useInvoiceWrites, type InvoiceRecord } from "./invoices-api";
import { ListPager } from "../lib/ListPager";
import "../accounting/accounting.css";
import "./sales.css";

export const VIEWS: ReadonlyArray<{ key: string; label: string }> = [
  { key: "", label: "الكل" },
  { key: "unpaid", label: "غير مدفوعة" },
  { key: "overdue", label: "متأخرة" },
  { key: "draft", label: "مسودات" },
  { key: "paid_by_cheque", label: "مسددة بشيك" },
];

/** The list's filters from the address; unknown values fall back to all. */
export function invoiceFilters(params: URLSearchParams): Record<string, string> {
  const out: Record<string, string> = {};
  const view = params.get("view") ?? "";
  if (VIEWS.some((v) => v.key === view && view)) out.view = view;
  const status = params.get("status") ?? "";
  if (status in STATUS_LABELS_AR) out.status = status;
  const type = params.get("type") ?? "";
  if (type in TYPE_LABELS_AR) out.type = type;
  for (const k of ["q", "from", "to"]) {
    const v = params.get(k);
    if (v) out[k] = v;
  }
  return out;
}

interface Summary {
  remaining?: number;
  overdue_amount?: number;
  overdue_count?: number;
  cheques_pending_amount?: number;
  needs_fix_count?: number;
}

/** "تصدير" (CSV) and "Excel (.xlsx)": the rows picked, else the whole filtered list read 200 at a time. */
function InvoicesExport({ companyId, filters, picked, selected }: { companyId: string; filters: Record<string, string>; picked: InvoiceRecord[]; selected: ReadonlySet<string> }) {
  const [busy, setBusy] = useState(false);
  const run = async (format: "csv" | "xlsx") => {
    if (busy) return;
    setBusy(true);
    try {
      const { rows, truncated } = await rowsToExport<InvoiceRecord>({ all: false, ids: selected }, picked, (r) => r.id, (cursor) =>
        apiGet<{ data?: InvoiceRecord[]; next_cursor?: string | null }>(companyPath(companyId, "invoices"), {
          query: { ...cleanFilters(filters), limit: LIST_EXPORT_PAGE, cursor: cursor ?? undefined },
        }),
      );
      const columns = invoiceExportColumns(todayAmman());
      if (rows.length > 0) {
        if (format === "csv") downloadCsv(exportFileName(INVOICES_EXPORT_TITLE_AR, "csv"), listCsv(columns, rows));
        else downloadXlsx(exportFileName(INVOICES_EXPORT_TITLE_AR, "xlsx"), [invoicesSheet(columns, rows)]);
      }
      const m = listExportMessage(rows.length, truncated);
      notify(m.text, m.tone);
    } catch (e) {
      notify("تعذّر التصدير: " + errorText(e), "error");
    } finally {
      setBusy(false);
    }
  };
  return (
    <>
      <button type="button" className="button" title={LIST_EXPORT_TITLE_AR} disabled={busy} aria-busy={busy} onClick={() => void run("csv")}>
        تصدير
      </button>
      <button type="button" className="button" disabled={busy} onClick={() => void run("xlsx")}>
        Excel (.xlsx)
      </button>
    </>
  );
}

export function InvoicesList() {
  const ctx = useCompany();
  const { companyId } = ctx;
  usePageTitle({ header: "الفواتير" });
  const navigate = useNavigate();
  const [params, setParams] = useSearchParams();
  const [size] = usePageSize(ctx.me.user?.id);
  const [q, setQ] = useState(params.get("q") ?? "");
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [busy, setBusy] = useState(false);
  const filters = invoiceFilters(params);
  const list = usePagedList<InvoiceRecord>("invoices", companyId, "invoices", { size, filters, include: ["attention", "tab_counts", "flags"] });
  const rows = list.rows.length ? list.rows : ((list.data as { data?: InvoiceRecord[] } | undefined)?.data ?? []);
  const summary = (list.aggregates.summary ?? {}) as Summary;
  const counts = (list.aggregates.tab_counts ?? {}) as Record<string, number>;
  const today = todayAmman();
  const { send } = useInvoiceWrites(companyId);
  const canDelete = ctx.can("invoices.delete");

  const setParam = (k: string, v: string) => {
    const next = new URLSearchParams(params);
    if (v) next.set(k, v);
    else next.delete(k);
    next.delete("page");
    setParams(next);
  };

  const deleteSelected = async () => {
    if (busy || selected.size === 0) return;
    setBusy(true);
    let done = 0;
    try {
      for (const id of selected) {
        try {
          await send("DELETE", `invoices/${id}`, undefined, DELETE_WRITES);
          done++;
        } catch (e) {
          failed(e, "تعذّر حذف مسودة");
          break;
        }
      }
      if (done) saved(done === 1 ? "حُذفت المسودة" : `حُذفت ${done} مسودات`);
      setSelected(new Set());
    } finally {
      setBusy(false);
    }
  };

  const needsFix = summary.needs_fix_count ?? 0;
  return (
    <main className="acc-page">
      <header className="acc-head">
        <h1>الفواتير</h1>
        <InvoicesExport companyId={companyId} filters={filters} picked={rows} selected={selected} />
        {ctx.can("invoices.create") && (
          <Link className="button primary" to={`/c/${companyId}/invoices/new`}>
            فاتورة جديدة
          </Link>
        )}
      </header>
      <div className="acc-cards">
        <Card label="المتبقي على فواتير الآجل" note="بعد خصم الإشعارات الدائنة · قبل الدفعات غير المربوطة">
          <Amount value={summary.remaining ?? 0} />
        </Card>
        <Card label="منها متأخر" note={`${summary.overdue_count ?? 0} فاتورة متأخرة`}>
          <span className={(summary.overdue_amount ?? 0) > 0 ? "inv-red" : ""}>
            <Amount value={summary.overdue_amount ?? 0} />
          </span>
        </Card>
        <Card label="مغطّى بشيكات لم تُحصّل" note="خُصم من الذمم">
          <Amount value={summary.cheques_pending_amount ?? 0} />
        </Card>
        <Card label="تحتاج إصلاحاً">
          <bdi className="num">{needsFix}</bdi> {needsFix > 0 ? <span className="inv-red">مرفوضة — أُعيدت مسودة</span> : <span className="acc-muted">لا شيء</span>}
        </Card>
      </div>
      <nav className="inv-tabs" aria-label="العرض">
        {VIEWS.map((v) => (
          <button key={v.key || "all"} type="button" className="button" aria-pressed={(filters.view ?? "") === v.key} onClick={() => setParam("view", v.key)}>
            {v.label} <bdi className="num">{counts[v.key || "all"] ?? ""}</bdi>
          </button>
        ))}
      </nav>
      <form
        className="acc-filters"
        role="search"
        onSubmit={(e) => {
          e.preventDefault();
          setParam("q", q.trim());
        }}
      >
        <input type="search" aria-label="بحث في الفواتير" placeholder="رقم الفاتورة أو العميل" value={q} onChange={(e) => setQ(e.target.value)} />
        <select aria-label="الحالة" value={filters.status ?? ""} onChange={(e) => setParam("status", e.target.value)}>
          <option value="">كل الحالات</option>
          {Object.entries(STATUS_LABELS_AR).map(([k, v]) => (
            <option key={k} value={k}>
              {v}
            </option>
          ))}
        </select>
        <select aria-label="النوع" value={filters.type ?? ""} onChange={(e) => setParam("type", e.target.value)}>
          <option value="">كل الأنواع</option>
          {Object.entries(TYPE_LABELS_AR).map(([k, v]) => (
            <option key={k} value={k}>
              {v}
            </option>
          ))}
        </select>
        <label>
          من <input type="date" value={filters.from ?? ""} onChange={(e) => setParam("from", e.target.value)} />
        </label>
        <label>
          إلى <input type="date" value={filters.to ?? ""} onChange={(e) => setParam("to", e.target.value)} />
        </label>
      </form>
      {canDelete && selected.size > 0 && (
        <div className="inv-actions" role="toolbar" aria-label="المحدد">
          <span>
            <bdi className="num">{selected.size}</bdi> محددة
          </span>
          <button type="button" className="button danger" disabled={busy} onClick={() => void deleteSelected()}>
            حذف المسودات المحددة
          </button>
          <span className="acc-muted">الفواتير الصادرة والمسودات المرقّمة لا تُحذف</span>
        </div>
      )}
      {list.isError && !list.data ? (
        <LoadError error={list.error} onRetry={() => void list.refetch()} />
      ) : (
        <>
          {list.staleWarning && <ListStaleStrip onRetry={() => void list.refetch()} />}
          <table className="acc-table" aria-label="الفواتير">
            <thead>
              <tr>
                {canDelete && <th aria-label="تحديد" />}
                <th>الرقم</th>
                <th>العميل</th>
                <th>التاريخ</th>
                <th>الاستحقاق</th>
                <th>الحالة</th>
                <th>المبلغ (د.أ)</th>
                <th>المتبقي</th>
              </tr>
            </thead>
            <tbody>
              {rows.map((r) => {
                const v = deriveInvoiceState(r, today);
                const to = `/c/${companyId}/invoices/${r.id}`;
                const deletable = isDeletableDraft(r) && v.paid === 0;
                return (
                  <tr key={r.id} className={v.posted ? "" : "inv-dim"} onClick={() => navigate(to)}>
                    {canDelete && (
                      <td onClick={(e) => e.stopPropagation()}>
                        {deletable && (
                          <input
                            type="checkbox"
                            aria-label={"تحديد " + v.ref}
                            checked={selected.has(r.id)}
                            onChange={(e) => {
                              const next = new Set(selected);
                              if (e.target.checked) next.add(r.id);
                              else next.delete(r.id);
                              setSelected(next);
                            }}
                          />
                        )}
                      </td>
                    )}
                    <td>
                      <Link to={to} onClick={(e) => e.stopPropagation()}>
                        <bdi className="num">{v.ref}</bdi>
                      </Link>
                      {r.type && r.type !== "standard" && <span className="acc-chip acc-chip-muted">{r.type === "credit_note" ? "إشعار دائن" : "إشعار مدين"}</span>}
                    </td>
                    <td>{v.party ?? "عميل نقدي"}</td>
                    <td className="num">{formatDate(r.issue_date)}</td>
                    <td className="num">{formatDate(r.due_date)}</td>
                    <td>
                      <InvoiceChips view={v} />
                      {r.flags?.needs_fix && <span className="inv-chip inv-chip-bad">تحتاج إصلاحاً</span>}
                      {v.chequeNote && <span className="inv-chip inv-chip-wait">شيك بانتظار الصرف</span>}
                    </td>
                    <td>
                      {v.doc === "cancelled" ? (
                        <span className="inv-strike">
                          <Amount value={v.total} />
                        </span>
                      ) : v.posted ? (
                        <>
                          <Amount value={v.net} />
                          {v.credited > 0 && <small className="acc-muted"> بعد إشعار {formatMoney(v.credited)}</small>}
                        </>
                      ) : (
                        <span className="acc-muted">
                          <Amount value={v.total} /> <small>خارج الأرصدة</small>
                        </span>
                      )}
                    </td>
                    <td>{v.remaining === null ? "—" : v.remaining > 0 ? <Amount value={v.remaining} /> : <span className="acc-muted">0</span>}</td>
                  </tr>
                );
              })}
            </tbody>
          </table>
          {rows.length === 0 && !list.isFetching && <p className="acc-muted">لا فواتير بهذه الفلاتر</p>}
          <ListPager page={list.page} hasNext={!!list.info?.hasNext} pages={list.info?.pages} onPage={list.setPage} />
        </>
      )}
    </main>
  );
}

export default InvoicesList;
