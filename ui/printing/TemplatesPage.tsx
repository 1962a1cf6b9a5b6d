// "قوالب المستندات": the company's print templates per document kind, with a
// live preview of exactly what prints.
import { useEffect, useMemo, useRef, useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { apiGet, apiSend } from "../api/client";
import { companyPath } from "../api/query-string";
import { queryKeys } from "../api/query-client";
import { LoadError } from "../api/ErrorDisplays";
import { errorText } from "../api/errors";
import { notify } from "../boot/notices";
import { config as appConfig } from "../boot/config";
import { useCompany } from "../routes/company-context";
import { htmlOf, isThermalDoc, thermalWidthPx } from "./document";
import { buildCalibrationHtml } from "./calibration";
import { printThermalHtml } from "./print-html";
import { loadLogoDataUrl } from "./logo";
import { PREVIEW_DELAY_MS, sampleDocument, type SampleCompany } from "./template-sample";
import {
  FONT_LABELS,
  FOOTER_NOTE_MAX,
  LAYOUTS,
  LETTERHEAD_BOTTOM_MM,
  LETTERHEAD_TOP_MM,
  PALETTES,
  TEMPLATE_KINDS,
  recordForSave,
  templateDefaults,
  templatesEqual,
  validateTemplate,
  type TemplateKind,
  type TemplateRecord,
} from "./template";
import { resolveReceiptPaper } from "./paper";
import "../device/device.css";

type Saved = Partial<Record<TemplateKind, TemplateRecord>> & { modern_enabled?: boolean };
type Drafts = Record<TemplateKind, TemplateRecord>;

const KINDS = TEMPLATE_KINDS.map((k) => k.kind);
const LETTERHEAD_HINT_AR = "الهامش بين 0 و120 مم. على الورق المروس يُطبع الرأس بالنمط الفاتح وبحبر داكن دائماً، مهما كان نمط الرأس المختار.";

export function savedRecord(kind: TemplateKind, saved: Saved | undefined): TemplateRecord {
  return { ...templateDefaults(kind), ...(saved?.[kind] ?? {}) };
}

export function changedKinds(drafts: Drafts, saved: Saved | undefined): TemplateKind[] {
  return KINDS.filter((k) => !templatesEqual(drafts[k], savedRecord(k, saved)));
}

/** The PATCH body and its outcome, or the first kind that must be fixed. */
export function saveRequest(drafts: Drafts, saved: Saved | undefined):
  | { kind: "nothing" }
  | { kind: "invalid"; at: TemplateKind; message: string }
  | { kind: "send"; body: Partial<Record<TemplateKind, TemplateRecord>>; message: string } {
  const changed = changedKinds(drafts, saved);
  if (!changed.length) return { kind: "nothing" };
  for (const k of changed) {
    if (Object.keys(validateTemplate(k, drafts[k])).length)
      return { kind: "invalid", at: k, message: "أصلح الحقول المعلَّمة في قالب " + label(k) + " قبل الحفظ" };
  }
  const body: Partial<Record<TemplateKind, TemplateRecord>> = {};
  for (const k of changed) body[k] = recordForSave(k, drafts[k]);
  const message = "تم حفظ " + (changed.length === 1 ? "قالب" : "القوالب") + ": " + changed.map(label).join("، ");
  return { kind: "send", body, message };
}

function label(k: TemplateKind): string {
  return TEMPLATE_KINDS.find((x) => x.kind === k)!.label;
}

function draftsOf(saved: Saved | undefined): Drafts {
  return Object.fromEntries(KINDS.map((k) => [k, savedRecord(k, saved)])) as Drafts;
}

function Check({ label: text, hint, checked, onChange, disabled }: { label: string; hint?: string; checked: boolean; onChange: (v: boolean) => void; disabled?: boolean }) {
  return (
    <div className="dev-field">
      <label className="dev-switch">
        <input type="checkbox" checked={checked} disabled={disabled} onChange={(e) => onChange(e.target.checked)} />
        {text}
      </label>
      {hint && <p className="dev-hint">{hint}</p>}
    </div>
  );
}

function FieldError({ id, text }: { id: string; text?: string }) {
  return text ? (
    <p className="dev-error" id={id}>
      {text}
    </p>
  ) : null;
}

function Preview({ kind, record, company }: { kind: TemplateKind; record: TemplateRecord; company: SampleCompany | null }) {
  const [html, setHtml] = useState<{ html: string; width: number } | null>(null);
  const [height, setHeight] = useState(1130);
  const frame = useRef<HTMLIFrameElement>(null);
  const box = useRef<HTMLDivElement>(null);
  const [available, setAvailable] = useState(600);
  useEffect(() => {
    let live = true;
    const t = setTimeout(async () => {
      const shown = record.show_logo !== false && company?.logo_url ? await loadLogoDataUrl(company.logo_url, appConfig.apiUrl) : null;
      if (!live) return;
      const doc = sampleDocument(kind, record, { ...company, logo_url: shown });
      const thermal = isThermalDoc(doc);
      setHtml({ html: htmlOf(doc, undefined, { guides: true }), width: thermal ? thermalWidthPx(doc) : 800 });
    }, PREVIEW_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(t);
    };
  }, [kind, record, company]);
  useEffect(() => {
    const el = box.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const ro = new ResizeObserver(() => setAvailable(el.clientWidth || 600));
    ro.observe(el);
    return () => ro.disconnect();
  }, []);
  const scale = html ? Math.min(1, available / html.width) : 1;
  return (
    <section aria-labelledby="tpl-preview">
      <h2 id="tpl-preview">معاينة مباشرة</h2>
      <p className="dev-hint">تتحدث تلقائياً مع كل تعديل — هذا ما يُطبع.</p>
      <div ref={box} style={{ overflow: "hidden" }}>
        {html && (
          <div style={{ width: html.width * scale, height: height * scale, overflow: "hidden" }}>
            <iframe
              ref={frame}
              title="معاينة القالب"
              sandbox="allow-same-origin"
              srcDoc={html.html}
              tabIndex={-1}
              onLoad={() => {
                const d = frame.current?.contentDocument;
                if (d) setHeight(Math.max(200, d.documentElement.scrollHeight));
              }}
              style={{ width: html.width, height, border: 0, pointerEvents: "none", transform: `scale(${scale})`, transformOrigin: "top right", background: "#fff" }}
            />
          </div>
        )}
      </div>
    </section>
  );
}

export default function TemplatesPage() {
  const { companyId, can } = useCompany();
  const allowed = can("settings.templates");
  const qc = useQueryClient();
  const settings = useQuery({
    queryKey: queryKeys.printSettings(companyId),
    queryFn: ({ signal }) => apiGet<Saved>(companyPath(companyId, "settings/print"), { signal }),
    enabled: allowed,
  });
  const context = useQuery({
    queryKey: ["settings", companyId, "settings/print-context", {}],
    queryFn: ({ signal }) => apiGet<{ company?: Record<string, unknown> }>(companyPath(companyId, "settings/print-context"), { signal }),
    staleTime: 5 * 60_000,
    enabled: allowed,
  });
  const [drafts, setDrafts] = useState<Drafts | null>(null);
  const [tab, setTab] = useState<TemplateKind>("invoice");
  const [saving, setSaving] = useState(false);
  const [shown, setShown] = useState<Record<string, boolean>>({});
  const saveLock = useRef(false);

  useEffect(() => {
    if (settings.data && !drafts) setDrafts(draftsOf(settings.data));
  }, [settings.data, drafts]);

  const company = useMemo<SampleCompany | null>(() => {
    const c = context.data?.company as Record<string, unknown> | undefined;
    if (!c) return null;
    const s = (x: unknown) => (typeof x === "string" ? x : null);
    return { name: s(c.name), name_ar: s(c.name_ar), address: s(c.address), address_ar: s(c.address_ar), tax_number: s(c.tax_number), phone: s(c.phone), logo_url: s(c.logo_url) ?? s(c.logo) };
  }, [context.data]);

  if (!allowed)
    return (
      <div className="dev-page" role="alert">
        <h1>لا تملك صلاحية القوالب</h1>
        <p>تعديل قوالب الطباعة يحتاج صلاحية «القوالب». اطلبها من مالك الحساب.</p>
      </div>
    );
  if (settings.error) return <LoadError error={settings.error} onRetry={() => void settings.refetch()} />;
  if (!drafts) return <p aria-busy="true" className="dev-page">…</p>;

  const saved = settings.data;
  const r = drafts[tab];
  const errors = validateTemplate(tab, r);
  const show = (field: string) => (shown[tab + "." + field] ? errors[field] : undefined);
  const changed = changedKinds(drafts, saved);
  const set = (patch: TemplateRecord) => {
    setDrafts((d) => (d ? { ...d, [tab]: { ...d[tab], ...patch } } : d));
    setShown((s) => ({ ...s, ...Object.fromEntries(Object.keys(patch).map((k) => [tab + "." + k, true])) }));
  };
  const isSales = tab === "invoice" || tab === "quote";
  const hasPaper = isSales || tab === "receipt";
  const hasLetterhead = tab !== "pos_receipt";

  const save = async () => {
    if (saveLock.current) return;
    const req = saveRequest(drafts, saved);
    if (req.kind === "nothing") return notify("لا توجد تعديلات جديدة للحفظ", "info");
    if (req.kind === "invalid") {
      setTab(req.at);
      setShown((s) => ({ ...s, ...Object.fromEntries(Object.keys(validateTemplate(req.at, drafts[req.at])).map((k) => [req.at + "." + k, true])) }));
      return notify(req.message, "error");
    }
    saveLock.current = true;
    setSaving(true);
    try {
      const next = await apiSend<Saved>("PATCH", companyPath(companyId, "settings/print"), req.body);
      qc.setQueryData(queryKeys.printSettings(companyId), next);
      setDrafts(draftsOf(next));
      notify(req.message, "success");
      void qc.invalidateQueries({ queryKey: ["settings"] });
      void qc.invalidateQueries({ queryKey: ["invoice-form"] });
    } catch (e) {
      notify(errorText(e), "error");
    } finally {
      saveLock.current = false;
      setSaving(false);
    }
  };

  const toggleModern = async (on: boolean) => {
    try {
      await apiSend("PATCH", companyPath(companyId, "settings/print"), { modern_enabled: on });
      qc.setQueryData(queryKeys.printSettings(companyId), { ...(saved ?? {}), modern_enabled: on });
      notify(on ? "تم تفعيل القوالب الحديثة" : "تم الرجوع للقوالب القديمة", "success");
    } catch (e) {
      notify(errorText(e), "error");
    }
  };

  const trialPrint = async () => {
    try {
      const p = resolveReceiptPaper(r);
      await printThermalHtml(buildCalibrationHtml(r), p.paperMm);
    } catch {
      notify("تعذّرت الطباعة التجريبية — حاول مرة أخرى.", "error");
    }
  };

  const colour = (field: "primary_color" | "secondary_color", text: string) => (
    <div className="dev-field">
      <label htmlFor={"tpl-" + field}>{text}</label>
      <div style={{ display: "flex", gap: ".5rem" }}>
        <input id={"tpl-" + field} dir="ltr" value={String(r[field] ?? "")} aria-invalid={!!show(field)} aria-describedby={"tpl-" + field + "-err"} onChange={(e) => set({ [field]: e.target.value })} />
        <input type="color" aria-label={text} value={/^#[0-9a-f]{6}$/i.test(String(r[field])) ? String(r[field]) : "#000000"} onChange={(e) => set({ [field]: e.target.value })} />
      </div>
      <FieldError id={"tpl-" + field + "-err"} text={show(field)} />
    </div>
  );

  const footer = String(r.footer_note ?? "");
  return (
    <div className="dev-page tpl-page" style={{ maxWidth: "80rem" }}>
      <h1>قوالب المستندات</h1>
      <Check
        label="تفعيل القوالب الحديثة"
        hint="3 تصاميم جاهزة بالعربي والإنجليزي. تُطبع كل مستنداتك بقالبك المحفوظ أدناه."
        checked={saved?.modern_enabled === true}
        onChange={(v) => void toggleModern(v)}
      />
      <div role="tablist" aria-label="نوع المستند" style={{ display: "flex", gap: ".5rem", flexWrap: "wrap" }}>
        {TEMPLATE_KINDS.map((k) => (
          <button key={k.kind} type="button" role="tab" aria-selected={tab === k.kind} title={k.description} onClick={() => setTab(k.kind)}>
            {k.label + (changed.includes(k.kind) ? " •" : "")}
          </button>
        ))}
      </div>
      {changed.length > 0 && <p className="dev-hint">{"تغييرات غير محفوظة: " + changed.map(label).join("، ")}</p>}
      <div style={{ display: "grid", gridTemplateColumns: "minmax(18rem, 26rem) 1fr", gap: "1rem", alignItems: "start" }}>
        <div role="tabpanel" aria-label={label(tab)} style={{ display: "grid", gap: "1rem" }}>
          <section>
            <h2>التصميم</h2>
            <div className="dev-choices" role="radiogroup" aria-label="التصميم">
              {LAYOUTS.map((l) => (
                <label key={l.id} title={l.hint}>
                  <input type="radio" name="tpl-layout" checked={(r.layout ?? "classic") === l.id} onChange={() => set({ layout: l.id })} /> {l.label}
                  <span className="dev-hint"> — {l.hint}</span>
                </label>
              ))}
            </div>
            <div className="dev-field">
              <span>لوحة ألوان جاهزة</span>
              <div className="dev-choices">
                {PALETTES.map((p) => (
                  <button key={p.label} type="button" onClick={() => set({ primary_color: p.primary, secondary_color: p.secondary })}>
                    <span aria-hidden style={{ display: "inline-block", width: 12, height: 12, borderRadius: 6, background: p.primary, marginInlineEnd: 4 }} />
                    {p.label}
                  </button>
                ))}
              </div>
            </div>
            {colour("primary_color", "اللون الأساسي")}
            {colour("secondary_color", "اللون الثانوي")}
            <div className="dev-field">
              <span>نمط الرأس</span>
              <div className="dev-choices">
                <label>
                  <input type="radio" name="tpl-header" checked={r.header_style !== "light"} onChange={() => set({ header_style: "dark" })} /> داكن
                </label>
                <label>
                  <input type="radio" name="tpl-header" checked={r.header_style === "light"} onChange={() => set({ header_style: "light" })} /> فاتح
                </label>
              </div>
            </div>
            <div className="dev-field">
              <label htmlFor="tpl-font">نوع الخط</label>
              <select id="tpl-font" value={String(r.font_family ?? "Cairo")} onChange={(e) => set({ font_family: e.target.value })}>
                {Object.entries(FONT_LABELS).map(([v, t]) => (
                  <option key={v} value={v}>
                    {t}
                  </option>
                ))}
              </select>
              <FieldError id="tpl-font-err" text={show("font_family")} />
            </div>
            <div className="dev-field">
              <label htmlFor="tpl-lang">لغة القالب</label>
              <select id="tpl-lang" value={r.language === "en" ? "en" : "ar"} onChange={(e) => set({ language: e.target.value })}>
                <option value="ar">العربية</option>
                <option value="en">الإنجليزية</option>
              </select>
            </div>
          </section>
          <section>
            <h2>خيارات العرض</h2>
            <Check label="إظهار شعار الشركة" checked={r.show_logo !== false} onChange={(v) => set({ show_logo: v })} />
            <Check label="إظهار الرقم الضريبي" checked={r.show_tax_number !== false} onChange={(v) => set({ show_tax_number: v })} />
            <Check label="إظهار قسم التواقيع" checked={r.show_signatures === true} onChange={(v) => set({ show_signatures: v })} />
            {isSales && (
              <>
                <Check label="إظهار وحدة القياس" hint="بجانب الكمية على الشاشة والطباعة؛ لا تُرسل للفوترة الإلكترونية." checked={r.show_unit === true} onChange={(v) => set({ show_unit: v })} />
                <Check label="تفصيل الفاتورة ضريبياً" hint="أعمدة السعر قبل الضريبة ونسبتها وقيمتها (ورق A4 فقط)." checked={r.show_tax_breakdown === true} onChange={(v) => set({ show_tax_breakdown: v })} />
                <FieldError id="tpl-breakdown-err" text={show("show_tax_breakdown") ?? show("paper_size") ?? (shown[tab + ".paper_size"] ? errors.show_tax_breakdown : undefined)} />
              </>
            )}
            {tab === "receipt" && <Check label="إظهار رقم الشيك" checked={r.show_check_number === true} onChange={(v) => set({ show_check_number: v })} />}
          </section>
          {hasPaper && (
            <section>
              <h2>مقاس الطباعة</h2>
              <div className="dev-choices">
                <label>
                  <input type="radio" name="tpl-paper" checked={r.paper_size !== "thermal80"} onChange={() => set({ paper_size: "a4" })} /> A4
                </label>
                <label>
                  <input type="radio" name="tpl-paper" checked={r.paper_size === "thermal80"} onChange={() => set({ paper_size: "thermal80" })} /> حراري 80 مم
                </label>
              </div>
            </section>
          )}
          {(hasPaper || tab === "pos_receipt") && (
            <section>
              <h2>خيارات 80 مم</h2>
              <Check label="إظهار كلمة «ضريبة»" checked={r.thermal_show_tax_word !== false} onChange={(v) => set({ thermal_show_tax_word: v })} />
              <Check label="إظهار العميل" checked={r.thermal_show_customer !== false} onChange={(v) => set({ thermal_show_customer: v })} />
              <Check label="حدود الجدول" checked={r.thermal_table_borders === true} onChange={(v) => set({ thermal_table_borders: v })} />
            </section>
          )}
          {tab === "pos_receipt" && (
            <section>
              <h2>مقاس ورق الإيصال</h2>
              <div className="dev-field">
                <label htmlFor="tpl-rpaper">مقاس ورق الإيصال</label>
                <select id="tpl-rpaper" value={String(r.receipt_paper ?? "80")} onChange={(e) => set({ receipt_paper: e.target.value })}>
                  <option value="80">80 مم (الافتراضي)</option>
                  <option value="58">58 مم</option>
                  <option value="custom">مقاس مخصص</option>
                </select>
              </div>
              {r.receipt_paper === "custom" && (
                <div className="dev-field">
                  <label htmlFor="tpl-rwidth">عرض منطقة الطباعة (مم)</label>
                  <input id="tpl-rwidth" type="number" dir="ltr" value={String(r.receipt_width_mm ?? "")} onChange={(e) => set({ receipt_width_mm: e.target.value === "" ? undefined : Number(e.target.value) })} />
                  <FieldError id="tpl-rwidth-err" text={show("receipt_width_mm")} />
                </div>
              )}
              <div className="dev-field">
                <label htmlFor="tpl-roffset">إزاحة أفقية (مم)</label>
                <input id="tpl-roffset" type="number" step="0.5" dir="ltr" value={String(r.receipt_offset_mm ?? 0)} onChange={(e) => set({ receipt_offset_mm: e.target.value === "" ? undefined : Number(e.target.value) })} />
                <p className="dev-hint">موجب: نحو اليمين · سالب: نحو اليسار</p>
                <FieldError id="tpl-roffset-err" text={show("receipt_offset_mm")} />
              </div>
              <div className="dev-field">
                <label htmlFor="tpl-rscale">حجم الخط</label>
                <select id="tpl-rscale" value={String(r.receipt_font_scale ?? 1)} onChange={(e) => set({ receipt_font_scale: Number(e.target.value) })}>
                  {[0.9, 1, 1.1, 1.2, 1.3].map((s) => (
                    <option key={s} value={s}>
                      {s}
                    </option>
                  ))}
                </select>
              </div>
              <button type="button" onClick={() => void trialPrint()}>
                طباعة تجريبية للمقاس
              </button>
            </section>
          )}
          <section>
            <div className="dev-field">
              <label htmlFor="tpl-footer">ملاحظة في الذيل (اختياري)</label>
              <textarea id="tpl-footer" rows={2} value={footer} aria-invalid={!!show("footer_note")} onChange={(e) => set({ footer_note: e.target.value })} />
              <p className="dev-hint" dir="ltr">
                {[...footer].length}/{FOOTER_NOTE_MAX}
              </p>
              <FieldError id="tpl-footer-err" text={show("footer_note")} />
            </div>
          </section>
          {hasLetterhead && (
            <section>
              <h2>الورق المروّس</h2>
              <Check label="الطباعة على ورق مروّس" checked={r.letterhead === true} onChange={(v) => set({ letterhead: v })} />
              {r.letterhead === true && (
                <>
                  <div className="dev-field">
                    <label htmlFor="tpl-lhtop">هامش الأعلى (مم)</label>
                    <input id="tpl-lhtop" type="number" dir="ltr" value={String(r.letterhead_top_mm ?? LETTERHEAD_TOP_MM)} onChange={(e) => set({ letterhead_top_mm: e.target.value === "" ? undefined : Number(e.target.value) })} />
                    <FieldError id="tpl-lhtop-err" text={show("letterhead_top_mm")} />
                  </div>
                  <div className="dev-field">
                    <label htmlFor="tpl-lhbottom">هامش الأسفل (مم)</label>
                    <input id="tpl-lhbottom" type="number" dir="ltr" value={String(r.letterhead_bottom_mm ?? LETTERHEAD_BOTTOM_MM)} onChange={(e) => set({ letterhead_bottom_mm: e.target.value === "" ? undefined : Number(e.target.value) })} />
                    <FieldError id="tpl-lhbottom-err" text={show("letterhead_bottom_mm")} />
                  </div>
                  <p className="dev-hint">{LETTERHEAD_HINT_AR}</p>
                </>
              )}
            </section>
          )}
          <div className="dev-footer">
            <button type="button" className="dev-primary" disabled={saving} aria-busy={saving} onClick={() => void save()}>
              {"حفظ " + (changed.length ? changed.map(label).join("، ") : label(tab))}
            </button>
            <button type="button" onClick={() => setDrafts((d) => (d ? { ...d, [tab]: templateDefaults(tab) } : d))}>
              استعادة الافتراضي
            </button>
            <button type="button" onClick={() => setDrafts((d) => (d ? { ...d, [tab]: savedRecord(tab, saved) } : d))}>
              تراجع عن التعديلات
            </button>
          </div>
        </div>
        <Preview kind={tab} record={r} company={company} />
      </div>
    </div>
  );
}
