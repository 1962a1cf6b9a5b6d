// An A4 page with a frame inset 10 mm and a 190 mm ruler, to check that the
// document printer prints at actual size without clipping.
import { esc } from "../printing/escape";

export function buildA4TestHtml(printerName: string): string {
  const ticks: string[] = [];
  for (let mm = 0; mm <= 190; mm += 10) {
    ticks.push(
      `<span style="position:absolute;left:${mm}mm;bottom:0;height:4mm;border-left:0.3mm solid #000"></span>` +
        `<b style="position:absolute;left:${mm}mm;top:0;transform:translateX(${mm === 0 ? "0" : mm === 190 ? "-100%" : "-50%"});font-size:8pt">${mm}</b>`,
    );
  }
  return (
    `<!DOCTYPE html><html dir="rtl" lang="ar"><head><meta charset="utf-8"><title>${esc("صفحة تجربة A4")}</title>` +
    `<style>@page{size:A4;margin:0}html,body{margin:0;padding:0;background:#fff}` +
    `body{width:210mm;height:297mm;font-family:Tahoma,Arial,sans-serif;color:#000}` +
    `*{box-sizing:border-box;-webkit-print-color-adjust:exact;print-color-adjust:exact}` +
    `.frame{position:absolute;left:10mm;top:10mm;width:190mm;height:277mm;border:0.4mm solid #000;padding:8mm}` +
    `.ruler{position:absolute;left:0;bottom:20mm;width:190mm;height:10mm;direction:ltr;border-bottom:0.3mm solid #000}</style></head>` +
    `<body><div class="frame"><h1>${esc("صفحة تجربة A4 — كسترم")}</h1>` +
    `<p>${esc("الطابعة: " + printerName)}</p>` +
    `<p>${esc("إذا ظهر الإطار كاملاً على الجهات الأربع والمسطرة من 0 إلى 190 مم فالطباعة مضبوطة.")}</p>` +
    `<p>${esc("وإذا قُصّ أحد الأطراف أو صُغّرت الصفحة فراجع إعدادات الطابعة (الحجم الفعلي، دون «ملاءمة الصفحة»).")}</p>` +
    `</div><div class="ruler" style="left:10mm">${ticks.join("")}</div></body></html>`
  );
}
