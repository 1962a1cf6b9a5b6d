// "الكاشير" settings: payment methods, the receipt, and the accounts every
// till of the company uses.
import { useEffect, useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { apiGet, apiSend } from "../api/client";
import { companyPath } from "../api/query-string";
import { queryKeys } from "../api/query-client";
import { notify } from "../boot/notices";
import { useActionLock } from "../auth/use-action-lock";
import { COMPANY_DEFAULT_RATES } from "../sales/tax-rate";
import { LoadError, WriteError } from "../api/ErrorDisplays";
import { useTillCompany } from "./till-frame";
import type { PosSettings } from "./pos-api";
import "../device/device.css";

type Form = Required<Omit<PosSettings, "cash_account_id" | "bank_account_id" | "receipt_header" | "receipt_footer">> & {
  receipt_header: string;
  receipt_footer: string;
  cash_account_id: string | null;
  bank_account_id: string | null;
};

export function cashierSettingsForm(s: PosSettings | null | undefined): Form {
  return {
    auto_print: s?.auto_print === true,
    payment_cash: s?.payment_cash !== false,
    payment_card: s?.payment_card !== false,
    payment_cliq: s?.payment_cliq !== false,
    payment_mixed: s?.payment_mixed !== false,
    default_tax_rate: (COMPANY_DEFAULT_RATES as readonly number[]).includes(Number(s?.default_tax_rate)) ? Number(s?.default_tax_rate) : 16,
    receipt_header: s?.receipt_header ?? "",
    receipt_footer: s?.receipt_footer ?? "",
    cash_account_id: s?.cash_account_id ?? null,
    bank_account_id: s?.bank_account_id ?? null,
  };
}

export function oneMethodOn(f: Pick<Form, "payment_cash" | "payment_card" | "payment_cliq">): boolean {
  return f.payment_cash || f.payment_card || f.payment_cliq;
}

type TreasuryAccount = { id: string; account_id?: string; kind: "cash" | "bank"; name: string };

const POSTING_REASONS: Record<string, string> = {
  session: "الفترات الجديدة تُرحَّل بقيد ملخص واحد لكل يوم عند إغلاقها.",
  inert: "الترحيل المجمّع لم يبدأ بعد على المنصة؛ كل إيصال يُرحَّل بقيد خاص به.",
  kill_switch: "الترحيل المجمّع موقوف مؤقتاً على المنصة؛ الفترات الجديدة تُرحَّل قيداً لكل إيصال، والفترات المفتوحة تكمل كما بدأت.",
  before_cutover: "يبدأ الترحيل المجمّع مع الفترات التي تُفتح بعد موعد التفعيل؛ حتى ذلك الحين قيد لكل إيصال.",
  not_v2: "الترحيل المجمّع متاح للشركات على النظام الجديد فقط.",
  excluded: "شركتك مستثناة من الترحيل المجمّع حالياً؛ كل إيصال يُرحَّل بقيد خاص به.",
  accounts_missing: "ينقص حساب المبيعات (4100) أو ضريبة المخرجات (2120) في شجرة الحسابات؛ إلى أن يُضاف تُرحَّل الإيصالات قيداً لكل إيصال.",
  not_installed: "الترحيل المجمّع غير مثبت بعد؛ كل إيصال يُرحَّل بقيد خاص به.",
};

function Switch({ label, checked, onChange, disabled, hint }: { label: string; checked: boolean; onChange: (v: boolean) => void; disabled?: boolean; hint?: string }) {
  return (
    <div className="dev-field">
      <label className="dev-switch">
        <input type="checkbox" role="switch" checked={checked} disabled={disabled} onChange={(e) => onChange(e.target.checked)} />
        {label}
      </label>
      {hint && <p className="dev-hint">{hint}</p>}
    </div>
  );
}

const accountValue = (a: TreasuryAccount) => a.account_id ?? a.id;

function AccountSelect(props: {
  id: string;
  label: string;
  accounts: TreasuryAccount[];
  kind: TreasuryAccount["kind"];
  value: string | null | undefined;
  onChange: (v: string | null) => void;
}) {
  return (
    <div className="dev-field">
      <label htmlFor={props.id}>{props.label}</label>
      <select id={props.id} value={props.value ?? ""} onChange={(e) => props.onChange(e.target.value || null)}>
        <option value="">—</option>
        {props.accounts.filter((a) => a.kind === props.kind).map((a) => (
          <option key={a.id} value={accountValue(a)}>
            {a.name}
          </option>
        ))}
      </select>
    </div>
  );
}

// The till reads these settings with its screen (and the server checks the
// payment methods at every sale), so they apply from the next opening or
// reload of the cashier screen, not from the next till session.
export const SETTINGS_APPLY_AR =
  "تسري هذه الإعدادات على شاشة الكاشير عند فتحها أو تحديثها بعد الحفظ، دون حاجة إلى فترة جديدة؛ وطرق الدفع يتحقق منها الخادم عند كل بيع.";

export default function CashierSettingsPage() {
  const { companyId } = useTillCompany();
  const queryClient = useQueryClient();
  const settings = useQuery({
    queryKey: ["pos", companyId, "pos/settings", {}],
    queryFn: ({ signal }) => apiGet<PosSettings>(companyPath(companyId, "pos/settings"), { signal }),
  });
  const print = useQuery({
    queryKey: queryKeys.printSettings(companyId),
    queryFn: ({ signal }) => apiGet<Record<string, Record<string, unknown>>>(companyPath(companyId, "settings/print"), { signal }),
  });
  const accounts = useQuery({
    queryKey: ["treasury", companyId, "treasury-accounts", {}],
    queryFn: ({ signal }) => apiGet<{ rows?: TreasuryAccount[] } | TreasuryAccount[]>(companyPath(companyId, "treasury-accounts"), { signal }),
    staleTime: 60_000,
  });
  const posting = useQuery({
    queryKey: ["pos", companyId, "pos/session-posting", {}],
    queryFn: ({ signal }) => apiGet<{ new_sessions_mode?: string; reason?: string }>(companyPath(companyId, "pos/session-posting"), { signal }),
  });

  const [form, setForm] = useState<Form | null>(null);
  const [autoClose, setAutoClose] = useState(true);
  const [error, setError] = useState<unknown>(null);
  const [methodError, setMethodError] = useState(false);
  const [saving, run] = useActionLock();

  useEffect(() => {
    if (settings.data && !form) setForm(cashierSettingsForm(settings.data));
  }, [settings.data, form]);
  const savedAutoClose = (print.data?.pos_receipt?.receipt_auto_close as boolean | undefined) !== false;
  useEffect(() => {
    if (print.isSuccess) setAutoClose(savedAutoClose);
  }, [print.isSuccess, savedAutoClose]);

  if (settings.isError)
    return (
      <div className="dev-page">
        <LoadError error={settings.error} onRetry={() => void settings.refetch()} />
      </div>
    );
  if (!form) return <p className="dev-page" aria-busy="true">جارٍ التحميل…</p>;
  const edit = (patch: Partial<Form>) => {
    const next = { ...form, ...patch };
    setMethodError(!oneMethodOn(next));
    setForm(next);
  };
  const list = Array.isArray(accounts.data) ? accounts.data : accounts.data?.rows ?? [];

  const save = () =>
    run(async () => {
      if (!oneMethodOn(form)) {
        setMethodError(true);
        return;
      }
      setError(null);
      try {
        if (print.isSuccess && autoClose !== savedAutoClose) {
          await apiSend("PATCH", companyPath(companyId, "settings/print"), { pos_receipt: { receipt_auto_close: autoClose } });
          void queryClient.invalidateQueries({ queryKey: ["settings", companyId] });
        }
        const saved = cashierSettingsForm(settings.data);
        const body = { ...form, receipt_header: form.receipt_header.trim(), receipt_footer: form.receipt_footer.trim() };
        if (JSON.stringify(body) !== JSON.stringify(saved)) {
          await apiSend("PUT", companyPath(companyId, "pos/settings"), body);
          void queryClient.invalidateQueries({ queryKey: ["pos", companyId] });
        }
        notify("حُفظت إعدادات الكاشير", "success");
      } catch (e) {
        setError(e);
      }
    });

  return (
    <div className="dev-page">
      <h1>الكاشير</h1>
      <section aria-labelledby="cs-methods">
        <h2 id="cs-methods">طرق الدفع في الكاشير</h2>
        <Switch label="نقداً" checked={form.payment_cash} onChange={(v) => edit({ payment_cash: v })} />
        <Switch label="بطاقة" checked={form.payment_card} onChange={(v) => edit({ payment_card: v })} />
        <Switch label="CliQ" checked={form.payment_cliq} onChange={(v) => edit({ payment_cliq: v })} />
        <Switch label="دفع مختلط" hint="جزء نقداً وجزء ببطاقة أو CliQ" checked={form.payment_mixed} onChange={(v) => edit({ payment_mixed: v })} />
        {methodError && <p role="alert" className="dev-error">فعّل طريقة دفع واحدة على الأقل.</p>}
      </section>
      <section aria-labelledby="cs-receipt">
        <h2 id="cs-receipt">الإيصال</h2>
        <div className="dev-field">
          <label htmlFor="cs-header">ترويسة الإيصال</label>
          <textarea id="cs-header" value={form.receipt_header} onChange={(e) => edit({ receipt_header: e.target.value })} />
        </div>
        <div className="dev-field">
          <label htmlFor="cs-footer">تذييل الإيصال</label>
          <textarea id="cs-footer" value={form.receipt_footer} onChange={(e) => edit({ receipt_footer: e.target.value })} />
          <p className="dev-hint">مثال: سياسة الاستبدال</p>
        </div>
        <Switch label="طباعة الإيصال تلقائياً بعد البيع" checked={form.auto_print} onChange={(v) => edit({ auto_print: v })} />
        <Switch
          label="إغلاق نافذة البيع تلقائياً بعد الطباعة"
          checked={autoClose}
          disabled={!form.auto_print || !print.isSuccess}
          onChange={setAutoClose}
          hint={print.isError ? "تعذّرت قراءة هذا الإعداد — أعد تحميل الصفحة." : undefined}
        />
      </section>
      <section aria-labelledby="cs-accounts">
        <h2 id="cs-accounts">الحسابات</h2>
        <AccountSelect id="cs-cash" label="صندوق الكاشير" accounts={list} kind="cash" value={form.cash_account_id} onChange={(v) => edit({ cash_account_id: v })} />
        <AccountSelect id="cs-bank" label="بنك تسوية البطاقة و CliQ" accounts={list} kind="bank" value={form.bank_account_id} onChange={(v) => edit({ bank_account_id: v })} />
        <div className="dev-field">
          <label htmlFor="cs-rate">الضريبة الافتراضية للمنتجات الجديدة</label>
          <select id="cs-rate" value={form.default_tax_rate} onChange={(e) => edit({ default_tax_rate: Number(e.target.value) })}>
            {COMPANY_DEFAULT_RATES.map((r) => (
              <option key={r} value={r}>
                {r}%
              </option>
            ))}
          </select>
        </div>
      </section>
      <p className="dev-hint">{SETTINGS_APPLY_AR}</p>
      <WriteError error={error} />
      <button type="button" className="dev-primary" disabled={saving} aria-busy={saving} onClick={() => void save()}>
        حفظ
      </button>
      <section aria-labelledby="cs-posting">
        <h2 id="cs-posting">ترحيل فترات الكاشير</h2>
        {posting.isError ? (
          <p className="dev-error">تعذّرت قراءة طريقة الترحيل الآن.</p>
        ) : posting.data ? (
          <>
            <p>{posting.data.new_sessions_mode === "session" ? "ترحيل مجمّع" : "قيد لكل إيصال"}</p>
            {posting.data.reason && POSTING_REASONS[posting.data.reason] && <p className="dev-hint">{POSTING_REASONS[posting.data.reason]}</p>}
          </>
        ) : null}
      </section>
    </div>
  );
}
