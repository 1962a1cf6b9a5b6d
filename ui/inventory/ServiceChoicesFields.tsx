// The periods and options of a service product, offered under its invoice lines.
import { MAX_PERIODS, newPeriod, type OptionRow, type PeriodRow, type ServiceChoices } from "./service-choices";

type Props = { value: ServiceChoices; onChange: (next: ServiceChoices) => void; productPrice: string; errors: Record<string, string>; shown: boolean };

function Err({ errors, path, shown }: { errors: Record<string, string>; path: string; shown: boolean }) {
  return shown && errors[path] ? <p className="dev-error">{errors[path]}</p> : null;
}

export function ServiceChoicesFields({ value, onChange, productPrice, errors, shown }: Props) {
  const setPeriod = (i: number, patch: Partial<PeriodRow>) =>
    onChange({ ...value, periods: value.periods.map((p, k) => (k === i ? { ...p, ...patch } : p)) });
  const setOption = (i: number, patch: Partial<OptionRow>) =>
    onChange({ ...value, options: value.options.map((o, k) => (k === i ? { ...o, ...patch } : o)) });
  const input = (path: string, label: string, v: string, set: (s: string) => void, props: Record<string, unknown> = {}) => (
    <div className="dev-field">
      <label htmlFor={"sc-" + path}>{label}</label>
      <input id={"sc-" + path} value={v} aria-invalid={shown && !!errors[path]} onChange={(e) => set(e.target.value)} {...props} />
      <Err errors={errors} path={path} shown={shown} />
    </div>
  );
  return (
    <>
      <section aria-label="فترات الاشتراك">
        <h2>فترات الاشتراك</h2>
        {value.periods.length === 0 && <p>تُباع الخدمة مرة واحدة. أضف فترة لتُباع باشتراك (شهري، سنوي…).</p>}
        {value.periods.map((p, i) => (
          <fieldset key={p.id ?? "new-" + i} aria-label={`الفترة ${i + 1}`}>
            {input(`periods.${i}.name`, "اسم الفترة", p.name, (name) => setPeriod(i, { name }))}
            {input(`periods.${i}.months`, "عدد الأشهر", p.months, (months) => setPeriod(i, { months }), { inputMode: "numeric", dir: "ltr" })}
            {input(`periods.${i}.price`, "سعر الفترة", p.price, (price) => setPeriod(i, { price }), { inputMode: "decimal", dir: "ltr" })}
            <button type="button" onClick={() => onChange({ ...value, periods: value.periods.filter((_, k) => k !== i) })}>
              حذف الفترة
            </button>
          </fieldset>
        ))}
        <Err errors={errors} path="periods" shown={shown} />
        <button type="button" disabled={value.periods.length >= MAX_PERIODS} onClick={() => onChange({ ...value, periods: [...value.periods, newPeriod(productPrice)] })}>
          إضافة فترة
        </button>
      </section>
      <section aria-label="خيارات الخدمة">
        <h2>خيارات الخدمة</h2>
        {value.options.map((o, i) => (
          <fieldset key={o.id ?? "new-" + i} aria-label={`الخيار ${i + 1}`}>
            {input(`options.${i}.name`, "اسم الخيار", o.name, (name) => setOption(i, { name }))}
            {o.values.map((v, k) => (
              <div key={v.id ?? "new-" + k}>
                {input(`options.${i}.values.${k}.value`, "القيمة", v.value, (val) => setOption(i, { values: o.values.map((x, j) => (j === k ? { ...x, value: val } : x)) }))}
                {input(
                  `options.${i}.values.${k}.adjustment`,
                  "فرق السعر",
                  v.adjustment,
                  (adjustment) => setOption(i, { values: o.values.map((x, j) => (j === k ? { ...x, adjustment } : x)) }),
                  { inputMode: "decimal", dir: "ltr" },
                )}
                <button type="button" onClick={() => setOption(i, { values: o.values.filter((_, j) => j !== k) })}>
                  حذف القيمة
                </button>
              </div>
            ))}
            <button type="button" onClick={() => setOption(i, { values: [...o.values, { value: "", adjustment: "0" }] })}>
              إضافة قيمة
            </button>
            <button type="button" onClick={() => onChange({ ...value, options: value.options.filter((_, k) => k !== i) })}>
              حذف الخيار
            </button>
          </fieldset>
        ))}
        <button type="button" onClick={() => onChange({ ...value, options: [...value.options, { name: "", values: [{ value: "", adjustment: "0" }] }] })}>
          إضافة خيار
        </button>
      </section>
    </>
  );
}
