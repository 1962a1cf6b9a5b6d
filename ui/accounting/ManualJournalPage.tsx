// A manual journal entry.
import { useMemo, useRef, useState } from "react";
import { useNavigate } from "react-router";
import { newId } from "../api/client";
import { ApiError } from "../api/errors";
import { LoadError, WriteError } from "../api/ErrorDisplays";
import { saved } from "../api/notify";
import { todayAmman } from "../lib/dates";
import { useCompany } from "../routes/company-context";
import { usePageTitle } from "../routes/page-title";
import { JOURNAL_WRITES, useBooksWrite, useChart } from "./api";
import { canWriteEntries } from "./access";
import { EntryLines } from "./EntryLines";
import { MAX_TEXT, emptyLine, manualEntryBody, manualEntryError, type EntryLine } from "./journal";
import { PeriodLockBanner } from "./PeriodLockBanner";
import { usePeriodLock } from "./usePeriodLock";
import "./accounting.css";

export function ManualJournalPage() {
  const ctx = useCompany();
  const { companyId } = ctx;
  usePageTitle({ header: "قيد يدوي جديد" });
  const navigate = useNavigate();
  const chart = useChart(companyId);
  const [entryDate, setEntryDate] = useState(() => todayAmman());
  const [description, setDescription] = useState("");
  const [lines, setLines] = useState<EntryLine[]>(() => [emptyLine(), emptyLine()]);
  const id = useRef(newId());
  const lock = usePeriodLock([entryDate]);
  const write = useBooksWrite<Record<string, unknown>, { entry_id?: string; entry_number?: number | string | null }>(companyId, JOURNAL_WRITES);
  const accounts = chart.data ?? [];
  const form = { entry_date: entryDate, description, lines };
  const problem = useMemo(() => manualEntryError(form, accounts, lock.locked), [form, accounts, lock.locked]);

  if (!canWriteEntries(ctx)) return <LoadError error={new ApiError(403)} />;
  if (chart.isError && !chart.data) return <LoadError error={chart.error} onRetry={() => void chart.refetch()} />;
  if (!chart.data) return <div className="screen-placeholder" aria-busy="true" />;

  const submit = (e: React.FormEvent) => {
    e.preventDefault();
    if (write.isPending || problem) return;
    write.mutate(
      { method: "POST", path: "journal-entries", body: manualEntryBody(id.current, form, accounts) },
      {
        onSuccess: (r) => {
          saved(r?.entry_number !== undefined && r?.entry_number !== null ? `تم تسجيل القيد رقم ${r.entry_number}` : "تم حفظ القيد اليدوي");
          id.current = newId();
          if (r?.entry_id) navigate(`/c/${companyId}/journal/${r.entry_id}`);
          else navigate(`/c/${companyId}/journal`);
        },
      },
    );
  };

  return (
    <main className="acc-page">
      <header className="acc-head">
        <h1>قيد يدوي جديد</h1>
      </header>
      <form onSubmit={submit} noValidate className="acc-form">
        <label className="field">
          <span>التاريخ</span>
          <input type="date" value={entryDate} onChange={(e) => setEntryDate(e.target.value)} />
        </label>
        <PeriodLockBanner lock={lock} />
        <label className="field">
          <span>بيان القيد</span>
          <textarea value={description} maxLength={MAX_TEXT} onChange={(e) => setDescription(e.target.value)} />
        </label>
        <span className="acc-muted num">
          {description.length} / {MAX_TEXT}
        </span>
        <EntryLines companyId={companyId} accounts={accounts} lines={lines} onChange={setLines} newLine={emptyLine} />
        {problem && (
          <p className="form-error" role="status">
            {problem}
          </p>
        )}
        <WriteError error={write.error} onRetry={() => submit({ preventDefault() {} } as React.FormEvent)} />
        <div className="modal-actions">
          <button type="submit" className="button primary" disabled={!!problem || write.isPending} aria-busy={write.isPending}>
            تسجيل القيد
          </button>
        </div>
      </form>
    </main>
  );
}

export default ManualJournalPage;
