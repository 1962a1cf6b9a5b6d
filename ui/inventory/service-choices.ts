// A service product's periods (name, months, price) and options (values with a
// price adjustment) as the product form edits them: texts while typed, checked
// and turned into the product body's `service_periods` and `options`.

export type PeriodRow = { id?: string; name: string; months: string; price: string };
export type OptionValueRow = { id?: string; value: string; adjustment: string };
export type OptionRow = { id?: string; name: string; values: OptionValueRow[] };
export type ServiceChoices = { periods: PeriodRow[]; options: OptionRow[] };

export const MAX_PERIODS = 20;

type StoredPeriod = { id?: string; name?: string; duration_months?: number; price?: unknown };
type StoredOption = { id?: string; name?: string; values?: { id?: string; value?: string; price_adjustment?: unknown }[] };

export type WithServiceChoices = { service_periods?: StoredPeriod[] | null; options?: StoredOption[] | null };

const text = (v: unknown) => (v == null ? "" : String(v));

export function choicesFromProduct(p: WithServiceChoices | null | undefined): ServiceChoices {
  return {
    periods: (p?.service_periods ?? []).map((x) => ({ id: x.id, name: x.name ?? "", months: text(x.duration_months), price: text(x.price) })),
    options: (p?.options ?? []).map((o) => ({
      id: o.id,
      name: o.name ?? "",
      values: (o.values ?? []).map((v) => ({ id: v.id, value: v.value ?? "", adjustment: text(v.price_adjustment ?? 0) })),
    })),
  };
}

/** A new period: 12 months at the product's price. */
export function newPeriod(productPrice: string): PeriodRow {
  return { name: "", months: "12", price: productPrice.trim() };
}

const MONEY = /^\d+(\.\d{1,3})?$/;
const SIGNED_MONEY = /^-?\d+(\.\d{1,3})?$/;
const MONTHS = /^\d{1,3}$/;

/** Errors by path (`periods.0.name`, `options.1.values.0.adjustment`, …). */
export function choiceErrors(c: ServiceChoices): Record<string, string> {
  const e: Record<string, string> = {};
  if (c.periods.length > MAX_PERIODS) e.periods = `${MAX_PERIODS} فترة على الأكثر`;
  c.periods.forEach((p, i) => {
    if (!p.name.trim()) e[`periods.${i}.name`] = "اكتب اسم الفترة";
    const m = p.months.trim();
    if (!MONTHS.test(m) || Number(m) > 120) e[`periods.${i}.months`] = "عدد الأشهر بين 0 و120";
    if (!MONEY.test(p.price.trim())) e[`periods.${i}.price`] = "السعر بثلاث منازل عشرية على الأكثر";
  });
  c.options.forEach((o, i) => {
    if (!o.name.trim()) e[`options.${i}.name`] = "اكتب اسم الخيار";
    o.values.forEach((v, k) => {
      if (!v.value.trim()) e[`options.${i}.values.${k}.value`] = "اكتب القيمة";
      const a = v.adjustment.trim() === "" ? "0" : v.adjustment.trim();
      if (!SIGNED_MONEY.test(a)) e[`options.${i}.values.${k}.adjustment`] = "السعر بثلاث منازل عشرية على الأكثر";
    });
  });
  return e;
}

/** The body members; a period or option without an id is new. */
export function choicesBody(c: ServiceChoices) {
  return {
    service_periods: c.periods.map((p) => ({
      ...(p.id ? { id: p.id } : {}),
      name: p.name.trim(),
      duration_months: Number(p.months.trim()),
      price: Number(p.price.trim()),
      is_active: true,
    })),
    options: c.options.map((o) => ({
      ...(o.id ? { id: o.id } : {}),
      name: o.name.trim(),
      values: o.values.map((v) => ({
        ...(v.id ? { id: v.id } : {}),
        value: v.value.trim(),
        price_adjustment: v.adjustment.trim() === "" ? 0 : Number(v.adjustment.trim()),
      })),
    })),
  };
}
