import { useState, type KeyboardEvent } from "react";
import { readNumericText } from "../lib/numeric-input";
import {
  discountLabel,
  discountTooLarge,
  lineFigures,
  readQty,
  stockShort,
  stockShortText,
  unitShown,
  type CartFigures,
  type CartLine,
  type PricingMode,
} from "./cart";
import { Money } from "./Money";
import { SummaryRows } from "./PaymentDialog";
import type { SaleCustomer } from "./sale";

export const DISCOUNT_NEGATIVE_AR = "الخصم لا يكون سالباً — اكتب مبلغاً موجباً أو اتركه فارغاً.";

/** Why a typed discount is not taken, or null when it is (empty is no discount). */
export function discountTextError(text: string): string | null {
  const read = readNumericText(text);
  if (read.message) return read.message;
  if (read.value !== null && read.value < 0) return DISCOUNT_NEGATIVE_AR;
  return null;
}

function DiscountField({ line, mode, disabled, onChange }: { line: CartLine; mode: PricingMode; disabled: boolean; onChange: (d: number | null) => void }) {
  const [text, setText] = useState(line.discount ? String(line.discount) : "");
  const id = "pos-disc-" + line.product.id;
  const problem = discountTextError(text);
  return (
    <div>
      <label className="pos-field pos-field-inline" htmlFor={id}>
        <span>{discountLabel(line, mode)}</span>
        <input
          id={id}
          dir="ltr"
          inputMode="decimal"
          value={text}
          disabled={disabled}
          aria-invalid={problem ? true : undefined}
          aria-describedby={problem ? id + "-err" : undefined}
          onChange={(e) => {
            setText(e.target.value);
            const v = readNumericText(e.target.value).value;
            onChange(v !== null && v > 0 && !discountTextError(e.target.value) ? v : null);
          }}
        />
      </label>
      {problem && (
        <p id={id + "-err"} className="pos-danger">
          {problem}
        </p>
      )}
    </div>
  );
}

// The quantity as a button that turns into a field when tapped.
function QtyField({ line, name, disabled, onQty }: { line: CartLine; name: string; disabled: boolean; onQty: (q: number) => void }) {
  const [text, setText] = useState<string | null>(null);
  const [problem, setProblem] = useState<string | null>(null);
  const id = "pos-qty-" + line.product.id;
  if (text === null) {
    return (
      <button type="button" className="pos-qty" aria-label={"الكمية " + line.qty + " — اضغط لكتابتها"} disabled={disabled} onClick={() => setText(String(line.qty))}>
        <bdi dir="ltr">{line.qty}</bdi>
      </button>
    );
  }
  const commit = () => {
    const r = readQty(text, line.product);
    if (r.error !== null) {
      setProblem(r.error);
      return false;
    }
    onQty(r.qty);
    setText(null);
    setProblem(null);
    return true;
  };
  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") {
      e.preventDefault();
      commit();
    } else if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      setText(null);
      setProblem(null);
    }
  };
  return (
    <span className="pos-qty-edit">
      <input
        id={id}
        className="pos-qty-input"
        dir="ltr"
        inputMode="decimal"
        aria-label={"كمية " + name}
        autoFocus
        value={text}
        aria-invalid={problem ? true : undefined}
        aria-describedby={problem ? id + "-err" : undefined}
        onChange={(e) => {
          setText(e.target.value);
          setProblem(null);
        }}
        onKeyDown={onKey}
        onBlur={() => {
          if (!commit()) return;
        }}
      />
      {problem && (
        <span id={id + "-err"} role="alert" className="pos-danger">
          {problem}
        </span>
      )}
    </span>
  );
}

export function CartPanel({
  lines,
  figures,
  mode,
  customer,
  hasSession,
  frozen,
  frozenNote,
  pending = false,
  lineErrors,
  onPickCustomer,
  onRemoveCustomer,
  onClear,
  onQty,
  onDiscount,
  onPay,
  onOpenSession,
}: {
  lines: CartLine[];
  figures: CartFigures;
  mode: PricingMode;
  customer: SaleCustomer | null;
  hasSession: boolean;
  frozen: boolean;
  frozenNote: string | null;
  /** A sent request awaits a retry: it can be paid (sent again) or discarded even when no line is left on screen. */
  pending?: boolean;
  /** The server's refusal of a line, by product id. */
  lineErrors?: ReadonlyMap<string, string>;
  onPickCustomer: () => void;
  onRemoveCustomer: () => void;
  onClear: () => void;
  onQty: (productId: string, qty: number) => void;
  onDiscount: (productId: string, d: number | null) => void;
  onPay: () => void;
  onOpenSession: () => void;
}) {
  const [openDiscounts, setOpenDiscounts] = useState<Set<string>>(new Set());
  const tooLarge = lines.some((l) => discountTooLarge(l, mode));
  return (
    <aside className="pos-cart" aria-label="السلة">
      <div className="pos-cart-head">
        {customer ? (
          <span className="pos-customer">
            <span>{customer.name}</span>
            <button type="button" className="pos-icon-btn" aria-label="إزالة العميل" disabled={frozen} onClick={onRemoveCustomer}>
              ×
            </button>
          </span>
        ) : (
          <button type="button" className="pos-chip" disabled={frozen} onClick={onPickCustomer}>
            عميل نقدي
          </button>
        )}
        <span className="pos-count">
          <bdi dir="ltr">{figures.count}</bdi> قطعة
        </span>
        <button type="button" className="pos-link" disabled={lines.length === 0 && !customer && !pending} onClick={onClear}>
          إفراغ السلة
        </button>
      </div>
      {frozenNote && <p className="pos-alert pos-alert-warn">{frozenNote}</p>}
      {lines.length === 0 ? (
        <p className="pos-empty">{hasSession ? "اضغط منتجاً لإضافته، أو امسح الباركود." : "افتح فترة لتبدأ البيع."}</p>
      ) : (
        <ul className="pos-lines" aria-label="بنود السلة">
          {lines.map((l) => {
            const f = lineFigures(l, mode);
            const id = l.product.id;
            const name = l.product.name_ar || l.product.name;
            const showDiscount = openDiscounts.has(id) || (l.discount ?? 0) > 0;
            return (
              <li key={id} className="pos-line">
                <div className="pos-line-top">
                  <span className="pos-line-name">{name}</span>
                  <Money value={f.shown} />
                </div>
                <div className="pos-line-meta">
                  <span className="pos-muted">
                    <Money value={unitShown(l.product, mode)} /> للوحدة
                  </span>
                  {!showDiscount && (
                    <button
                      type="button"
                      className="pos-link"
                      disabled={frozen}
                      onClick={() => setOpenDiscounts(new Set(openDiscounts).add(id))}
                    >
                      خصم
                    </button>
                  )}
                  <span className="pos-stepper" role="group" aria-label={"كمية " + name}>
                    <button type="button" aria-label="إنقاص" disabled={frozen} onClick={() => onQty(id, l.qty - 1)}>
                      −
                    </button>
                    <QtyField line={l} name={name} disabled={frozen} onQty={(q) => onQty(id, q)} />
                    <button type="button" aria-label="زيادة" disabled={frozen} onClick={() => onQty(id, l.qty + 1)}>
                      +
                    </button>
                  </span>
                </div>
                {showDiscount && <DiscountField line={l} mode={mode} disabled={frozen} onChange={(d) => onDiscount(id, d)} />}
                {discountTooLarge(l, mode) && <p className="pos-danger">أكبر من قيمة البند</p>}
                {stockShort(l) !== null && <p className="pos-danger">{stockShortText(stockShort(l)!)}</p>}
                {lineErrors?.get(id) && <p className="pos-danger">{lineErrors.get(id)}</p>}
              </li>
            );
          })}
        </ul>
      )}
      <footer className="pos-cart-foot">
        {mode.grossPricing && <p className="pos-muted">أسعار البنود شاملة الضريبة.</p>}
        <SummaryRows figures={figures} grossPricing={mode.grossPricing}>
          <div className="pos-total">
            <dt>الإجمالي</dt>
            <dd>
              <Money value={figures.total} currency />
            </dd>
          </div>
        </SummaryRows>
        {hasSession ? (
          <button type="button" className="pos-primary pos-pay" disabled={!pending && (lines.length === 0 || tooLarge)} onClick={onPay}>
            دفع <kbd>F9</kbd>
          </button>
        ) : (
          <button type="button" className="pos-primary pos-pay" onClick={onOpenSession}>
            فتح فترة
          </button>
        )}
      </footer>
    </aside>
  );
}
