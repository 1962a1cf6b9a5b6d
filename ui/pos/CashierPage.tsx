// The till: product grid with search and scanning, the cart, payment, the
// receipt and the drawer.
import { useCallback, useEffect, useMemo, useReducer, useRef, useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { Link, useNavigate } from "react-router";
import QRCode from "qrcode";
import { isDesktop } from "../bridge/bridge";
import { getDeviceSettings } from "../device/device-settings";
import { notify } from "../boot/notices";
import { Wordmark } from "../boot/Wordmark";
import { ThemeToggle } from "../routes/TopBar";
import { invalidationKeys } from "../api/query-client";
import { isApiError } from "../api/errors";
import { newId } from "../api/ids";
import { error as toastError } from "../routes/toasts";
import { kickDrawer } from "../printing/printing";
import { isDevicePrintError } from "../printing/printing";
import { templateFor } from "../printing/pos-receipt-doc";
import { setBusy } from "../update/busy";
import { RequiredUpdateStrip } from "../update/UpdateOverlay";
import {
  BARCODE_AMBIGUOUS_AR,
  BARCODE_NOT_FOUND_AR,
  OPEN_SESSION_FIRST_AR,
  SEARCH_MANY_AR,
  SEARCH_NONE_AR,
  buildBarcodeIndex,
  codeForms,
  createBurstDetector,
  isPrintableKey,
  matchCode,
} from "./barcode";
import { beep, installAudioUnlock } from "./beep";
import {
  addToCart,
  buildSearchIndex,
  cartFigures,
  discountTooLarge,
  filterProducts,
  isSoldOut,
  pricingMode,
  setLineDiscount,
  setLineQty,
  type PosProduct,
} from "./cart";
import { CartPanel } from "./CartPanel";
import { ProductGrid as ProductGridHost, type SearchEnter } from "./ProductGrid";
import { CustomerPicker } from "./CustomerPicker";
import { createDrawerKicker } from "./drawer";
import { PaymentForm, SaleDone, type FinishedSale } from "./PaymentDialog";
import { type Tender } from "./payment";
import {
  bootstrapHeadQuery,
  bootstrapQuery,
  fetchSaleByClientId,
  lookUpProducts,
  printContextQuery,
  recordSale,
  SALE_INVALIDATES,
} from "./pos-api";
import { printSaleReceipt, RECEIPT_PRINT_FAILED_AR } from "./receipt-printing";
import { CART_FROZEN_AR, DISCARD_FROZEN_AR, einvoiceText, saleBody, type SaleResult } from "./sale";
import {
  cartEditable,
  changeOf,
  frozenOf,
  idleSale,
  isDone,
  payDialogOpen,
  restoreSale,
  savedOf,
  tenderOf,
  transition,
  type Cart,
  type Frozen,
  type SaleEvent,
  type SaleState,
} from "./sale-machine";
import { readSavedSale, removeSavedCart, savedCartKey, writeSavedSale } from "./saved-cart";
import { useTillCompany } from "./till-frame";
import { LoadError } from "../api/ErrorDisplays";
import { formatMoney } from "../sales/money-format";
import "./cashier.css";

const kickForSale = createDrawerKicker({
  isDesktop,
  getDeviceSettings,
  kickDrawer,
  notifyFailure: (text) => notify(text, "error"),
});

// Auto-print runs once per sale id for the life of the page.
const autoPrinted = new Set<string>();

export const NO_DRAWER_AR = "لم يُحدَّد درج نقود لهذا الجهاز. اختر منفذ الدرج وطابعة الإيصالات من «إعدادات هذا الجهاز».";
export const RECEIPT_NOT_PRINTED_AR = "تم البيع، لكن الإيصال لم يُطبع.";
export const LOOKUP_FAILED_AR = "تعذّر البحث عن المنتج. تحقّق من الاتصال وحاول مرة أخرى.";

// What the server is asked while the catalogue loads: the shortest form of a
// code, since a 13-digit EAN contains its 12-digit UPC form.
function lookUpText(text: string): string {
  const forms = codeForms(text);
  return forms.length ? forms.reduce((a, b) => (b.length < a.length ? b : a)) : text.trim();
}

// The sale's state machine held in a ref, so event handlers read the state
// of now (not of their render) and each transition renders once.
function useSaleMachine(): [SaleState, (e: SaleEvent) => SaleState, (s: SaleState) => void, { readonly current: SaleState }] {
  const ref = useRef<SaleState | null>(null);
  if (ref.current === null) ref.current = idleSale(newId());
  const [, rerender] = useReducer((n: number) => n + 1, 0);
  const send = useCallback((e: SaleEvent) => {
    const next = transition(ref.current!, e);
    if (next !== ref.current) {
      ref.current = next;
      rerender();
    }
    return next;
  }, []);
  const replace = useCallback((s: SaleState) => {
    ref.current = s;
    rerender();
  }, []);
  return [ref.current, send, replace, ref as { readonly current: SaleState }];
}

/** Server refusals of single lines ("lines[2].quantity"), by the line's product. */
function lineErrorsOf(error: unknown, cart: Cart): Map<string, string> {
  const out = new Map<string, string>();
  if (!isApiError(error)) return out;
  for (const [path, message] of Object.entries(error.fields)) {
    const m = /^lines\[(\d+)\]/.exec(path);
    const line = m ? cart.lines[Number(m[1])] : undefined;
    if (line && typeof message === "string" && !out.has(line.product.id)) out.set(line.product.id, message);
  }
  return out;
}

function inEditable(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  if (!el || !el.tagName) return false;
  const tag = el.tagName.toLowerCase();
  return tag === "input" || tag === "textarea" || tag === "select" || el.isContentEditable;
}

function sessionChip(session: { session_number: string | number } | null): string {
  return session ? `فترة ${session.session_number} مفتوحة` : "لا فترة مفتوحة";
}

export default function CashierPage() {
  const { companyId, company, can, link } = useTillCompany();
  const navigate = useNavigate();
  const queryClient = useQueryClient();
  // The till opens on the bootstrap without the catalogue, then reads the
  // whole record; until it is there a scan or Enter asks the server's product
  // search. A catalogue already in the cache is shown at once.
  const hadCatalogue = queryClient.getQueryData(bootstrapQuery(companyId).queryKey) !== undefined;
  const head = useQuery({ ...bootstrapHeadQuery(companyId, queryClient), enabled: !hadCatalogue });
  const boot = useQuery({ ...bootstrapQuery(companyId), enabled: hadCatalogue || head.isSuccess || head.isError });
  const printContext = useQuery(printContextQuery(companyId));
  const data = boot.data ?? head.data;
  const catalogue = boot.data?.products;
  const session = data?.session ?? null;
  const mode = useMemo(() => pricingMode(data?.company), [data?.company]);
  const products = useMemo(() => catalogue ?? [], [catalogue]);

  const [sale, send, replaceSale, saleRef] = useSaleMachine();
  const lines = sale.cart.lines;
  const customer = sale.cart.customer;
  const [message, setMessage] = useState<string | null>(null);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [qrDataUrl, setQrDataUrl] = useState<{ saleId: string; url: string } | null>(null);
  const [autoStatus, setAutoStatus] = useState<{ saleId: string; text: string } | null>(null);
  const searchRef = useRef<HTMLInputElement>(null);

  const cartKey = session ? savedCartKey(companyId, session.id) : null;
  const restoredKey = useRef<string | null>(null);

  // Restore the saved sale once per key. Its lines are found in the
  // catalogue, so a saved sale waits for it (the till shows loading till
  // then); with nothing saved the till takes scans at once.
  const savedWaiting = !!cartKey && restoredKey.current !== cartKey && !catalogue && readSavedSale(cartKey) !== null;
  useEffect(() => {
    if (!cartKey || restoredKey.current === cartKey) return;
    const raw = readSavedSale(cartKey);
    if (raw !== null && !catalogue) return;
    restoredKey.current = cartKey;
    const restored = raw === null ? null : restoreSale(raw, catalogue ?? [], newId());
    if (restored) replaceSale(restored);
  }, [cartKey, catalogue, replaceSale]);

  // Saved whole on every change; nothing is kept once the sale is recorded.
  useEffect(() => {
    if (!cartKey || restoredKey.current !== cartKey) return;
    const saved = savedOf(sale);
    if (saved) writeSavedSale(cartKey, saved);
    else removeSavedCart(cartKey);
  }, [cartKey, sale]);

  useEffect(() => installAudioUnlock(), []);
  useEffect(() => setBusy("pos-cart", lines.length > 0), [lines.length]);
  const payOpen = payDialogOpen(sale);
  const done = isDone(sale);
  const printing = sale.kind === "recorded" && sale.printing;
  useEffect(() => setBusy("pos-pay", payOpen || done), [payOpen, done]);
  useEffect(() => setBusy("pos-print", printing), [printing]);
  useEffect(
    () => () => {
      setBusy("pos-cart", false);
      setBusy("pos-pay", false);
      setBusy("pos-print", false);
    },
    [],
  );

  // The page itself does not scroll while the till is shown.
  useEffect(() => {
    const prev = document.body.style.overflow;
    document.body.style.overflow = "hidden";
    return () => {
      document.body.style.overflow = prev;
    };
  }, []);

  const searchIndex = useMemo(() => buildSearchIndex(products), [products]);
  const categories = useMemo(() => data?.categories ?? [], [data?.categories]);
  const codeIndex = useMemo(() => buildBarcodeIndex(products), [products]);
  const figures = useMemo(() => cartFigures(lines, mode), [lines, mode]);
  const tooLarge = lines.some((l) => discountTooLarge(l, mode));
  const editable = cartEditable(sale);
  const frozen = frozenOf(sale);
  const frozenNote = frozen && !done ? CART_FROZEN_AR : null;

  // Every cart change goes through the machine, which refuses it once the
  // sale has been sent.
  const editCart = useCallback(
    (change: (c: Cart) => Cart): boolean => {
      const cur = saleRef.current;
      if (!cartEditable(cur)) return false;
      send({ type: "edit", cart: change(cur.cart) });
      return true;
    },
    [send, saleRef],
  );

  const add = useCallback(
    (p: PosProduct): boolean => {
      if (!session) {
        setMessage(OPEN_SESSION_FIRST_AR);
        beep(false);
        return false;
      }
      if (!cartEditable(saleRef.current)) {
        setMessage(CART_FROZEN_AR);
        beep(false);
        return false;
      }
      if (isSoldOut(p)) {
        setMessage("نفد");
        beep(false);
        return false;
      }
      editCart((c) => ({ ...c, lines: addToCart(c.lines, p) }));
      setMessage(null);
      beep(true);
      return true;
    },
    [session, editCart, saleRef],
  );

  // A scan or Enter before the catalogue is there: the server's search and
  // exact match give the candidates, the till's own rules pick among them.
  // True when the search box should be cleared.
  const resolveRemote = useCallback(
    async (text: string, scanned: boolean): Promise<boolean> => {
      let found: PosProduct[];
      try {
        found = await lookUpProducts(companyId, lookUpText(text));
      } catch {
        beep(false);
        setMessage(LOOKUP_FAILED_AR);
        return false;
      }
      const m = matchCode(buildBarcodeIndex(found), text);
      if (m.kind === "one") return add(m.product);
      if (m.kind === "ambiguous") {
        beep(false);
        setMessage(BARCODE_AMBIGUOUS_AR);
        return false;
      }
      if (scanned || /^\d{6,}$/.test(text.trim())) {
        beep(false);
        setMessage(BARCODE_NOT_FOUND_AR);
        return scanned;
      }
      const named = filterProducts(buildSearchIndex(found), text, "");
      if (named.length === 1) return add(named[0]);
      setMessage(named.length === 0 ? SEARCH_NONE_AR : SEARCH_MANY_AR);
      return false;
    },
    [companyId, add],
  );
  const catalogueReady = catalogue !== undefined;

  const scan = useCallback(
    (code: string) => {
      if (!catalogueReady) return void resolveRemote(code, true);
      const m = matchCode(codeIndex, code);
      if (m.kind === "one") return void add(m.product);
      beep(false);
      setMessage(m.kind === "ambiguous" ? BARCODE_AMBIGUOUS_AR : BARCODE_NOT_FOUND_AR);
    },
    [codeIndex, add, catalogueReady, resolveRemote],
  );

  // Enter in the search box; true when the search should be cleared.
  const onSearchEnter = useCallback<SearchEnter>(
    (text, scanned, filtered) => {
      if (!text.trim()) return false;
      if (!catalogueReady) return resolveRemote(text, scanned);
      const m = matchCode(codeIndex, text);
      if (m.kind === "one") return add(m.product);
      if (m.kind === "ambiguous") {
        beep(false);
        setMessage(BARCODE_AMBIGUOUS_AR);
        return false;
      }
      if (scanned || /^\d{6,}$/.test(text.trim())) {
        beep(false);
        setMessage(BARCODE_NOT_FOUND_AR);
        return scanned;
      }
      const found = filtered();
      if (found.length === 1) return add(found[0]);
      setMessage(found.length === 0 ? SEARCH_NONE_AR : SEARCH_MANY_AR);
      return false;
    },
    [codeIndex, add, catalogueReady, resolveRemote],
  );
  const onClearMessage = useCallback(() => setMessage(null), []);
  const onAdd = useCallback((p: PosProduct) => void add(p), [add]);

  const dialogOpen = payOpen || pickerOpen || done;

  // Scans while focus is on no text field.
  useEffect(() => {
    if (!session || dialogOpen) return;
    const d = createBurstDetector();
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (inEditable(e.target) || inEditable(document.activeElement)) {
        d.reset();
        return;
      }
      if (e.key === "Enter") {
        const run = d.enter(performance.now());
        if (run) {
          e.preventDefault();
          e.stopPropagation();
          scan(run);
        }
        return;
      }
      if (isPrintableKey(e)) d.key(e.key, performance.now());
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [session, dialogOpen, scan]);

  // F2 focuses the search; F9 opens payment.
  useEffect(() => {
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.key === "F2") {
        e.preventDefault();
        searchRef.current?.focus();
      } else if (e.key === "F9") {
        e.preventDefault();
        const pending = saleRef.current.kind === "uncertain";
        if (session && (pending || (lines.length > 0 && !tooLarge)) && !dialogOpen) openPay();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  const openPay = () => {
    send({ type: "open_pay" });
  };

  const template = useMemo(() => templateFor("pos_receipt", printContext.data), [printContext.data]);
  // A print context that cannot be read leaves the company's defaults: the
  // receipt still prints rather than waiting for ever.
  const contextSettled = printContext.isSuccess || printContext.isError;
  const autoClose = template.receipt_auto_close !== false;
  const autoPrint = data?.settings?.auto_print === true;

  // Closing belongs to the sale it was started for: a late close of an
  // earlier sale leaves the next customer's cart alone.
  const closeSale = useCallback(
    (saleId: string) => {
      send({ type: "close", saleId, nextId: newId() });
    },
    [send],
  );

  const printReceipt = useCallback(
    async (saleId: string, transactionId: string, auto: boolean): Promise<boolean> => {
      send({ type: "print_started", saleId });
      try {
        await printSaleReceipt(saleId, {
          companyId,
          transactionId,
          context: printContext.data,
          company,
          settings: data?.settings,
        });
        send({ type: "print_done", saleId });
        return true;
      } catch (e) {
        const failure = isDevicePrintError(e)
          ? { message: e.message, needsSetup: e.needsSetup }
          : { message: RECEIPT_PRINT_FAILED_AR, needsSetup: false };
        send({ type: "print_failed", saleId, failure });
        // A receipt that failed after the sale was recorded says so with a
        // way to print it again, even when the screen has moved on.
        const stillShown = saleRef.current.saleId === saleId;
        toastError((auto ? RECEIPT_NOT_PRINTED_AR + " " : "") + failure.message, {
          action: stillShown
            ? undefined
            : { label: "طباعة الإيصال", onClick: () => void printSaleReceipt(saleId, { companyId, transactionId, context: printContext.data, company, settings: data?.settings }).catch(() => notify(RECEIPT_PRINT_FAILED_AR, "error")) },
        });
        return false;
      }
    },
    [companyId, company, printContext.data, data?.settings, send, saleRef],
  );

  // Automatic printing, once per sale, once the print context is ready. The
  // dialog closes by itself only after a print that worked: a failed one
  // stays on screen with its reason and the reprint button.
  const doneSaleId = done ? sale.saleId : null;
  const doneTxnId = done ? sale.result.id || sale.saleId : null;
  useEffect(() => {
    if (!doneSaleId || !doneTxnId || !autoPrint || !contextSettled || autoPrinted.has(doneSaleId)) return;
    autoPrinted.add(doneSaleId);
    const saleId = doneSaleId;
    setAutoStatus({
      saleId,
      text: autoClose ? "جارٍ طباعة الإيصال… تُغلق النافذة بعد الطباعة لتبدأ البيع التالي." : "جارٍ تجهيز الإيصال للطباعة…",
    });
    void printReceipt(saleId, doneTxnId, true).then((ok) => {
      setAutoStatus((a) => (a?.saleId === saleId ? null : a));
      if (ok && autoClose) closeSale(saleId);
    });
  }, [doneSaleId, doneTxnId, autoPrint, contextSettled, autoClose, printReceipt, closeSale]);

  const onRecorded = useCallback(
    (saleId: string, fz: Frozen, result: SaleResult) => {
      const change = changeOf(fz);
      const einv = einvoiceText(result.jofotara);
      const accepted = result.jofotara?.state === "approved";
      notify(
        "تم البيع · " +
          result.receipt_number +
          (change > 0 ? " · الباقي " + formatMoney(change) : "") +
          (autoPrint && autoClose && accepted && einv ? " · " + einv : ""),
        "success",
      );
      if (einv && !accepted) notify(einv, "error");
      for (const key of invalidationKeys(SALE_INVALIDATES, companyId)) void queryClient.invalidateQueries({ queryKey: key });
      const t = tenderOf(fz.request);
      void kickForSale(saleId, { method: t.method, total: fz.total, card: t.card, cliq: t.cliq });
      const qr = result.jofotara?.qr_code ?? null;
      if (accepted && qr) {
        QRCode.toDataURL(qr, { width: 160, margin: 0 }).then(
          (url) => setQrDataUrl({ saleId, url }),
          () => setQrDataUrl(null),
        );
      }
    },
    [autoPrint, autoClose, companyId, queryClient],
  );

  // The sale id was used by an earlier attempt with another body: that
  // attempt is the recorded sale, so it is read back and shown as done.
  const lookUp = useCallback(
    async (saleId: string) => {
      try {
        const result = await fetchSaleByClientId(companyId, saleId);
        const next = send({ type: "looked_up", saleId, result });
        if (isDone(next) && next.saleId === saleId) onRecorded(saleId, next.frozen, next.result);
      } catch (e) {
        send({ type: "looked_up", saleId, result: null, error: isApiError(e) && e.status === 404 ? undefined : e });
      }
    },
    [companyId, send, onRecorded],
  );

  const runRequest = useCallback(
    async (s: SaleState) => {
      if (s.kind !== "sending") return;
      const { saleId, frozen: fz } = s;
      try {
        const result = await recordSale(companyId, fz.request);
        const next = send({ type: "answer", saleId, result });
        if (isDone(next) && next.saleId === saleId) onRecorded(saleId, fz, next.result);
      } catch (e) {
        const next = send({ type: "failed", saleId, error: e, nextId: newId() });
        if (next.kind === "checking" && next.saleId === saleId) await lookUp(saleId);
      }
    },
    [companyId, send, onRecorded, lookUp],
  );

  const completeSale = (tender: Tender) => {
    if (!session) return;
    const cur = saleRef.current;
    const request = saleBody({ saleId: cur.saleId, sessionId: session.id, tender, customer: cur.cart.customer, lines: cur.cart.lines, mode });
    const next = send({ type: "submit", request, total: cartFigures(cur.cart.lines, mode).total });
    // Ignored (a press while one runs) unless the machine moved to sending.
    if (next !== cur && next.kind === "sending") void runRequest(next);
  };

  const [drawerBusy, setDrawerBusy] = useState(false);
  const openDrawer = async () => {
    if (drawerBusy) return;
    setDrawerBusy(true);
    try {
      const s = await getDeviceSettings();
      if (!s.drawer_pin || !s.receipt_printer) {
        toastError(NO_DRAWER_AR, { action: { label: "إعدادات هذا الجهاز", onClick: () => navigate(link("/settings/device")) } });
        return;
      }
      await kickDrawer(s.drawer_pin, s.receipt_printer);
      notify("أُرسل أمر فتح الدرج.", "success");
    } catch (e) {
      notify(isDevicePrintError(e) ? e.message : "تعذّر فتح الدرج. تحقّق من توصيله بالطابعة وحاول مرة أخرى.", "error");
    } finally {
      setDrawerBusy(false);
    }
  };

  const einvoiceLinked = data?.company?.jofotara_linked === true;
  const finished: FinishedSale | null = isDone(sale)
    ? {
        saleId: sale.saleId,
        transactionId: sale.result.id || sale.saleId,
        receiptNumber: sale.result.receipt_number,
        change: changeOf(sale.frozen),
        einvoice: { state: sale.result.jofotara?.state ?? null, qr: sale.result.jofotara?.qr_code ?? null },
      }
    : null;

  return (
    <div className="pos-page" dir="rtl">
      <header className="pos-header">
        <Link to={link("/pos/sessions")} className="pos-link">
          خروج
        </Link>
        <Wordmark size={28} />
        <span className={session ? "pos-chip pos-chip-on" : "pos-chip"}>{sessionChip(session)}</span>
        {session?.cashier_name && <span>الكاشير: {session.cashier_name}</span>}
        <RequiredUpdateStrip />
        {einvoiceLinked && <span className="pos-chip">الفوترة الإلكترونية متصلة</span>}
        <span className="pos-spacer" />
        {isDesktop() && (
          <button type="button" onClick={() => void openDrawer()} disabled={drawerBusy} aria-busy={drawerBusy}>
            فتح الدرج
          </button>
        )}
        {session && (
          <Link to={link("/pos/sessions?action=close")} className="pos-link">
            إغلاق الفترة
          </Link>
        )}
        <ThemeToggle />
      </header>
      {boot.isError && !catalogue ? (
        <div className="pos-load-error">
          <LoadError error={boot.error} onRetry={() => void boot.refetch()} />
        </div>
      ) : !data || savedWaiting ? (
        <p className="pos-muted pos-loading" aria-busy="true">
          جارٍ التحميل…
        </p>
      ) : (
        <main className="pos-main">
          <ProductGridHost
            searchRef={searchRef}
            searchIndex={searchIndex}
            catalogueLoading={!catalogueReady}
            categories={categories}
            onSearchEnter={onSearchEnter}
            mode={mode}
            canAdd={!!session && editable}
            onAdd={onAdd}
            message={message}
            onClearMessage={onClearMessage}
          />
          <CartPanel
            lines={lines}
            figures={figures}
            mode={mode}
            customer={customer}
            hasSession={!!session}
            frozen={!editable && !done}
            frozenNote={frozenNote}
            pending={sale.kind === "uncertain"}
            lineErrors={sale.kind === "paying" ? lineErrorsOf(sale.refusal, sale.cart) : undefined}
            onPickCustomer={() => setPickerOpen(true)}
            onRemoveCustomer={() => editCart((c) => ({ ...c, customer: null }))}
            onClear={() => {
              // A sale whose outcome is unknown may already be recorded:
              // emptying it is the way out when the server stays unreachable,
              // and what comes next is another sale under a new id.
              if (sale.kind === "uncertain") {
                if (!window.confirm(DISCARD_FROZEN_AR)) return;
                send({ type: "discard", nextId: newId() });
                return;
              }
              editCart(() => ({ lines: [], customer: null }));
            }}
            onQty={(id, q) => editCart((c) => ({ ...c, lines: setLineQty(c.lines, id, q) }))}
            onDiscount={(id, d) => editCart((c) => ({ ...c, lines: setLineDiscount(c.lines, id, d) }))}
            onPay={openPay}
            onOpenSession={() => navigate(link("/pos/sessions?action=open"))}
          />
        </main>
      )}
      {pickerOpen && (
        <CustomerPicker
          companyId={companyId}
          canCreate={can("customers.create")}
          onPick={(c) => {
            editCart((cart) => ({ ...cart, customer: c }));
            setPickerOpen(false);
          }}
          onClose={() => setPickerOpen(false)}
        />
      )}
      {payOpen && (
        <PaymentForm
          figures={figures}
          grossPricing={mode.grossPricing}
          customerName={customer?.name ?? null}
          busy={sale.kind === "sending" || sale.kind === "checking"}
          error={sale.kind === "paying" ? sale.refusal : sale.kind === "uncertain" ? sale.error : null}
          frozenNote={frozenNote}
          frozenTender={frozen ? tenderOf(frozen.request) : null}
          onComplete={completeSale}
          onClose={() => send({ type: "close_pay" })}
        />
      )}
      {finished && (
        <SaleDone
          sale={finished}
          qrDataUrl={qrDataUrl?.saleId === finished.saleId ? qrDataUrl.url : null}
          statusLine={autoStatus?.saleId === finished.saleId ? autoStatus.text : null}
          printError={sale.kind === "recorded" ? sale.printError : null}
          printing={printing}
          onNewSale={() => closeSale(finished.saleId)}
          onPrint={() => void printReceipt(finished.saleId, finished.transactionId, false)}
          onView={() => navigate(link("/pos/transactions/" + encodeURIComponent(finished.transactionId)))}
          onOpenDeviceSettings={() => navigate(link("/settings/device"))}
        />
      )}
    </div>
  );
}
