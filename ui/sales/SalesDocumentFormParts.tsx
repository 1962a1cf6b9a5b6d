// Pieces of the sales document editor: the warehouse picker with the chosen
// warehouse's stock, and a service line's period and option choices.
import { memo, useMemo } from "react";
import { useQuery } from "@tanstack/react-query";
import { apiGet, apiSend } from "../api/client";
import { notify } from "../boot/notices";
import { companyPath } from "../api/query-string";
import { toAmount } from "./money";
import { formatMoney } from "./money-format";
import type { DocumentLine } from "./document-form";
import { ONE_TIME_AR, SUBSCRIPTIONS_FAILED_AR, subscriptionLines, withOptionValue, withPeriod } from "./document-form-service";
import type { FormScreen } from "./invoices-api";

export type Warehouse = NonNullable<FormScreen["warehouses"]>[number];

export const WAREHOUSE_LABEL_AR = "المستودع";

/** The warehouse of the sale; "" stands for the default warehouse. */
export function WarehouseField({ warehouses, value, onChange, error }: { warehouses: readonly Warehouse[]; value: string; onChange: (id: string) => void; error?: string | null }) {
  const fallback = warehouses.find((w) => w.is_default)?.id ?? warehouses[0]?.id ?? "";
  return (
    <label>
      {WAREHOUSE_LABEL_AR}
      <select aria-label={WAREHOUSE_LABEL_AR} value={value || fallback} onChange={(e) => onChange(e.target.value === fallback ? "" : e.target.value)}>
        {warehouses.map((w) => (
          <option key={w.id} value={w.id}>
            {w.name ?? w.id}
          </option>
        ))}
      </select>
      {error && <span className="field-error">{error}</span>}
    </label>
  );
}

/** Product id → quantity in the named warehouse; null while none is named or the read is pending. */
export function useWarehouseStock(companyId: string, warehouseId: string, enabled: boolean): ReadonlyMap<string, number> | null {
  const q = useQuery({
    queryKey: ["products", companyId, "stock", warehouseId] as const,
    queryFn: ({ signal }) =>
      apiGet<{ data?: Array<{ product_id: string; quantity: unknown }> }>(companyPath(companyId, "stock-levels"), { query: { warehouse_id: warehouseId }, signal }),
    enabled: enabled && warehouseId !== "",
    staleTime: 30_000,
  });
  return useMemo(() => (q.data ? new Map((q.data.data ?? []).map((r) => [r.product_id, toAmount(r.quantity)])) : null), [q.data]);
}

/** A service line's period ("مرة واحدة" for none) and option values; a value pressed again is removed. */
export const ServiceChoicesRow = memo(function ServiceChoicesRow({ line, label, update }: { line: DocumentLine; label: string; update: (key: string, fn: (l: DocumentLine) => DocumentLine) => void }) {
  const c = line.service;
  if (!c) return null;
  const chosen = line.selected_options ?? {};
  return (
    <div className="inv-service">
      {c.periods.length > 0 && (
        <select aria-label={"فترة الاشتراك " + label} value={line.selected_period ?? ""} onChange={(e) => update(line.key, (x) => withPeriod(x, e.target.value || null))}>
          <option value="">{ONE_TIME_AR}</option>
          {c.periods.map((p) => (
            <option key={p.id} value={p.id}>
              {p.name} · {formatMoney(p.price)}
            </option>
          ))}
        </select>
      )}
      {c.options.map((o) => (
        <span key={o.id} role="group" aria-label={o.name + " " + label}>
          {o.name}:{" "}
          {o.values.map((v) => (
            <button key={v.id} type="button" className="chip-button" aria-pressed={chosen[o.id] === v.id} onClick={() => update(line.key, (x) => withOptionValue(x, o.id, v.id))}>
              {v.value}
              {toAmount(v.price_adjustment) !== 0 && <> ({toAmount(v.price_adjustment) > 0 ? "+" : ""}{formatMoney(v.price_adjustment)})</>}
            </button>
          ))}
        </span>
      ))}
    </div>
  );
});

/**
 * After a new invoice is created: its service products with a period are sent
 * once. A failure leaves the invoice saved and says so.
 */
export async function openSubscriptions(companyId: string, invoiceId: string, lines: readonly DocumentLine[]): Promise<void> {
  const wanted = subscriptionLines(lines);
  if (wanted.length === 0) return;
  try {
    await apiSend("POST", companyPath(companyId, `invoices/${invoiceId}/service-subscriptions`), { lines: wanted });
  } catch {
    notify(SUBSCRIPTIONS_FAILED_AR, "error");
  }
}
