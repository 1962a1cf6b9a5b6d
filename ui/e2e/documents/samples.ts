// Documents for the layout and PDF tests: a long Arabic customer name, many
// lines at mixed tax rates, one line discount, hostile text in every field.
import type { PrintDocument } from "../../printing/document";
import { lineFigures, type DocItem } from "../../printing/sales-docs";
import { templateDefaults } from "../../printing/template";
import { round3 } from "../../sales/money";

export const LONG_CUSTOMER = "مؤسسة محمد عبد الرحمن العبدالله للتجارة العامة والاستيراد والتصدير والمقاولات والخدمات اللوجستية ذات المسؤولية المحدودة";

export function items(n: number): DocItem[] {
  const rates = [16, 8, 4, 0];
  return Array.from({ length: n }, (_, i) => ({
    description: i % 9 === 0 ? `خدمة صيانة شاملة للأجهزة والمعدات المكتبية مع قطع الغيار والتركيب رقم ${i + 1}` : `بند رقم ${i + 1} <b>&</b>`,
    quantity: (i % 4) + 1,
    unit_price: round3(1.25 + i * 3.333),
    tax_rate: rates[i % 4],
    unit: "قطعة",
    discount_amount: i === 3 ? 0.5 : 0,
  }));
}

export function invoiceSample(layout: string, n = 60, config: Record<string, unknown> = {}): PrintDocument {
  const list = items(n);
  let subtotal = 0;
  let tax = 0;
  for (const i of list) {
    const f = lineFigures(i, true);
    subtotal += f.net;
    tax += f.tax;
  }
  return {
    type: "invoice",
    config: { ...templateDefaults("invoice"), layout, show_unit: true, show_signatures: true, footer_note: "شكراً لتعاملكم معنا", ...config } as PrintDocument["config"],
    data: {
      reference: "INV-2026-0042",
      issue_date: "2026-03-05",
      due_date: "2026-04-05",
      currency: "JOD",
      subtotal: round3(subtotal),
      tax_amount: round3(tax),
      total: round3(subtotal + tax),
      discount_amount: 0.5,
      notes: "يرجى الدفع خلال ثلاثين يوماً من تاريخ الفاتورة.",
      company: { name: "Al Amal Trading", name_ar: "شركة الأمل للتجارة", address_ar: "عمّان، الأردن\nشارع المدينة المنورة", phone: "0791234567", tax_number: "12345678" },
      customer: { name_ar: LONG_CUSTOMER, address_ar: "إربد، الأردن", tax_number: "87654321", phone: "+962 791112223" },
      items: list,
    },
  };
}

export function thermalSample(): PrintDocument {
  return invoiceSample("classic", 8, { paper_size: "thermal80" });
}

export function reportSample(rows = 80): PrintDocument {
  return {
    type: "report",
    config: templateDefaults("statement") as PrintDocument["config"],
    data: {
      title: "تقرير المبيعات",
      subtitle: "01/03/2026 → 31/03/2026",
      date: "2026-03-31",
      kpis: [
        { label: "إجمالي المبيعات", value: "12,345.678" },
        { label: "عدد الفواتير", value: "42" },
        { label: "متوسط الفاتورة", value: "293.944" },
      ],
      tables: [
        {
          title: "المبيعات حسب العميل",
          head: ["العميل", "عدد الفواتير", "النسبة", "المبلغ"],
          rows: Array.from({ length: rows }, (_, i) => [`عميل رقم ${i + 1}`, String(i + 1), `${(i % 10) + 1}%`, (i % 3 === 0 ? "−" : "") + `1,${String(100 + i).padStart(3, "0")}.500`]),
          foot: [["الإجمالي", "42", "100%", "12,345.678"]],
        },
      ],
      company: { name_ar: "شركة الأمل للتجارة" },
    },
  };
}
