import { useState } from "react";
import { readNumericText } from "../lib/numeric-input";
import { discountLabel, discountTooLarge, lineFigures, unitShown, type CartFigures, type CartLine, type PricingMode } from "./cart";
import { Money } from "./Money";
import { SummaryRows } from "./PaymentDialog";
import type { SaleCustomer } from "./sale";

function DiscountField({ line, mode, disabled, onChange }: { line: CartLine; mode: PricingMode; disabled: boolean; onChange: (d: number | null) => void }) {
  const [text, setText] = useState(line.discount ? String(line.discount) : "");
  const id = "pos-disc-" + line.product.id;
  return (
    <label className="pos-field pos-field-inline" htmlFor={id}>
      <span>{discountLabel(line, mode)}</span>
      <input
        id={id}
        dir="ltr"
        inputMode="decimal"
        value={text}
        disabled={disabled}
        onChange={(e) => {
          setText(e.target.value);
          const v = readNumericText(e.target.value).value;
          onChange(v !== null && v > 0 ? v : null);
        }}
      />
    </label>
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
        <button type="button" className="pos-link" disabled={lines.length === 0 && !customer} onClick={onClear}>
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
                    <bdi dir="ltr" aria-label="الكمية">
                      {l.qty}
                    </bdi>
                    <button type="button" aria-label="زيادة" disabled={frozen} onClick={() => onQty(id, l.qty + 1)}>
                      +
                    </button>
                  </span>
                </div>
                {showDiscount && <DiscountField line={l} mode={mode} disabled={frozen} onChange={(d) => onDiscount(id, d)} />}
                {discountTooLarge(l, mode) && <p className="pos-danger">أكبر من قيمة البند</p>}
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
          <button type="button" className="pos-primary pos-pay" disabled={lines.length === 0 || tooLarge} onClick={onPay}>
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
