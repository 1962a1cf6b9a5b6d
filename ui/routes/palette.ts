// The command palette's entries and ranking, without React.
import { prepareQuery, prepareTexts, scorePrepared, matchWords, type PreparedText } from "./matcher";
import { navItems, type Access, type NavEntry } from "./nav-tree";
import { visibleCreateItems } from "./create-menu";

export const PALETTE_LOCAL_LIMIT = 16;
export const PALETTE_SEARCH_DEBOUNCE_MS = 250;
export const PALETTE_SEARCH_MIN_CHARS = 2;
export const PALETTE_EMPTY_AR = "لا نتائج. جرّب كلمة أخرى.";

export interface PaletteEntry {
  id: string;
  title: string;
  subtitle?: string;
  /** Company-relative address. */
  to: string;
  kind: "page" | "report" | "settings" | "create" | "record" | "search";
}

export interface PreparedEntry extends PaletteEntry {
  prepared: PreparedText;
  normalTitle: string;
}

export const REPORT_CATALOGUE: ReadonlyArray<{ group: string; items: ReadonlyArray<readonly [string, string]> }> = [
  {
    group: "الأرباح والأداء",
    items: [
      ["قائمة الدخل", "/statements/income"],
      ["المبيعات والأرباح", "/reports/profit"],
      ["المبيعات حسب العميل", "/reports/sales?tab=customers"],
      ["قائمة الدخل الشهرية", "/reports/monthly"],
      ["تحليل المبيعات والمصاريف", "/reports/analysis"],
      ["الحركة اليومية", "/reports/daily"],
      ["القوائم المقارنة", "/reports/comparative"],
    ],
  },
  {
    group: "المركز المالي",
    items: [
      ["الميزانية العمومية", "/statements/balance-sheet"],
      ["ميزان المراجعة", "/statements/trial-balance"],
      ["ميزان المراجعة التفصيلي", "/statements/trial-balance-detail"],
      ["كشف حساب", "/reports/statement"],
      ["دفتر الأستاذ", "/accounts"],
      ["مستندات بلا قيد", "/reports/without-journal"],
    ],
  },
  {
    group: "النقدية والبنوك",
    items: [
      ["التدفقات النقدية", "/reports/cash"],
      ["الصناديق والبنوك", "/banks"],
      ["الشيكات المستحقة", "/cheques?due=week"],
      ["تحصيل وصرف الشيكات", "/reports/cheque-clearings"],
      ["جدول استحقاق الشيكات", "/cheques/schedule"],
    ],
  },
  {
    group: "العملاء والموردون",
    items: [
      ["أعمار الذمم المدينة", "/reports/aging"],
      ["كشف حساب عميل", "/reports/statement?type=customer"],
      ["كشف حساب مورد", "/reports/statement?type=supplier"],
      ["أعمار الموردين", "/reports/suppliers"],
      ["تقرير المشتريات", "/reports/purchases"],
    ],
  },
  {
    group: "الضريبة والفوترة الإلكترونية",
    items: [
      ["إقرار الضريبة العامة على المبيعات", "/vat"],
      ["تقرير مبيعات الفواتير", "/reports/invoices"],
      ["تقرير مبيعات نقاط البيع", "/reports/pos"],
      ["المرتجعات والإشعارات", "/reports/returns"],
      ["سجل الفوترة الإلكترونية", "/reports/invoices?show=jofotara"],
    ],
  },
  {
    group: "المخزون",
    items: [
      ["تقييم المخزون", "/reports/inventory"],
      ["كشف الجرد اللحظي", "/reports/inventory?tab=sheet"],
      ["كرت المنتج", "/reports/inventory?tab=card"],
      ["ماذا أطلب؟", "/reports/inventory?tab=reorder"],
      ["المخزون الراكد", "/reports/inventory?tab=slow"],
      ["الجرد والتسويات", "/reports/inventory?tab=counts"],
    ],
  },
];

export const SETTINGS_SECTIONS: ReadonlyArray<{ key: string; label: string; ownerOnly?: boolean }> = [
  { key: "company", label: "بيانات الشركة" },
  { key: "numbering", label: "ترقيم المستندات" },
  { key: "tax", label: "إعدادات الضريبة" },
  { key: "team", label: "الفريق" },
  { key: "roles", label: "الأدوار والصلاحيات" },
  { key: "modules", label: "الوحدات" },
  { key: "activity", label: "سجل النشاط" },
  { key: "notifications", label: "الإشعارات" },
  { key: "pos", label: "إعدادات نقاط البيع" },
  { key: "currencies", label: "العملات وأسعار الصرف" },
  { key: "expense-categories", label: "فئات المصاريف" },
  { key: "templates", label: "قوالب المستندات" },
  { key: "profile", label: "الملف الشخصي" },
  { key: "imports", label: "استيراد البيانات" },
  { key: "backups", label: "النسخ الاحتياطية" },
  { key: "jofotara", label: "ربط JoFotara" },
  { key: "support-access", label: "وصول الدعم" },
  { key: "v2", label: "حالة التحويل إلى النظام الجديد", ownerOnly: true },
  { key: "device", label: "هذا الجهاز" },
];

export function normalTitle(text: string): string {
  return matchWords(text).join(" ");
}

function prepare(e: PaletteEntry): PreparedEntry {
  return { ...e, prepared: prepareTexts([e.title, e.subtitle]), normalTitle: normalTitle(e.title) };
}

/** Every local entry the user may open, duplicates (same title and address) dropped. */
export function localEntries(tree: readonly NavEntry[], access: Access & { isOwner: boolean }): PreparedEntry[] {
  const out: PaletteEntry[] = [];
  for (const { item, group } of navItems(tree)) {
    out.push({ id: "nav:" + item.id, title: item.label, subtitle: group?.label, to: item.to, kind: "page" });
  }
  if (access.can("reports.view")) {
    for (const g of REPORT_CATALOGUE) {
      for (const [title, to] of g.items) out.push({ id: "report:" + to, title, subtitle: g.group, to, kind: "report" });
    }
  }
  if (access.can("settings.view")) {
    for (const s of SETTINGS_SECTIONS) {
      if (s.ownerOnly && !access.isOwner) continue;
      out.push({ id: "settings:" + s.key, title: s.label, subtitle: "الإعدادات", to: "/settings/" + s.key, kind: "settings" });
    }
  }
  for (const c of visibleCreateItems(access)) {
    out.push({ id: "create:" + c.id, title: c.fullLabel, subtitle: "إنشاء", to: c.to, kind: "create" });
  }
  const seen = new Set<string>();
  return out
    .filter((e) => {
      const key = e.title + "\u0000" + e.to;
      if (seen.has(key)) return false;
      seen.add(key);
      return true;
    })
    .map(prepare);
}

/** The best local entries for a query: score × 10, +5 for an equal title, ties in list order. */
export function rankEntries(entries: readonly PreparedEntry[], query: string, limit = PALETTE_LOCAL_LIMIT): PreparedEntry[] {
  const q = prepareQuery(query.trim());
  if (q.words.length === 0) return entries.slice(0, limit);
  const qTitle = q.words.join(" ");
  const scored: Array<{ e: PreparedEntry; s: number; i: number }> = [];
  entries.forEach((e, i) => {
    const s = scorePrepared(q, e.prepared);
    if (s === 0) return;
    scored.push({ e, s: s * 10 + (e.normalTitle === qTitle ? 5 : 0), i });
  });
  scored.sort((a, b) => b.s - a.s || a.i - b.i);
  return scored.slice(0, limit).map((x) => x.e);
}

/** The shortcuts that open the lists filtered by the query. */
export function searchShortcuts(query: string, access: Access): PaletteEntry[] {
  const q = query.trim();
  if (!q) return [];
  const enc = encodeURIComponent(q);
  const out: PaletteEntry[] = [];
  if (access.can("invoices.view")) out.push({ id: "search:invoices", title: "ابحث في الفواتير عن «" + q + "»", to: "/invoices?q=" + enc, kind: "search" });
  if (access.can("customers.view")) out.push({ id: "search:customers", title: "ابحث في العملاء عن «" + q + "»", to: "/customers?q=" + enc, kind: "search" });
  if (access.can("products.view")) out.push({ id: "search:products", title: "ابحث في المنتجات عن «" + q + "»", to: "/products?q=" + enc, kind: "search" });
  return out;
}

export type PaletteResource = "invoices" | "customers" | "suppliers" | "products";

/** The server searches the user may run, each with its permission (suppliers also need the purchases module). */
export function serverSearches(access: Access): PaletteResource[] {
  const out: PaletteResource[] = [];
  if (access.can("invoices.view")) out.push("invoices");
  if (access.can("customers.view")) out.push("customers");
  if (access.hasModule("purchases") && access.can("suppliers.view")) out.push("suppliers");
  if (access.can("products.view")) out.push("products");
  return out;
}

type Row = Record<string, unknown>;
const str = (v: unknown) => (typeof v === "string" ? v : typeof v === "number" ? String(v) : "");

/** A server result row as a palette entry. */
export function recordEntry(resource: PaletteResource, row: Row, formatAmount: (x: unknown) => string): PaletteEntry {
  const id = str(row.id);
  switch (resource) {
    case "invoices": {
      const customer = str(row.customer_name) || str((row.customer as Row | undefined)?.name);
      const amount = row.total ?? row.total_amount ?? row.amount;
      const sub = ["فاتورة", customer, amount !== undefined ? formatAmount(amount) + " د.أ" : ""].filter(Boolean).join(" · ");
      return { id: "invoice:" + id, title: str(row.reference) || str(row.number) || str(row.invoice_number), subtitle: sub, to: "/invoices/" + id, kind: "record" };
    }
    case "customers":
      return { id: "customer:" + id, title: str(row.name_ar) || str(row.name), subtitle: "عميل", to: "/customers/" + id, kind: "record" };
    case "suppliers":
      return { id: "supplier:" + id, title: str(row.name_ar) || str(row.name), subtitle: "مورد", to: "/suppliers/" + id, kind: "record" };
    case "products": {
      const code = str(row.code) || str(row.sku);
      return { id: "product:" + id, title: str(row.name_ar) || str(row.name), subtitle: ["منتج", code].filter(Boolean).join(" · "), to: "/products/" + id, kind: "record" };
    }
  }
}
