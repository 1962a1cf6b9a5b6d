// The reports hub's catalogue: each report with the question it answers, and
// the search over titles and questions.
import { normalizeArabic } from "../lib/search";

export interface CatalogueItem {
  title: string;
  question: string;
  to: string;
}
export interface CatalogueGroup {
  title: string;
  items: CatalogueItem[];
}

const i = (title: string, to: string, question: string): CatalogueItem => ({ title, to, question });

export const REPORT_CATALOGUE: readonly CatalogueGroup[] = [
  {
    title: "الأرباح والأداء",
    items: [
      i("قائمة الدخل", "/statements/income", "كم ربحت هذه الفترة؟"),
      i("المبيعات والأرباح", "/reports/profit", "ما الذي يربحني أكثر من المنتجات؟"),
      i("المبيعات حسب العميل", "/reports/sales?tab=customers", "من أكبر عملائي مبيعاً؟"),
      i("قائمة الدخل الشهرية", "/reports/monthly", "كيف تتغيّر أرباحي شهراً بشهر؟"),
      i("تحليل المبيعات والمصاريف", "/reports/analysis", "أين يذهب المال وممن يأتي؟"),
      i("الحركة اليومية", "/reports/daily", "ماذا بعت وقبضت اليوم؟"),
      i("القوائم المقارنة", "/reports/comparative", "كيف أنا مقارنة بالسنة الماضية؟"),
    ],
  },
  {
    title: "المركز المالي",
    items: [
      i("الميزانية العمومية", "/statements/balance-sheet", "ما أملك وما عليّ اليوم؟"),
      i("ميزان المراجعة", "/statements/trial-balance", "هل الدفاتر متوازنة؟"),
      i("ميزان المراجعة التفصيلي", "/statements/trial-balance-detail", "ما حركة كل حساب في الفترة؟"),
      i("كشف حساب", "/reports/statement", "ما حركة حساب بعينه ورصيده؟"),
      i("دفتر الأستاذ", "/accounts", "ما القيود على حساب بعينه؟"),
      i("مستندات بلا قيد", "/reports/without-journal", "هل فاتني ترحيل مستند؟"),
    ],
  },
  {
    title: "النقدية والبنوك",
    items: [
      i("التدفقات النقدية", "/reports/cash", "من أين جاء النقد وأين ذهب؟"),
      i("الصناديق والبنوك", "/banks", "كم في الصندوق والبنك الآن؟"),
      i("الشيكات المستحقة", "/cheques?due=week", "ما الشيكات التي تستحق قريباً؟"),
      i("تحصيل وصرف الشيكات", "/reports/cheque-clearings", "ما الشيكات التي حُصّلت أو صُرفت؟"),
      i("جدول استحقاق الشيكات", "/cheques/schedule", "متى تستحق شيكاتي؟"),
    ],
  },
  {
    title: "العملاء والموردون",
    items: [
      i("أعمار الذمم المدينة", "/reports/aging", "من تأخّر في الدفع وكم؟"),
      i("كشف حساب عميل", "/reports/statement?type=customer", "ما رصيد العميل وحركته؟"),
      i("كشف حساب مورد", "/reports/statement?type=supplier", "كم عليّ للمورد؟"),
      i("أعمار الموردين", "/reports/suppliers", "ما المستحق للموردين ومتى؟"),
      i("تقرير المشتريات", "/reports/purchases", "ماذا اشتريت وممن؟"),
    ],
  },
  {
    title: "الضريبة والفوترة الإلكترونية",
    items: [
      i("إقرار الضريبة العامة على المبيعات", "/vat", "كم ضريبة عليّ أن أدفع؟"),
      i("تقرير مبيعات الفواتير", "/reports/invoices", "ما الفواتير الصادرة في الفترة؟"),
      i("تقرير مبيعات نقاط البيع", "/reports/pos", "ماذا باع الكاشير؟"),
      i("المرتجعات والإشعارات", "/reports/returns", "كم أرجع العملاء؟"),
      i("سجل الفوترة الإلكترونية", "/reports/invoices?show=jofotara", "هل أُرسلت فواتيري إلى جو فوترة؟"),
    ],
  },
  {
    title: "المخزون",
    items: [
      i("تقييم المخزون", "/reports/inventory", "كم قيمة مخزوني؟"),
      i("كشف الجرد اللحظي", "/reports/inventory?tab=sheet", "ما الكميات في المستودع الآن؟"),
      i("كرت المنتج", "/reports/inventory?tab=card", "ما حركة منتج بعينه؟"),
      i("ماذا أطلب؟", "/reports/inventory?tab=reorder", "ما المنتجات التي نفدت أو قاربت؟"),
      i("المخزون الراكد", "/reports/inventory?tab=slow", "ما المنتجات التي لا تُباع؟"),
      i("الجرد والتسويات", "/reports/inventory?tab=counts", "ما فروقات الجرد؟"),
    ],
  },
];

export const SUGGESTED_QUESTIONS = ["كم ربحت هذا الشهر؟", "من تأخّر في الدفع؟", "ما الشيكات التي تستحق قريباً؟", "كم ضريبة عليّ أن أدفع؟"];
export const NO_REPORT_AR = "لا تقرير بهذا الاسم — جرّب كلمة أخرى.";

const words = (t: string) => t.split(/[\s؟?«»،,.!:]+/).filter(Boolean);

/** Items whose title and question contain the query, or one of whose question words (over 2 letters) the query holds. */
export function searchCatalogue(query: string, groups: readonly CatalogueGroup[] = REPORT_CATALOGUE): CatalogueGroup[] {
  const q = normalizeArabic(query);
  if (!q) return [...groups];
  return groups
    .map((g) => ({
      ...g,
      items: g.items.filter((it) => {
        const hay = normalizeArabic(`${it.title} ${it.question}`);
        if (hay.includes(q)) return true;
        return words(normalizeArabic(it.question)).some((w) => w.length > 2 && q.includes(w));
      }),
    }))
    .filter((g) => g.items.length > 0);
}
