// "إشعار للفوترة الوطنية": a credit note is made from its original invoice,
// so that its number and UUID come from the system and the national system
// does not refuse it. Owners and administrators may also write one for an
// invoice issued outside this system (an older system or a till receipt).
import { useRef, useState } from "react";
import { Link, Navigate, useNavigate, useSearchParams } from "react-router";
import { useQueryClient } from "@tanstack/react-query";
import { apiSend } from "../api/client";
import { newId } from "../api/ids";
import { invalidationKeys } from "../api/query-client";
import { companyPath } from "../api/query-string";
import { notify } from "../boot/notices";
import { todayAmman } from "../lib/dates";
import { useCompany } from "../routes/company-context";
import { usePageTitle } from "../routes/page-title";
import { formatMoney } from "../sales/money-format";
import { useCustomerSearch } from "../sales/invoices-api";
import { useJoFotaraLinked } from "./jofotara-api";
import { InvoicePickList } from "./OriginalInvoicePicker";
import {
  checkOutsideForm,
  missingText,
  newOutsideForm,
  newOutsideLine,
  OUTSIDE_RATES,
  OUTSIDE_WARNING_AR,
  outsideBody,
  outsideTotal,
  type OutsideForm,
  type OutsideLine,
} from "./outside-credit-note";
import { JoFotaraProblemPanel } from "./ProblemPanels";
import { classifyJoFotaraError, REJECTED_KEPT_OUTSIDE_AR, type JoFotaraProblem } from "./problems";
import { QrCode, QR_RESULT_PX } from "./QrCode";
import { isOwnerOrAdmin } from "./rules";
import "../accounting/accounting.css";
import "../sales/sales.css";
import "./einvoicing.css";

export interface OutsideAnswer {
  id?: string;
  reference?: string | null;
  jofotara_status?: string | null;
  qr_code?: string | null;
  replayed?: boolean;
}

type Result = { ok: true; answer: OutsideAnswer } | { ok: false; error: unknown; problem: JoFotaraProblem | null; at: number };

const CACHES = ["invoices", "customers", "journal", "accounts"] as const;

function LinesTable({ lines, onChange, registered }: { lines: OutsideLine[]; onChange: (lines: OutsideLine[]) => void; registered: boolean }) {
  const set = (i: number, patch: Partial<OutsideLine>) => onChange(lines.map((l, j) => (j === i ? { ...l, ...patch } : l)));
  return (
    <>
      <table className="acc-table einv-cn-lines">
        <thead>
          <tr>
            <th>الوصف</th>
            <th>الكمية</th>
            <th>السعر قبل الضريبة</th>
            <th>الضريبة %</th>
            <th />
          </tr>
        </thead>
        <tbody>
          {lines.map((l, i) => (
            <tr key={l.key}>
              <td>
                <input aria-label={`وصف البند ${i + 1}`} value={l.description} onChange={(e) => set(i, { description: e.target.value })} />
              </td>
              <td>
                <input aria-label={`الكمية البند ${i + 1}`} inputMode="decimal" dir="ltr" value={l.quantity} onChange={(e) => set(i, { quantity: e.target.value })} />
              </td>
              <td>
                <input aria-label={`السعر البند ${i + 1}`} inputMode="decimal" dir="ltr" value={l.price} onChange={(e) => set(i, { price: e.target.value })} />
              </td>
              <td>
                <select aria-label={`نسبة الضريبة البند ${i + 1}`} value={l.rate} onChange={(e) => set(i, { rate: Number(e.target.value) })}>
                  {OUTSIDE_RATES.map((r) => (
                    <option key={r} value={r}>
                      {r}%
                    </option>
                  ))}
                </select>
              </td>
              <td>
                <button type="button" className="icon-button" aria-label={`حذف البند ${i + 1}`} disabled={lines.length <= 1} onClick={() => onChange(lines.filter((_, j) => j !== i))}>
                  ×
                </button>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      <button type="button" className="button" onClick={() => onChange([...lines, newOutsideLine(newId(), registered)])}>
        إضافة بند
      </button>
    </>
  );
}

function OutsideCreditNoteForm({ companyId, registered, linked, settingsLink }: { companyId: string; registered: boolean; linked: boolean; settingsLink: string | null }) {
  const today = todayAmman();
  const qc = useQueryClient();
  const [formId] = useState(() => newId());
  const [form, setForm] = useState<OutsideForm>(() => newOutsideForm(today, newId(), registered));
  const [tried, setTried] = useState(false);
  const [result, setResult] = useState<Result | null>(null);
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const customers = useCustomerSearch(companyId, "", true);
  const set = <K extends keyof OutsideForm>(k: K, value: OutsideForm[K]) => setForm((f) => ({ ...f, [k]: value }));
  const check = checkOutsideForm(form, today);
  const shownErrors = tried ? check.errors : {};
  const locked = result !== null && (result.ok || result.problem?.kind === "rejected" || result.problem?.kind === "unknown");
  const total = outsideTotal(form.lines);

  const send = async () => {
    setTried(true);
    if (running.current || locked) return;
    if (check.missing.length > 0 || Object.keys(check.errors).length > 0) return;
    running.current = true;
    setBusy(true);
    try {
      const answer = await apiSend<OutsideAnswer>("POST", companyPath(companyId, "credit-notes/jofotara"), outsideBody(form, formId));
      setResult({ ok: true, answer: answer ?? {} });
      notify(answer?.replayed ? "هذا الإشعار أُرسل من قبل — لم يُرسل شيء جديد" : "أُرسل الإشعار الدائن للفوترة الوطنية", answer?.replayed ? "info" : "success");
      await Promise.all(invalidationKeys(CACHES, companyId).map((queryKey) => qc.invalidateQueries({ queryKey })));
    } catch (error) {
      const problem = classifyJoFotaraError(error);
      setResult({ ok: false, error, problem, at: Date.now() });
      if (problem && (problem.kind === "rejected" || problem.kind === "unknown" || problem.kind === "busy")) {
        await Promise.all(invalidationKeys(CACHES, companyId).map((queryKey) => qc.invalidateQueries({ queryKey })));
      }
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  const err = (k: keyof typeof shownErrors) =>
    shownErrors[k] ? (
      <span className="field-error" role="alert">
        {shownErrors[k]}
      </span>
    ) : null;

  return (
    <form
      aria-label="إشعار لفاتورة من خارج النظام"
      onSubmit={(e) => {
        e.preventDefault();
        void send();
      }}
    >
      <p className="einv-panel einv-panel-wait" role="note">
        {OUTSIDE_WARNING_AR}
      </p>
      <fieldset disabled={locked || busy}>
        <label>
          نوع الفاتورة الأصلية
          <select value={form.noteType} onChange={(e) => set("noteType", e.target.value as OutsideForm["noteType"])}>
            <option value="invoice">فاتورة</option>
            <option value="pos">إيصال كاشير</option>
          </select>
        </label>
        <label>
          رقم الفاتورة الأصلية
          <input dir="ltr" value={form.reference} onChange={(e) => set("reference", e.target.value)} aria-invalid={!!shownErrors.reference} />
        </label>
        {err("reference")}
        <label>
          معرّف الفاتورة الأصلية (UUID)
          <input dir="ltr" value={form.uuid} placeholder="xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" onChange={(e) => set("uuid", e.target.value)} aria-invalid={!!shownErrors.uuid} />
        </label>
        {err("uuid")}
        <label>
          إجمالي الفاتورة الأصلية (اختياري)
          <input dir="ltr" inputMode="decimal" value={form.originalTotal} onChange={(e) => set("originalTotal", e.target.value)} />
          <span className="acc-muted">إن تُرك فارغاً يُستخدم إجمالي الإشعار.</span>
        </label>
        {err("originalTotal")}
        <label>
          تاريخ الإشعار
          <input type="date" value={form.issueDate} max={today} onChange={(e) => set("issueDate", e.target.value)} />
        </label>
        {err("issueDate")}
        <fieldset>
          <legend>ترقيم الإشعار</legend>
          <label className="einv-check">
            <input type="radio" name="ref-mode" checked={form.refMode === "auto"} onChange={() => set("refMode", "auto")} />
            تلقائي
          </label>
          <label className="einv-check">
            <input type="radio" name="ref-mode" checked={form.refMode === "manual"} onChange={() => set("refMode", "manual")} />
            يدوي
          </label>
          {form.refMode === "auto" ? (
            <p className="acc-muted">يأخذ الإشعار الرقم التالي من ترقيم الإشعارات الدائنة عند الإرسال.</p>
          ) : (
            <>
              <label>
                رقم الإشعار
                <input dir="ltr" value={form.manualRef} onChange={(e) => set("manualRef", e.target.value)} />
              </label>
              {err("manualRef")}
            </>
          )}
        </fieldset>
        <label>
          العميل
          <select value={form.customerId} onChange={(e) => set("customerId", e.target.value)}>
            <option value="">— اكتب اسم العميل —</option>
            {(customers.data ?? []).map((c) => (
              <option key={c.id} value={c.id}>
                {c.name}
              </option>
            ))}
          </select>
        </label>
        {err("customer")}
        {form.customerId === "" && (
          <>
            <label>
              اسم العميل
              <input value={form.customerName} onChange={(e) => set("customerName", e.target.value)} />
            </label>
            <label>
              الرقم الضريبي للعميل (اختياري)
              <input dir="ltr" value={form.customerTax} onChange={(e) => set("customerTax", e.target.value)} />
            </label>
          </>
        )}
        <LinesTable lines={form.lines} registered={registered} onChange={(lines) => set("lines", lines)} />
        {err("lines")}
        <p>
          قيمة الإشعار شاملة الضريبة: <bdi className="num">{formatMoney(total)}</bdi> د.أ
        </p>
        <label className="einv-check">
          <input type="checkbox" checked={form.post} onChange={(e) => set("post", e.target.checked)} />
          تسجيل الإشعار في القيود (مردودات المبيعات وضريبة المخرجات مقابل ذمة العميل)
        </label>
        <p className="acc-muted">يُسجَّل في القيود حتى لو لم تكن الفاتورة الأصلية في دفاتر هذه الشركة.</p>
        {!form.post && (
          <>
            <label>
              سبب عدم التسجيل في القيود
              <textarea value={form.noPostReason} maxLength={500} onChange={(e) => set("noPostReason", e.target.value)} />
              <span className="acc-muted">يُحفظ السبب في سجل النشاط.</span>
            </label>
            {err("noPostReason")}
          </>
        )}
      </fieldset>
      {tried && missingText(check.missing) && (
        <p className="inv-blockers" role="alert">
          {missingText(check.missing)}
        </p>
      )}
      {!linked && <p className="inv-blockers">شركتك غير مربوطة بجوفوترة — اربطها من إعدادات JoFotara قبل إرسال الإشعار.</p>}
      {result && !result.ok && <JoFotaraProblemPanel problem={result.problem} error={result.error} at={result.at} settingsLink={settingsLink} keptText={REJECTED_KEPT_OUTSIDE_AR} />}
      {result?.ok && (
        <section className="acc-card einv-card" aria-label="نتيجة الإرسال">
          <h2>{result.answer.jofotara_status === "approved" ? "قبلت الفوترة الوطنية الإشعار الدائن" : "أُرسل الإشعار الدائن للفوترة الوطنية (قيد المعالجة)"}</h2>
          {result.answer.reference && (
            <p>
              رقم الإشعار: <bdi className="num">{result.answer.reference}</bdi>
            </p>
          )}
          <QrCode text={result.answer.qr_code} size={QR_RESULT_PX} />
          {result.answer.replayed && <p className="acc-muted">أُرسل هذا الإشعار من قبل بالطلب نفسه — لم يُرسل شيء جديد الآن.</p>}
        </section>
      )}
      <div className="inv-actions">
        {!locked && (
          <button type="submit" className="button primary" disabled={busy || !linked}>
            إرسال للفوترة الوطنية
          </button>
        )}
        {locked && (
          <Link className="button" to={`/c/${companyId}/invoices/${result?.ok && result.answer.id ? result.answer.id : formId}`}>
            افتح الإشعار المحفوظ
          </Link>
        )}
      </div>
      <p className="acc-muted">لا يُسجَّل الإشعار الدائن هنا إلا بعد أن تقبله الفوترة الوطنية (JoFotara).</p>
    </form>
  );
}

export function JoFotaraCreditNotePage() {
  const ctx = useCompany();
  const { companyId } = ctx;
  const [params] = useSearchParams();
  const navigate = useNavigate();
  usePageTitle({ header: "إشعار للفوترة الوطنية", section: "الإشعارات الدائنة" });
  const linkedQ = useJoFotaraLinked(companyId);
  const mayOutside = isOwnerOrAdmin(ctx.company.role);
  const [mode, setMode] = useState<"system" | "outside">("system");
  const direct = params.get("invoice");
  if (direct) return <Navigate to={`/c/${companyId}/invoices/${encodeURIComponent(direct)}/credit-note`} replace />;
  const linked = linkedQ.data?.linked === true;
  return (
    <section className="acc-page einv-cn">
      <h1>إشعار للفوترة الوطنية</h1>
      <p>
        يُنشأ الإشعار الدائن من فاتورته الأصلية، فيأخذ رقمه ومعرّفه (UUID) من النظام ولا ترفضه الفوترة الوطنية (JoFotara). اختر الفاتورة الأصلية لتفتح نموذج
        الإشعار عليها.
      </p>
      {mayOutside && (
        <div role="radiogroup" aria-label="الفاتورة الأصلية" className="inv-actions">
          <label className="einv-check">
            <input type="radio" name="cn-mode" checked={mode === "system"} onChange={() => setMode("system")} />
            فاتورة من هذا النظام
          </label>
          <label className="einv-check">
            <input type="radio" name="cn-mode" checked={mode === "outside"} onChange={() => setMode("outside")} />
            فاتورة من خارج النظام
          </label>
        </div>
      )}
      {mode === "outside" && mayOutside ? (
        linkedQ.isPending ? (
          <div aria-busy="true" />
        ) : (
          <OutsideCreditNoteForm
            companyId={companyId}
            registered={linkedQ.data?.registered !== false}
            linked={linked}
            settingsLink={ctx.can("settings.jofotara") ? `/c/${companyId}/settings/jofotara` : null}
          />
        )
      ) : (
        <InvoicePickList
          companyId={companyId}
          customerId={null}
          excludeId={null}
          linked={linked}
          busy={false}
          onPick={(row) => navigate(`/c/${companyId}/invoices/${row.id}/credit-note`)}
        />
      )}
    </section>
  );
}

export default JoFotaraCreditNotePage;
