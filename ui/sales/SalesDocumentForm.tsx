// The one editor of invoices, debit notes, credit notes and quotes. The form
// state and its rules live in document-form.ts, the save and issue steps in
// save-flow.ts; this component renders them and sends the requests.
import { createContext, memo, useCallback, useContext, useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { Link, useNavigate } from "react-router";
import { useQueries, useQueryClient } from "@tanstack/react-query";
import { apiGet, apiSend } from "../api/client";
import { isApiError, isUncertainWrite } from "../api/errors";
import { invalidationKeys } from "../api/query-client";
import { companyPath } from "../api/query-string";
import { notify } from "../boot/notices";
import { loadDraft, removeDraft, saveDraft } from "../auth/drafts";
import { todayAmman } from "../lib/dates";
import { DAYS, pluralAr } from "../lib/plural";
import { NumericInput } from "../lib/NumericInput";
import { DISCOUNT_FIELD, PRICE_FIELD, QUANTITY_FIELD } from "../lib/numeric-input";
import { useCompany } from "../routes/company-context";
import { usePeriodLock } from "../accounting/usePeriodLock";
import { PeriodLockBanner } from "../accounting/PeriodLockBanner";
import { Amount } from "./Amount";
import { formatMoney, formatQuantity } from "./money-format";
import { shownGross, typeGross, toggleInclusive, changeRate, INCLUSIVE_SWITCH_AR, INCLUSIVE_HINT_AR } from "./price-incl-tax";
import { rateChoices } from "./tax-rate";
import {
  applyTaxSettings,
  blankLine,
  blockingChecks,
  clampToCap,
  creditCap,
  creditNoteBody,
  customerWarnings,
  documentTitle,
  DUE_CHOICES,
  fieldMessage,
  invoiceBody,
  isCounted,
  quoteBody,
  totalsOf,
  typeDescription,
  pickProduct,
  withCreditQuantity,
  withCustomer,
  withDueChoice,
  withDueDate,
  withIssueDate,
  withLineDiscount,
  type CreditRoom,
  type Customer,
  type DocKind,
  type DocumentLine,
  type FormState,
  type TaxContext,
} from "./document-form";
import { longestWord, productLabel, type CatalogProduct } from "./product-match";
import { endingOf, issuesOnCreate, runFlow, startFlow, type FlowState, type Step, type StepResult } from "./save-flow";
import { EditorEInvoicingPanels, IssueConfirmDialog, useEditorEInvoicing } from "../einvoicing/EditorEInvoicing";
import { confirmsIssue, issueLabel } from "../einvoicing/editor";
import { ZERO_PRICE_LINE_AR } from "../einvoicing/rules";
import { ProductPicker } from "./ProductPicker";
import { openSubscriptions, ServiceChoicesRow, useWarehouseStock, WarehouseField } from "./SalesDocumentFormParts";
import { QuickCustomerDialog } from "../customers/QuickCustomerDialog";
import { INVOICE_WRITES, productSearch, salesKeys, useCustomerSearch, useTreasuryChoices, type FormScreen, type InvoiceRecord } from "./invoices-api";
import "./sales.css";

export const UNKNOWN_NOT_EDITABLE_AR =
  "انتهت آخر محاولة إرسال لهذا المستند دون رد من الفوترة الوطنية — لا يُعدَّل قبل أن تتأكد من وصوله بإعادة الإرسال المحمية.";
export const OPEN_FOR_GUARDED_RETRY_AR = "افتح صفحة المستند لإعادة الإرسال المحمية";

/** The server refused the edit: the last e-invoicing attempt of this document ended without an answer. */
function awaitsUnknownOutcome(error: unknown): boolean {
  return isApiError(error) && error.status === 409 && error.reason === "jofotara_unknown";
}

export const DRAFT_RESTORED_AR = "استعدنا مسودتك المحفوظة على هذا الجهاز";
export const DRAFT_KEPT_AR = "المسودة محفوظة على هذا الجهاز";
export const DRAFT_DELAY_MS = 600;

export interface SalesDocumentFormProps {
  kind: DocKind;
  screen: FormScreen | null;
  initial: FormState;
  /** The document under edit (absent for a new one). */
  existing?: InvoiceRecord | null;
  /** Credit notes: the original invoice and its room. */
  original?: InvoiceRecord | null;
  room?: CreditRoom | null;
  /** Keeps a local draft of a new document on this device. */
  keepLocalDraft?: boolean;
  restored?: boolean;
  notice?: string | null;
}

// Stable empties: a new [] on every render would re-render every memoised line.
const NO_PRODUCTS: CatalogProduct[] = [];
const NO_CUSTOMERS: Customer[] = [];

interface LineRowProps {
  line: DocumentLine;
  index: number;
  companyId: string;
  error?: string;
  hint?: CatalogProduct;
  incl: boolean;
  registered: boolean;
  defaultRate: number;
  cap: number | null;
  products: readonly CatalogProduct[];
  isExport: boolean;
  credit: boolean;
  priceLocked: boolean;
  tax: TaxContext;
  stock: ReadonlyMap<string, number> | null;
  showErrors: boolean;
  update: (key: string, fn: (l: DocumentLine) => DocumentLine) => void;
  remove: (key: string) => void;
}

// A line's cells; its net comes from the net store, so that when a document
// discount moves every line's share by a fil only the net cells render again.
const LineRow = memo(function LineRow(p: LineRowProps) {
  const { line: l, index: i, update } = p;
  const rates = rateChoices({ registered: p.registered, companyDefault: p.defaultRate, currentRate: l.tax_rate, productRate: l.product_tax ?? undefined });
  const label = `البند ${i + 1}`;
  return (
    <>
      <tr data-line={i + 1}>
        <td className="num">{i + 1}</td>
        <td>
          <ProductPicker
            companyId={p.companyId}
            label={"وصف " + label}
            value={l.description}
            screenProducts={p.products}
            stock={p.stock}
            invalid={p.showErrors && !!p.error}
            onText={(t) => update(l.key, (x) => typeDescription(x, t))}
            onPick={(prod) => update(l.key, (x) => pickProduct(x, prod, p.tax, p.isExport))}
            onManual={() => update(l.key, (x) => ({ ...x, manual: true, product_id: null }))}
          />
          {p.showErrors && p.error && <span className="inv-line-error">{p.error}</span>}
          {l.manual && !l.product_id && <small className="acc-muted">سطر يدوي</small>}
          <ServiceChoicesRow line={l} label={label} update={update} />
        </td>
        <td>
          <NumericInput
            aria-label={"الكمية " + label}
            field={QUANTITY_FIELD}
            value={l.quantity}
            onValueChange={(v) => update(l.key, (x) => (p.credit ? withCreditQuantity(x, v) : { ...x, quantity: v }))}
          />
          {p.cap !== null && <small className="acc-muted">المتاح للإرجاع: {formatQuantity(p.cap)}</small>}
        </td>
        <td>
          {p.incl ? (
            <input
              type="text"
              inputMode="decimal"
              dir="ltr"
              aria-label={"السعر شامل الضريبة " + label}
              value={shownGross({ unit_price: l.unit_price, tax_rate: l.tax_rate, gross_unit: l.gross_unit, price_typed: l.price_typed })}
              disabled={p.priceLocked}
              onChange={(e) => {
                const text = e.target.value;
                update(l.key, (x) => {
                  const t = typeGross({ unit_price: x.unit_price, tax_rate: x.tax_rate, gross_unit: x.gross_unit, price_typed: x.price_typed }, text);
                  return { ...x, gross_unit: t.gross_unit, unit_price: t.unit_price === "" ? "" : Number(t.unit_price), price_typed: true };
                });
              }}
            />
          ) : (
            <NumericInput
              aria-label={"السعر " + label}
              field={PRICE_FIELD}
              value={l.unit_price === "" ? null : l.unit_price}
              disabled={p.priceLocked}
              onValueChange={(v) => update(l.key, (x) => ({ ...x, unit_price: v === null ? "" : v, price_typed: true, gross_unit: undefined }))}
            />
          )}
          {p.priceLocked && <small className="acc-muted">سعر الفاتورة الأصلية — تتغيّر الكمية فقط</small>}
        </td>
        <td>
          <select aria-label={"نوع الخصم " + label} value={l.disc_type} onChange={(e) => update(l.key, (x) => withLineDiscount(x, e.target.value === "amount" ? "amount" : "percent", x.disc_value))}>
            <option value="percent">%</option>
            <option value="amount">د.أ</option>
          </select>
          <NumericInput aria-label={"الخصم " + label} field={DISCOUNT_FIELD} value={l.disc_value} onValueChange={(v) => update(l.key, (x) => withLineDiscount(x, x.disc_type, v))} />
        </td>
        <td>
          <select
            aria-label={"الضريبة " + label}
            value={String(l.tax_rate)}
            disabled={!p.registered}
            onChange={(e) => update(l.key, (x) => ({ ...x, ...changeRate({ unit_price: x.unit_price, tax_rate: x.tax_rate, gross_unit: x.gross_unit }, Number(e.target.value), p.incl), tax_auto: false } as DocumentLine))}
          >
            {rates.map((r) => (
              <option key={r} value={r}>
                {r}%
              </option>
            ))}
          </select>
        </td>
        <td>
          <LineNet lineKey={l.key} />
        </td>
        <td>
          <button type="button" className="icon-button" aria-label={"حذف " + label} onClick={() => p.remove(l.key)}>
            ×
          </button>
        </td>
      </tr>
      {p.hint && (
        <tr>
          <td />
          <td colSpan={7} className="inv-hint">
            هل تقصد: «{productLabel(p.hint)}»؟{" "}
            <button type="button" className="link-button" onClick={() => update(l.key, (x) => pickProduct({ ...x }, p.hint!, p.tax, p.isExport))}>
              ربط بالصنف
            </button>{" "}
            <button type="button" className="link-button" onClick={() => update(l.key, (x) => ({ ...x, manual: true }))}>
              لا، سطر يدوي
            </button>
          </td>
        </tr>
      )}
    </>
  );
});

// Each line's net from the totals, read by the net cells alone: a cell renders
// again only when its own net changed, not all 200 on every keystroke.
interface NetStore {
  nets: ReadonlyMap<string, number>;
  listeners: Set<() => void>;
}
const NetsContext = createContext<NetStore>({ nets: new Map(), listeners: new Set() });

function LineNet({ lineKey }: { lineKey: string }) {
  const store = useContext(NetsContext);
  const subscribe = useCallback((f: () => void) => {
    store.listeners.add(f);
    return () => void store.listeners.delete(f);
  }, [store]);
  return <Amount value={useSyncExternalStore(subscribe, () => store.nets.get(lineKey) ?? 0)} />;
}

function CustomerField({ companyId, value, screenCustomers, onChange, error }: { companyId: string; value: Customer | null; screenCustomers: Customer[]; onChange: (c: Customer | null) => void; error: string | null }) {
  const { can } = useCompany();
  const [q, setQ] = useState("");
  const [adding, setAdding] = useState(false);
  const search = useCustomerSearch(companyId, q.trim(), q.trim() !== "");
  const choices = useMemo(() => {
    const list = q.trim() ? search.data ?? [] : screenCustomers;
    const all = value && !list.some((c) => c.id === value.id) ? [value, ...list] : list;
    return all;
  }, [q, search.data, screenCustomers, value]);
  return (
    <>
      <label>
        العميل
        <input type="search" aria-label="بحث عن عميل" placeholder="ابحث بالاسم أو الهاتف" value={q} onChange={(e) => setQ(e.target.value)} />
        <select aria-label="العميل" value={value?.id ?? ""} aria-invalid={!!error || undefined} onChange={(e) => onChange(choices.find((c) => c.id === e.target.value) ?? null)}>
          <option value="">عميل نقدي</option>
          {choices.map((c) => (
            <option key={c.id} value={c.id}>
              {c.name}
            </option>
          ))}
        </select>
        {error && <span className="field-error">{error}</span>}
      </label>
      {can("customers.create") && (
        <button type="button" className="link-button" onClick={() => setAdding(true)}>
          عميل جديد
        </button>
      )}
      {adding && (
        <QuickCustomerDialog
          initialName={q.trim()}
          onClose={() => setAdding(false)}
          onAdded={(c) => {
            setAdding(false);
            setQ("");
            onChange(c);
          }}
        />
      )}
    </>
  );
}

function dueLabel(d: (typeof DUE_CHOICES)[number], kind: DocKind): string {
  if (d === "custom") return "تاريخ آخر…";
  if (d === 0) return kind === "quote" ? "اليوم فقط" : "عند الاستلام";
  return pluralAr(d, DAYS);
}

export function SalesDocumentForm(props: SalesDocumentFormProps) {
  const { kind, screen, existing, original, room } = props;
  const ctx = useCompany();
  const { companyId } = ctx;
  const navigate = useNavigate();
  const [form, setForm] = useState<FormState>(props.initial);
  const [tried, setTried] = useState(false);
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const [error, setError] = useState<unknown>(null);
  const [notice, setNotice] = useState<string | null>(props.notice ?? (props.restored ? DRAFT_RESTORED_AR : null));
  const editing = !!existing;
  const issuedEdit = editing && existing!.status !== "draft";
  const [flow, setFlow] = useState<FlowState>(() => startFlow(editing ? (issuedEdit ? "issued" : "saved") : props.initial.createdId ? "saved" : "new"));
  const version = useRef<number | undefined>(existing?.version);

  const company = screen?.company ?? {};
  const linked = company.jofotara_linked === true;
  const registered = company.is_sales_tax_registered ?? true;
  const defaultRate = registered ? (company.default_tax_rate ?? 16) : 0;
  const tax = useMemo<TaxContext>(() => ({ registered, defaultRate }), [registered, defaultRate]);
  const products = screen?.products?.data ?? NO_PRODUCTS;
  const customers = screen?.customers?.data ?? NO_CUSTOMERS;
  const useWarehouse = company.use_warehouse_in_sales === true;
  const activeWarehouses = (screen?.warehouses ?? []).filter((w) => w.is_active !== false);
  const pickWarehouse = useWarehouse && activeWarehouses.length > 1 && kind === "invoice";
  const stock = useWarehouseStock(companyId, form.warehouse || (activeWarehouses.find((w) => w.is_default)?.id ?? ""), pickWarehouse);
  const showUnit = screen?.print?.show_unit === true;
  const treasury = useTreasuryChoices(companyId, kind === "invoice");
  const lock = usePeriodLock([form.issueDate], screen ? (screen.period_lock?.closed_through ?? null) : undefined);

  // Tax settings arriving later re-evaluate the automatic rates.
  const taxApplied = useRef(false);
  useEffect(() => {
    if (!screen || taxApplied.current || editing) return;
    taxApplied.current = true;
    setForm((f) => applyTaxSettings(f, tax));
  }, [screen, tax, editing]);

  // The local draft of a new document, written 600 ms after the last change.
  const firstRender = useRef(true);
  useEffect(() => {
    if (!props.keepLocalDraft || (kind !== "invoice" && kind !== "quote")) return;
    if (firstRender.current) {
      firstRender.current = false;
      return;
    }
    const t = setTimeout(() => {
      if (saveDraft(kind, companyId, form)) setNotice((n) => (n === DRAFT_RESTORED_AR ? n : DRAFT_KEPT_AR));
    }, DRAFT_DELAY_MS);
    return () => clearTimeout(t);
  }, [form, props.keepLocalDraft, kind, companyId]);

  // The hint's catalogue: the screen's products plus a search of each unlinked line's longest word.
  const hintWords = useMemo(() => {
    const w = new Set<string>();
    for (const l of form.lines) if (!l.product_id && !l.manual && l.description.trim().length >= 2) w.add(longestWord(l.description));
    w.delete("");
    return [...w].sort();
  }, [form.lines]);
  const hasGoods = products.some((p) => p.track_stock === true);
  const [debouncedWords, setDebouncedWords] = useState<string[]>([]);
  useEffect(() => {
    const t = setTimeout(() => setDebouncedWords(hintWords), 300);
    return () => clearTimeout(t);
  }, [hintWords.join("|")]); // eslint-disable-line react-hooks/exhaustive-deps
  const hintSearches = useQueries({
    queries: debouncedWords.map((w) => ({
      queryKey: salesKeys.products(companyId, w),
      queryFn: ({ signal }: { signal: AbortSignal }) => productSearch(companyId, w, signal),
      staleTime: 60_000,
      enabled: hasGoods,
    })),
  });
  const catalog = useMemo(() => {
    const seen = new Set<string>();
    const out: CatalogProduct[] = [];
    for (const p of [...products, ...hintSearches.flatMap((s) => s.data?.data ?? [])]) if (!seen.has(p.id)) (seen.add(p.id), out.push(p));
    return out;
  }, [products, hintSearches]);

  const totals = useMemo(() => totalsOf(form, kind, registered), [form, kind, registered]);
  const nets = useMemo(() => {
    const m = new Map<string, number>();
    for (const t of totals.lines) m.set(form.lines[t.index].key, t.net);
    return m;
  }, [totals, form.lines]);
  const [netStore] = useState<NetStore>(() => ({ nets, listeners: new Set() }));
  useLayoutEffect(() => {
    if (netStore.nets === nets) return;
    netStore.nets = nets;
    for (const f of netStore.listeners) f();
  }, [nets, netStore]);
  const checks = useMemo(
    () => blockingChecks(form, { kind, registered, isNew: !editing, catalog, creditRoom: room ?? null, locked: lock.locked }),
    [form, kind, registered, editing, catalog, room, lock.locked],
  );
  const warnings = customerWarnings(form, kind, totals.total);
  const docId = existing?.id ?? form.createdId ?? form.id;
  const einvLines = useMemo(() => form.lines.map((l) => ({ key: l.key, unit_price: l.unit_price, counted: isCounted(l) })), [form.lines]);
  const einv = useEditorEInvoicing({ kind, linked, docId, existing, original, issuedEdit, lines: einvLines });
  const [issueTried, setIssueTried] = useState(false);
  const [confirming, setConfirming] = useState(false);

  const update = useCallback(
    (key: string, fn: (l: DocumentLine) => DocumentLine) =>
      setForm((f) => {
        const lines = f.lines.map((l) => (l.key === key ? fn(l) : l));
        return { ...f, lines: kind === "credit_note" ? lines.map((l) => (l.key === key ? clampToCap(l, lines, room ?? null) : l)) : lines };
      }),
    [kind, room],
  );
  const remove = useCallback((key: string) => setForm((f) => ({ ...f, lines: f.lines.length > 1 ? f.lines.filter((l) => l.key !== key) : [blankLine(defaultRate)] })), [defaultRate]);
  const patch = (p: Partial<FormState>) => setForm((f) => ({ ...f, ...p }));

  const qc = useQueryClient();
  const refresh = () => Promise.all(invalidationKeys(kind === "quote" ? ["quotes"] : INVOICE_WRITES, companyId).map((queryKey) => qc.invalidateQueries({ queryKey })));
  const lastIntent = useRef<"draft" | "issue">("draft");

  const exec = async (step: Step, intent: "draft" | "issue"): Promise<StepResult> => {
    const opts = { kind, registered, editing: step.kind === "update", showUnit, isDraft: step.kind === "create" ? step.isDraft : true, multiWarehouse: activeWarehouses.length > 1, useWarehouse };
    try {
      let out: InvoiceRecord & { quote_reference?: string };
      if (step.kind === "create") {
        const body = kind === "quote" ? quoteBody(form, opts) : kind === "credit_note" ? creditNoteBody(form, opts) : invoiceBody(form, opts);
        const path = kind === "quote" ? "quotes" : kind === "credit_note" ? `invoices/${original!.id}/credit-notes` : "invoices";
        out = await apiSend("POST", companyPath(companyId, path), body);
        // From here on this form updates the document it created.
        setForm((f) => ({ ...f, createdId: out.id ?? f.id }));
        if (props.keepLocalDraft && (kind === "invoice" || kind === "quote")) saveDraft(kind, companyId, { ...form, createdId: out.id ?? form.id });
        if (kind === "invoice" && form.invoiceType === "standard") await openSubscriptions(companyId, out.id ?? form.id, form.lines);
      } else if (step.kind === "update") {
        const id = existing?.id ?? form.createdId ?? form.id;
        const body = kind === "quote" ? quoteBody(form, opts) : invoiceBody(form, { ...opts, editing: true });
        if (version.current !== undefined) body.version = version.current;
        out = await apiSend("PATCH", companyPath(companyId, `${kind === "quote" ? "quotes" : "invoices"}/${id}`), body);
      } else {
        const sent = await einv.submission.submit();
        if (!sent || !sent.ok) {
          // Numbering and the attempt changed the draft on the server: the next save needs its version.
          await reloadVersion();
          return { ok: false, error: sent ? sent.error : null, uncertain: true };
        }
        out = sent.answer as unknown as InvoiceRecord;
      }
      if (typeof out?.version === "number") version.current = out.version;
      void intent;
      return { ok: true, issued: out?.status !== undefined && out.status !== "draft", value: out };
    } catch (e) {
      const exists = step.kind === "create" && isApiError(e) && e.code === "idempotency_key_reused";
      return { ok: false, error: e, uncertain: isUncertainWrite(e), exists };
    }
  };

  const reloadVersion = async () => {
    try {
      const now = await apiGet<InvoiceRecord>(companyPath(companyId, `invoices/${docId}`));
      if (typeof now?.version === "number") version.current = now.version;
    } catch {
      // The next save then reports a stale page instead.
    }
  };

  const submit = async (intent: "draft" | "issue", confirmed = false) => {
    if (running.current) return;
    lastIntent.current = intent;
    setTried(true);
    const issuing = intent === "issue" && kind !== "quote";
    setIssueTried(issuing);
    if (checks.messages.length > 0) return;
    if (issuing) {
      if (einv.block.message || einv.issueHidden || einv.issueDisabled) return;
      if (!confirmed && confirmsIssue({ linked, kind, issuedEdit, numbered: existing?.is_numbered_draft === true })) {
        setConfirming(true);
        return;
      }
    }
    running.current = true;
    setBusy(true);
    setError(null);
    const editable = kind !== "credit_note";
    try {
      const r = await runFlow(flow, kind === "quote" ? "draft" : intent, issuesOnCreate(kind, form.paymentType, linked), (step) => exec(step, intent), setFlow, editable);
      const end = endingOf(r, { kind, editing, issuedEdit, editable });
      if (end.type === "stay") {
        setError(r.error);
        if (end.text) notify(end.text, "error");
        return;
      }
      const out = (r.value ?? {}) as InvoiceRecord;
      await refresh();
      if (kind === "invoice" || kind === "quote") removeDraft(kind, companyId);
      notify(end.text, end.tone);
      const id = out.id ?? docId;
      navigate(kind === "quote" ? `/c/${companyId}/quotes/${id}` : `/c/${companyId}/invoices/${id}`);
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  const submitRef = useRef(submit);
  submitRef.current = submit;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!(e.ctrlKey || e.metaKey) || document.querySelector("[role=dialog]")) return;
      if (e.key === "s" || e.key === "S") {
        e.preventDefault();
        void submitRef.current("draft");
      } else if (e.key === "Enter" && kind !== "quote" && !issuedEdit) {
        e.preventDefault();
        void submitRef.current("issue");
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [kind, issuedEdit]);

  const fields = isApiError(error) ? error.fields : {};
  const preview = kind === "credit_note" ? screen?.numbering?.credit_note?.preview : form.invoiceType === "debit_note" ? screen?.numbering?.debit_note?.preview : screen?.numbering?.invoice?.preview;
  const title = existing && kind === "quote"
    ? `تعديل عرض السعر ${existing.invoice_reference ?? ""}`
    : existing
    ? existing.status === "draft" && existing.is_numbered_draft
      ? `أصلح الفاتورة ${existing.invoice_reference ?? ""}`
      : issuedEdit
        ? `تعديل الفاتورة ${existing.invoice_reference ?? ""}`
        : documentTitle(kind, form.invoiceType, registered)
    : documentTitle(kind, form.invoiceType, registered);
  const priceLocked = kind === "credit_note" && company.jofotara_linked === true;
  const canIssue = kind === "quote" ? false : ctx.can("invoices.create");
  const canSave = kind === "quote" ? ctx.can("quotes.create") || ctx.can("quotes.edit") : ctx.can("invoices.create") || (issuedEdit && ctx.can("invoices.edit"));
  const cashAccounts = (treasury.data ?? []).filter((a) => a.is_active !== false && (form.paymentType === "bank" ? a.kind === "bank" || String(a.code ?? "").startsWith("112") : a.kind !== "bank"));

  return (
    <main className="acc-page">
      <header className="acc-head">
        <h1>{title}</h1>
        {!existing && (
          <p className="acc-muted">
            {kind === "quote" ? "يُرقّم عند الحفظ" : "يُرقّم عند الإصدار"}
            {preview && (
              <>
                {" "}
                · التالي <bdi className="num">{preview}</bdi>
              </>
            )}
          </p>
        )}
      </header>
      {issuedEdit && (
        <p className="inv-warnings" role="note">
          التعديل يعكس القيد القديم ويرحّل قيداً جديداً، ولا يُعاد إرساله للفوترة الوطنية، والإجمالي الجديد لا يقل عن المقبوض منه (لأكثر من ذلك يلزم إشعار دائن).
        </p>
      )}
      {original && (
        <p>
          على الفاتورة <bdi className="num">{original.invoice_reference}</bdi> · المتاح للإشعار {formatMoney(room?.remaining ?? 0)}
        </p>
      )}
      {notice && (
        <p className="acc-muted" role="status">
          {notice}
        </p>
      )}
      <form
        className="inv-form"
        onSubmit={(e) => {
          e.preventDefault();
          void submit(kind === "quote" ? "draft" : "issue");
        }}
      >
        <div className="inv-form-head">
          {kind !== "credit_note" && (
            <CustomerField companyId={companyId} value={form.customer} screenCustomers={customers} onChange={(c) => setForm((f) => withCustomer(f, c, kind))} error={fieldMessage(fields, "customer_id")} />
          )}
          {kind === "invoice" && !editing && (
            <label>
              النوع
              <select value={form.invoiceType} onChange={(e) => patch({ invoiceType: e.target.value === "debit_note" ? "debit_note" : "standard" })}>
                <option value="standard">فاتورة</option>
                <option value="debit_note">إشعار مدين</option>
              </select>
            </label>
          )}
          <label>
            تاريخ الإصدار
            <input type="date" value={form.issueDate} onChange={(e) => setForm((f) => withIssueDate(f, e.target.value))} aria-invalid={lock.locked || undefined} />
            {fieldMessage(fields, "issue_date") && <span className="field-error">{fieldMessage(fields, "issue_date")}</span>}
          </label>
          {kind === "invoice" && (
            <label>
              طريقة الدفع
              <select value={form.paymentType} onChange={(e) => patch({ paymentType: e.target.value as FormState["paymentType"], cashAccount: "" })}>
                <option value="credit">آجل</option>
                <option value="cash">نقداً</option>
                <option value="bank">تحويل بنكي</option>
              </select>
            </label>
          )}
          {pickWarehouse && <WarehouseField warehouses={activeWarehouses} value={form.warehouse} onChange={(w) => patch({ warehouse: w })} error={fieldMessage(fields, "warehouse_id")} />}
          {kind === "invoice" && form.paymentType !== "credit" && (
            <label>
              الصندوق أو الحساب البنكي
              <select aria-label="الصندوق أو الحساب البنكي" value={form.cashAccount} onChange={(e) => patch({ cashAccount: e.target.value })}>
                <option value="">اختر…</option>
                {cashAccounts.map((a) => (
                  <option key={a.id} value={a.account_id ?? a.id}>
                    {a.name ?? a.code}
                  </option>
                ))}
              </select>
              {fieldMessage(fields, "cash_account_id") && <span className="field-error">{fieldMessage(fields, "cash_account_id")}</span>}
            </label>
          )}
          {(kind === "quote" || (kind === "invoice" && form.paymentType === "credit")) && (
            <>
              <label>
                {kind === "quote" ? "صالح لمدة" : "يستحق خلال"}
                <select aria-label={kind === "quote" ? "صالح لمدة" : "يستحق خلال"} value={String(form.dueDays)} onChange={(e) => setForm((f) => withDueChoice(f, e.target.value === "custom" ? "custom" : (Number(e.target.value) as 0)))}>
                  {DUE_CHOICES.map((d) => (
                    <option key={String(d)} value={String(d)}>
                      {dueLabel(d, kind)}
                    </option>
                  ))}
                </select>
              </label>
              <label>
                {kind === "quote" ? "ينتهي في" : "تاريخ الاستحقاق"}
                <input type="date" aria-label={kind === "quote" ? "ينتهي في" : "تاريخ الاستحقاق"} value={form.dueDate} onChange={(e) => setForm((f) => withDueDate(f, e.target.value))} />
              </label>
            </>
          )}
          {kind === "invoice" && (
            <label>
              <input type="checkbox" checked={form.locale === "export"} onChange={(e) => setForm((f) => applyTaxSettings({ ...f, locale: e.target.checked ? "export" : "local" }, tax))} /> فاتورة تصدير
            </label>
          )}
          {kind !== "credit_note" && registered && (
            <label title={INCLUSIVE_HINT_AR}>
              <input type="checkbox" checked={form.incl} onChange={(e) => setForm((f) => ({ ...f, incl: e.target.checked, lines: toggleInclusive(f.lines, e.target.checked) as DocumentLine[] }))} /> {INCLUSIVE_SWITCH_AR}
            </label>
          )}
          {kind === "credit_note" && useWarehouse && (
            <label>
              <select value={form.restock ? "restock" : "price"} onChange={(e) => patch({ restock: e.target.value === "restock" })}>
                <option value="restock">إرجاع الكميات للمستودع</option>
                <option value="price">تعديل سعر فقط</option>
              </select>
            </label>
          )}
        </div>
        {warnings.map((w) => (
          <p key={w} className="inv-warnings" role="note">
            {w}
          </p>
        ))}
        <table className="inv-lines" aria-label="البنود">
          <colgroup>
            <col className="inv-col-n" />
            <col />
            <col className="inv-col-q" />
            <col className="inv-col-p" />
            <col className="inv-col-d" />
            <col className="inv-col-t" />
            <col className="inv-col-net" />
            <col className="inv-col-x" />
          </colgroup>
          <thead>
            <tr>
              <th>#</th>
              <th>الوصف</th>
              <th>الكمية</th>
              <th>{form.incl ? "السعر شامل الضريبة" : "السعر"}</th>
              <th>الخصم</th>
              <th>الضريبة</th>
              <th>الصافي</th>
              <th />
            </tr>
          </thead>
          <NetsContext.Provider value={netStore}>
          <tbody>
            {form.lines.map((l, i) => (
              <LineRow
                key={l.key}
                line={l}
                index={i}
                companyId={companyId}
                error={checks.lineErrors.get(l.key) ?? fieldMessage(fields, `lines[${i}]`) ?? (issueTried && einv.block.zeroLines.has(l.key) ? ZERO_PRICE_LINE_AR : undefined)}
                hint={checks.hints.get(l.key)}
                incl={form.incl}
                registered={registered}
                defaultRate={defaultRate}
                cap={kind === "credit_note" ? creditCap(l, form.lines, room ?? null) : null}
                products={products}
                isExport={form.locale === "export"}
                credit={kind === "credit_note"}
                priceLocked={priceLocked && !!l.orig_id}
                tax={tax}
                stock={stock}
                showErrors={tried}
                update={update}
                remove={remove}
              />
            ))}
          </tbody>
          </NetsContext.Provider>
        </table>
        {kind !== "credit_note" && (
          <div className="inv-actions">
            <button type="button" className="button" onClick={() => patch({ lines: [...form.lines, blankLine(form.locale === "export" ? 0 : defaultRate)] })}>
              إضافة بند
            </button>
            <label>
              خصم على المستند
              <select aria-label="نوع خصم المستند" value={form.docDisc.type} onChange={(e) => patch({ docDisc: { ...form.docDisc, type: e.target.value === "amount" ? "amount" : "percent" } })}>
                <option value="percent">%</option>
                <option value="amount">د.أ</option>
              </select>
              <NumericInput aria-label="خصم المستند" field={DISCOUNT_FIELD} value={form.docDisc.value} onValueChange={(v) => patch({ docDisc: { ...form.docDisc, value: v } })} />
            </label>
          </div>
        )}
        <label>
          ملاحظات
          <textarea value={form.notes} onChange={(e) => patch({ notes: e.target.value })} placeholder={screen?.default_terms?.footer_note ?? ""} />
        </label>
        {kind === "quote" && (
          <label>
            الشروط
            <textarea value={form.terms} onChange={(e) => patch({ terms: e.target.value })} placeholder="مثال: الأسعار سارية 30 يوماً. التوصيل داخل عمّان مجاناً." />
          </label>
        )}
        <table className="inv-totals" aria-label="الإجماليات">
          <tbody>
            <tr>
              <td>المجموع قبل الخصم</td>
              <td>
                <Amount value={totals.gross} />
              </td>
            </tr>
            {totals.discount > 0 && (
              <tr>
                <td>الخصم</td>
                <td>
                  <Amount value={-totals.discount} />
                </td>
              </tr>
            )}
            <tr>
              <td>قبل الضريبة</td>
              <td>
                <Amount value={totals.subtotal} />
              </td>
            </tr>
            {totals.breakdown.map((r) => (
              <tr key={r.key}>
                <td>{r.label}</td>
                <td>
                  <Amount value={r.tax} />
                </td>
              </tr>
            ))}
            <tr>
              <th>الإجمالي</th>
              <td data-testid="document-total">
                <Amount value={totals.total} currency />
              </td>
            </tr>
          </tbody>
        </table>
        <PeriodLockBanner lock={lock} />
        {tried && (checks.messages[0] ?? (issueTried ? einv.block.message : null)) && (
          <p className="inv-blockers" role="alert">
            {checks.messages[0] ?? einv.block.message}
          </p>
        )}
        <EditorEInvoicingPanels einv={einv} error={error} onRetry={() => void submit(lastIntent.current)} />
        {awaitsUnknownOutcome(error) && (
          <p className="inv-blockers" role="alert">
            لا يمكن تعديل هذا المستند الآن. <Link to={`/c/${companyId}/invoices/${docId}`}>{OPEN_FOR_GUARDED_RETRY_AR}</Link>
          </p>
        )}
        <div className="inv-actions">
          {kind === "quote" ? (
            <button type="submit" className="button primary" disabled={busy || !canSave}>
              حفظ عرض السعر
            </button>
          ) : (
            <>
              {!issuedEdit && canIssue && !einv.issueHidden && (
                <button type="submit" className="button primary" disabled={busy || einv.issueDisabled}>
                  {issueLabel(kind, linked)}
                </button>
              )}
              <button type="button" className="button" disabled={busy || !canSave} onClick={() => void submit("draft")}>
                {issuedEdit ? "حفظ التعديلات" : "حفظ مسودة"}
              </button>
            </>
          )}
        </div>
      </form>
      {confirming && (
        <IssueConfirmDialog
          onClose={() => setConfirming(false)}
          onConfirm={() => {
            setConfirming(false);
            void submit("issue", true);
          }}
        />
      )}
    </main>
  );
}
