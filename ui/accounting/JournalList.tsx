// The journal: summary cards, filters and the entries page by page.
import { useState } from "react";
import { Link, useNavigate, useSearchParams } from "react-router";
import { usePagedList } from "../api/hooks";
import { LoadError } from "../api/ErrorDisplays";
import { usePageSize } from "../api/page-size";
import { formatDate } from "../lib/dates";
import { Amount } from "../sales/Amount";
import { useCompany } from "../routes/company-context";
import { usePageTitle } from "../routes/page-title";
import { rowsOf } from "./api";
import { canWriteEntries } from "./access";
import { Card } from "./Card";
import { SOURCE_FILTER_ORDER, SOURCE_LABELS, STATUS_LABELS, entryNumberText, sourceLabel } from "./journal-labels";
import type { EntryRecord } from "./journal";
import { ListExportButton } from "./report-kit";
import type { ExportColumn } from "./build-report";
import { ListPager } from "../lib/ListPager";
import "./accounting.css";

const JOURNAL_EXPORT: ReadonlyArray<ExportColumn<EntryRecord>> = [
  { header: "رقم القيد", value: (e) => (e.entry_number === null || e.entry_number === undefined ? "" : Number(e.entry_number)) },
  { header: "التاريخ", value: (e) => e.entry_date ?? "" },
  { header: "البيان", value: (e) => e.description ?? "" },
  { header: "المصدر", value: (e) => sourceLabel(e) },
  { header: "المرجع", value: (e) => e.source_ref ?? "" },
  { header: "المبلغ", value: (e) => Number(e.total_debit) || 0 },
];

/** The list's filters from the address: a source, or manual entries only. */
export function journalFilters(params: URLSearchParams): Record<string, string> {
  const source = params.get("source") ?? "";
  const out: Record<string, string> = {};
  if (source === "manual_only") out.is_auto = "false";
  else if (source) out.source_type = source;
  for (const k of ["q", "from", "to"]) {
    const v = params.get(k);
    if (v) out[k] = v;
  }
  return out;
}

export function JournalList() {
  const ctx = useCompany();
  const { companyId } = ctx;
  usePageTitle({ header: "القيود" });
  const navigate = useNavigate();
  const [params, setParams] = useSearchParams();
  const [size] = usePageSize(ctx.me.user?.id);
  const [q, setQ] = useState(params.get("q") ?? "");
  const filters = journalFilters(params);
  const list = usePagedList<EntryRecord>("journal", companyId, "journal-entries", { size, filters, include: ["summary"] });
  const rows = list.rows.length ? list.rows : rowsOf<EntryRecord>(list.data);
  const summary = list.aggregates.summary as { count?: number; auto?: number; manual?: number; total_debit?: number } | undefined;
  const manualOnly = params.get("source") === "manual_only";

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
        <h1>القيود</h1>
        <ListExportButton<EntryRecord> title="القيود" path="journal-entries" filters={filters} columns={JOURNAL_EXPORT} />
        {canWriteEntries(ctx) && (
          <Link className="button primary" to={`/c/${companyId}/journal/new`}>
            قيد يدوي جديد
          </Link>
        )}
      </header>
      <div className="acc-cards">
        <Card label="إجمالي القيود" note={filters.q ? "الملخص لا يتأثر بالبحث" : undefined}>
          <bdi className="num">{summary?.count ?? "—"}</bdi>
        </Card>
        <Card label="قيود آلية">
          <bdi className="num">{summary?.auto ?? "—"}</bdi>
        </Card>
        <section className="acc-card" aria-label="قيود يدوية">
          <h2>
            <button type="button" className="link-button" aria-pressed={manualOnly} onClick={() => setParam("source", manualOnly ? "" : "manual_only")}>
              قيود يدوية
            </button>
          </h2>
          <div>
            <bdi className="num">{summary?.manual ?? "—"}</bdi>
          </div>
        </section>
        <Card label="إجمالي المبالغ" note="مدين = دائن">
          <Amount value={summary?.total_debit ?? 0} />
        </Card>
      </div>
      <form
        className="acc-filters"
        role="search"
        onSubmit={(e) => {
          e.preventDefault();
          setParam("q", q.trim());
        }}
      >
        <input type="search" aria-label="بحث في القيود" placeholder="ابحث بالبيان أو الرقم" value={q} onChange={(e) => setQ(e.target.value)} />
        <select aria-label="المصدر" value={params.get("source") ?? ""} onChange={(e) => setParam("source", e.target.value)}>
          <option value="">كل المصادر</option>
          <option value="manual_only">يدوي فقط</option>
          {SOURCE_FILTER_ORDER.map((k) => (
            <option key={k} value={k}>
              {SOURCE_LABELS[k]}
            </option>
          ))}
        </select>
        <label>
          من <input type="date" value={params.get("from") ?? ""} onChange={(e) => setParam("from", e.target.value)} />
        </label>
        <label>
          إلى <input type="date" value={params.get("to") ?? ""} onChange={(e) => setParam("to", e.target.value)} />
        </label>
      </form>
      {list.isError && !list.data ? (
        <LoadError error={list.error} onRetry={() => void list.refetch()} />
      ) : (
        <>
          {list.staleWarning && (
            <p className="warning-strip" role="status">
              تعذّر تحديث القائمة. المعروض آخر ما حُمّل وقد لا يكون الأحدث.{" "}
              <button type="button" className="link-button" onClick={() => void list.refetch()}>
                أعد المحاولة
              </button>
            </p>
          )}
          <table className="acc-table" aria-label="القيود">
            <thead>
              <tr>
                <th>رقم القيد</th>
                <th>التاريخ</th>
                <th>البيان</th>
                <th>المصدر</th>
                <th>الحالة</th>
                <th>المبلغ (د.أ)</th>
              </tr>
            </thead>
            <tbody>
              {rows.map((e) => (
                <tr key={e.id} className={e.status === "reversed" ? "acc-dim" : ""} onClick={() => navigate(`/c/${companyId}/journal/${e.id}`)}>
                  <td>
                    <Link to={`/c/${companyId}/journal/${e.id}`} onClick={(ev) => ev.stopPropagation()}>
                      <bdi className="num">{entryNumberText(e.entry_number)}</bdi>
                    </Link>
                  </td>
                  <td className="num">{formatDate(e.entry_date)}</td>
                  <td>
                    {e.description}
                    {(e.attachments_count ?? 0) > 0 && <span className="acc-chip acc-chip-muted" title="مرفقات">📎 {e.attachments_count}</span>}
                    {(e.revision_count ?? 0) > 0 && <span className="acc-chip acc-chip-muted">معدّل</span>}
                  </td>
                  <td>{sourceLabel(e)}</td>
                  <td>
                    <span className={"acc-chip" + (e.status === "reversed" ? " acc-chip-muted" : "")}>{STATUS_LABELS[e.status ?? "posted"] ?? e.status}</span>
                  </td>
                  <td>
                    <Amount value={e.total_debit ?? 0} />
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
          {rows.length === 0 && !list.isFetching && <p className="acc-muted">لا قيود بهذه الفلاتر</p>}
          <ListPager page={list.page} hasNext={!!list.info?.hasNext} pages={list.info?.pages} onPage={list.setPage} />
        </>
      )}
    </main>
  );
}

export default JournalList;
