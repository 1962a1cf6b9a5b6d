// "طباعة ملصقات الباركود": choose products and copies, a roll or an A4 sheet,
// what each label shows; preview and print.
import { useEffect, useMemo, useRef, useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { isDesktop } from "../bridge/bridge";
import { errorText } from "../api/errors";
import { notify } from "../boot/notices";
import { useCompany } from "../routes/company-context";
import { listPrinters, printHtmlSilently, type PrinterEntry } from "../printing/printing";
import { printThroughFrame } from "../printing/print-html";
import { selfContained } from "../printing/self-contained";
import { getDeviceSettings } from "../device/device-settings";
import { symbologyFor, type CodeChoice } from "./barcode";
import { companySettingsQuery, makeBarcode, searchProducts } from "./inventory-api";
import {
  DEFAULT_LABEL_SETTINGS,
  LABEL_PRESETS_KEY,
  LABEL_SETTINGS_KEY,
  MAX_LABELS,
  MM_TO_PX,
  PAGE_SIZES,
  ROLL_PREVIEW_MAX,
  ROLL_SIZES,
  SHEET_PREVIEW_PAGES,
  SHEET_PRESETS,
  clampCopies,
  copiesFromStock,
  expandLabels,
  labelCount,
  labelSettingsFrom,
  labelsHtml,
  pageCount,
  sheetGeometry,
  type LabelProduct,
  type LabelSettings,
} from "./labels";
import "../device/device.css";

const SILENT_PAPER_MIN_MM = 30;

type Chosen = { product: LabelProduct & { stock_qty?: unknown; type?: string | null }; copies: number };
type Preset = { name: string; settings: LabelSettings };

function readStored<T>(key: string, fallback: T): T {
  try {
    const raw = localStorage.getItem(key);
    return raw ? (JSON.parse(raw) as T) : fallback;
  } catch {
    return fallback;
  }
}

function store(key: string, value: unknown): void {
  try {
    localStorage.setItem(key, JSON.stringify(value));
  } catch {
    // A full or blocked storage keeps the settings for this visit only.
  }
}

const CODE_LABELS: Array<[CodeChoice, string]> = [
  ["auto", "تلقائي"],
  ["EAN13", "EAN-13"],
  ["EAN8", "EAN-8"],
  ["CODE128", "Code 128"],
  ["QR", "QR"],
  ["BOTH", "باركود + QR"],
];

export default function LabelsPage() {
  const { companyId } = useCompany();
  const [s, setS] = useState<LabelSettings>(() => labelSettingsFrom(readStored(LABEL_SETTINGS_KEY, DEFAULT_LABEL_SETTINGS)));
  const [presets, setPresets] = useState<Preset[]>(() => readStored<Preset[]>(LABEL_PRESETS_KEY, []));
  const [presetName, setPresetName] = useState("");
  const [q, setQ] = useState("");
  const [debounced, setDebounced] = useState("");
  const [showServices, setShowServices] = useState(false);
  const [chosen, setChosen] = useState<Chosen[]>([]);
  const [printers, setPrinters] = useState<PrinterEntry[]>([]);
  const [printer, setPrinter] = useState("");
  const [busy, setBusy] = useState(false);
  const [generating, setGenerating] = useState<string | null>(null);
  const lock = useRef(false);

  useEffect(() => store(LABEL_SETTINGS_KEY, s), [s]);
  useEffect(() => {
    const t = setTimeout(() => setDebounced(q), 250);
    return () => clearTimeout(t);
  }, [q]);
  useEffect(() => {
    if (!isDesktop()) return;
    void listPrinters()
      .then(async (list) => {
        setPrinters(list);
        const device = await getDeviceSettings().catch(() => null);
        setPrinter((p) => p || (device as { receipt_printer?: string } | null)?.receipt_printer || list.find((x) => x.is_default)?.name || list[0]?.name || "");
      })
      .catch(() => setPrinters([]));
  }, []);

  const settings = useQuery(companySettingsQuery(companyId));
  const currency = String((settings.data as { currency?: string } | undefined)?.currency ?? "JOD");
  const results = useQuery({
    queryKey: ["products", companyId, "labels", debounced],
    queryFn: ({ signal }) => searchProducts(companyId, debounced, signal),
    staleTime: 30_000,
  });
  const shown = (results.data ?? []).filter((p) => showServices || p.type !== "service");

  const set = (patch: Partial<LabelSettings>) => setS((x) => ({ ...x, ...patch }));
  const geometry = sheetGeometry(s);
  const total = labelCount(chosen);
  const pages = pageCount(total, s);
  const noBarcode = chosen.filter((c) => !symbologyFor(c.product.barcode || c.product.code, "auto"));

  const previewHtml = useMemo(() => {
    if (!chosen.length) return "";
    const { items } = expandLabels(chosen);
    return labelsHtml(items, s, currency, s.mode === "roll" ? { labels: ROLL_PREVIEW_MAX } : { pages: SHEET_PREVIEW_PAGES });
  }, [chosen, s, currency]);

  const add = (p: Chosen["product"]) => setChosen((list) => (list.some((c) => c.product.id === p.id) ? list : [...list, { product: p, copies: 1 }]));

  const print = async () => {
    if (lock.current) return;
    if (!chosen.length) return notify("اختر منتجاً واحداً على الأقل", "error");
    if (!(s.w > 0) || !(s.h > 0)) return notify("أدخل مقاس الملصق", "error");
    const { items, cut } = expandLabels(chosen);
    if (cut) notify("سيتم طباعة أول " + MAX_LABELS + " ملصق فقط", "info");
    lock.current = true;
    setBusy(true);
    try {
      const html = labelsHtml(items, s, currency);
      const paperW = s.mode === "roll" ? s.w : s.pageW;
      const paperH = s.mode === "roll" ? s.h : s.pageH;
      const device = isDesktop() ? await getDeviceSettings().catch(() => null) : null;
      // The shell prints silently on paper of 30 mm or more each way; smaller labels go through the print dialog.
      const small = paperW < SILENT_PAPER_MIN_MM || paperH < SILENT_PAPER_MIN_MM;
      if (!isDesktop() || small || (device as { print_method?: string } | null)?.print_method === "dialog") await printThroughFrame(html, "210mm");
      else await printHtmlSilently({ html: await selfContained(html), kind: s.mode === "sheet" ? "a4" : "receipt", printer: printer || null, paperMm: paperW, heightMm: paperH, marginMm: 0 });
    } catch (e) {
      notify(e instanceof Error && e.name === "DevicePrintError" ? e.message : "تعذّرت الطباعة", "error");
    } finally {
      lock.current = false;
      setBusy(false);
    }
  };

  const generate = async () => {
    if (!window.confirm("توليد باركود داخلي")) return;
    let done = 0;
    for (const c of noBarcode) {
      setGenerating("جاري التوليد " + done + "/" + noBarcode.length);
      try {
        const p = await makeBarcode(companyId, c.product.id);
        setChosen((list) => list.map((x) => (x.product.id === c.product.id ? { ...x, product: { ...x.product, barcode: p.barcode } } : x)));
        done++;
      } catch (e) {
        setGenerating(null);
        return notify(errorText(e) + (done ? " — تم توليد " + done + " فقط" : ""), "error");
      }
    }
    setGenerating(null);
    notify("تم توليد " + done + " باركود", "success");
  };

  const savePreset = () => {
    const name = presetName.trim();
    if (!name) return notify("اكتب اسماً للإعداد", "error");
    const next = [...presets.filter((p) => p.name !== name), { name, settings: { ...s, skip: 0 } }];
    setPresets(next);
    store(LABEL_PRESETS_KEY, next);
    notify("تم حفظ الإعداد على هذا الجهاز", "success");
  };

  const buttonText = "طباعة" + (chosen.length ? ` (${total} ملصق${s.mode === "sheet" ? " • " + pages + " صفحة" : ""})` : "");
  const num = (v: string) => (v.trim() === "" ? 0 : Number(v));

  return (
    <div className="dev-page" style={{ maxWidth: "80rem" }}>
      <h1>طباعة ملصقات الباركود</h1>
      <div style={{ display: "grid", gridTemplateColumns: "minmax(18rem, 28rem) 1fr", gap: "1rem", alignItems: "start" }}>
        <div style={{ display: "grid", gap: "1rem" }}>
          <section aria-labelledby="lb-products">
            <h2 id="lb-products">المنتجات</h2>
            <input aria-label="بحث عن منتج" placeholder="اسم المنتج أو الرمز أو الباركود" value={q} onChange={(e) => setQ(e.target.value)} />
            <label className="dev-switch">
              <input type="checkbox" checked={showServices} onChange={(e) => setShowServices(e.target.checked)} /> إظهار الخدمات
            </label>
            <ul aria-label="نتائج البحث" style={{ maxHeight: 220, overflow: "auto", listStyle: "none", padding: 0 }}>
              {shown.map((p) => (
                <li key={p.id}>
                  <button type="button" onClick={() => add(p)}>
                    {(p.name_ar || p.name) + (p.barcode ? "" : " — بلا باركود")}
                  </button>
                </li>
              ))}
            </ul>
            {chosen.length > 0 && (
              <>
                <table aria-label="المنتجات المختارة">
                  <tbody>
                    {chosen.map((c) => (
                      <tr key={c.product.id}>
                        <td>
                          {c.product.name_ar || c.product.name}
                          {!symbologyFor(c.product.barcode || c.product.code, "auto") && <span className="dev-hint"> بلا باركود</span>}
                        </td>
                        <td>
                          <input
                            type="number"
                            aria-label={"عدد النسخ " + (c.product.name_ar || c.product.name)}
                            min={1}
                            max={999}
                            value={c.copies}
                            onChange={(e) => setChosen((list) => list.map((x) => (x === c ? { ...x, copies: clampCopies(Number(e.target.value)) } : x)))}
                            style={{ width: "5rem" }}
                          />
                        </td>
                        <td>
                          <button type="button" aria-label="إزالة" onClick={() => setChosen((list) => list.filter((x) => x !== c))}>
                            ×
                          </button>
                        </td>
                      </tr>
                    ))}
                  </tbody>
                </table>
                <button type="button" title="عدد النسخ = الكمية الموجودة بالمخزون (للبضاعة المستلمة حديثاً)" onClick={() => setChosen((list) => list.map((c) => ({ ...c, copies: copiesFromStock(c.product.stock_qty) })))}>
                  النسخ = كمية المخزون
                </button>
                {noBarcode.length > 0 && (
                  <p className="dev-hint">
                    {noBarcode.length + " من المنتجات المحددة بلا باركود" + (s.code !== "QR" ? " — ستُطبع بدون رمز" : "")}{" "}
                    <button type="button" disabled={!!generating} onClick={() => void generate()}>
                      {generating ?? "توليد وحفظ باركود لها"}
                    </button>
                  </p>
                )}
              </>
            )}
          </section>

          <section aria-labelledby="lb-paper">
            <h2 id="lb-paper">الورق</h2>
            <div className="dev-choices" role="radiogroup" aria-label="نوع الورق">
              <label>
                <input type="radio" name="lb-mode" checked={s.mode === "roll"} onChange={() => set({ mode: "roll" })} /> رول ملصقات حراري
              </label>
              <label>
                <input type="radio" name="lb-mode" checked={s.mode === "sheet"} onChange={() => set({ mode: "sheet" })} /> ورق A4 ملصقات
              </label>
            </div>
            {s.mode === "roll" ? (
              <div className="dev-field">
                <label htmlFor="lb-roll">مقاسات جاهزة</label>
                <select id="lb-roll" value="" onChange={(e) => { const r = ROLL_SIZES[Number(e.target.value)]; if (r) set({ w: r.w, h: r.h }); }}>
                  <option value="">—</option>
                  {ROLL_SIZES.map((r, i) => (
                    <option key={r.name} value={i}>
                      {r.name}
                    </option>
                  ))}
                </select>
                <p className="dev-hint">كل ملصق في صفحة مستقلة بمقاس الملصق{chosen.length && total > ROLL_PREVIEW_MAX ? " • المعاينة جزئية" : ""}</p>
              </div>
            ) : (
              <>
                <div className="dev-field">
                  <label htmlFor="lb-sheet">نموذج ورق جاهز</label>
                  <select id="lb-sheet" value="" onChange={(e) => { const p = SHEET_PRESETS[Number(e.target.value)]; if (p) set({ w: p.w, h: p.h, mt: p.mt, ml: p.ml, gx: p.gx, gy: p.gy, pageW: 210, pageH: 297 }); }}>
                    <option value="">—</option>
                    {SHEET_PRESETS.map((p, i) => (
                      <option key={p.name} value={i}>
                        {p.name}
                      </option>
                    ))}
                  </select>
                </div>
                <div className="dev-field">
                  <label htmlFor="lb-page">حجم الصفحة</label>
                  <select id="lb-page" value={PAGE_SIZES.findIndex((p) => p.w === s.pageW && p.h === s.pageH)} onChange={(e) => { const p = PAGE_SIZES[Number(e.target.value)]; if (p?.w) set({ pageW: p.w, pageH: p.h }); }}>
                    {PAGE_SIZES.map((p, i) => (
                      <option key={p.name} value={p.w ? i : -1}>
                        {p.name}
                      </option>
                    ))}
                  </select>
                </div>
                <p className="dev-hint">
                  {"الصفحة تتسع لـ " + geometry.perPage + " ملصق (" + geometry.columns + " × " + geometry.rows + ")"}
                  {pages > SHEET_PREVIEW_PAGES ? " • المعاينة جزئية" : ""}
                </p>
              </>
            )}
            <div className="dev-choices">
              {(
                [
                  ["w", "عرض الملصق (مم)"],
                  ["h", "ارتفاع الملصق (مم)"],
                  ...(s.mode === "sheet"
                    ? ([
                        ["pageW", "عرض الصفحة (مم)"],
                        ["pageH", "ارتفاع الصفحة (مم)"],
                        ["mt", "الهامش العلوي (مم)"],
                        ["ml", "الهامش الأيسر (مم)"],
                        ["gx", "المسافة الأفقية (مم)"],
                        ["gy", "المسافة العمودية (مم)"],
                        ["skip", "ملصقات مستخدمة في الورقة الأولى"],
                      ] as const)
                    : []),
                ] as ReadonlyArray<readonly [keyof LabelSettings, string]>
              ).map(([k, label]) => (
                <div className="dev-field" key={k}>
                  <label htmlFor={"lb-" + k}>{label}</label>
                  <input id={"lb-" + k} type="number" dir="ltr" step="0.1" value={String(s[k])} onChange={(e) => set({ [k]: num(e.target.value) } as Partial<LabelSettings>)} style={{ width: "6rem" }} />
                </div>
              ))}
            </div>
          </section>

          <section aria-labelledby="lb-content">
            <h2 id="lb-content">محتوى الملصق</h2>
            <div className="dev-field">
              <label htmlFor="lb-code">نوع الرمز</label>
              <select id="lb-code" value={s.code} onChange={(e) => set({ code: e.target.value as CodeChoice })}>
                {CODE_LABELS.map(([v, t]) => (
                  <option key={v} value={v}>
                    {t}
                  </option>
                ))}
              </select>
            </div>
            {(
              [
                ["showName", "اسم المنتج"],
                ["showPrice", "السعر"],
                ["priceWithTax", "السعر شامل الضريبة"],
                ["showCode", "رمز المنتج"],
                ["showDigits", "أرقام الباركود"],
                ["currency", "العملة بعد السعر"],
                ["border", "إطار تجريبي حول كل ملصق"],
              ] as const
            ).map(([k, label]) => (
              <label className="dev-switch" key={k}>
                <input type="checkbox" checked={s[k]} onChange={(e) => set({ [k]: e.target.checked })} /> {label}
              </label>
            ))}
            <div className="dev-field">
              <label htmlFor="lb-lang">لغة الاسم</label>
              <select id="lb-lang" value={s.nameLang} onChange={(e) => set({ nameLang: e.target.value === "en" ? "en" : "ar" })}>
                <option value="ar">العربية</option>
                <option value="en">الإنجليزية</option>
              </select>
            </div>
            <div className="dev-field">
              <label htmlFor="lb-font">حجم الخط (نقطة)</label>
              <input id="lb-font" type="number" dir="ltr" min={5} max={24} value={s.fontPt} onChange={(e) => set({ fontPt: num(e.target.value) || 8 })} style={{ width: "5rem" }} />
            </div>
          </section>

          <section aria-labelledby="lb-presets">
            <h2 id="lb-presets">إعدادات محفوظة</h2>
            <p className="dev-hint">تُحفظ على هذا المتصفح فقط.</p>
            <div style={{ display: "flex", gap: ".5rem" }}>
              <input aria-label="اسم الإعداد" value={presetName} onChange={(e) => setPresetName(e.target.value)} />
              <button type="button" onClick={savePreset}>
                حفظ الإعداد
              </button>
            </div>
            {presets.map((p) => (
              <button key={p.name} type="button" onClick={() => setS(labelSettingsFrom(p.settings))}>
                {p.name}
              </button>
            ))}
          </section>

          {printers.length > 0 && (
            <div className="dev-field">
              <label htmlFor="lb-printer">الطابعة</label>
              <select id="lb-printer" value={printer} onChange={(e) => setPrinter(e.target.value)}>
                {printers.map((p) => (
                  <option key={p.name} value={p.name}>
                    {p.display_name || p.name}
                  </option>
                ))}
              </select>
            </div>
          )}
          <p className="dev-hint">في نافذة الطباعة اختر الهوامش «بدون» والمقياس 100%، واطبع ورقة تجريبية واحدة مع الإطار التجريبي قبل الكميات الكبيرة.</p>
          <button type="button" className="dev-primary" disabled={busy} aria-busy={busy} onClick={() => void print()}>
            {buttonText}
          </button>
        </div>
        <section aria-labelledby="lb-preview">
          <h2 id="lb-preview">المعاينة</h2>
          {previewHtml ? <LabelPreview html={previewHtml} widthPx={(s.mode === "roll" ? s.w : s.pageW) * MM_TO_PX} /> : <p className="dev-hint">اختر منتجاً لرؤية المعاينة.</p>}
        </section>
      </div>
    </div>
  );
}

function LabelPreview({ html, widthPx }: { html: string; widthPx: number }) {
  const box = useRef<HTMLDivElement>(null);
  const frame = useRef<HTMLIFrameElement>(null);
  const [available, setAvailable] = useState(600);
  const [height, setHeight] = useState(400);
  useEffect(() => {
    const el = box.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const ro = new ResizeObserver(() => setAvailable(el.clientWidth || 600));
    ro.observe(el);
    return () => ro.disconnect();
  }, []);
  const scale = Math.min(2, available / widthPx);
  return (
    <div ref={box} style={{ overflow: "hidden" }}>
      <div style={{ width: widthPx * scale, height: height * scale, overflow: "hidden" }}>
        <iframe
          ref={frame}
          title="معاينة الملصقات"
          sandbox="allow-same-origin"
          srcDoc={html}
          onLoad={() => setHeight(Math.max(100, frame.current?.contentDocument?.documentElement.scrollHeight ?? 400))}
          style={{ width: widthPx, height, border: 0, transform: `scale(${scale})`, transformOrigin: "top right", background: "#fff", pointerEvents: "none" }}
        />
      </div>
    </div>
  );
}
