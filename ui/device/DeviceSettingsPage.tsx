// "إعدادات هذا الجهاز": printers, receipt paper width, the cash drawer and
// signing out on close, with test prints that always use the saved record.
import { useEffect, useMemo, useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { isDesktop } from "../bridge/bridge";
import { useActionLock } from "../auth/use-action-lock";
import {
  PAPER_MM_MAX,
  PAPER_MM_MIN,
  getDeviceIdHash,
  getDeviceSettings,
  saveDeviceSettings,
  supportCodeOf,
} from "./device-settings";
import { listPrinters, kickDrawer, isDevicePrintError, PRINT_FAILED_AR, DRAWER_FAILED_AR, type PrinterEntry } from "../printing/printing";
import { printA4Html, printThermalHtml } from "../printing/print-html";
import { buildCalibrationHtml } from "../printing/calibration";
import { safeFontFamily } from "../printing/fonts";
import { resolveReceiptPaper, withDevicePaper } from "../printing/paper";
import { templateFor } from "../printing/pos-receipt-doc";
import { printContextQuery } from "../pos/pos-api";
import { useTillCompany } from "../pos/till-frame";
import { buildA4TestHtml } from "./a4-test-page";
import { PAPER_LABELS, canSave, formOf, isDirty, recordOf, type DeviceForm, type DeviceRecord, type PaperChoice } from "./device-form";
import "./device.css";

type Note = { text: string; tone: "ok" | "error" } | null;

function PrinterSelect({
  id,
  label,
  value,
  printers,
  emptyLabel,
  onChange,
  hint,
}: {
  id: string;
  label: string;
  value: string | null;
  printers: PrinterEntry[];
  emptyLabel: string;
  onChange: (v: string | null) => void;
  hint?: string;
}) {
  const missing = value !== null && !printers.some((p) => p.name === value);
  return (
    <div className="dev-field">
      <label htmlFor={id}>{label}</label>
      <select id={id} value={value ?? ""} onChange={(e) => onChange(e.target.value || null)} aria-invalid={missing}>
        <option value="">{emptyLabel}</option>
        {printers.map((p) => (
          <option key={p.name} value={p.name}>
            {(p.display_name || p.name) + (p.is_default ? " (الافتراضية)" : "")}
          </option>
        ))}
        {missing && <option value={value}>{value + " (غير متوفرة)"}</option>}
      </select>
      {hint && <p className="dev-hint">{hint}</p>}
      {missing && <p className="dev-error">هذه الطابعة غير موجودة الآن على هذا الجهاز. اختر طابعة أخرى.</p>}
    </div>
  );
}

function NoteLine({ note }: { note: Note }) {
  if (!note) return null;
  return (
    <p role={note.tone === "error" ? "alert" : "status"} className={note.tone === "error" ? "dev-error" : "dev-ok"}>
      {note.text}
    </p>
  );
}

export default function DeviceSettingsPage() {
  if (!isDesktop()) return <p className="dev-page">هذه الصفحة تعمل داخل تطبيق كسترم لسطح المكتب فقط.</p>;
  return <DeviceSettingsForm />;
}

function DeviceSettingsForm() {
  const { companyId } = useTillCompany();
  const printContext = useQuery({ ...printContextQuery(companyId), enabled: !!companyId });
  const [saved, setSaved] = useState<DeviceRecord | null>(null);
  const [form, setForm] = useState<DeviceForm | null>(null);
  const [loadError, setLoadError] = useState(false);
  const [printers, setPrinters] = useState<PrinterEntry[]>([]);
  const [printersFailed, setPrintersFailed] = useState(false);
  const [preselected, setPreselected] = useState(false);
  const [supportCode, setSupportCode] = useState<string | null>(null);
  const [notes, setNotes] = useState<Record<string, Note>>({});
  const note = (k: string, n: Note) => setNotes((all) => ({ ...all, [k]: n }));
  const [saving, runSave] = useActionLock();
  const [refreshing, runRefresh] = useActionLock();
  const [kicking, runKick] = useActionLock();
  const [testing, runTest] = useActionLock();
  const [testingA4, runTestA4] = useActionLock();

  useEffect(() => {
    let live = true;
    void (async () => {
      const [s, list] = await Promise.allSettled([getDeviceSettings(), listPrinters()]);
      if (!live) return;
      const got = list.status === "fulfilled" ? list.value : [];
      setPrinters(got);
      setPrintersFailed(list.status === "rejected");
      if (s.status === "rejected") {
        setLoadError(true);
        return;
      }
      const record = s.value as DeviceRecord;
      const start = formOf(record, got);
      setSaved(record);
      setForm(start.form);
      setPreselected(start.preselected);
      try {
        const hash = await getDeviceIdHash();
        if (live) setSupportCode(supportCodeOf(hash));
      } catch {
        // The support code is a convenience; the screen works without it.
      }
    })();
    return () => {
      live = false;
    };
  }, []);

  const dirty = useMemo(() => !!(form && saved && isDirty(form, saved, PAPER_MM_MIN, PAPER_MM_MAX)), [form, saved]);

  if (loadError) return <p role="alert" className="dev-error dev-page">تعذّرت قراءة إعدادات هذا الجهاز. أعد فتح التطبيق وحاول مرة أخرى.</p>;
  if (!form || !saved) return <p className="dev-page" aria-busy="true">جارٍ التحميل…</p>;

  const edit = (patch: Partial<DeviceForm>) => setForm({ ...form, ...patch });
  const customWidthOk = form.paper !== "custom" || recordOf(form, PAPER_MM_MIN, PAPER_MM_MAX) !== undefined;
  const saveEnabled = canSave(form, saved, PAPER_MM_MIN, PAPER_MM_MAX);
  const dirtyHint = dirty ? "احفظ التغييرات أولاً لتجربة الطباعة بها." : null;
  const printerLabel = (name: string | null) => printers.find((p) => p.name === name)?.display_name || name || "";

  const refresh = () =>
    runRefresh(async () => {
      try {
        const list = await listPrinters();
        setPrinters(list);
        setPrintersFailed(false);
        note("printers", list.length ? { text: "حُدّثت قائمة الطابعات.", tone: "ok" } : { text: "لم نجد أي طابعة على هذا الجهاز.", tone: "error" });
      } catch {
        setPrintersFailed(true);
        note("printers", { text: "تعذّرت قراءة قائمة الطابعات. اضغط «تحديث القائمة».", tone: "error" });
      }
    });

  const save = () =>
    runSave(async () => {
      const record = recordOf(form, PAPER_MM_MIN, PAPER_MM_MAX);
      if (!record) return;
      try {
        const stored = (await saveDeviceSettings(record)) as DeviceRecord;
        setSaved(stored);
        setForm(formOf(stored, printers).form);
        setPreselected(false);
        note("save", { text: "حُفظت إعدادات هذا الجهاز.", tone: "ok" });
      } catch {
        note("save", { text: "تعذّر حفظ الإعدادات. تحقّق من القيم وحاول مرة أخرى.", tone: "error" });
      }
    });

  const testDrawer = () =>
    runKick(async () => {
      try {
        await kickDrawer(saved.drawer_pin!, saved.receipt_printer);
        note("drawer", { text: "أُرسل أمر فتح الدرج.", tone: "ok" });
      } catch (e) {
        note("drawer", { text: isDevicePrintError(e) ? e.message : DRAWER_FAILED_AR, tone: "error" });
      }
    });

  const testReceipt = () =>
    runTest(async () => {
      try {
        const template = templateFor("pos_receipt", printContext.data);
        const paperConfig = withDevicePaper(
          {
            receipt_paper: template.receipt_paper,
            receipt_width_mm: template.receipt_width_mm,
            receipt_offset_mm: template.receipt_offset_mm,
            receipt_font_scale: template.receipt_font_scale,
            font_family: safeFontFamily(template.font_family),
          } as Record<string, unknown>,
          saved.paper_width_mm,
        );
        await printThermalHtml(buildCalibrationHtml(paperConfig), resolveReceiptPaper(paperConfig).paperMm);
        note("test", { text: "أُرسلت صفحة التجربة إلى الطابعة.", tone: "ok" });
      } catch (e) {
        note("test", { text: isDevicePrintError(e) ? e.message : PRINT_FAILED_AR, tone: "error" });
      }
    });

  const testA4 = () =>
    runTestA4(async () => {
      try {
        await printA4Html(buildA4TestHtml(printerLabel(saved.a4_printer ?? saved.receipt_printer)));
        note("testA4", { text: "أُرسلت صفحة تجربة A4 إلى الطابعة.", tone: "ok" });
      } catch (e) {
        note("testA4", { text: isDevicePrintError(e) ? e.message : PRINT_FAILED_AR, tone: "error" });
      }
    });

  return (
    <div className="dev-page">
      <h1>إعدادات هذا الجهاز</h1>

      <section aria-labelledby="dev-printer">
        <h2 id="dev-printer">الطابعة</h2>
        <p className="dev-hint">تُطبع الإيصالات والتقارير مباشرة عبر تعريف الطابعة دون نافذة طباعة. هذه الإعدادات تخصّ هذا الجهاز فقط.</p>
        <PrinterSelect
          id="dev-receipt-printer"
          label="طابعة هذا الجهاز"
          value={form.receipt_printer}
          printers={printers}
          emptyLabel="— اختر الطابعة —"
          onChange={(v) => edit({ receipt_printer: v })}
        />
        {preselected && form.receipt_printer && !saved.receipt_printer && (
          <p className="dev-hint">اخترنا لك الطابعة الافتراضية للنظام. اضغط «حفظ» لاعتمادها.</p>
        )}
        {printersFailed && !notes.printers && <p className="dev-error">تعذّرت قراءة قائمة الطابعات. اضغط «تحديث القائمة».</p>}
        <button type="button" onClick={() => void refresh()} disabled={refreshing} aria-busy={refreshing}>
          تحديث القائمة
        </button>
        <NoteLine note={notes.printers ?? null} />
        <PrinterSelect
          id="dev-a4-printer"
          label="طابعة المستندات (A4)"
          value={form.a4_printer}
          printers={printers}
          emptyLabel="نفس طابعة الإيصالات"
          onChange={(v) => edit({ a4_printer: v })}
          hint="الفواتير والتقارير وكشوف الحساب. الإيصالات تُطبع دائماً على طابعة الإيصالات."
        />
      </section>

      <section aria-labelledby="dev-paper">
        <h2 id="dev-paper">عرض الورق لهذا الجهاز</h2>
        <p className="dev-hint">الأصل أن يتبع الجهاز مقاس الورق في قالب الشركة. اختر مقاساً آخر إذا كانت لفّة ورق هذا الجهاز مختلفة.</p>
        <div role="radiogroup" aria-labelledby="dev-paper" className="dev-choices">
          {(Object.keys(PAPER_LABELS) as PaperChoice[]).map((c) => (
            <label key={c}>
              <input type="radio" name="dev-paper" checked={form.paper === c} onChange={() => edit({ paper: c })} />
              {PAPER_LABELS[c]}
            </label>
          ))}
        </div>
        {form.paper === "custom" && (
          <div className="dev-field">
            <label htmlFor="dev-custom-width">عرض منطقة الطباعة (مم)</label>
            <input
              id="dev-custom-width"
              dir="ltr"
              inputMode="decimal"
              value={form.customWidth}
              aria-invalid={!customWidthOk}
              onChange={(e) => edit({ customWidth: e.target.value })}
            />
            <p className={customWidthOk ? "dev-hint" : "dev-error"}>
              من {PAPER_MM_MIN} إلى {PAPER_MM_MAX} مم
            </p>
          </div>
        )}
      </section>

      <section aria-labelledby="dev-drawer">
        <h2 id="dev-drawer">درج النقد</h2>
        <p className="dev-hint">يُوصَّل الدرج بالطابعة ويُفتح بأمر منها. اختر الطرف الذي يوصّله به الدرج.</p>
        <div className="dev-field">
          <label htmlFor="dev-pin">توصيل الدرج</label>
          <select id="dev-pin" value={form.drawer_pin ?? ""} onChange={(e) => edit({ drawer_pin: (e.target.value || null) as DeviceForm["drawer_pin"] })}>
            <option value="">بلا درج</option>
            <option value="pin2">الطرف 2</option>
            <option value="pin5">الطرف 5</option>
          </select>
        </div>
        <div className="dev-field">
          <label htmlFor="dev-kick">يفتح عند</label>
          <select
            id="dev-kick"
            value={form.drawer_kick}
            disabled={!form.drawer_pin}
            onChange={(e) => edit({ drawer_kick: e.target.value as DeviceForm["drawer_kick"] })}
          >
            <option value="cash">البيع نقداً</option>
            <option value="any">أي بيع</option>
            <option value="manual">يدوياً فقط</option>
          </select>
        </div>
        <button
          type="button"
          onClick={() => void testDrawer()}
          disabled={dirty || kicking || !saved.drawer_pin || !saved.receipt_printer}
          aria-busy={kicking}
        >
          اختبار فتح الدرج
        </button>
        <NoteLine note={notes.drawer ?? null} />
      </section>

      <section aria-labelledby="dev-session">
        <h2 id="dev-session">الجلسة</h2>
        <label className="dev-switch">
          <input
            type="checkbox"
            role="switch"
            checked={form.sign_out_on_close}
            onChange={(e) => edit({ sign_out_on_close: e.target.checked })}
          />
          تسجيل الخروج عند إغلاق التطبيق
        </label>
        <p className="dev-hint">مناسب للأجهزة المشتركة بين أكثر من كاشير. إذا أُطفئ يبقى الحساب مسجّلاً على هذا الجهاز.</p>
      </section>

      <section aria-labelledby="dev-tests">
        <h2 id="dev-tests">تجربة الطباعة</h2>
        {dirtyHint && <p className="dev-hint">{dirtyHint}</p>}
        <button
          type="button"
          onClick={() => void testReceipt()}
          disabled={dirty || testing || !saved.receipt_printer || printContext.isPending}
          aria-busy={testing}
        >
          طباعة صفحة تجربة
        </button>
        <NoteLine note={notes.test ?? null} />
        <button
          type="button"
          onClick={() => void testA4()}
          disabled={dirty || testingA4 || !(saved.a4_printer || saved.receipt_printer)}
          aria-busy={testingA4}
        >
          طباعة صفحة تجربة A4
        </button>
        <NoteLine note={notes.testA4 ?? null} />
      </section>

      {supportCode && (
        <section aria-labelledby="dev-support">
          <h2 id="dev-support">رمز الجهاز للدعم</h2>
          <bdi dir="ltr" className="dev-code">
            {supportCode}
          </bdi>
          <button
            type="button"
            onClick={() =>
              navigator.clipboard
                .writeText(supportCode)
                .then(
                  () => note("copy", { text: "نُسخ رمز الجهاز.", tone: "ok" }),
                  () => note("copy", { text: "تعذّر النسخ. اكتب الرمز يدوياً.", tone: "error" }),
                )
            }
          >
            نسخ
          </button>
          <NoteLine note={notes.copy ?? null} />
        </section>
      )}

      <footer className="dev-footer">
        {dirty && <span className="dev-hint">تغييرات غير محفوظة</span>}
        <button type="button" className="dev-primary" disabled={!saveEnabled || saving} aria-busy={saving} onClick={() => void save()}>
          حفظ التغييرات
        </button>
        <NoteLine note={notes.save ?? null} />
      </footer>
    </div>
  );
}
