// The calibration page printed from the device settings screen: a ruler and
// edge marks that show whether the printable width and offset are right.
import { esc } from "./escape";
import { printFontCss } from "./fonts";
import { resolveReceiptPaper } from "./paper";
import { centred, hr, kv, thermalDocHtml } from "./receipt-print";

function ruler(W: number): string {
  const marks: string[] = [];
  const end = Math.floor(W);
  const lastTen = Math.floor(W / 10) * 10;
  for (let mm = 0; mm <= end; mm += 5) {
    const h = mm % 10 === 0 ? 4 : 2.5;
    marks.push(`<span style="left:${mm}mm;height:${h}mm"></span>`);
    if (mm % 10 === 0) {
      const cls = mm === 0 ? ' class="first"' : mm === lastTen ? ' class="last"' : "";
      marks.push(`<b${cls} style="left:${mm}mm">${mm}</b>`);
    }
  }
  marks.push(`<span style="left:calc(${W}mm - 1px);height:6mm"></span>`);
  return `<div class="ruler full" style="width:${W}mm">${marks.join("")}</div>`;
}

export function buildCalibrationHtml(paperConfig: Record<string, unknown>, origin = location.origin): string {
  const p = resolveReceiptPaper(paperConfig);
  const W = p.printableMm;
  const out: string[] = [];
  out.push(centred("طباعة تجريبية لمقاس الإيصال", "lg"));
  out.push(hr());
  out.push(ruler(W));
  out.push(centred(`المسطرة بالمليمتر: يجب أن يظهر الرقمان 0 و${Math.floor(W / 10) * 10} كاملين`, "sm"));
  out.push(`<div class="full edge c" style="margin-top:1.5mm">${esc("إطار يلامس حافتي منطقة الطباعة")}</div>`);
  out.push(
    `<div class="full" style="position:relative;height:4mm;margin-top:1mm">` +
      `<span style="position:absolute;right:0;top:0;width:4mm;height:4mm;background:#000"></span>` +
      `<span style="position:absolute;left:0;top:0;width:4mm;height:4mm;background:#000"></span></div>`,
  );
  out.push(hr());
  out.push(kv("إيصال بيع", "1,234.000 JOD"));
  out.push(kv("المجموع قبل الضريبة", "999.999"));
  out.push(`<div class="b">أرقام: ٠١٢٣٤٥٦٧٨٩ · 0123456789</div>`);
  out.push(`<div>هذا نص تجريبي لفحص وضوح الطباعة على ورق الإيصال.</div>`);
  out.push(hr(true));
  out.push(kv("مقاس الورق", p.paper === "custom" ? `مخصص (${W} مم)` : `${p.paper} مم`));
  out.push(kv("عرض منطقة الطباعة", `${W} mm`));
  out.push(kv("ورق الطابعة", `${p.paperMm} mm`));
  out.push(kv("الإزاحة الأفقية", `${p.offsetMm > 0 ? "+" : ""}${p.offsetMm} mm`));
  out.push(kv("حجم الخط", `${Math.round(p.fontScale * 100)}%`));
  out.push(hr());
  out.push(
    `<div class="sm">${esc(
      "إذا قُصّ أول الحروف من اليمين أو آخر الأرقام من اليسار، اختر مقاساً مخصصاً بعرض أصغر. وإذا كان القص من جهة واحدة فقط، عدّل الإزاحة نحو الجهة الأخرى.",
    )}</div>`,
  );
  return thermalDocHtml({
    title: "طباعة تجريبية",
    paper: p,
    fontFamily: paperConfig.font_family,
    fontFaces: printFontCss(paperConfig.font_family, origin),
    body: out.join(""),
  });
}
