// Settings section "إعدادات الضريبة": registration, the default rate, the VAT
// return group and the stock and balance switches that invoices obey. The tax
// number and the fiscal year start are shown here and set elsewhere.
import { useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { apiGet, apiSend } from "../api/client";
import { LoadError, WriteError } from "../api/ErrorDisplays";
import { saved } from "../api/notify";
import { invalidationKeys } from "../api/query-client";
import { companyPath } from "../api/query-string";
import { monthName } from "../lib/dates";
import { useCompany } from "../routes/company-context";
import { usePageTitle } from "../routes/page-title";
import { COMPANY_DEFAULT_RATES, DEFAULT_TAX_RATE } from "./tax-rate";
import { VAT_GROUP_LABELS_AR, type VatPeriodGroup } from "./vat-period";

export interface CompanyTaxSettings {
  is_sales_tax_registered: boolean;
  input_vat_recoverable: boolean;
  default_tax_rate: number;
  vat_period_group: VatPeriodGroup;
  allow_negative_stock: boolean;
  use_warehouse_in_sales: boolean;
  block_negative_balance: boolean;
  tax_number?: string | null;
  fiscal_year_start_month?: number | null;
}

type Editable = Omit<CompanyTaxSettings, "tax_number" | "fiscal_year_start_month">;

/** Caches that read these settings: the settings themselves, the reports and the editor's screen. */
export const TAX_SETTINGS_WRITES = ["settings", "reports", "invoice-form"] as const;
export const TAX_SAVED_AR = "حُفظت إعدادات الضريبة";
export const REGISTRATION_HINT_AR = "يؤثر على الفواتير الجديدة فقط. الفواتير الصادرة تبقى كما هي.";

const taxKey = (c: string) => ["settings", c, "settings/tax", {}] as const;

function editable(s: CompanyTaxSettings): Editable {
  return {
    is_sales_tax_registered: s.is_sales_tax_registered !== false,
    input_vat_recoverable: s.input_vat_recoverable !== false,
    default_tax_rate: Number(s.default_tax_rate) || 0,
    vat_period_group: s.vat_period_group === "even" ? "even" : "odd",
    allow_negative_stock: s.allow_negative_stock === true,
    use_warehouse_in_sales: s.use_warehouse_in_sales === true,
    block_negative_balance: s.block_negative_balance === true,
  };
}

/**
 * The default rate when registration is switched: off is 0; on brings back the
 * rate held before it was turned off, or 16 when that was 0.
 */
export function rateOnRegistration(registered: boolean, previousRate: number): number {
  if (!registered) return 0;
  return previousRate > 0 ? previousRate : DEFAULT_TAX_RATE;
}

const SWITCHES: ReadonlyArray<{ key: "input_vat_recoverable" | "allow_negative_stock" | "use_warehouse_in_sales" | "block_negative_balance"; label: string }> = [
  { key: "input_vat_recoverable", label: "ضريبة المشتريات قابلة للاسترداد" },
  { key: "use_warehouse_in_sales", label: "استخدام المستودعات في المبيعات" },
  { key: "allow_negative_stock", label: "السماح بالبيع عند نفاد المخزون (رصيد سالب)" },
  { key: "block_negative_balance", label: "منع الرصيد السالب في الصناديق والبنوك" },
];

function TaxSettingsForm({ settings, companyId, canEdit }: { settings: CompanyTaxSettings; companyId: string; canEdit: boolean }) {
  const qc = useQueryClient();
  const [shown, setShown] = useState(settings);
  const [form, setForm] = useState<Editable>(() => editable(settings));
  // The rate to bring back when registration is turned on again.
  const [heldRate, setHeldRate] = useState(() => editable(settings).default_tax_rate);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const dirty = JSON.stringify(form) !== JSON.stringify(editable(shown));
  const rates: number[] = [...COMPANY_DEFAULT_RATES];
  if (!rates.includes(form.default_tax_rate)) rates.push(form.default_tax_rate);

  const setRegistered = (on: boolean) => {
    if (!on) setHeldRate(form.default_tax_rate);
    setForm((f) => ({ ...f, is_sales_tax_registered: on, default_tax_rate: rateOnRegistration(on, heldRate) }));
  };

  const submit = async () => {
    if (busy || !dirty || !canEdit) return;
    setBusy(true);
    setError(null);
    try {
      const out = await apiSend<CompanyTaxSettings>("PATCH", companyPath(companyId, "settings/tax"), form);
      const next = out ?? { ...shown, ...form };
      qc.setQueryData(taxKey(companyId), next);
      await Promise.all(invalidationKeys(TAX_SETTINGS_WRITES, companyId).map((queryKey) => qc.invalidateQueries({ queryKey })));
      setShown(next);
      setForm(editable(next));
      saved(TAX_SAVED_AR);
    } catch (e) {
      setError(e);
    } finally {
      setBusy(false);
    }
  };

  return (
    <form
      className="acc-card"
      aria-label="إعدادات الضريبة"
      onSubmit={(e) => {
        e.preventDefault();
        void submit();
      }}
    >
      <fieldset disabled={!canEdit || busy}>
        <label>
          <input type="checkbox" checked={form.is_sales_tax_registered} onChange={(e) => setRegistered(e.target.checked)} aria-describedby="tax-registration-hint" />{" "}
          الشركة مسجّلة في الضريبة العامة على المبيعات
        </label>
        <p id="tax-registration-hint" className="acc-muted">
          {REGISTRATION_HINT_AR}
        </p>
        <label>
          نسبة الضريبة الافتراضية
          <select
            value={String(form.default_tax_rate)}
            disabled={!form.is_sales_tax_registered}
            onChange={(e) => setForm((f) => ({ ...f, default_tax_rate: Number(e.target.value) }))}
          >
            {rates.map((r) => (
              <option key={r} value={String(r)}>
                {r}%
              </option>
            ))}
          </select>
        </label>
        <label>
          فترات الإقرار الضريبي
          <select value={form.vat_period_group} onChange={(e) => setForm((f) => ({ ...f, vat_period_group: e.target.value as VatPeriodGroup }))}>
            {(Object.keys(VAT_GROUP_LABELS_AR) as VatPeriodGroup[]).map((g) => (
              <option key={g} value={g}>
                {VAT_GROUP_LABELS_AR[g]}
              </option>
            ))}
          </select>
        </label>
        {SWITCHES.map((s) => (
          <label key={s.key}>
            <input type="checkbox" checked={form[s.key]} onChange={(e) => setForm((f) => ({ ...f, [s.key]: e.target.checked }))} /> {s.label}
          </label>
        ))}
      </fieldset>
      <dl>
        <dt>الرقم الضريبي</dt>
        <dd>
          <bdi className="num">{shown.tax_number || "—"}</bdi>
        </dd>
        <dt>بداية السنة المالية</dt>
        <dd>{shown.fiscal_year_start_month ? monthName(shown.fiscal_year_start_month) : "—"}</dd>
      </dl>
      {!canEdit && <p className="acc-muted">تعديل هذه الإعدادات يحتاج صلاحية تعديل الإعدادات.</p>}
      {dirty && <p className="acc-muted">تغييرات غير محفوظة</p>}
      <WriteError error={error} />
      <div className="inv-actions">
        <button type="submit" className="button primary" disabled={!canEdit || !dirty || busy}>
          حفظ إعدادات الضريبة
        </button>
      </div>
    </form>
  );
}

export function TaxSettingsPage() {
  const ctx = useCompany();
  usePageTitle({ header: "إعدادات الضريبة", section: "الإعدادات" });
  const q = useQuery({
    queryKey: taxKey(ctx.companyId),
    queryFn: ({ signal }) => apiGet<CompanyTaxSettings>(companyPath(ctx.companyId, "settings/tax"), { signal }),
  });
  return (
    <section className="acc-page">
      <h1>إعدادات الضريبة</h1>
      {q.isError ? (
        <LoadError error={q.error} onRetry={() => void q.refetch()} />
      ) : !q.data ? (
        <div aria-busy="true" />
      ) : (
        <TaxSettingsForm key={ctx.companyId} settings={q.data} companyId={ctx.companyId} canEdit={ctx.can("settings.edit")} />
      )}
    </section>
  );
}

export default TaxSettingsPage;
