// The till: product grid with search and scanning, the cart, payment, the
// receipt and the drawer.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { Link, useNavigate } from "react-router";
import QRCode from "qrcode";
import { isDesktop } from "../bridge/bridge";
import { getDeviceSettings } from "../device/device-settings";
import { notify } from "../boot/notices";
import { Wordmark } from "../boot/Wordmark";
import { ThemeToggle } from "../routes/TopBar";
import { invalidationKeys } from "../api/query-client";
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
  isSoldOut,
  pricingMode,
  setLineDiscount,
  setLineQty,
  type CartLine,
  type PosProduct,
} from "./cart";
import { CartPanel } from "./CartPanel";
import { ProductGrid as ProductGridHost, type SearchEnter } from "./ProductGrid";
import { CustomerPicker } from "./CustomerPicker";
import { createDrawerKicker } from "./drawer";
import { PaymentForm, SaleDone, type FinishedSale } from "./PaymentDialog";
import { tenderChange, type Tender } from "./payment";
import { bootstrapQuery, printContextQuery, recordSale, SALE_INVALIDATES } from "./pos-api";
import { printSaleReceipt, RECEIPT_PRINT_FAILED_AR, RECEIPT_PRINT_FAILED_AUTO_AR, RECEIPT_SAVED_SUFFIX_AR } from "./receipt-printing";
import { CART_FROZEN_AR, DISCARD_FROZEN_AR, attemptAfterFailure, einvoiceText, freshAttempt, saleBody, type SaleAttempt, type SaleCustomer } from "./sale";
import { readSavedCart, removeSavedCart, savedCartKey, writeSavedCart } from "./saved-cart";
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
  const boot = useQuery(bootstrapQuery(companyId));
  const printContext = useQuery(printContextQuery(companyId));
  const data = boot.data;
  const session = data?.session ?? null;
  const mode = useMemo(() => pricingMode(data?.company), [data?.company]);
  const products = useMemo(() => data?.products ?? [], [data?.products]);

  const [lines, setLines] = useState<CartLine[]>([]);
  const [customer, setCustomer] = useState<SaleCustomer | null>(null);
  const [attempt, setAttempt] = useState<SaleAttempt>(freshAttempt);
  const [message, setMessage] = useState<string | null>(null);
  const [payOpen, setPayOpen] = useState(false);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [saleError, setSaleError] = useState<unknown>(null);
  const [selling, setSelling] = useState(false);
  const sellingRef = useRef(false);
  const [finished, setFinished] = useState<FinishedSale | null>(null);
  const [qrDataUrl, setQrDataUrl] = useState<string | null>(null);
  const [printing, setPrinting] = useState(false);
  const [printError, setPrintError] = useState<{ message: string; needsSetup: boolean } | null>(null);
  const [statusLine, setStatusLine] = useState<string | null>(null);
  const searchRef = useRef<HTMLInputElement>(null);

  const cartKey = session ? savedCartKey(companyId, session.id) : null;
  const restoredKey = useRef<string | null>(null);

  // Restore the saved cart once per key when the bootstrap arrives.
  useEffect(() => {
    if (!cartKey || !data || restoredKey.current === cartKey) return;
    restoredKey.current = cartKey;
    const saved = readSavedCart(cartKey, data.products);
    if (!saved) return;
    setLines(saved.lines);
    setCustomer(saved.customer);
    if (saved.saleId) setAttempt({ saleId: saved.saleId, frozen: saved.frozen });
  }, [cartKey, data]);

  useEffect(() => {
    if (!cartKey || restoredKey.current !== cartKey || finished) return;
    writeSavedCart(cartKey, { saleId: attempt.saleId, lines, customer, frozen: attempt.frozen });
  }, [cartKey, lines, customer, attempt, finished]);

  useEffect(() => installAudioUnlock(), []);
  useEffect(() => setBusy("pos-cart", lines.length > 0), [lines.length]);
  useEffect(() => setBusy("pos-pay", payOpen || finished !== null), [payOpen, finished]);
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
  const frozenNote = attempt.frozen ? CART_FROZEN_AR : null;

  const add = useCallback(
    (p: PosProduct): boolean => {
      if (!session) {
        setMessage(OPEN_SESSION_FIRST_AR);
        beep(false);
        return false;
      }
      if (attempt.frozen) {
        setMessage(CART_FROZEN_AR);
        beep(false);
        return false;
      }
      if (isSoldOut(p)) {
        setMessage("نفد");
        beep(false);
        return false;
      }
      setLines((ls) => addToCart(ls, p));
      setMessage(null);
      beep(true);
      return true;
    },
    [session, attempt.frozen],
  );

  const scan = useCallback(
    (code: string) => {
      const m = matchCode(codeIndex, code);
      if (m.kind === "one") return void add(m.product);
      beep(false);
      setMessage(m.kind === "ambiguous" ? BARCODE_AMBIGUOUS_AR : BARCODE_NOT_FOUND_AR);
    },
    [codeIndex, add],
  );

  // Enter in the search box; true when the search should be cleared.
  const onSearchEnter = useCallback<SearchEnter>(
    (text, scanned, filtered) => {
      if (!text.trim()) return false;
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
    [codeIndex, add],
  );
  const onClearMessage = useCallback(() => setMessage(null), []);
  const onAdd = useCallback((p: PosProduct) => void add(p), [add]);

  const dialogOpen = payOpen || pickerOpen || finished !== null;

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
        if (session && lines.length > 0 && !tooLarge && !dialogOpen) openPay();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  const openPay = () => {
    setSaleError(null);
    setPayOpen(true);
  };

  const template = useMemo(() => templateFor("pos_receipt", printContext.data), [printContext.data]);
  // A print context that cannot be read leaves the company's defaults: the
  // receipt still prints rather than waiting for ever.
  const contextSettled = printContext.isSuccess || printContext.isError;
  const autoClose = template.receipt_auto_close !== false;
  const autoPrint = data?.settings?.auto_print === true;

  const resetSale = useCallback(() => {
    setLines([]);
    setCustomer(null);
    setAttempt(freshAttempt());
    setFinished(null);
    setPayOpen(false);
    setQrDataUrl(null);
    setPrintError(null);
    setStatusLine(null);
    setSaleError(null);
    if (cartKey) removeSavedCart(cartKey);
  }, [cartKey]);

  const printReceipt = useCallback(
    async (sale: FinishedSale, auto: boolean) => {
      setPrinting(true);
      setPrintError(null);
      try {
        await printSaleReceipt(sale.saleId, {
          companyId,
          transactionId: sale.transactionId,
          context: printContext.data,
          company,
          settings: data?.settings,
        });
      } catch (e) {
        const closing = auto && autoClose;
        if (isDevicePrintError(e)) {
          setPrintError({ message: e.message + (closing ? RECEIPT_SAVED_SUFFIX_AR : ""), needsSetup: e.needsSetup });
          notify(e.message + (closing ? RECEIPT_SAVED_SUFFIX_AR : ""), "error");
        } else {
          const text = closing ? RECEIPT_PRINT_FAILED_AUTO_AR : RECEIPT_PRINT_FAILED_AR;
          setPrintError({ message: text, needsSetup: false });
          notify(text, "error");
        }
      } finally {
        setPrinting(false);
      }
    },
    [companyId, company, printContext.data, data?.settings, autoClose],
  );

  // Automatic printing, once per sale, once the print context is ready.
  useEffect(() => {
    if (!finished || !autoPrint || !contextSettled || autoPrinted.has(finished.saleId)) return;
    autoPrinted.add(finished.saleId);
    setStatusLine(autoClose ? "جارٍ طباعة الإيصال… تُغلق النافذة بعد الطباعة لتبدأ البيع التالي." : "جارٍ تجهيز الإيصال للطباعة…");
    const sale = finished;
    void printReceipt(sale, true).then(() => {
      setStatusLine(null);
      if (autoClose) resetSale();
    });
  }, [finished, autoPrint, contextSettled, autoClose, printReceipt, resetSale]);

  const completeSale = async (tender: Tender) => {
    if (sellingRef.current || !session) return;
    sellingRef.current = true;
    setSelling(true);
    setSaleError(null);
    const body = saleBody({ saleId: attempt.saleId, sessionId: session.id, tender, customer, lines, mode });
    try {
      const result = await recordSale(companyId, body);
      const change = tenderChange(figures.total, tender);
      const einv = einvoiceText(result.jofotara);
      const state = result.jofotara?.state ?? null;
      const accepted = state === "approved";
      notify(
        "تم البيع · " +
          result.receipt_number +
          (change > 0 ? " · الباقي " + formatMoney(change) : "") +
          (autoPrint && autoClose && accepted && einv ? " · " + einv : ""),
        "success",
      );
      if (einv && !accepted) notify(einv, "error");
      for (const key of invalidationKeys(SALE_INVALIDATES, companyId)) void queryClient.invalidateQueries({ queryKey: key });
      void kickForSale(attempt.saleId, { method: tender.method, total: figures.total, card: tender.card, cliq: tender.cliq });
      if (cartKey) removeSavedCart(cartKey);
      const qr = result.jofotara?.qr_code ?? null;
      if (accepted && qr) {
        QRCode.toDataURL(qr, { width: 160, margin: 0 }).then(setQrDataUrl, () => setQrDataUrl(null));
      }
      setAttempt((a) => ({ ...a, frozen: false }));
      setPayOpen(false);
      setFinished({
        saleId: attempt.saleId,
        transactionId: result.id || attempt.saleId,
        receiptNumber: result.receipt_number,
        change,
        einvoice: { state, qr },
      });
    } catch (e) {
      setSaleError(e);
      setAttempt((a) => attemptAfterFailure(a, e));
    } finally {
      sellingRef.current = false;
      setSelling(false);
    }
  };

  // Leaving the screen after a sale starts the next one clean.
  const finishedRef = useRef(finished);
  finishedRef.current = finished;
  useEffect(
    () => () => {
      if (finishedRef.current && cartKey) removeSavedCart(cartKey);
    },
    [cartKey],
  );

  const [drawerBusy, setDrawerBusy] = useState(false);
  const openDrawer = async () => {
    if (drawerBusy) return;
    setDrawerBusy(true);
    try {
      const s = await getDeviceSettings();
      if (!s.drawer_pin) throw new Error("no pin");
      await kickDrawer(s.drawer_pin, s.receipt_printer);
      notify("أُرسل أمر فتح الدرج.", "success");
    } catch (e) {
      notify(isDevicePrintError(e) ? e.message : "تعذّر فتح الدرج. تحقّق من توصيله بالطابعة وحاول مرة أخرى.", "error");
    } finally {
      setDrawerBusy(false);
    }
  };

  const einvoiceLinked = data?.company?.jofotara_linked === true;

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
          <Link to={link("/pos/sessions")} className="pos-link">
            إغلاق الفترة
          </Link>
        )}
        <ThemeToggle />
      </header>
      {boot.isError && !data ? (
        <div className="pos-load-error">
          <LoadError error={boot.error} onRetry={() => void boot.refetch()} />
        </div>
      ) : !data ? (
        <p className="pos-muted pos-loading" aria-busy="true">
          جارٍ التحميل…
        </p>
      ) : (
        <main className="pos-main">
          <ProductGridHost
            searchRef={searchRef}
            searchIndex={searchIndex}
            categories={categories}
            onSearchEnter={onSearchEnter}
            mode={mode}
            canAdd={!!session && !attempt.frozen}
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
            frozen={attempt.frozen}
            frozenNote={frozenNote}
            onPickCustomer={() => setPickerOpen(true)}
            onRemoveCustomer={() => setCustomer(null)}
            onClear={() => {
              // A frozen cart may already be a recorded sale: emptying it is
              // the way out when the server stays unreachable, and what comes
              // next is another sale under a new id.
              if (attempt.frozen) {
                if (!window.confirm(DISCARD_FROZEN_AR)) return;
                setAttempt(freshAttempt());
                setSaleError(null);
              }
              setLines([]);
              setCustomer(null);
            }}
            onQty={(id, q) => setLines((ls) => setLineQty(ls, id, q))}
            onDiscount={(id, d) => setLines((ls) => setLineDiscount(ls, id, d))}
            onPay={openPay}
            onOpenSession={() => navigate(link("/pos/sessions"))}
          />
        </main>
      )}
      {pickerOpen && (
        <CustomerPicker
          companyId={companyId}
          canCreate={can("customers.create")}
          onPick={(c) => {
            setCustomer(c);
            setPickerOpen(false);
          }}
          onClose={() => setPickerOpen(false)}
        />
      )}
      {payOpen && !finished && (
        <PaymentForm
          figures={figures}
          grossPricing={mode.grossPricing}
          customerName={customer?.name ?? null}
          busy={selling}
          error={saleError}
          frozenNote={frozenNote}
          onComplete={(t) => void completeSale(t)}
          onClose={() => setPayOpen(false)}
        />
      )}
      {finished && (
        <SaleDone
          sale={finished}
          qrDataUrl={qrDataUrl}
          statusLine={statusLine}
          printError={printError}
          printing={printing}
          onNewSale={resetSale}
          onPrint={() => void printReceipt(finished, false)}
          onView={() => navigate(link("/pos/transactions/" + encodeURIComponent(finished.transactionId)))}
          onOpenDeviceSettings={() => navigate(link("/settings/device"))}
        />
      )}
    </div>
  );
}
