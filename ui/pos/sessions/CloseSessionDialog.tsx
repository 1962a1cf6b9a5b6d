// "إغلاق الفترة": the drawer counted note by note against the server's
// expected cash, the close, and then the shift-close report (printed once
// automatically, previewed, printable again and as PDF).
import { useEffect, useMemo, useRef, useState } from "react";
import { Link } from "react-router";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { newId } from "../../api/ids";
import { isUncertainWrite } from "../../api/errors";
import { WriteError } from "../../api/ErrorDisplays";
import { invalidationKeys } from "../../api/query-client";
import { htmlOf, thermalWidthPx } from "../../printing/document";
import { printBuilt } from "../../printing/print-html";
import { isDevicePrintError } from "../../printing/printing";
import { PrintActions } from "../../printing/PrintActions";
import { pdfBuilt } from "../../printing/pdf/pdf";
import { formatMoney } from "../../sales/money-format";
import { toast } from "../../routes/toasts";
import { printContextQuery } from "../pos-api";
import { SessionDialog } from "./SessionDialog";
import { zReportDoc } from "./session-docs";
import { closeSession, getClosePreview, SESSION_WRITE_INVALIDATES } from "./sessions-api";
import {
  closeStep,
  closeToast,
  countedTotal,
  DENOMINATIONS,
  denominationLabel,
  differenceOf,
  expectedCash,
  otherRefunds,
  overShortLine,
  parseCount,
  sessionLabel,
  type CloseAnswer,
  type CloseState,
  type PosSession,
} from "./session-model";

export const AUTO_PRINT_FAILED_AR = "تعذّرت الطباعة التلقائية للتقرير — اضغط «طباعة».";

function Line({ label, value, strong = false }: { label: string; value: number; strong?: boolean }) {
  return (
    <>
      <dt className={strong ? "ps-strong" : undefined}>{label}</dt>
      <dd className={strong ? "ps-strong" : undefined}>
        <bdi dir="ltr">{formatMoney(value)}</bdi>
      </dd>
    </>
  );
}

export function CloseSessionDialog({ companyId, session, onClose }: { companyId: string; session: PosSession; onClose: () => void }) {
  const qc = useQueryClient();
  const [texts, setTexts] = useState<string[]>(() => DENOMINATIONS.map(() => ""));
  const [notes, setNotes] = useState("");
  const [state, setState] = useState<CloseState>(() => ({ kind: "counting", closeId: newId(), error: null }));
  const summary = session.posting_mode === "session";
  const preview = useQuery({
    queryKey: ["pos", companyId, "close-preview", session.id],
    queryFn: () => getClosePreview(companyId, session.id),
    enabled: summary,
    staleTime: 0,
    gcTime: 0,
  });
  const counts = texts.map(parseCount);
  const invalid = counts.some((c) => c === null);
  const counted = countedTotal(counts.map((c) => c ?? 0));
  const expected = summary && preview.data ? preview.data.expected_cash : expectedCash(session);
  const diff = differenceOf(counted, expected);
  const cashRefunds = summary && preview.data ? preview.data.cash_refunds : session.cash_refunds;
  const others = otherRefunds({ total_refunds: summary && preview.data ? preview.data.total_refunds : session.total_refunds, cash_refunds: cashRefunds });
  const waiting = summary && !preview.data && !preview.isError;

  const send = async () => {
    if (state.kind !== "counting" || invalid || waiting) return;
    const closeId = state.closeId;
    setState((s) => closeStep(s, { type: "send" }));
    try {
      const answer = await closeSession(companyId, session.id, { actual_balance: counted, notes: notes.trim(), close_id: closeId });
      await Promise.all(invalidationKeys(SESSION_WRITE_INVALIDATES, companyId).map((queryKey) => qc.invalidateQueries({ queryKey })));
      toast.success(closeToast(answer));
      setState((s) => closeStep(s, { type: "done", answer }));
    } catch (e) {
      setState((s) => closeStep(s, { type: "failed", error: e, uncertain: isUncertainWrite(e), newId: newId() }));
    }
  };

  if (state.kind === "closed") return <ShiftCloseReport companyId={companyId} session={session} answer={state.answer} onClose={onClose} />;
  const error = state.kind === "counting" ? state.error : null;
  const sending = state.kind === "sending";
  return (
    <SessionDialog title={"إغلاق الفترة " + sessionLabel(session)} subtitle="عُدّ النقد فئةً فئة؛ نقارنه بالمتوقع ونسجّل الفرق." onClose={onClose} wide>
      <form
        className="ps-form"
        onSubmit={(e) => {
          e.preventDefault();
          void send();
        }}
      >
        <div className="ps-denoms">
          {DENOMINATIONS.map((v, i) => (
            <label key={v}>
              <span>
                <bdi dir="ltr">{denominationLabel(v)}</bdi> د.أ
              </span>
              <input
                inputMode="numeric"
                dir="ltr"
                value={texts[i]}
                aria-invalid={counts[i] === null}
                onChange={(e) => setTexts((t) => t.map((x, k) => (k === i ? e.target.value : x)))}
                data-autofocus={i === 0 ? true : undefined}
              />
              {counts[i] === null && <span className="ps-error">عدد صحيح فقط</span>}
            </label>
          ))}
        </div>
        <dl className="ps-lines" aria-label="المتوقع والمعدود">
          <Line label="رصيد البداية" value={summary && preview.data ? preview.data.opening_balance : session.opening_balance} />
          <Line label="مبيعات نقدية" value={summary && preview.data ? preview.data.cash_sales : session.total_cash_in} />
          {cashRefunds > 0 && <Line label="مرتجعات نقدية (تخرج من الدرج)" value={cashRefunds} />}
          {others > 0 && <Line label="مرتجعات أخرى (بطاقة / CliQ / مختلط — لا تُخصم)" value={others} />}
          <Line label="المتوقع في الدرج" value={expected} strong />
          <Line label="المعدود" value={counted} strong />
          <dt className="ps-strong">{diff.label}</dt>
          <dd className={diff.amount < 0 ? "ps-danger ps-strong" : diff.amount > 0 ? "ps-ok ps-strong" : "ps-strong"}>
            <bdi dir="ltr">{diff.text}</bdi>
          </dd>
        </dl>
        {summary && <p className="ps-muted">{preview.isError ? "تعذّر جلب المتوقع من الخادم؛ يُحسب من أرقام الفترة." : "محسوب من الخادم لهذه الفترة."}</p>}
        <label>
          ملاحظات
          <textarea value={notes} onChange={(e) => setNotes(e.target.value)} placeholder={diff.amount !== 0 ? "اكتب سبب الفرق إن عرفته" : undefined} maxLength={1000} />
        </label>
        <WriteError error={error} title="تعذّر إغلاق الفترة" onRetry={() => void send()} />
        <div className="modal-actions">
          <button type="submit" className="button primary" disabled={sending || invalid || waiting} aria-busy={sending}>
            إغلاق وتسجيل
          </button>
          <button type="button" className="button" onClick={onClose} disabled={sending}>
            إلغاء
          </button>
        </div>
      </form>
    </SessionDialog>
  );
}

function ShiftCloseReport({ companyId, session, answer, onClose }: { companyId: string; session: PosSession; answer: CloseAnswer; onClose: () => void }) {
  const context = useQuery(printContextQuery(companyId));
  const closed: PosSession = useMemo(
    () =>
      answer.session ?? {
        ...session,
        status: "closed",
        closed_at: new Date().toISOString(),
        expected_closing_balance: answer.expected_closing_balance,
        actual_closing_balance: answer.actual_closing_balance,
        difference: answer.difference,
      },
    [answer, session],
  );
  const ready = context.isSuccess || context.isError;
  const doc = useMemo(() => zReportDoc(closed, context.data), [closed, context.data]);
  const printed = useRef(false);
  const [printError, setPrintError] = useState<string | null>(null);
  const [frameWidth, setFrameWidth] = useState<number | null>(null);
  useEffect(() => {
    if (!ready || printed.current) return;
    printed.current = true;
    printBuilt(doc).catch((e) => setPrintError(isDevicePrintError(e) ? e.message : AUTO_PRINT_FAILED_AR));
  }, [ready, doc]);
  useEffect(() => {
    try {
      setFrameWidth(thermalWidthPx(doc));
    } catch {
      setFrameWidth(null);
    }
  }, [doc]);
  const p = answer.posting;
  const summary = session.posting_mode === "session";
  const overShort = overShortLine(p.over_short, summary);
  const number = String(closed.session_number);
  return (
    <SessionDialog title="أُغلقت الفترة — التقرير الختامي" subtitle="اطبع الإيصال الحراري أو نزّله PDF؛ يبقى متاحاً من سجل الفترات." onClose={onClose} wide>
      <div className="ps-form">
        {p.status === "blocked" ? (
          <div className="ps-note ps-note-danger" role="status">
            <strong>أُغلقت الفترة وحُفظ عدّ النقد، والترحيل متوقف</strong>
            {p.blocked_reason && <p>{p.blocked_reason}</p>}
            <p>
              تنتظر الإيصالات ترحيلها من محاسب أو مدير بـ«ترحيل المعلّق»
              {p.pending_days.length > 0 && " (" + p.pending_days.map((d) => d.business_day).join("، ") + ")"}.
            </p>
          </div>
        ) : p.entries.length > 0 ? (
          <div className="ps-note" role="status">
            <strong>رُحّلت مبيعات الفترة بقيد ملخص</strong>
            <ul>
              {p.entries.map((e) => (
                <li key={e.journal_entry_id}>
                  <Link to={`/c/${companyId}/journal/${e.journal_entry_id}`}>القيد {e.entry_number}</Link> · {e.business_day}
                </li>
              ))}
            </ul>
          </div>
        ) : (
          <p role="status">أُغلقت الفترة</p>
        )}
        {overShort && <p className={p.over_short.kind === "shortage" ? "ps-danger" : "ps-ok"}>{overShort}</p>}
        {answer.closed_by_manager && <p className="ps-muted">أُغلقت نيابةً عن الكاشير.</p>}
        {printError && (
          <p className="ps-error" role="alert">
            {printError}
          </p>
        )}
        <iframe
          title="التقرير الختامي"
          className="ps-frame"
          sandbox="allow-same-origin"
          srcDoc={htmlOf(doc, undefined, { guides: true })}
          style={{ inlineSize: frameWidth ?? 302, blockSize: 560 }}
        />
        <div className="modal-actions">
          <PrintActions build={async () => doc} fileName={"تقرير إغلاق الفترة " + number} pdf={pdfBuilt} />
          <Link className="button" to={`/c/${companyId}/pos/sessions/${session.id}`} onClick={onClose}>
            صفحة الفترة
          </Link>
          <button type="button" className="button" onClick={onClose}>
            تم
          </button>
        </div>
      </div>
    </SessionDialog>
  );
}
