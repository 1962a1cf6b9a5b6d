// Service products sold by period: the choices kept on an editor line, the
// line's price and description they give, and the subscriptions a new
// invoice opens (one per product, the first line wins).
import { round3, toAmount } from "./money";
import type { DocumentLine } from "./document-form";
import type { CatalogProduct } from "./product-match";

export interface ServicePeriod {
  id: string;
  name: string;
  duration_months?: number;
  price: unknown;
}

export interface ServiceOption {
  id: string;
  name: string;
  values: Array<{ id: string; value: string; price_adjustment?: unknown }>;
}

/** What a service line offers, copied from its product when picked. */
export interface ServiceChoices {
  name: string;
  price: number;
  periods: ServicePeriod[];
  options: ServiceOption[];
}

export const ONE_TIME_AR = "مرة واحدة";
export const SUBSCRIPTIONS_FAILED_AR = "حُفظت الفاتورة لكن لم تُنشأ اشتراكاتها — أنشئها من صفحة الفاتورة";

/** The choices of a product, or null when it has neither periods nor options. */
export function serviceChoicesOf(p: CatalogProduct & { service_periods?: ServicePeriod[] | null; options?: ServiceOption[] | null }): ServiceChoices | null {
  const periods = Array.isArray(p.service_periods) ? p.service_periods : [];
  const options = Array.isArray(p.options) ? p.options.filter((o) => Array.isArray(o.values) && o.values.length > 0) : [];
  if (periods.length === 0 && options.length === 0) return null;
  return { name: p.name_ar || p.name || "", price: toAmount(p.price), periods, options };
}

type ServiceLine = Pick<DocumentLine, "selected_period" | "selected_options" | "service"> & Partial<DocumentLine>;

/** round3((period price, else product price) + the chosen values' adjustments). */
export function servicePrice(line: ServiceLine): number {
  const c = line.service;
  if (!c) return 0;
  const period = c.periods.find((p) => p.id === line.selected_period);
  let price = period ? toAmount(period.price) : c.price;
  for (const v of chosenValues(line)) price += toAmount(v.price_adjustment);
  return round3(price);
}

function chosenValues(line: ServiceLine) {
  const c = line.service;
  const chosen = line.selected_options ?? {};
  const out: ServiceOption["values"] = [];
  for (const o of c?.options ?? []) {
    const v = o.values.find((x) => x.id === chosen[o.id]);
    if (v) out.push(v);
  }
  return out;
}

/** Product name, period name and the chosen values "(a, b)", the non-empty parts joined by " - ". */
export function serviceDescription(line: ServiceLine): string {
  const c = line.service;
  if (!c) return line.description ?? "";
  const period = c.periods.find((p) => p.id === line.selected_period);
  const values = chosenValues(line).map((v) => v.value);
  return [c.name, period?.name ?? "", values.length > 0 ? `(${values.join(", ")})` : ""].filter((s) => s.trim() !== "").join(" - ");
}

function repriced(line: DocumentLine): DocumentLine {
  const { gross_unit: _g, ...rest } = line;
  return { ...rest, unit_price: servicePrice(line), description: serviceDescription(line), price_typed: false };
}

/** A period chosen (null: one time). */
export function withPeriod(line: DocumentLine, periodId: string | null): DocumentLine {
  return repriced({ ...line, selected_period: periodId });
}

/** An option value chosen; choosing the same value again removes it. */
export function withOptionValue(line: DocumentLine, optionId: string, valueId: string): DocumentLine {
  const chosen = { ...(line.selected_options ?? {}) };
  if (chosen[optionId] === valueId) delete chosen[optionId];
  else chosen[optionId] = valueId;
  return repriced({ ...line, selected_options: chosen });
}

/** The subscriptions of a new invoice: each distinct product with a period once, its first line winning. */
export function subscriptionLines(lines: readonly DocumentLine[]): Array<{ product_id: string; period_id: string }> {
  const seen = new Set<string>();
  const out: Array<{ product_id: string; period_id: string }> = [];
  for (const l of lines) {
    if (!l.product_id || !l.selected_period || seen.has(l.product_id)) continue;
    seen.add(l.product_id);
    out.push({ product_id: l.product_id, period_id: l.selected_period });
  }
  return out;
}
