// One journal entry: its lines and totals, the amount in words, the source,
// the printable voucher, and the edit, history and reversal actions.
import { useState } from "react";
import { Link, useParams } from "react-router";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { apiGet } from "../api/client";
import { companyPath } from "../api/query-string";
import { isApiError } from "../api/errors";
import { LoadError, WriteError } from "../api/ErrorDisplays";
import { saved } from "../api/notify";
import { formatDate, formatDateTime } from "../lib/dates";
import { Amount } from "../sales/Amount";
import { useCompany } from "../routes/company-context";
import { usePageTitle } from "../routes/page-title";
import { PrintActions } from "../printing/PrintActions";
import { PrintPreview } from "../printing/PrintPreview";
import { fils } from "../sales/money";
import { pluralAr } from "../lib/plural";

const TIMES = { one: "مرة واحدة", two: "مرتين", few: "مرات", many: "مرة" };
import { JOURNAL_WRITES, rowsOf, useBooksWrite, useChart, useEntry } from "./api";
import { canReverse, canWriteEntries } from "./access";
import { amountInWords } from "./amount-in-words";
import { Dialog } from "./Dialog";
import { EditEntryDialog } from "./EditEntryDialog";
import { STATUS_LABELS, entryNumberText, sourceLabel, sourceLinkPath } from "./journal-labels";
import type { EntryRecord } from "./journal";
import { buildVoucherDoc } from "./voucher-print";
import "./accounting.css";

export const REVERSE_NOTE_AR = "يُسجَّل قيد معاكس بتاريخ اليوم؛ لا يُحذف القيد الأصلي.";

/** Manual, posted entries may be reversed. */
export function isReversible(e: Pick<EntryRecord, "is_auto" | "status">): boolean {
  return !e.is_auto && (e.status ?? "posted") === "posted";
}

export function JournalDetailPage() {
  const ctx = useCompany();
  const { companyId, company } = ctx;
  const { id = "" } = useParams();
  const qc = useQueryClient();
  const entry = useEntry(companyId, id);
  const chart = useChart(companyId);
  const [dialog, setDialog] = useState<"edit" | "reverse" | "history" | null>(null);
  const e = entry.data;
  usePageTitle({ record: e ? "قيد " + entryNumberText(e.entry_number) : null, section: "القيود" });

  if (entry.isError && !e) {
    if (isApiError(entry.error) && entry.error.status === 404) {
      return (
        <main className="acc-page">
          <h1>لم نجد هذا القيد</h1>
          <Link to={`/c/${companyId}/journal`}>كل القيود</Link>
        </main>
      );
    }
    return <LoadError error={entry.error} onRetry={() => void entry.refetch()} />;
  }
  if (!e) return <div className="screen-placeholder" aria-busy="true" />;

  const sum = (k: "debit" | "credit") => e.lines.reduce((t, l) => t + fils(Number(l[k]) || 0), 0) / 1000;
  const totalDebit = typeof e.total_debit === "number" ? e.total_debit : sum("debit");
  const totalCredit = typeof e.total_credit === "number" ? e.total_credit : sum("credit");
  const balanced = Math.abs(totalDebit - totalCredit) < 0.0005;
  const link = sourceLinkPath(e.source_link);
  const words = e.amount_in_words || amountInWords(totalDebit, e.currency);
  const revisions = Number(e.revision_count) || 0;
  const build = () => buildVoucherDoc(qc, companyId, e, { name: company.name, name_ar: company.name_ar, logo_url: company.logo_url });

  return (
    <main className={"acc-page" + (e.status === "reversed" ? " acc-reversed" : "")}>
      <header className="acc-head">
        <h1>
          قيد <bdi className="num">{entryNumberText(e.entry_number)}</bdi>
        </h1>
        <span className={"acc-chip" + (e.status === "reversed" ? " acc-chip-muted" : "")}>{STATUS_LABELS[e.status ?? "posted"] ?? e.status}</span>
        <Link to={`/c/${companyId}/journal`}>كل القيود</Link>
      </header>
      <dl className="acc-meta">
        <dt>التاريخ</dt>
        <dd className="num">{formatDate(e.entry_date)}</dd>
        <dt>المصدر</dt>
        <dd>
          {link ? <Link to={`/c/${companyId}${link}`}>{sourceLabel(e)}</Link> : sourceLabel(e)}
          {e.source_ref && <bdi className="num"> {e.source_ref}</bdi>}
        </dd>
        <dt>البيان</dt>
        <dd>{e.description}</dd>
        {(e.attachments_count ?? 0) > 0 && (
          <>
            <dt>المرفقات</dt>
            <dd className="num">{e.attachments_count}</dd>
          </>
        )}
      </dl>
      {revisions > 0 && (
        <button type="button" className="link-button" onClick={() => setDialog("history")}>
          عُدّل {pluralAr(revisions, TIMES)} — اضغط لعرض سجل التعديلات
        </button>
      )}
      <table className="acc-table" aria-label="أسطر القيد">
        <thead>
          <tr>
            <th>الحساب</th>
            <th>البيان</th>
            <th>مدين</th>
            <th>دائن</th>
          </tr>
        </thead>
        <tbody>
          {e.lines.map((l, i) => (
            <tr key={l.id ?? i}>
              <td>
                {l.account_id ? (
                  <Link to={`/c/${companyId}/accounts/${l.account_id}`}>
                    <bdi className="num">{l.account_code}</bdi> {l.account_name}
                  </Link>
                ) : (
                  l.account_name
                )}
                {l.party_name && <div className="acc-muted">{l.party_name}</div>}
              </td>
              <td>{l.description}</td>
              <td>{l.debit ? <Amount value={l.debit} /> : ""}</td>
              <td>{l.credit ? <Amount value={l.credit} /> : ""}</td>
            </tr>
          ))}
        </tbody>
        <tfoot>
          <tr className="acc-strong">
            <td colSpan={2}>
              المجموع {balanced ? <span className="acc-ok">متوازن</span> : <span className="acc-warn">غير متوازن</span>}
            </td>
            <td>
              <Amount value={totalDebit} />
            </td>
            <td>
              <Amount value={totalCredit} />
            </td>
          </tr>
        </tfoot>
      </table>
      {words && <p className="acc-words">المبلغ كتابة: {words}</p>}
      <div className="modal-actions">
        {e.can_edit && canWriteEntries(ctx) && chart.data && (
          <button type="button" className="button" onClick={() => setDialog("edit")}>
            تعديل القيد
          </button>
        )}
        {isReversible(e) && canReverse(ctx) && (
          <button type="button" className="button" onClick={() => setDialog("reverse")}>
            عكس القيد
          </button>
        )}
        <PrintActions build={build} fileName={"سند قيد " + entryNumberText(e.entry_number)} />
      </div>
      <section className="acc-preview">
        <p className="acc-muted">سند القيد كما يُطبع بقالب شركتك.</p>
        <PrintPreview build={build} />
      </section>
      {dialog === "edit" && chart.data && <EditEntryDialog companyId={companyId} entryId={e.id} accounts={chart.data} onClose={() => setDialog(null)} />}
      {dialog === "reverse" && <ReverseDialog companyId={companyId} entry={e} onClose={() => setDialog(null)} />}
      {dialog === "history" && <RevisionHistory companyId={companyId} entryId={e.id} onClose={() => setDialog(null)} />}
    </main>
  );
}

function ReverseDialog({ companyId, entry, onClose }: { companyId: string; entry: EntryRecord; onClose: () => void }) {
  const write = useBooksWrite<Record<string, never>, { entry_number?: number | string | null }>(companyId, JOURNAL_WRITES);
  const reverse = () => {
    if (write.isPending) return;
    write.mutate(
      { method: "POST", path: `journal-entries/${encodeURIComponent(entry.id)}/reverse`, body: {} },
      {
        onSuccess: (r) => {
          saved(r?.entry_number !== undefined && r?.entry_number !== null ? `تم تسجيل القيد رقم ${r.entry_number}` : "عُكس القيد");
          onClose();
        },
      },
    );
  };
  return (
    <Dialog title={"عكس القيد " + entryNumberText(entry.entry_number)} onClose={onClose}>
      <p>{REVERSE_NOTE_AR}</p>
      <WriteError error={write.error} />
      <div className="modal-actions">
        <button type="button" className="button primary" disabled={write.isPending} aria-busy={write.isPending} onClick={reverse}>
          عكس القيد
        </button>
        <button type="button" className="button" onClick={onClose}>
          إلغاء
        </button>
      </div>
    </Dialog>
  );
}

interface Revision {
  revision_no?: number;
  reason?: string | null;
  created_by_name?: string | null;
  created_at?: string | null;
  /** The version before this revision. */
  entry_date?: string | null;
  description?: string | null;
  lines?: Array<{ debit?: number | null }>;
}

function RevisionHistory({ companyId, entryId, onClose }: { companyId: string; entryId: string; onClose: () => void }) {
  const q = useQuery({
    queryKey: ["journal", companyId, "revisions", entryId],
    queryFn: ({ signal }) => apiGet(companyPath(companyId, `journal-entries/${encodeURIComponent(entryId)}/revisions`), { signal }).then((a) => rowsOf<Revision>(a)),
  });
  return (
    <Dialog title="سجل التعديلات" onClose={onClose} wide>
      {q.isError && <LoadError error={q.error} onRetry={() => void q.refetch()} />}
      {!q.data && !q.isError && <p aria-busy="true">…</p>}
      {q.data && (
        <ol className="acc-revisions">
          {q.data.map((r, i) => (
            <li key={r.revision_no ?? i}>
              <strong>التعديل رقم {r.revision_no ?? i + 1}</strong> · {formatDateTime(r.created_at)} · {r.created_by_name ?? ""}
              <div>السبب: {r.reason}</div>
              {r.description && (
                <div className="acc-muted">
                  النسخة السابقة: {formatDate(r.entry_date)} — {r.description} — <Amount value={(r.lines ?? []).reduce((t, l) => t + fils(Number(l.debit) || 0), 0) / 1000} />
                </div>
              )}
            </li>
          ))}
          {q.data.length === 0 && <li className="acc-muted">لا تعديلات محفوظة</li>}
        </ol>
      )}
    </Dialog>
  );
}

export default JournalDetailPage;
