// One till session: its figures, cash control, accounts, summary entries,
// pending days and receipts; posting pending days and the recount.
import { useRef, useState } from "react";
import { Link, useParams, useSearchParams } from "react-router";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { isApiError, isUncertainWrite } from "../../api/errors";
import { LoadError, WriteError } from "../../api/ErrorDisplays";
import { newId } from "../../api/ids";
import { invalidationKeys } from "../../api/query-client";
import { formatDate, formatDateTime, todayAmman } from "../../lib/dates";
import { formatMoney } from "../../sales/money-format";
import { useCompany } from "../../routes/company-context";
import { usePageTitle } from "../../routes/page-title";
import { RecordNotFound } from "../../routes/pages/RecordNotFound";
import { toast } from "../../routes/toasts";
import { ChipView, DifferenceCell } from "./PosSessionsList";
import { parseAmount } from "./OpenSessionDialog";
import { SessionDialog } from "./SessionDialog";
import { getLedger, getSession, listTransactions, postPending, recountSession, SESSION_WRITE_INVALIDATES, PAYMENT_LABELS, type PostPendingAnswer, type RecountAnswer } from "./sessions-api";
import { addDays } from "../../lib/dates";
import {
  expectedCash,
  MODE_NAMES,
  mayPostPending,
  mayRecount,
  offersPostPending,
  postingChip,
  POSTING_KINDS,
  sessionLabel,
  type PosSession,
  type SessionLedger,
} from "./session-model";
import "./sessions.css";

const money = (v: number | null | undefined) => <bdi dir="ltr">{v === null || v === undefined ? "—" : formatMoney(v)}</bdi>;

export function postPendingText(a: PostPendingAnswer): string {
  if (a.already_saved) return "سبق ترحيل هذا الطلب، لم يتغيّر شيء";
  if (a.entries.length === 1) return "رُحّل الملخص — القيد " + (a.entries[0].entry_number ?? "");
  if (a.entries.length > 1) return "رُحّل " + a.entries.length + " قيود ملخص";
  return a.failed.length ? "لم يُرحَّل شيء" : "لا أيام بانتظار الترحيل";
}

function usePageData(companyId: string, id: string) {
  const session = useQuery({ queryKey: ["pos", companyId, "pos/sessions", id], queryFn: ({ signal }) => getSession(companyId, id, signal) });
  const ledger = useQuery({ queryKey: ["pos", companyId, "pos/sessions", id, "ledger"], queryFn: ({ signal }) => getLedger(companyId, id, signal) });
  return { session, ledger };
}

export function PosSessionPage() {
  const ctx = useCompany();
  const { companyId } = ctx;
  const { id = "" } = useParams();
  const [params, setParams] = useSearchParams();
  const { session, ledger } = usePageData(companyId, id);
  const [dialog, setDialog] = useState<"post" | "recount" | null>(null);
  const s = session.data;
  usePageTitle({ header: s ? "فترة الكاشير " + sessionLabel(s) : "فترة الكاشير" });
  const rpage = Math.max(1, Number(params.get("rpage")) || 1);
  const receipts = useQuery({
    queryKey: ["pos", companyId, "pos/transactions", { session_id: id, rpage }],
    queryFn: ({ signal }) => listTransactions(companyId, { session_id: id, page: rpage, page_size: 20 }, signal),
    enabled: !!s,
  });
  if (session.isError) {
    if (isApiError(session.error) && session.error.status === 404) return <RecordNotFound backTo="/pos/sessions" backLabel="كل الفترات" />;
    return <LoadError error={session.error} onRetry={() => void session.refetch()} />;
  }
  if (!s) return <p aria-busy="true">…</p>;
  const l = ledger.data;
  const who = { role: ctx.company.role, can: ctx.can };
  const today = todayAmman();
  const link = (to: string) => `/c/${companyId}${to}`;
  const summary = s.posting_mode === "session";
  const mode = MODE_NAMES[s.posting_mode];
  const offersPost = !!l && offersPostPending(s, l, today, mayPostPending(who));
  const offersRecount = s.status === "closed" && summary && mayRecount(who);
  const diffAccount = l && s.difference ? (s.difference < 0 ? l.shortage_account_code : l.overage_account_code) : null;
  const rows = (receipts.data?.rows ?? receipts.data?.data ?? []) as NonNullable<NonNullable<typeof receipts.data>["rows"]>;
  const total = (receipts.data as { total?: number } | undefined)?.total ?? 0;

  return (
    <main className="ps-page">
      <header className="ps-head">
        <div>
          <h1>{"فترة الكاشير " + sessionLabel(s)}</h1>
          <div className="ps-row">
            <span className="ps-chip">{s.status === "open" ? "مفتوحة" : "مغلقة"}</span>
            <span className="ps-chip" title={mode?.note}>
              {mode?.name}
            </span>
            <ChipView chip={postingChip(s.posting_mode, l ?? s.ledger)} />
          </div>
          <p className="ps-muted">
            {s.cashier_name} · {s.terminal_name} · {formatDateTime(s.opened_at)}
            {s.closed_at && " – " + formatDateTime(s.closed_at)}
          </p>
        </div>
        <div className="ps-row">
          {offersPost && (
            <button type="button" className="button primary" onClick={() => setDialog("post")}>
              {s.status === "closed" ? "ترحيل المعلّق" : "ترحيل الأيام المنتهية"}
            </button>
          )}
          {offersRecount && (
            <button type="button" className="button" onClick={() => setDialog("recount")}>
              جرد تصحيحي
            </button>
          )}
        </div>
      </header>
      {l?.status === "blocked" && summary && (
        <div className="ps-note ps-note-danger" role="alert">
          <strong>ترحيل ملخص هذه الفترة متوقف</strong>
          <p>{l.blocked_reason || "تعذّر ترحيل ملخص الفترة"}</p>
          <p>{l.blocked_code === "PERIOD_LOCKED" ? "اختر تاريخ ترحيل بعد الفترة المقفلة من «ترحيل المعلّق»." : "صحّح السبب ثم اضغط «ترحيل المعلّق»."}</p>
        </div>
      )}
      <div className="ps-cards">
        <section className="ps-card">
          <h2>المبيعات</h2>
          <div>{money(s.total_sales)}</div>
          <p className="ps-muted">{s.transaction_count} عملية بيع</p>
        </section>
        <section className="ps-card">
          <h2>نقداً</h2>
          <div>{money(s.total_cash_in)}</div>
        </section>
        <section className="ps-card">
          <h2>بطاقة · CliQ</h2>
          <div>{money(s.total_card_in + s.total_cliq_in)}</div>
        </section>
        <section className="ps-card">
          <h2>المرتجعات</h2>
          <div>{money(s.total_refunds)}</div>
          <p className="ps-muted">
            {s.refund_count} مرتجع · الضريبة {money(s.refund_tax ?? 0)}
          </p>
        </section>
      </div>
      <section className="ps-section" aria-label="مراقبة النقد">
        <h2>مراقبة النقد</h2>
        <dl className="ps-lines">
          <dt>رصيد البداية</dt>
          <dd>{money(s.opening_balance)}</dd>
          <dt>مبيعات نقدية</dt>
          <dd>{money(s.total_cash_in)}</dd>
          <dt>مرتجعات نقدية</dt>
          <dd>{money(s.cash_refunds)}</dd>
          <dt className="ps-strong">المتوقع في الدرج</dt>
          <dd className="ps-strong">{money(l?.expected_cash ?? expectedCash(s))}</dd>
          <dt>المعدود</dt>
          <dd>{money(s.actual_closing_balance)}</dd>
          <dt>الفرق</dt>
          <dd>
            <DifferenceCell value={s.difference} />
            {diffAccount && <span className="ps-muted"> · {l?.over_short_booked || !summary ? "على" : "يُسجَّل على"} {diffAccount}</span>}
          </dd>
        </dl>
        {!summary && <p className="ps-muted">في وضع «قيد لكل إيصال» لا يُقيَّد فرق العدّ تلقائياً.</p>}
      </section>
      {l && (
        <section className="ps-section" aria-label="الحسابات">
          <h2>الحسابات المثبّتة عند الفتح</h2>
          <dl className="ps-lines">
            <dt>الصندوق</dt>
            <dd>{l.cash_code}</dd>
            <dt>البنك (بطاقة و CliQ)</dt>
            <dd>{l.bank_code}</dd>
            <dt>حساب العجز</dt>
            <dd>{l.shortage_account_code}</dd>
            <dt>حساب الزيادة</dt>
            <dd>{l.overage_account_code}</dd>
          </dl>
        </section>
      )}
      {l && summary && <Postings companyId={companyId} session={s} ledger={l} today={today} />}
      {l && s.status === "closed" && l.status === "posted" && l.receipts_without_entry > 0 && (
        <p className="ps-note">{l.receipts_without_entry + " إيصال بلا قيد — راجع تقرير «مستندات بلا قيد»."}</p>
      )}
      <section className="ps-section" aria-label="إيصالات الفترة">
        <div className="ps-row">
          <h2>إيصالات الفترة</h2>
          <Link to={link("/pos/transactions?session=" + s.id)}>في سجل العمليات</Link>
        </div>
        <table className="ps-table">
          <thead>
            <tr>
              <th>الإيصال</th>
              <th>النوع</th>
              <th>الدفع</th>
              <th>الإجمالي</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((t) => (
              <tr key={t.id}>
                <td>
                  <Link to={link("/pos/transactions/" + t.id)}>{t.receipt_number}</Link>
                  <div className="ps-muted">{formatDateTime(t.created_at)}</div>
                </td>
                <td>{t.transaction_type === "refund" ? "مرتجع" : "بيع"}</td>
                <td>{PAYMENT_LABELS[t.payment_method] ?? t.payment_method}</td>
                <td className={t.total < 0 ? "ps-danger" : undefined}>{money(t.total)}</td>
              </tr>
            ))}
          </tbody>
        </table>
        {total > 20 && (
          <div className="ps-row">
            <button type="button" className="button" disabled={rpage <= 1} onClick={() => setParams({ rpage: String(rpage - 1) })}>
              السابق
            </button>
            <span>
              {rpage} / {Math.ceil(total / 20)}
            </span>
            <button type="button" className="button" disabled={rpage >= Math.ceil(total / 20)} onClick={() => setParams({ rpage: String(rpage + 1) })}>
              التالي
            </button>
          </div>
        )}
      </section>
      {dialog === "post" && l && <PostPendingDialog companyId={companyId} session={s} ledger={l} today={today} onClose={() => setDialog(null)} />}
      {dialog === "recount" && <RecountDialog companyId={companyId} session={s} onClose={() => setDialog(null)} />}
    </main>
  );
}

function Postings({ companyId, session, ledger, today }: { companyId: string; session: PosSession; ledger: SessionLedger; today: string }) {
  return (
    <>
      <section className="ps-section" aria-label="قيود الملخص">
        <h2>قيود الملخص</h2>
        {ledger.postings.length === 0 ? (
          <p className="ps-muted">لا قيود ملخص بعد.</p>
        ) : (
          <ul>
            {ledger.postings.map((p) => (
              <li key={p.posting_id}>
                {POSTING_KINDS[p.kind] ?? p.kind} · {formatDate(p.business_day)}
                {p.kind !== "recount" && " · " + p.receipts_count + " إيصال"} · <bdi dir="ltr">{p.source_ref}</bdi>
                {p.entry_date !== p.business_day && " · بتاريخ " + formatDate(p.entry_date)}
                {p.kind !== "recount" && (p.reconciled ? " · مطابق للإيصالات" : " · غير مطابق")} ·{" "}
                <Link to={`/c/${companyId}/journal/${p.journal_entry_id}`}>القيد {p.entry_number}</Link>
              </li>
            ))}
          </ul>
        )}
      </section>
      {ledger.days.length > 0 && (
        <section className="ps-section" aria-label="بانتظار الترحيل">
          <h2>بانتظار الترحيل</h2>
          <ul>
            {ledger.days.map((d) => (
              <li key={d.business_day}>
                {formatDate(d.business_day)}
                {session.status === "open" && d.business_day === today && " · اليوم"} · {d.pending} إيصال
              </li>
            ))}
          </ul>
          {session.status === "open" && <p className="ps-muted">مبيعات اليوم تُرحَّل عند إغلاق الفترة؛ الأيام المنتهية يمكن ترحيلها الآن.</p>}
        </section>
      )}
    </>
  );
}

async function refresh(qc: ReturnType<typeof useQueryClient>, companyId: string) {
  await Promise.all(invalidationKeys(SESSION_WRITE_INVALIDATES, companyId).map((queryKey) => qc.invalidateQueries({ queryKey })));
}

function PostPendingDialog({ companyId, session, ledger, today, onClose }: { companyId: string; session: PosSession; ledger: SessionLedger; today: string; onClose: () => void }) {
  const qc = useQueryClient();
  const [askDate, setAskDate] = useState(ledger.blocked_code === "PERIOD_LOCKED");
  const [postOn, setPostOn] = useState(today);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const [answer, setAnswer] = useState<PostPendingAnswer | null>(null);
  const id = useRef(newId());
  const open = session.status === "open";
  const badDate = askDate && (!postOn || postOn > today);
  const send = async () => {
    if (busy || badDate) return;
    setBusy(true);
    setError(null);
    try {
      const a = await postPending(companyId, session.id, {
        request_id: id.current,
        ...(open ? { through: addDays(today, -1) } : {}),
        ...(askDate ? { post_on: postOn } : {}),
      });
      id.current = newId();
      setAnswer(a);
      if (a.failed.some((f) => f.code === "PERIOD_LOCKED")) setAskDate(true);
      if (a.entries.length || a.already_saved) toast.success(postPendingText(a));
      await refresh(qc, companyId);
    } catch (e) {
      if (!isUncertainWrite(e)) id.current = newId();
      setError(e);
    } finally {
      setBusy(false);
    }
  };
  return (
    <SessionDialog title={open ? "ترحيل الأيام المنتهية" : "ترحيل المعلّق"} subtitle={open ? "تُرحَّل الأيام التي انتهت؛ مبيعات اليوم تبقى حتى إغلاق الفترة." : undefined} onClose={onClose}>
      <div className="ps-form">
        <ul>
          {ledger.days
            .filter((d) => !open || d.business_day < today)
            .map((d) => (
              <li key={d.business_day}>
                {formatDate(d.business_day)} · {d.pending} إيصال
              </li>
            ))}
          {ledger.over_short_pending && <li>فرق العدّ عند الإغلاق</li>}
        </ul>
        {askDate ? (
          <label>
            تاريخ الترحيل (لفترة مقفلة)
            <input type="date" value={postOn} max={today} onChange={(e) => setPostOn(e.target.value)} aria-invalid={badDate} />
          </label>
        ) : (
          <button type="button" className="link-button" onClick={() => setAskDate(true)}>
            تاريخ ترحيل آخر (لفترة مقفلة)
          </button>
        )}
        {badDate && <p className="ps-error">لا يقبل تاريخاً في المستقبل</p>}
        {answer && (
          <div className="ps-note" role="status">
            <p>{postPendingText(answer)}</p>
            {answer.failed.map((f) => (
              <p key={f.business_day} className="ps-danger">
                {formatDate(f.business_day)}: {f.reason}
              </p>
            ))}
          </div>
        )}
        <WriteError error={error} title="تعذّر الترحيل" onRetry={() => void send()} />
        <div className="modal-actions">
          <button type="button" className="button primary" disabled={busy || badDate} aria-busy={busy} onClick={() => void send()}>
            ترحيل
          </button>
          <button type="button" className="button" onClick={onClose}>
            إغلاق
          </button>
        </div>
      </div>
    </SessionDialog>
  );
}

function RecountDialog({ companyId, session, onClose }: { companyId: string; session: PosSession; onClose: () => void }) {
  const qc = useQueryClient();
  const [amount, setAmount] = useState("");
  const [reason, setReason] = useState("");
  const [touched, setTouched] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const [answer, setAnswer] = useState<RecountAnswer | null>(null);
  const id = useRef(newId());
  const counted = parseAmount(amount);
  const amountError = amount.trim() === "" ? "أدخل المبلغ المعدود" : counted === null ? "أدخل مبلغاً صحيحاً" : null;
  const reasonError = reason.trim().length < 3 ? "اكتب السبب (3 أحرف على الأقل)" : null;
  const send = async () => {
    setTouched(true);
    if (busy || amountError || reasonError || counted === null) return;
    setBusy(true);
    setError(null);
    try {
      const a = await recountSession(companyId, session.id, { request_id: id.current, actual_balance: counted, reason: reason.trim() });
      id.current = newId();
      setAnswer(a);
      toast.success(a.already_saved ? "سبق تسجيل هذا الجرد، لم يتغيّر شيء" : "سُجّل الجرد التصحيحي");
      await refresh(qc, companyId);
    } catch (e) {
      if (!isUncertainWrite(e)) id.current = newId();
      setError(e);
    } finally {
      setBusy(false);
    }
  };
  return (
    <SessionDialog title="جرد تصحيحي" subtitle="لا تُعاد الفترة مفتوحة؛ يُحفظ العدّ الجديد ويُقيَّد فرقه اليوم." onClose={onClose}>
      <form
        className="ps-form"
        onSubmit={(e) => {
          e.preventDefault();
          void send();
        }}
      >
        <label>
          النقد المعدود الآن (د.أ)
          <input inputMode="decimal" dir="ltr" value={amount} onChange={(e) => setAmount(e.target.value)} aria-invalid={touched && !!amountError} data-autofocus />
        </label>
        {touched && amountError && <p className="ps-error">{amountError}</p>}
        <label>
          سبب الجرد
          <textarea value={reason} onChange={(e) => setReason(e.target.value)} aria-invalid={touched && !!reasonError} maxLength={500} />
        </label>
        {touched && reasonError && <p className="ps-error">{reasonError}</p>}
        {answer && (
          <div className="ps-note" role="status">
            <p>
              المعدود الجديد {money(answer.actual_closing_balance)} · الفرق {money(answer.difference)} (كان {money(answer.previous_difference)})
            </p>
            {answer.entry ? (
              <p>
                قيد التسوية: <Link to={`/c/${companyId}/journal/${answer.entry.journal_entry_id}`}>القيد {answer.entry.entry_number}</Link>
              </p>
            ) : answer.pending ? (
              <p>ملخص الإغلاق لم يُرحَّل بعد؛ سيحمل الرقم الجديد عند ترحيله.</p>
            ) : (
              <p>لم يتغيّر الفرق، فلا قيد جديد.</p>
            )}
          </div>
        )}
        <WriteError error={error} title="تعذّر تسجيل الجرد" onRetry={() => void send()} />
        <div className="modal-actions">
          <button type="submit" className="button primary" disabled={busy} aria-busy={busy}>
            تسجيل الجرد
          </button>
          <button type="button" className="button" onClick={onClose}>
            إغلاق
          </button>
        </div>
      </form>
    </SessionDialog>
  );
}
