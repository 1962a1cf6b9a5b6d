// The sales document editor as data: its form state and lines, how a new
// document opens, the blocking checks with their texts, the totals and the
// bodies sent to the server. The component only renders this and sends it.
import { newId } from "../api/ids";
import { addDays, daysBetween } from "../lib/dates";
import { round3, toAmount, AMOUNT_TOLERANCE, isBlank } from "./money";
import { formatMoney, formatQuantity } from "./money-format";
import { validDiscount, validateDiscounts, hasAnyDiscount } from "./discounts";
import { computeDocumentTotals, discountCheckLines, type DocumentTotals, type EditorLine } from "./tax-breakdown";
import { autoTaxRate } from "./tax-rate";
import { matchHint, productLabel, type CatalogProduct } from "./product-match";
import { serviceChoicesOf, type ServiceChoices } from "./document-form-service";

export type DocKind = "invoice" | "credit_note" | "quote";
export type PaymentType = "credit" | "cash" | "bank";
export type DueChoice = 0 | 7 | 14 | 30 | 45 | 60 | 90 | "custom";
export const DUE_CHOICES: readonly DueChoice[] = [0, 7, 14, 30, 45, 60, 90, "custom"];
export const DEFAULT_TERMS_DAYS = 30;

export interface DocumentLine {
  key: string;
  product_id: string | null;
  description: string;
  quantity: number | null;
  /** Tax-exclusive; "" while not typed. */
  unit_price: number | "";
  tax_rate: number;
  tax_auto: boolean;
  zero_rated: boolean;
  unit: string;
  disc_type: "percent" | "amount";
  disc_value: number | null;
  manual: boolean;
  product_name?: string;
  code?: string;
  product_tax?: number | null;
  track?: boolean;
  stock?: number | null;
  price_typed?: boolean;
  gross_unit?: string;
  selected_period?: string | null;
  /** Option id → chosen value id. */
  selected_options?: Record<string, string>;
  /** The periods and options of the line's service product, copied when picked. */
  service?: ServiceChoices | null;
  /** Credit notes: the invoice line credited, its quantity and discount. */
  orig_id?: string;
  orig_qty?: number;
  cn_orig_qty?: number;
  cn_orig_disc?: number;
}

export interface Customer {
  id: string;
  name: string;
  payment_terms?: number | null;
  credit_limit?: unknown;
  balance?: unknown;
  overdue_amount?: unknown;
}

export interface DocDiscount {
  type: "percent" | "amount";
  value: number | null;
}

export interface FormState {
  id: string;
  customer: Customer | null;
  issueDate: string;
  dueDays: DueChoice;
  dueDate: string;
  paymentType: PaymentType;
  cashAccount: string;
  locale: "local" | "export";
  invoiceType: "standard" | "debit_note";
  notes: string;
  terms: string;
  lines: DocumentLine[];
  incl: boolean;
  warehouse: string;
  restock: boolean;
  docDisc: DocDiscount;
  /** Set once the server holds this document (a create answered): later saves update it. */
  createdId?: string | null;
}

export interface TaxContext {
  registered: boolean;
  defaultRate: number;
}

export const EMPTY_DISCOUNT: DocDiscount = { type: "percent", value: null };

export function blankLine(rate: number): DocumentLine {
  return {
    key: newId(),
    product_id: null,
    description: "",
    quantity: 1,
    unit_price: "",
    tax_rate: rate,
    tax_auto: true,
    zero_rated: false,
    unit: "",
    disc_type: "percent",
    disc_value: null,
    manual: false,
  };
}

export function dueChoiceOf(days: number | null): DueChoice {
  return days !== null && (DUE_CHOICES as readonly unknown[]).includes(days) ? (days as DueChoice) : "custom";
}

/** A new document's form: issue date given or today, due after the customer's terms (30 by default). */
export function newForm(kind: DocKind, today: string, opts: { issueDate?: string; customer?: Customer | null; rate?: number } = {}): FormState {
  const issueDate = opts.issueDate || today;
  const terms = kind === "quote" ? 30 : opts.customer?.payment_terms ?? DEFAULT_TERMS_DAYS;
  const dueDate = addDays(issueDate, terms);
  return {
    id: newId(),
    customer: opts.customer ?? null,
    issueDate,
    dueDays: dueChoiceOf(terms),
    dueDate,
    paymentType: "credit",
    cashAccount: "",
    locale: "local",
    invoiceType: "standard",
    notes: "",
    terms: "",
    lines: [blankLine(opts.rate ?? 16)],
    incl: false,
    warehouse: "",
    restock: true,
    docDisc: { ...EMPTY_DISCOUNT },
    createdId: null,
  };
}

/** A local draft read back: the discount defaults to empty, the type is a debit note only when stored so. */
export function restoreForm(stored: unknown, fallback: FormState): FormState | null {
  if (!stored || typeof stored !== "object") return null;
  const s = stored as Partial<FormState>;
  if (!Array.isArray(s.lines) || typeof s.id !== "string") return null;
  return {
    ...fallback,
    ...s,
    lines: s.lines.map((l) => ({ ...blankLine(fallback.lines[0]?.tax_rate ?? 16), ...l })),
    docDisc: s.docDisc && typeof s.docDisc === "object" ? { type: s.docDisc.type === "amount" ? "amount" : "percent", value: s.docDisc.value ?? null } : { ...EMPTY_DISCOUNT },
    invoiceType: s.invoiceType === "debit_note" ? "debit_note" : "standard",
  };
}

export function withIssueDate(f: FormState, issueDate: string): FormState {
  const days = f.dueDays === "custom" ? null : f.dueDays;
  return { ...f, issueDate, dueDate: days === null ? f.dueDate : addDays(issueDate, days) };
}

export function withDueChoice(f: FormState, choice: DueChoice): FormState {
  if (choice === "custom") return { ...f, dueDays: "custom" };
  return { ...f, dueDays: choice, dueDate: addDays(f.issueDate, choice) };
}

export function withDueDate(f: FormState, dueDate: string): FormState {
  return { ...f, dueDate, dueDays: dueChoiceOf(daysBetween(f.issueDate, dueDate)) };
}

export function withCustomer(f: FormState, customer: Customer | null, kind: DocKind): FormState {
  if (!customer || f.dueDays === "custom" || kind === "quote") return { ...f, customer };
  const terms = customer.payment_terms ?? DEFAULT_TERMS_DAYS;
  return { ...f, customer, dueDays: dueChoiceOf(terms), dueDate: addDays(f.issueDate, terms) };
}

export function isCounted(l: DocumentLine): boolean {
  return l.description.trim() !== "" || !!l.product_id;
}

/** When the tax settings arrive: blank automatic lines take 0 on an export, else the company rate. */
export function applyTaxSettings(f: FormState, tax: TaxContext): FormState {
  const isExport = f.locale === "export";
  return {
    ...f,
    lines: f.lines.map((l) =>
      l.tax_auto ? { ...l, tax_rate: autoTaxRate({ registered: tax.registered, isExport, productRate: isCounted(l) ? l.product_tax ?? undefined : undefined, companyDefault: tax.defaultRate }) } : l,
    ),
  };
}

export function pickProduct(line: DocumentLine, p: CatalogProduct, tax: TaxContext, isExport: boolean): DocumentLine {
  const rate = line.tax_auto ? autoTaxRate({ registered: tax.registered, isExport, productRate: p.tax_rate, companyDefault: tax.defaultRate }) : line.tax_rate;
  const price = toAmount(p.price);
  const { gross_unit: _g, ...rest } = line;
  return {
    ...rest,
    product_id: p.id,
    product_name: productLabel(p),
    description: p.name_ar || p.name || "",
    code: p.code ?? undefined,
    unit: p.unit ?? line.unit,
    product_tax: p.tax_rate === undefined || p.tax_rate === null ? null : toAmount(p.tax_rate),
    stock: p.warehouse_qty !== undefined || p.stock_qty !== undefined ? toAmount(p.warehouse_qty ?? p.stock_qty) : null,
    track: p.track_stock === true,
    zero_rated: p.zero_rated === true,
    selected_period: null,
    selected_options: {},
    service: serviceChoicesOf(p),
    tax_rate: rate,
    unit_price: isBlank(p.price) ? "" : round3(price),
    price_typed: false,
    manual: false,
  };
}

/** Typing in a product line's description unlinks the product; the text stays. */
export function typeDescription(line: DocumentLine, text: string): DocumentLine {
  const chosen = !!line.selected_period || Object.keys(line.selected_options ?? {}).length > 0;
  if (line.product_id && !chosen) return { ...line, description: text, product_id: null, product_name: undefined, track: false, stock: null, service: null };
  return { ...line, description: text };
}

/** A credit-note line's discount follows its quantity: orig × qty ÷ orig qty, never above the original. */
export function withCreditQuantity(line: DocumentLine, qty: number | null): DocumentLine {
  if (line.cn_orig_disc === undefined || !line.cn_orig_qty) return { ...line, quantity: qty };
  const scaled = Math.min(round3((line.cn_orig_disc * toAmount(qty)) / line.cn_orig_qty), line.cn_orig_disc);
  return { ...line, quantity: qty, disc_type: "amount", disc_value: scaled };
}

/** A discount typed by hand on a credit-note line no longer scales with its quantity. */
export function withLineDiscount(line: DocumentLine, type: "percent" | "amount", value: number | null): DocumentLine {
  const { cn_orig_disc: _d, cn_orig_qty: _q, ...rest } = line;
  return { ...rest, disc_type: type, disc_value: value };
}

function editorLines(lines: readonly DocumentLine[]): EditorLine[] {
  return lines.map((l) => ({
    description: l.description,
    product_id: l.product_id,
    quantity: l.quantity ?? 0,
    unit_price: l.unit_price === "" ? 0 : l.unit_price,
    tax_rate: l.tax_rate,
    disc_type: l.disc_type,
    disc_value: l.disc_value === null ? undefined : l.disc_value,
    zero_rated: l.zero_rated,
  }));
}

function docDiscountOf(f: FormState, kind: DocKind): { type: string; value: number } | null {
  if (kind === "credit_note" || f.docDisc.value === null) return null;
  return { type: f.docDisc.type, value: f.docDisc.value };
}

export function totalsOf(f: FormState, kind: DocKind, registered: boolean): DocumentTotals {
  return computeDocumentTotals(editorLines(f.lines), "sales", { isExport: f.locale === "export", registered, invoiceDiscount: docDiscountOf(f, kind) });
}

export const LINE_NO_DESCRIPTION_AR = "اكتب وصف البند";
export const LINE_QUANTITY_AR = "الكمية يجب أن تكون أكبر من صفر";
export const LINE_PRICE_AR = "أدخل السعر";

/** Line key → its message, for lines with a product or text. */
export function validateLines(lines: readonly DocumentLine[]): Map<string, string> {
  const out = new Map<string, string>();
  for (const l of lines) {
    if (!isCounted(l)) continue;
    if (!l.description.trim()) out.set(l.key, LINE_NO_DESCRIPTION_AR);
    else if (l.quantity === null || !(l.quantity > 0)) out.set(l.key, LINE_QUANTITY_AR);
    else if (l.unit_price === "" || !(l.unit_price >= 0)) out.set(l.key, LINE_PRICE_AR);
  }
  return out;
}

export interface CreditRoom {
  remaining: number;
  /** product id → quantity still returnable; absent when restocking does not apply. */
  returnable: Map<string, number> | null;
}

/** The cap of a credit-note line: min(original qty, returnable of its product − the other lines). */
export function creditCap(line: DocumentLine, lines: readonly DocumentLine[], room: CreditRoom | null): number | null {
  if (line.orig_qty === undefined) return null;
  if (!room?.returnable || !line.product_id) return line.orig_qty;
  const returnable = room.returnable.get(line.product_id);
  if (returnable === undefined) return line.orig_qty;
  const others = lines.filter((l) => l.key !== line.key && l.product_id === line.product_id).reduce((s, l) => s + toAmount(l.quantity), 0);
  return Math.min(line.orig_qty, Math.max(round3(returnable - others), 0));
}

export function clampToCap(line: DocumentLine, lines: readonly DocumentLine[], room: CreditRoom | null): DocumentLine {
  const cap = creditCap(line, lines, room);
  if (cap === null || line.quantity === null || line.quantity <= cap) return line;
  return withCreditQuantity(line, cap);
}

function returnProblem(lines: readonly DocumentLine[], room: CreditRoom | null): string | null {
  if (!room?.returnable) return null;
  const per = new Map<string, { name: string; q: number }>();
  for (const l of lines) {
    if (!isCounted(l) || !l.product_id) continue;
    const e = per.get(l.product_id) ?? { name: l.product_name || l.description, q: 0 };
    e.q += toAmount(l.quantity);
    per.set(l.product_id, e);
  }
  for (const [pid, e] of per) {
    const r = room.returnable.get(pid);
    if (r === undefined) return `المنتج «${e.name}» غير موجود في الفاتورة الأصلية`;
    if (e.q > r + AMOUNT_TOLERANCE) return `الكمية المرتجعة من «${e.name}» (${formatQuantity(round3(e.q))}) أكبر من المتاح للإرجاع (${formatQuantity(r)})`;
  }
  return null;
}

export interface CheckContext {
  kind: DocKind;
  registered: boolean;
  isNew: boolean;
  /** Products the line hint is matched against (screen products plus searches). */
  catalog: readonly CatalogProduct[];
  creditRoom: CreditRoom | null;
  locked: boolean;
}

export interface BlockingResult {
  messages: string[];
  lineErrors: Map<string, string>;
  hints: Map<string, CatalogProduct>;
}

// The match of a description depends only on it and the catalogue: kept per
// catalogue, so a keystroke matches only the line whose text changed.
const hintCache = new WeakMap<readonly CatalogProduct[], Map<string, CatalogProduct | null>>();

export function lineHints(f: FormState, catalog: readonly CatalogProduct[]): Map<string, CatalogProduct> {
  const out = new Map<string, CatalogProduct>();
  let known = hintCache.get(catalog);
  if (!known) hintCache.set(catalog, (known = new Map()));
  for (const l of f.lines) {
    if (l.product_id || l.manual || l.description.trim().length < 2) continue;
    let m = known.get(l.description);
    if (m === undefined) {
      m = matchHint(l.description, catalog);
      if (known.size > 2000) known.clear();
      known.set(l.description, m);
    }
    if (m) out.set(l.key, m);
  }
  return out;
}

/** Every blocking check in order; none of them sends anything. */
export function blockingChecks(f: FormState, ctx: CheckContext): BlockingResult {
  const messages: string[] = [];
  const counted = f.lines.filter(isCounted);
  if (counted.length === 0) messages.push("أضف بنداً واحداً على الأقل");
  const lineErrors = validateLines(f.lines);
  if (lineErrors.size > 0) messages.push("أكمل بيانات البنود المعلّمة");
  const disc = validateDiscounts(discountCheckLines(editorLines(counted)), docDiscountOf(f, ctx.kind));
  if (disc) messages.push(disc);
  if (ctx.kind === "invoice" && ctx.isNew && f.invoiceType === "standard") {
    const seen = new Set<string>();
    for (const l of counted) {
      if (!l.product_id || !l.selected_period) continue;
      if (seen.has(l.product_id)) {
        messages.push("اخترت فترة اشتراك لبندين من الخدمة نفسها — اجعلها بنداً واحداً بالكمية المطلوبة");
        break;
      }
      seen.add(l.product_id);
    }
  }
  if (ctx.kind === "credit_note" && ctx.creditRoom) {
    const total = totalsOf(f, ctx.kind, ctx.registered).total;
    if (total > ctx.creditRoom.remaining + AMOUNT_TOLERANCE) messages.push(`قيمة الإشعار أكبر من المتاح (${formatMoney(ctx.creditRoom.remaining)})`);
  }
  const hints = lineHints(f, ctx.catalog);
  const firstHint = f.lines.findIndex((l) => hints.has(l.key));
  if (firstHint >= 0) {
    const p = hints.get(f.lines[firstHint].key)!;
    messages.push(
      `البند ${firstHint + 1} غير مربوط بمنتج، ووصفه يطابق «${productLabel(p)}» — اضغط «ربط بالصنف» تحت البند حتى يُخصم من المخزون، أو «لا، سطر يدوي» إن كان بنداً بدون منتج.`,
    );
  }
  if (ctx.kind === "credit_note") {
    const r = returnProblem(f.lines, ctx.creditRoom);
    if (r) messages.push(r);
  }
  if (ctx.kind === "invoice" && f.paymentType !== "credit" && !f.cashAccount) messages.push("اختر الصندوق أو الحساب البنكي");
  if (ctx.kind === "invoice" && f.paymentType === "credit" && !f.customer) messages.push("اختر العميل — البيع الآجل يحتاج حساب عميل");
  if (ctx.kind === "quote" && !f.customer) messages.push("اختر العميل");
  if (ctx.kind !== "quote" && f.paymentType === "credit" && f.dueDate && f.dueDate < f.issueDate) messages.push("تاريخ الاستحقاق قبل تاريخ الإصدار — غيّره");
  if (ctx.locked) messages.push("تاريخ المستند داخل فترة مقفلة — غيّره");
  return { messages, lineErrors, hints };
}

export interface LinePayload {
  product_id?: string;
  description: string;
  quantity: number;
  unit_price: number;
  tax_rate: number;
  tax_category?: "zero_rated" | "exempt";
  discount?: { type: string; value: number } | null;
  unit?: string | null;
  original_item_id?: string;
}

export function buildLinePayload(
  f: FormState,
  opts: { kind: DocKind; registered: boolean; editing: boolean; showUnit: boolean },
): LinePayload[] {
  const counted = f.lines.filter(isCounted);
  const anyDiscount = hasAnyDiscount(discountCheckLines(editorLines(counted)), docDiscountOf(f, opts.kind));
  return counted.map((l) => {
    const price = l.unit_price === "" ? 0 : l.unit_price;
    const out: LinePayload = {
      description: l.description.trim(),
      quantity: toAmount(l.quantity),
      unit_price: anyDiscount ? round3(price) : price,
      tax_rate: l.tax_rate,
    };
    if (l.product_id) out.product_id = l.product_id;
    if (opts.registered && l.tax_rate === 0) out.tax_category = f.locale === "export" || l.zero_rated ? "zero_rated" : "exempt";
    const d = l.disc_value === null ? null : validDiscount({ type: l.disc_type, value: l.disc_value });
    if (d && d.value > 0) out.discount = { type: d.type, value: d.value };
    else if (opts.editing || opts.kind === "credit_note") out.discount = null;
    const unit = l.unit.trim().slice(0, 30);
    if (unit) out.unit = unit;
    else if (opts.showUnit) out.unit = null;
    if (opts.kind === "credit_note" && l.orig_id) out.original_item_id = l.orig_id;
    return out;
  });
}

export interface InvoiceBodyOptions {
  kind: DocKind;
  registered: boolean;
  editing: boolean;
  showUnit: boolean;
  isDraft: boolean;
  multiWarehouse: boolean;
  useWarehouse: boolean;
}

/** POST invoices (new) or PATCH invoices/{id} (editing: no id, type or is_draft). */
export function invoiceBody(f: FormState, o: InvoiceBodyOptions): Record<string, unknown> {
  const credit = f.paymentType === "credit";
  const body: Record<string, unknown> = {
    customer_id: f.customer?.id ?? null,
    payment_type: f.paymentType,
    invoice_locale: f.locale,
    issue_date: f.issueDate,
    invoice_discount: f.docDisc.value === null || f.docDisc.value === 0 ? null : { type: f.docDisc.type, value: f.docDisc.value },
    lines: buildLinePayload(f, o),
  };
  if (!credit) body.cash_account_id = f.cashAccount || null;
  if (credit) body.due_date = f.dueDate || null;
  else if (o.editing) body.due_date = null;
  if (f.notes.trim()) body.notes = f.notes.trim();
  if (o.multiWarehouse) body.warehouse_id = f.warehouse || null;
  if (!o.editing) {
    body.id = f.id;
    body.type = f.invoiceType;
    body.is_draft = o.isDraft;
  }
  return body;
}

export function creditNoteBody(f: FormState, o: InvoiceBodyOptions): Record<string, unknown> {
  const body: Record<string, unknown> = {
    id: f.id,
    is_draft: o.isDraft,
    issue_date: f.issueDate,
    notes: f.notes.trim() || null,
    invoice_discount: null,
    lines: buildLinePayload(f, { ...o, kind: "credit_note" }),
  };
  if (o.useWarehouse) body.restock_items = f.restock;
  return body;
}

export function quoteBody(f: FormState, o: InvoiceBodyOptions): Record<string, unknown> {
  const body: Record<string, unknown> = {
    customer_id: f.customer?.id ?? null,
    issue_date: f.issueDate,
    expiry_date: f.dueDate || addDays(f.issueDate, 30),
    notes: f.notes.trim() || null,
    terms_conditions: f.terms.trim() || null,
    invoice_discount: f.docDisc.value === null || f.docDisc.value === 0 ? null : { type: f.docDisc.type, value: f.docDisc.value },
    lines: buildLinePayload(f, { ...o, kind: "quote" }),
  };
  if (!o.editing) body.id = f.id;
  return body;
}

interface RecordLine {
  id?: string;
  product_id?: string | null;
  description?: string | null;
  quantity?: unknown;
  unit_price?: unknown;
  tax_rate?: unknown;
  tax_category?: string | null;
  discount?: { type?: string; value?: unknown } | null;
  discount_amount?: unknown;
  unit?: string | null;
}

/** Lines of a saved document opened for edit: rate fixed, manual when without a product. */
export function linesForEdit(lines: readonly RecordLine[]): DocumentLine[] {
  return lines.map((l) => ({
    ...blankLine(toAmount(l.tax_rate)),
    product_id: l.product_id ?? null,
    description: String(l.description ?? ""),
    quantity: toAmount(l.quantity),
    unit_price: round3(toAmount(l.unit_price)),
    tax_auto: false,
    zero_rated: l.tax_category === "zero_rated",
    unit: String(l.unit ?? ""),
    disc_type: l.discount?.type === "amount" ? "amount" : "percent",
    disc_value: l.discount && !isBlank(l.discount.value) ? toAmount(l.discount.value) : null,
    manual: !l.product_id,
    product_name: l.product_id ? String(l.description ?? "") : undefined,
  }));
}

/** A credit note starts from the original's lines, each remembering what it credits. */
export function linesForCredit(lines: readonly RecordLine[], room: CreditRoom | null): { lines: DocumentLine[]; dropped: boolean } {
  let dropped = false;
  const left = room?.returnable ? new Map(room.returnable) : null;
  const out: DocumentLine[] = [];
  for (const l of lines) {
    const base = linesForEdit([l])[0];
    let qty = toAmount(l.quantity);
    if (left && l.product_id) {
      const r = left.get(l.product_id) ?? 0;
      if (r <= 0) {
        dropped = true;
        continue;
      }
      qty = Math.min(qty, r);
      left.set(l.product_id, round3(r - qty));
    }
    const disc = toAmount(l.discount_amount);
    const line: DocumentLine = { ...base, key: newId(), orig_id: l.id, orig_qty: toAmount(l.quantity), quantity: qty, disc_type: "percent", disc_value: null };
    if (disc > 0) {
      line.cn_orig_disc = round3(disc);
      line.cn_orig_qty = toAmount(l.quantity);
      out.push(withCreditQuantity(line, qty));
    } else out.push(line);
  }
  return { lines: out, dropped };
}

/** Warnings that never block. */
export function customerWarnings(f: FormState, kind: DocKind, total: number): string[] {
  const c = f.customer;
  if (!c) return [];
  const out: string[] = [];
  const limit = toAmount(c.credit_limit);
  const balance = toAmount(c.balance);
  if (kind === "invoice" && limit > 0 && balance + total > limit) {
    out.push(`تتجاوز هذه الفاتورة حد الائتمان: الرصيد ${formatMoney(balance)} + ${formatMoney(total)} أكبر من الحد ${formatMoney(limit)}. يمكنك المتابعة؛ الإصدار لا يُمنع.`);
  }
  const overdue = toAmount(c.overdue_amount);
  if (kind !== "credit_note" && overdue > 0) out.push(`على العميل متأخرات ${formatMoney(overdue)}. فكّر في تحصيلها أو بالدفع نقداً.`);
  return out;
}

/** Field errors of the server under the field whose key equals the error key or is its prefix before "." or "[". */
export function fieldMessage(fields: Record<string, string>, name: string): string | null {
  for (const [k, v] of Object.entries(fields)) {
    if (k === name || k.startsWith(name + ".") || k.startsWith(name + "[")) return /[\u0600-\u06FF]/.test(v) ? v : "قيمة غير صالحة — راجعها";
  }
  return null;
}

export function documentTitle(kind: DocKind, invoiceType: string, registered: boolean): string {
  if (kind === "credit_note") return "إشعار دائن";
  if (kind === "quote") return "عرض سعر";
  if (invoiceType === "debit_note") return "إشعار مدين";
  return registered ? "فاتورة ضريبية" : "فاتورة";
}
