// An amount on screen: digits isolated left to right inside Arabic text, the
// currency sign as its own element, an optional smaller fraction for large
// displays and a variant whose size follows its container.
import type { CSSProperties } from "react";
import "../styles/money.css";
import { CURRENCY_JOD_AR, fittedFontSize, formatMoney } from "./money-format";

export interface AmountProps {
  value: unknown;
  /** Show the currency sign ("د.أ" by default). */
  currency?: boolean | string;
  /** A large display: the decimal point and fraction in a smaller style. */
  large?: boolean;
  /** Fit the font size to the container's inline size, at most `maxPx`. */
  fit?: boolean;
  maxPx?: number;
  className?: string;
}

export function Amount({ value, currency = false, large = false, fit = false, maxPx = 24, className }: AmountProps) {
  const text = formatMoney(value);
  const sign = currency === true ? CURRENCY_JOD_AR : currency || "";
  const dot = text.lastIndexOf(".");
  const style: CSSProperties | undefined = fit ? { fontSize: fittedFontSize(text, !!sign, maxPx) } : undefined;
  return (
    <span className={["amount", className].filter(Boolean).join(" ")} style={style}>
      <bdi className="num" dir="ltr">
        {large && dot > 0 ? (
          <>
            {text.slice(0, dot)}
            <span className="amount-fraction">{text.slice(dot)}</span>
          </>
        ) : (
          text
        )}
      </bdi>
      {sign && <span className="amount-currency"> {sign}</span>}
    </span>
  );
}
