// "تصدير السجل إلى Excel": a date or receipt range, every full record read
// with progress and a stop button, then one workbook of four sheets.
import { useRef, useState } from "react";
import { errorText } from "../../api/errors";
import { downloadXlsx } from "../../accounting/xlsx";
import { todayAmman } from "../../lib/dates";
import { toast } from "../../routes/toasts";
import { SessionDialog } from "./SessionDialog";
import { getTransaction, listTransactions, type PosTxn } from "./sessions-api";
import {
  buildExportSheets,
  EXPORT_MAX_FILE,
  EXPORT_MAX_LISTED,
  EXPORT_PAGE,
  ExportStopped,
  exportFileName,
  NOTHING_AR,
  readAll,
  sliceByReceipts,
  STOPPED_AR,
  TOO_MANY_FOR_RANGE_AR,
  TOO_MANY_LISTED_AR,
  tooLargeText,
  type Range,
} from "./txn-export";

async function listAll(companyId: string, query: Record<string, string | undefined>, signal: AbortSignal): Promise<PosTxn[] | null> {
  const out: PosTxn[] = [];
  let cursor: string | undefined;
  for (;;) {
    const page = await listTransactions(companyId, { ...query, limit: EXPORT_PAGE, cursor }, signal);
    out.push(...(page.rows ?? page.data ?? []));
    if (out.length > EXPORT_MAX_LISTED) return null;
    if (!page.next_cursor) return out;
    cursor = page.next_cursor;
  }
}

export function ExportDialog({ companyId, onClose }: { companyId: string; onClose: () => void }) {
  const today = todayAmman();
  const [kind, setKind] = useState<"dates" | "receipts">("dates");
  const [from, setFrom] = useState(today.slice(0, 8) + "01");
  const [to, setTo] = useState(today);
  const [first, setFirst] = useState("");
  const [last, setLast] = useState("");
  const [progress, setProgress] = useState<string | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const abort = useRef<AbortController | null>(null);
  const running = progress !== null;
  const badDates = kind === "dates" && (!from || !to || from > to);
  const noReceipts = kind === "receipts" && !first.trim() && !last.trim();

  const run = async () => {
    if (running || badDates || noReceipts) return;
    const ctrl = new AbortController();
    abort.current = ctrl;
    setMessage(null);
    setProgress("…");
    try {
      const range: Range = kind === "dates" ? { kind, from, to } : { kind, first: first.trim(), last: last.trim() };
      const listed = await listAll(companyId, kind === "dates" ? { from, to } : {}, ctrl.signal);
      if (!listed) throw new Error(kind === "dates" ? TOO_MANY_LISTED_AR : TOO_MANY_FOR_RANGE_AR);
      let chosen = listed;
      if (range.kind === "receipts") {
        const sliced = sliceByReceipts(listed, range.first, range.last);
        if (!sliced.ok) throw new Error(sliced.message);
        chosen = sliced.rows;
      }
      if (chosen.length === 0) throw new Error(NOTHING_AR);
      if (chosen.length > EXPORT_MAX_FILE) throw new Error(tooLargeText(chosen.length));
      const full = await readAll(
        chosen.map((t) => t.id),
        (id) => getTransaction(companyId, id, ctrl.signal),
        { signal: ctrl.signal, onProgress: (done, total) => setProgress("جارٍ القراءة " + done + "/" + total) },
      );
      const txns = chosen.map((t) => full.get(t.id) ?? t);
      const originals = new Map<string, string>(txns.filter((t) => t.transaction_type !== "refund").map((t) => [t.id, t.receipt_number]));
      const missing = [...new Set(txns.filter((t) => t.transaction_type === "refund" && t.original_txn_id && !originals.has(t.original_txn_id)).map((t) => t.original_txn_id!))];
      const outside = await readAll(missing, (id) => getTransaction(companyId, id, ctrl.signal), { signal: ctrl.signal });
      for (const [id, t] of outside) originals.set(id, t.receipt_number);
      const sorted = [...txns].map((t) => t.receipt_number);
      downloadXlsx(exportFileName(range, range.kind === "receipts" ? range.first || sorted[0] : "", range.kind === "receipts" ? range.last || sorted[sorted.length - 1] : ""), buildExportSheets(txns, originals, range));
      toast.success("تم تصدير " + txns.length + " عملية");
      onClose();
    } catch (e) {
      if (e instanceof ExportStopped || ctrl.signal.aborted) setMessage(STOPPED_AR);
      else setMessage("تعذّر التصدير: " + (e instanceof Error && !("status" in e) ? e.message : errorText(e)));
    } finally {
      setProgress(null);
      abort.current = null;
    }
  };

  return (
    <SessionDialog title="تصدير السجل إلى Excel" onClose={() => (running ? abort.current?.abort() : onClose())}>
      <div className="ps-form">
        <div className="ps-row" role="radiogroup" aria-label="النطاق">
          <label>
            <input type="radio" checked={kind === "dates"} onChange={() => setKind("dates")} /> بالتواريخ
          </label>
          <label>
            <input type="radio" checked={kind === "receipts"} onChange={() => setKind("receipts")} /> بأرقام الإيصالات
          </label>
        </div>
        {kind === "dates" ? (
          <div className="ps-row">
            <label>
              من <input type="date" value={from} onChange={(e) => setFrom(e.target.value)} />
            </label>
            <label>
              إلى <input type="date" value={to} onChange={(e) => setTo(e.target.value)} />
            </label>
          </div>
        ) : (
          <div className="ps-row">
            <label>
              أول إيصال <input dir="ltr" value={first} onChange={(e) => setFirst(e.target.value)} />
            </label>
            <label>
              آخر إيصال <input dir="ltr" value={last} onChange={(e) => setLast(e.target.value)} />
            </label>
          </div>
        )}
        {badDates && <p className="ps-error">تاريخ البداية بعد تاريخ النهاية</p>}
        {progress && (
          <p className="ps-progress" role="status">
            {progress}
          </p>
        )}
        {message && (
          <p className="ps-error" role="alert">
            {message}
          </p>
        )}
        <div className="modal-actions">
          {running ? (
            <button type="button" className="button" onClick={() => abort.current?.abort()}>
              إيقاف التصدير
            </button>
          ) : (
            <button type="button" className="button primary" disabled={badDates || noReceipts} onClick={() => void run()}>
              تصدير
            </button>
          )}
        </div>
      </div>
    </SessionDialog>
  );
}
