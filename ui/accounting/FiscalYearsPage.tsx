// Fiscal years: the start month, the closed-through date, every year with its
// status, the closing preview, closing, reopening and the year-end stock adjustment.
import { useMemo, useRef, useState } from "react";
import { newId } from "../api/client";
import { isApiError } from "../api/errors";
import { LoadError, WriteError } from "../api/ErrorDisplays";
import { info, saved } from "../api/notify";
import { NumericInput } from "../lib/NumericInput";
import { formatDate, monthName, MONTH_NAMES_AR, todayAmman } from "../lib/dates";
import { normalizeArabic } from "../lib/search";
import { Amount } from "../sales/Amount";
import { useCompany } from "../routes/company-context";
import { usePageTitle } from "../routes/page-title";
import { FISCAL_WRITES, useBooksWrite, useClosePreview, useFiscalYears } from "./api";
import { Card } from "./Card";
import { Dialog } from "./Dialog";
import { LINE_AMOUNT_FIELD } from "./EntryLines";
import {
  REASON_SHORT_AR,
  YEAR_STATUS_LABELS,
  canClose,
  closeBody,
  confirmCloseText,
  missingAccountsText,
  needsDrawingsTarget,
  netLabel,
  reopenReasonError,
  yearOf,
  type ClosePreview,
  type FiscalYear,
  type FiscalYears,
} from "./fiscal";
import "./accounting.css";

const PENDING_STATE_AR: Readonly<Record<string, string>> = {
  open: "مفتوحة",
  blocked: "متوقفة",
  difference_unposted: "فرق العدّ غير مرحّل",
  count_difference: "فرق العدّ غير مرحّل",
};

export function FiscalYearsPage() {
  const ctx = useCompany();
  const { companyId } = ctx;
  usePageTitle({ header: "السنة المالية والإقفال" });
  const years = useFiscalYears(companyId);
  const [preview, setPreview] = useState<string | null>(null);
  const [dialog, setDialog] = useState<{ kind: "reopen" | "stock"; year: FiscalYear } | null>(null);
  const startMonth = useBooksWrite(companyId, FISCAL_WRITES);

  if (years.isError && !years.data) return <LoadError error={years.error} onRetry={() => void years.refetch()} />;
  if (!years.data) return <div className="screen-placeholder" aria-busy="true" />;
  const y: FiscalYears = years.data;
  const fixed = !!y.closed_through || y.years.some((x) => x.record);

  return (
    <main className="acc-page">
      <header className="acc-head">
        <h1>السنة المالية والإقفال</h1>
      </header>
      <div className="acc-cards">
        <Card label="بداية السنة المالية" note={fixed ? "تُثبَّت بعد أول إقفال" : undefined}>
          {y.can_close && !fixed ? (
            <select
              aria-label="شهر بداية السنة"
              value={y.start_month}
              disabled={startMonth.isPending}
              onChange={(e) =>
                startMonth.mutate({ method: "PUT", path: "fiscal-years/start-month", body: { month: Number(e.target.value) } }, { onSuccess: () => saved("حُفظ شهر البداية") })
              }
            >
              {MONTH_NAMES_AR.map((m, i) => (
                <option key={m} value={i + 1}>
                  {m}
                </option>
              ))}
            </select>
          ) : (
            monthName(y.start_month)
          )}
        </Card>
        <Card label="الدفاتر مقفلة حتى" note="كل التواريخ قبله وفيه لا تقبل مستندات جديدة">
          {y.closed_through ? <bdi className="num">{formatDate(y.closed_through)}</bdi> : "لا شيء مقفل"}
        </Card>
        <Card label="أقدم سنة انتهت ولم تُقفل">{y.closable ? y.closable.label : "السنة الحالية لم تنتهِ بعد"}</Card>
      </div>
      <WriteError error={startMonth.error} />
      <section className="acc-years" aria-label="السنوات المالية">
        {y.years.map((year) => {
          const isClosable = y.closable?.start === year.start;
          return (
            <article key={year.start} className="acc-year" aria-label={year.label}>
              <strong>{year.label}</strong>
              <span className="num">
                {formatDate(year.start)} – {formatDate(year.end)}
              </span>
              <span className={"acc-chip" + (year.status === "closed" ? " acc-chip-muted" : "")}>{YEAR_STATUS_LABELS[year.status] ?? year.status}</span>
              {year.status !== "closed" && (
                <button type="button" className="button" aria-pressed={preview === year.start} onClick={() => setPreview(preview === year.start ? null : year.start)}>
                  معاينة الإقفال
                </button>
              )}
              {isClosable && y.can_close && (
                <button type="button" className="button" onClick={() => setDialog({ kind: "stock", year })}>
                  تسوية المخزون
                </button>
              )}
              {year.status === "closed" && y.can_reopen && ctx.isOwner && (
                <button type="button" className="button" onClick={() => setDialog({ kind: "reopen", year })}>
                  إعادة فتح
                </button>
              )}
              {preview === year.start && (
                <PreviewPanel companyId={companyId} year={year} closable={isClosable && y.can_close} onClosed={() => setPreview(null)} />
              )}
            </article>
          );
        })}
      </section>
      {dialog?.kind === "reopen" && <ReopenDialog companyId={companyId} year={dialog.year} onClose={() => setDialog(null)} />}
      {dialog?.kind === "stock" && <StockDialog companyId={companyId} year={dialog.year} onClose={() => setDialog(null)} />}
    </main>
  );
}

function PreviewPanel({ companyId, year, closable, onClosed }: { companyId: string; year: FiscalYear; closable: boolean; onClosed: () => void }) {
  const q = useClosePreview(companyId, year.start);
  const today = todayAmman();
  const [search, setSearch] = useState("");
  const [confirmed, setConfirmed] = useState(false);
  const [target, setTarget] = useState<"capital" | "retained_earnings" | null>(null);
  const close = useBooksWrite<Record<string, unknown>, { already_saved?: boolean }>(companyId, FISCAL_WRITES);
  const p: ClosePreview | undefined = q.data;
  const lines = useMemo(() => {
    const n = normalizeArabic(search);
    return (p?.lines ?? []).filter((l) => !n || normalizeArabic(l.code + " " + l.name).includes(n));
  }, [p, search]);

  if (q.isError && !p) return <LoadError error={q.error} onRetry={() => void q.refetch()} />;
  if (!p) return <p aria-busy="true">…</p>;
  const net = netLabel(p.net_income);
  const choice = { confirmed, drawingsTarget: target };
  const ready = canClose(p, today, choice);
  const pending = isApiError(close.error) && close.error.reason === "pos_session_pending" ? (close.error.pendingPosSessions ?? []) : null;

  const submit = () => {
    if (close.isPending || !ready) return;
    close.mutate(
      { method: "POST", path: "fiscal-years/close", body: closeBody(year.start, p, choice) },
      {
        onSuccess: (r) => {
          if (r?.already_saved) info("السنة مقفلة بالفعل");
          else saved("أُقفلت السنة " + yearOf(p.end_date));
          onClosed();
        },
        // A refusal because the figures moved since the preview: show the new figures.
        onError: (e) => {
          if (isApiError(e) && e.status === 409) {
            setConfirmed(false);
            void q.refetch();
          }
        },
      },
    );
  };

  return (
    <section className="acc-form" aria-label="معاينة الإقفال" style={{ flexBasis: "100%" }}>
      <p className="acc-muted">ما سيُرحَّل لو أُقفلت السنة الآن — قراءة فقط، لا يُحفظ شيء.</p>
      {!(p.end_date < today) && <p className="acc-note">السنة لم تنتهِ بعد (تنتهي {formatDate(p.end_date)})؛ الأرقام حتى اليوم وقد تتغيّر.</p>}
      {(p.draft_invoices > 0 || p.draft_expenses > 0) && (
        <p className="acc-note" role="note">
          في هذه السنة مسودات ({p.draft_invoices} فاتورة، {p.draft_expenses} مصروف) لن تُقبل بتاريخ داخلها بعد الإقفال — أصدرها أو غيّر تاريخها قبل الإقفال.
        </p>
      )}
      {missingAccountsText(p).map((t) => (
        <p key={t} className="form-error">
          {t}
        </p>
      ))}
      <div className="acc-cards">
        <Card label="إجمالي الإيرادات">
          <Amount value={p.total_revenue} />
        </Card>
        <Card label="إجمالي المصروفات">
          <Amount value={p.total_expense} />
        </Card>
        <Card label={net.label}>
          <Amount value={net.amount} />
        </Card>
      </div>
      <h3>حسابات تُصفَّر بالإقفال</h3>
      <input type="search" aria-label="بحث في الحسابات" value={search} onChange={(e) => setSearch(e.target.value)} />
      <table className="acc-table">
        <tbody>
          {lines.map((l) => (
            <tr key={l.account_id}>
              <td>
                <bdi className="num">{l.code}</bdi> {l.name}
              </td>
              <td>
                <Amount value={l.balance} />
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      {closable && (
        <div className="acc-form">
          {needsDrawingsTarget(p.drawings) && (
            <fieldset>
              <legend>
                تُقفل المسحوبات (3300، <Amount value={p.drawings} />) في
              </legend>
              <label className="check">
                <input type="radio" name="drawings" checked={target === "capital"} onChange={() => setTarget("capital")} /> رأس المال
              </label>
              <label className="check">
                <input type="radio" name="drawings" checked={target === "retained_earnings"} onChange={() => setTarget("retained_earnings")} /> الأرباح المحتجزة
              </label>
            </fieldset>
          )}
          <label className="check">
            <input type="checkbox" checked={confirmed} onChange={(e) => setConfirmed(e.target.checked)} /> {confirmCloseText(p)}
          </label>
          {pending && (
            <div className="form-error" role="alert">
              لا تُقفل السنة قبل ترحيل فترات الكاشير
              <ul>
                {pending.map((s, i) => {
                  const r = (s ?? {}) as Record<string, unknown>;
                  return (
                    <li key={i}>
                      #{String(r.session_number ?? r.number ?? i + 1)} — {PENDING_STATE_AR[String(r.state ?? r.status ?? "")] ?? String(r.state ?? r.status ?? "")}
                    </li>
                  );
                })}
              </ul>
            </div>
          )}
          {!pending && <WriteError error={close.error} />}
          <div className="modal-actions">
            <button type="button" className="button primary" disabled={!ready || close.isPending} aria-busy={close.isPending} onClick={submit}>
              إقفال السنة
            </button>
          </div>
        </div>
      )}
    </section>
  );
}

function ReopenDialog({ companyId, year, onClose }: { companyId: string; year: FiscalYear; onClose: () => void }) {
  const [reason, setReason] = useState("");
  const write = useBooksWrite(companyId, FISCAL_WRITES);
  const problem = reopenReasonError(reason);
  return (
    <Dialog title={"إعادة فتح السنة " + yearOf(year.end)} onClose={onClose}>
      <p>يُعكس قيد الإقفال وتُقبل المستندات بتاريخ داخل السنة من جديد. أقفلها مرة أخرى بعد التصحيح.</p>
      <label className="field">
        <span>السبب</span>
        <textarea value={reason} onChange={(e) => setReason(e.target.value)} placeholder={REASON_SHORT_AR} />
      </label>
      {problem && reason && <span className="field-error">{problem}</span>}
      <WriteError error={write.error} />
      <div className="modal-actions">
        <button
          type="button"
          className="button primary"
          disabled={!!problem || write.isPending}
          aria-busy={write.isPending}
          onClick={() =>
            write.mutate(
              { method: "POST", path: "fiscal-years/reopen", body: { start: year.start, reason: reason.trim() } },
              {
                onSuccess: () => {
                  saved("أُعيد فتح السنة " + yearOf(year.end));
                  onClose();
                },
              },
            )
          }
        >
          إعادة فتح
        </button>
        <button type="button" className="button" onClick={onClose}>
          إلغاء
        </button>
      </div>
    </Dialog>
  );
}

function StockDialog({ companyId, year, onClose }: { companyId: string; year: FiscalYear; onClose: () => void }) {
  const [value, setValue] = useState<number | null>(null);
  const id = useRef(newId());
  const write = useBooksWrite<Record<string, unknown>, { ending_value: number; book_value: number; diff: number; entry_id?: string | null }>(companyId, [
    ...FISCAL_WRITES,
    "inventory",
  ]);
  const r = write.data;
  return (
    <Dialog title={"تسوية المخزون — " + year.label} onClose={onClose}>
      <p>أدخل قيمة المخزون المعدود في آخر يوم من السنة ({formatDate(year.end)})؛ يُقيَّد الفرق عن الدفاتر بذلك التاريخ.</p>
      {r ? (
        <dl className="acc-meta">
          <dt>القيمة المعدودة</dt>
          <dd>
            <Amount value={r.ending_value} />
          </dd>
          <dt>في الدفاتر</dt>
          <dd>
            <Amount value={r.book_value} />
          </dd>
          <dt>الفرق المقيَّد</dt>
          <dd>
            <Amount value={r.diff} />
          </dd>
        </dl>
      ) : (
        <label className="field">
          <span>القيمة المعدودة</span>
          <NumericInput field={LINE_AMOUNT_FIELD} value={value} onValueChange={setValue} />
        </label>
      )}
      <WriteError error={write.error} />
      <div className="modal-actions">
        {!r && (
          <button
            type="button"
            className="button primary"
            disabled={value === null || write.isPending}
            aria-busy={write.isPending}
            onClick={() =>
              write.mutate(
                { method: "POST", path: "fiscal-years/inventory-adjustment", body: { id: id.current, start: year.start, mode: "total", ending_value: value } },
                { onSuccess: () => saved("قُيّدت تسوية المخزون") },
              )
            }
          >
            تسجيل التسوية
          </button>
        )}
        <button type="button" className="button" onClick={onClose}>
          إغلاق
        </button>
      </div>
    </Dialog>
  );
}

export default FiscalYearsPage;
