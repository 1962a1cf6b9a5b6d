import { formatMoney } from "../sales/money-format";

export function Money({ value, currency = false }: { value: number; currency?: boolean }) {
  return (
    <span className="pos-money">
      <bdi className="num" dir="ltr">
        {formatMoney(value)}
      </bdi>
      {currency && <span className="pos-currency"> د.أ</span>}
    </span>
  );
}
