// The payment dialog: the tender, then the finished sale with its receipt.
import { useState, type ReactNode } from "react";
import { readNumericText } from "../lib/numeric-input";
import { Modal } from "./Modal";
import { Money } from "./Money";
import { WriteError } from "../api/ErrorDisplays";
import type { CartFigures } from "./cart";
import type { PaymentMethod } from "./drawer";
import { canCompleteSale, cashState, mixedState, quickAmounts, roundUpTo, type Tender } from "./payment";
import { formatMoney } from "../sales/money-format";

const METHODS: Array<{ id: PaymentMethod; label: string }> = [
  { id: "cash", label: "نقداً" },
  { id: "card", label: "بطاقة" },
  { id: "cliq", label: "CliQ" },
  { id: "mixed", label: "مختلط" },
];

function amountOf(text: string): number {
  return readNumericText(text).value ?? 0;
}

function AmountField({
  label,
  value,
  onChange,
  id,
  readOnly,
  autoFocus,
  onEnter,
}: {
  label: string;
  value: string;
  onChange: (v: string) => void;
  id: string;
  readOnly?: boolean;
  autoFocus?: boolean;
  onEnter?: () => void;
}) {
  return (
    <label className="pos-field" htmlFor={id}>
      <span>{label}</span>
      <input
        id={id}
        inputMode="decimal"
        dir="ltr"
        value={value}
        readOnly={readOnly}
        data-autofocus={autoFocus ? "" : undefined}
        onFocus={(e) => e.currentTarget.select()}
        onChange={(e) => onChange(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter" && onEnter) {
            e.preventDefault();
            onEnter();
          }
        }}
      />
    </label>
  );
}

// The cart's figures, shared by the cart footer (which adds the total) and the payment form.
export function SummaryRows({ figures, grossPricing, children }: { figures: CartFigures; grossPricing: boolean; children?: ReactNode }) {
  return (
    <dl className="pos-summary">
      <div>
        <dt>{grossPricing ? "المجموع قبل الخصم والضريبة" : "المجموع قبل الخصم"}</dt>
        <dd>
          <Money value={figures.subtotal} />
        </dd>
      </div>
      {figures.discount > 0 && (
        <div>
          <dt>{grossPricing ? "الخصم قبل الضريبة" : "الخصم"}</dt>
          <dd>
            <Money value={-figures.discount} />
          </dd>
        </div>
      )}
      <div>
        <dt>الضريبة</dt>
        <dd>
          <Money value={figures.tax} />
        </dd>
      </div>
      {children}
    </dl>
  );
}

export function PaymentForm({
  figures,
  grossPricing,
  customerName,
  busy,
  error,
  frozenNote,
  frozenTender,
  onComplete,
  onClose,
}: {
  figures: CartFigures;
  grossPricing: boolean;
  customerName: string | null;
  busy: boolean;
  error: unknown;
  frozenNote: string | null;
  /** The tender of a request already sent: shown as sent, not editable. */
  frozenTender?: Tender | null;
  onComplete: (tender: Tender) => void;
  onClose: () => void;
}) {
  const total = figures.total;
  const frozen = frozenTender ?? null;
  const [method, setMethod] = useState<PaymentMethod>(frozen?.method ?? "cash");
  const [cash, setCash] = useState(() => (frozen ? frozen.cash.toFixed(3) : roundUpTo(total, 1).toFixed(3)));
  const [card, setCard] = useState(() => (frozen?.method === "mixed" ? frozen.card.toFixed(3) : ""));
  const [cliq, setCliq] = useState(() => (frozen?.method === "mixed" ? frozen.cliq.toFixed(3) : ""));
  const tender: Tender = frozen ?? { method, cash: amountOf(cash), card: amountOf(card), cliq: amountOf(cliq) };
  const ready = frozen !== null || canCompleteSale(total, tender);
  const complete = () => {
    if (ready && !busy) onComplete(tender);
  };

  const choose = (m: PaymentMethod) => {
    if (frozen) return;
    setMethod(m);
    if (m === "cash") setCash(roundUpTo(total, 1).toFixed(3));
    if (m === "mixed") setCash("");
  };

  let status: ReactNode = null;
  if (method === "cash") {
    const s = cashState(total, tender.cash);
    status = (
      <p className="pos-change" aria-live="polite">
        الباقي للعميل <Money value={s.change} currency />
        {s.short > 0 && (
          <span className="pos-danger">
            {" "}
            ينقص <bdi dir="ltr">{formatMoney(s.short)}</bdi>
          </span>
        )}
      </p>
    );
  } else if (method === "mixed") {
    const m = mixedState(total, tender.cash, tender.card, tender.cliq);
    status = (
      <p className="pos-change" aria-live="polite">
        {m.over ? (
          <span className="pos-danger">مجموع البطاقة وCliQ أكبر من الإجمالي — صحّح المبلغين.</span>
        ) : m.remaining > 0 ? (
          <>
            المتبقي <Money value={m.remaining} currency />
          </>
        ) : (
          <>
            كامل المبلغ مغطّى
            {m.change > 0 && (
              <>
                {" "}
                · الباقي <Money value={m.change} currency />
              </>
            )}
          </>
        )}
      </p>
    );
  }

  return (
    <Modal
      title="الدفع"
      labelledBy="pos-pay-title"
      onClose={busy ? undefined : onClose}
      subtitle={
        <>
          الإجمالي <bdi dir="ltr">{formatMoney(total)}</bdi> د.أ{customerName ? " · " + customerName : ""}
        </>
      }
    >
      <SummaryRows figures={figures} grossPricing={grossPricing} />
      <div role="radiogroup" aria-label="طريقة الدفع" className="pos-methods">
        {METHODS.map((m) => (
          <button
            key={m.id}
            type="button"
            role="radio"
            aria-checked={method === m.id}
            disabled={frozen !== null && method !== m.id}
            className={method === m.id ? "pos-chip pos-chip-on" : "pos-chip"}
            onClick={() => choose(m.id)}
          >
            {m.label}
          </button>
        ))}
      </div>
      {method === "cash" && (
        <>
          <AmountField
            id="pos-cash"
            label="المبلغ المستلم (د.أ)"
            value={cash}
            onChange={setCash}
            readOnly={frozen !== null}
            autoFocus={frozen === null}
            onEnter={complete}
          />
          <div className="pos-quick">
            {quickAmounts(total).map((a) => (
              <button key={a} type="button" className="pos-chip" disabled={frozen !== null} onClick={() => setCash(a.toFixed(3))}>
                <bdi dir="ltr">{formatMoney(a)}</bdi>
              </button>
            ))}
          </div>
        </>
      )}
      {method === "mixed" && (
        <>
          <AmountField id="pos-mixed-cash" label="المبلغ المستلم نقداً" value={cash} onChange={setCash} readOnly={frozen !== null} onEnter={complete} />
          <AmountField id="pos-mixed-card" label="مبلغ البطاقة" value={card} onChange={setCard} readOnly={frozen !== null} onEnter={complete} />
          <AmountField id="pos-mixed-cliq" label="مبلغ CliQ" value={cliq} onChange={setCliq} readOnly={frozen !== null} onEnter={complete} />
        </>
      )}
      {method === "card" && <p className="pos-muted">مرّر البطاقة على الجهاز ثم اضغط «إتمام البيع» بعد الموافقة.</p>}
      {method === "cliq" && <p className="pos-muted">اطلب من العميل التحويل عبر CliQ ثم أكّد عند وصول الإشعار.</p>}
      {status}
      <WriteError error={error} marksFields={false} />
      {frozenNote && <p className="pos-alert pos-alert-warn">{frozenNote}</p>}
      <button
        type="button"
        className="pos-primary"
        disabled={!ready || busy}
        aria-busy={busy}
        data-autofocus={frozen !== null || method !== "cash" ? "" : undefined}
        onClick={complete}
      >
        إتمام البيع
      </button>
    </Modal>
  );
}

export type FinishedSale = {
  saleId: string;
  transactionId: string;
  receiptNumber: string;
  change: number;
  einvoice: { state: string | null; qr: string | null };
};

export function SaleDone({
  sale,
  qrDataUrl,
  statusLine,
  printError,
  printing,
  onNewSale,
  onPrint,
  onView,
  onOpenDeviceSettings,
}: {
  sale: FinishedSale;
  qrDataUrl: string | null;
  statusLine: string | null;
  printError: { message: string; needsSetup: boolean } | null;
  printing: boolean;
  onNewSale: () => void;
  onPrint: () => void;
  onView: () => void;
  onOpenDeviceSettings: () => void;
}) {
  const state = sale.einvoice.state;
  const applies = state !== null && state !== "not_applicable";
  return (
    <Modal
      title="تم البيع"
      labelledBy="pos-done-title"
      onClose={onNewSale}
      subtitle={
        <>
          الإيصال <bdi dir="ltr">{sale.receiptNumber}</bdi>
          {sale.change > 0 && (
            <>
              {" "}
              · الباقي <bdi dir="ltr">{formatMoney(sale.change)}</bdi> د.أ
            </>
          )}
        </>
      }
    >
      {!applies && <p className="pos-muted">اطبع الإيصال للعميل أو ابدأ بيعاً جديداً.</p>}
      {applies && state === "approved" && (
        <div className="pos-alert pos-alert-ok">
          <strong>مفوترة ✓</strong>
          <p>قبلت الفوترة الوطنية الإيصال، ويُطبع رمز QR عليه.</p>
          {qrDataUrl && <img src={qrDataUrl} width={160} height={160} alt="رمز QR للفاتورة الإلكترونية" />}
        </div>
      )}
      {applies && state === "unknown" && (
        <p className="pos-alert pos-alert-warn">قد يكون الإيصال قد وصل فعلاً: افتح بوابة الضريبة وتأكد قبل أن تعيد الإرسال من سجل العمليات.</p>
      )}
      {applies && state !== "approved" && state !== "unknown" && (
        <p className="pos-alert pos-alert-danger">الإيصال محفوظ في دفاترك. أعد إرساله للفوترة من سجل العمليات.</p>
      )}
      {statusLine && <p className="pos-muted" aria-live="polite">{statusLine}</p>}
      {printError && (
        <div role="alert" className="pos-alert pos-alert-danger">
          <p>{printError.message}</p>
          {printError.needsSetup && (
            <button type="button" className="pos-link" onClick={onOpenDeviceSettings}>
              إعدادات هذا الجهاز
            </button>
          )}
        </div>
      )}
      <div className="pos-actions">
        <button type="button" className="pos-primary" data-autofocus onClick={onNewSale}>
          بيع جديد
        </button>
        <button type="button" onClick={onPrint} disabled={printing} aria-busy={printing}>
          طباعة الإيصال
        </button>
        <button type="button" onClick={onView}>
          عرض الإيصال
        </button>
      </div>
    </Modal>
  );
}
