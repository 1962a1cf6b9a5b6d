// Settings section "ربط JoFotara": the company's link to the national
// e-invoicing system. The secret key is typed, sent once and never shown
// again; saving sends no document.
import { useEffect, useState } from "react";
import { LoadError, WriteError } from "../api/ErrorDisplays";
import { saved } from "../api/notify";
import { formatDateTime } from "../lib/dates";
import { useCompany } from "../routes/company-context";
import { usePageTitle } from "../routes/page-title";
import { useLinkSettings, useSaveLinkSettings } from "./jofotara-api";
import {
  ENVIRONMENT_LABELS_AR,
  formFromSettings,
  isDirty,
  linkBody,
  linkStateText,
  saveBlocker,
  secretPlaceholder,
  secretStateText,
  type JoFotaraEnvironment,
  type LinkForm,
  type LinkSettings,
} from "./link-settings";
import "./einvoicing.css";

export const SETTINGS_OWNER_ONLY_AR = "هذا القسم للمالك والمدير";

function StatePanel({ s }: { s: LinkSettings | undefined }) {
  return (
    <aside className="acc-card" aria-label="حالة الربط">
      <h2>حالة الربط</h2>
      <p>
        <strong>{linkStateText(s)}</strong>
      </p>
      <dl>
        <dt>رمز العميل</dt>
        <dd>
          <bdi className="num">{s?.client_id || "—"}</bdi>
        </dd>
        <dt>المفتاح السري</dt>
        <dd>{secretStateText(s)}</dd>
        <dt>آخر تحديث</dt>
        <dd className="num">{s?.updated_at ? formatDateTime(s.updated_at) : "—"}</dd>
      </dl>
    </aside>
  );
}

function LinkSettingsForm({ settings, companyId }: { settings: LinkSettings; companyId: string }) {
  const save = useSaveLinkSettings(companyId);
  const [form, setForm] = useState<LinkForm>(() => formFromSettings(settings));
  const [reveal, setReveal] = useState(false);
  const [busy, setBusy] = useState(false);
  const [tried, setTried] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const [shown, setShown] = useState<LinkSettings>(settings);
  const set = <K extends keyof LinkForm>(k: K, value: LinkForm[K]) => setForm((f) => ({ ...f, [k]: value }));
  // The secret can be revealed only while a new one is being typed.
  useEffect(() => {
    if (form.secret === "") setReveal(false);
  }, [form.secret]);
  const dirty = isDirty(form, shown);
  const blocker = saveBlocker(form, shown);

  const submit = async () => {
    setTried(true);
    if (busy || !dirty || blocker) return;
    setBusy(true);
    setError(null);
    try {
      const out = await save(linkBody(form));
      const next = out ?? shown;
      setShown(next);
      setForm(formFromSettings(next));
      setTried(false);
      saved("تم الحفظ بنجاح");
    } catch (e) {
      setError(e);
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="einv-settings">
      <form
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
        aria-label="إعدادات الربط"
      >
        <label>
          البيئة
          <select value={form.environment} onChange={(e) => set("environment", e.target.value as JoFotaraEnvironment)}>
            {(Object.keys(ENVIRONMENT_LABELS_AR) as JoFotaraEnvironment[]).map((k) => (
              <option key={k} value={k}>
                {ENVIRONMENT_LABELS_AR[k]}
              </option>
            ))}
          </select>
        </label>
        <label>
          رمز العميل (Client ID)
          <input dir="ltr" value={form.clientId} autoComplete="off" onChange={(e) => set("clientId", e.target.value)} />
        </label>
        <label htmlFor="einv-secret">المفتاح السري (Secret Key)</label>
        <div className="einv-secret">
          <input
            id="einv-secret"
            dir="ltr"
            type={reveal && form.secret !== "" ? "text" : "password"}
            value={form.secret}
            autoComplete="new-password"
            placeholder={secretPlaceholder(shown)}
            aria-describedby="einv-secret-hint"
            onChange={(e) => set("secret", e.target.value)}
          />
          <button type="button" className="button" disabled={form.secret === ""} aria-pressed={reveal} onClick={() => setReveal((r) => !r)}>
            {reveal ? "إخفاء" : "إظهار"}
          </button>
        </div>
        <p id="einv-secret-hint" className="acc-muted">
          المفتاح المحفوظ لا يُعرض أبداً؛ اكتب مفتاحاً جديداً فقط إن أردت استبداله.
        </p>
        <label>
          تسلسل مصدر الدخل (اختياري)
          <input dir="ltr" value={form.incomeSource} onChange={(e) => set("incomeSource", e.target.value)} />
        </label>
        {dirty && <p className="acc-muted">تغييرات غير محفوظة</p>}
        {blocker && (tried || form.environment !== formFromSettings(shown).environment) && (
          <p className="field-error" role="alert">
            {blocker}
          </p>
        )}
        <WriteError error={error} />
        <div className="inv-actions">
          <button type="submit" className="button primary" disabled={!dirty || busy || !!blocker}>
            حفظ إعدادات الربط
          </button>
        </div>
      </form>
      <StatePanel s={shown} />
    </div>
  );
}

export function EInvoicingSettingsPage() {
  const ctx = useCompany();
  const allowed = ctx.can("settings.jofotara");
  usePageTitle({ header: "ربط JoFotara", section: "الإعدادات" });
  const q = useLinkSettings(ctx.companyId, allowed);
  if (!allowed) {
    return (
      <section className="acc-page">
        <h1>ربط JoFotara</h1>
        <p>{SETTINGS_OWNER_ONLY_AR}</p>
      </section>
    );
  }
  return (
    <section className="acc-page">
      <h1>ربط JoFotara</h1>
      <p className="acc-muted">اربط الشركة بنظام الفوترة الوطنية (جوفوترة) حتى تُرسل الفواتير والإشعارات عند إصدارها وتعود برمز QR.</p>
      {q.isError ? (
        <LoadError error={q.error} onRetry={() => void q.refetch()} />
      ) : !q.data ? (
        <div aria-busy="true" />
      ) : (
        <LinkSettingsForm key={ctx.companyId} settings={q.data} companyId={ctx.companyId} />
      )}
    </section>
  );
}

export default EInvoicingSettingsPage;
