// Inventory reports: valuation tied out to 1140, the stock sheet, the product
// card, reorder, slow-moving stock, counts and adjustments.
import { useMemo, useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { useSearchParams } from "react-router";
import type { PrintDocument } from "../../printing/document";
import { useCompany } from "../../routes/company-context";
import { qtyText } from "../../inventory/count";
import { formatDateTime, todayAmman } from "../../lib/dates";
import { pluralAr } from "../../lib/plural";
import { Amount } from "../../sales/Amount";
import { exportFileName, presetPeriod } from "../build-report";
import { companyName, internalDocContext, Kpi, ReportExport, Tabs, useTab } from "../report-kit";
import { countsReportData, stockSheetDocData, valuationReportData } from "./inventory-docs";
import { DEFAULT_STOCK_FILTERS, filterStock, stockCategories, stockRows, stockSheetWorkbook, stockTotals, type StockFilters } from "./stock-sheet";
import { DataTable, DateText, FieldTable, list, Money, num, obj, PlainReport, text, To, type Field, type Obj } from "./parts";

const TITLE = "تقارير المخزون";
const ALL_WAREHOUSES = "كل المستودعات";
const PRODUCTS = { one: "منتج واحد", two: "منتجان", few: "منتجات", many: "منتجاً" };
const TABS = [
  { key: "valuation", label: "تقييم المخزون" },
  { key: "sheet", label: "كشف الجرد اللحظي" },
  { key: "card", label: "كرت المنتج" },
  { key: "reorder", label: "ماذا أطلب؟" },
  { key: "slow", label: "المخزون الراكد" },
  { key: "counts", label: "الجرد والتسويات" },
] as const;
type Tab = (typeof TABS)[number]["key"];

const NAME: Record<Tab, string> = {
  valuation: "inventory-valuation",
  sheet: "inventory-valuation",
  card: "inventory/card",
  reorder: "inventory/reorder",
  slow: "inventory/slow-moving",
  counts: "inventory/stock-counts",
};
const FIELDS: Record<Exclude<Tab, "valuation" | "counts">, Field[]> = {
  sheet: [["product.code", "الرمز"], ["product.name_ar", "المنتج"], ["product.unit", "الوحدة"], ["quantity", "الكمية بالنظام", "count"], ["cost", "تكلفة الوحدة", "money"], ["value", "القيمة", "money"]],
  card: [["date", "التاريخ", "date"], ["movement", "الحركة"], ["note", "ملاحظة"], ["qty", "الكمية", "count"], ["balance", "الرصيد", "count"]],
  reorder: [["name", "المنتج"], ["quantity", "الكمية", "count"], ["min_qty", "الحد الأدنى", "count"]],
  slow: [["name", "المنتج"], ["quantity", "الكمية", "count"], ["value", "القيمة", "money"], ["last_out", "آخر خروج", "date"]],
};
const EMPTY: Record<Exclude<Tab, "valuation" | "counts">, string> = {
  sheet: "لا منتجات.",
  card: "اختر منتجاً لعرض حركته.",
  reorder: "لا شيء ينقصك — كل المنتجات فوق حدها الأدنى.",
  slow: "لا مخزون راكد.",
};

/** The warehouse's name from the valuation answer when it names it, else the filter as given. */
function warehouseLabel(d: Obj, id: string): string {
  if (!id) return ALL_WAREHOUSES;
  const w = list(d.by_warehouse).map((x) => obj(x.warehouse)).find((x) => text(x.id) === id);
  return w ? text(w.name) : id;
}

export function InventoryReportsPage() {
  const [tab, setTab] = useTab(TABS.map((t) => t.key), "valuation");
  const [params, setParams] = useSearchParams();
  const { companyId, company } = useCompany();
  const qc = useQueryClient();
  const warehouse = params.get("warehouse_id") ?? "";
  const today = todayAmman();
  const query: Obj = { warehouse_id: warehouse || undefined };
  const counts = presetPeriod("month", today);
  if (tab === "card") Object.assign(query, { product_id: params.get("product_id") ?? undefined, ...presetPeriod("year", today) });
  if (tab === "slow") query.days = params.get("days") ?? "60";
  if (tab === "counts") Object.assign(query, counts);
  // Valuation and counts print as the inventory report; the other tabs as the table on screen.
  const printDoc =
    tab === "valuation" || tab === "counts"
      ? async (d: Obj): Promise<PrintDocument<any>> => {
          const ctx = await internalDocContext(qc, companyId, companyName(company));
          const base = { warehouse: warehouseLabel(d, warehouse), date: today, currency: ctx.currency, company: ctx.company };
          const data = tab === "valuation" ? valuationReportData(d, base) : countsReportData(d, { ...base, ...counts });
          return { type: "inventory_report", data, config: ctx.template } as PrintDocument<any>;
        }
      : undefined;
  const set = (k: string, v: string) => {
    const next = new URLSearchParams(params);
    if (v) next.set(k, v);
    else next.delete(k);
    setParams(next, { replace: true });
  };
  return (
    <PlainReport<Obj>
      title={TITLE}
      name={NAME[tab]}
      query={query}
      printDoc={printDoc}
      controls={
        <>
          <Tabs tabs={TABS} value={tab} onChange={setTab} label="التقرير" />
          {tab === "slow" && (
            <label>
              بلا بيع منذ{" "}
              <select value={params.get("days") ?? "60"} onChange={(e) => set("days", e.target.value)}>
                {[30, 60, 90, 180, 365].map((d) => <option key={d} value={d}>{d}</option>)}
              </select>
            </label>
          )}
        </>
      }
    >
      {(d) => {
        if (tab === "sheet") return <StockSheetTab d={d} warehouseName={warehouseLabel(d, warehouse)} />;
        if (tab === "counts") return <CountsTab d={d} />;
        if (tab !== "valuation") return <FieldTable label={TABS.find((t) => t.key === tab)!.label} rows={list(d.rows ?? d.data)} fields={FIELDS[tab]} empty={EMPTY[tab]} />;
        const diff = num(d.ledger_difference);
        const negatives = list(d.negatives);
        return (
          <>
            <div className="acc-cards">
              <Kpi label="قيمة المخزون بالتكلفة"><Amount value={d.total} /></Kpi>
              <Kpi label="منتجات لها كمية"><bdi className="num">{list(d.rows).filter((r) => num(r.quantity) !== 0).length}</bdi></Kpi>
              {list(d.by_warehouse).slice(0, 2).map((w, i) => (
                <Kpi key={i} label={text(obj(w.warehouse).name ?? w.warehouse)} note={pluralAr(num(w.items), PRODUCTS)}><Amount value={w.value} /></Kpi>
              ))}
            </div>
            {!warehouse && d.ledger_inventory !== undefined && (
              <p className={"acc-note " + (Math.abs(diff) < 0.005 ? "acc-ok" : "acc-warn")}>
                {Math.abs(diff) < 0.005 ? (
                  "قيمة المخزون مطابقة لحساب المخزون في الدفاتر (1140)."
                ) : (
                  <>
                    فرق مع 1140: <Amount value={diff} /> — المخزون في الدفاتر (1140) <Amount value={d.ledger_inventory} /> وقيمته بالتكلفة هنا <Amount value={d.total} />. الدفاتر تتبع الجرد الدوري: المشتريات تُقيَّد على 5100 ولا يتحرّك 1140 إلا بقيد مخزون آخر المدة، فالفرق متوقَّع حتى ذلك القيد.
                  </>
                )}
              </p>
            )}
            {negatives.length > 0 && (
              <p className="acc-note acc-warn">
                {pluralAr(negatives.length, PRODUCTS)} بكمية سالبة (بيع بلا رصيد): {negatives.slice(0, 4).map((n) => text(n.name_ar ?? n.name ?? obj(n.product).name)).join("، ")} — صحّحها بجرد.
              </p>
            )}
            <FieldTable label="تقييم المخزون" rows={list(d.rows)} fields={[["product.name_ar", "المنتج"], ["quantity", "الكمية", "count"], ["cost", "التكلفة", "money"], ["value", "القيمة", "money"], ["share", "الحصة", "percent"]]} empty="لا مخزون." total />
          </>
        );
      }}
    </PlainReport>
  );
}

export default InventoryReportsPage;

function StockSheetTab({ d, warehouseName }: { d: Obj; warehouseName: string }) {
  const { companyId, company } = useCompany();
  const qc = useQueryClient();
  const [f, setF] = useState<StockFilters>(DEFAULT_STOCK_FILTERS);
  const all = useMemo(() => stockRows(list(d.rows)), [d]);
  const rows = useMemo(() => filterStock(all, f), [all, f]);
  const totals = stockTotals(rows);
  const asOf = formatDateTime(text(d.as_of) || new Date().toISOString());
  const byWarehouse = list(d.by_warehouse).map((w) => ({ name: text(obj(w.warehouse).name ?? w.warehouse), value: num(w.value) }));
  const sheets = () => ({
    fileName: exportFileName("كشف الجرد", "xlsx"),
    sheets: stockSheetWorkbook(rows, { warehouse: warehouseName, asOf, filters: f, byWarehouse: warehouseName === ALL_WAREHOUSES ? byWarehouse : [] }),
  });
  return (
    <>
      <div className="acc-filters" role="group" aria-label="تصفية الكشف">
        <select aria-label="الفئة" value={f.category} onChange={(e) => setF({ ...f, category: e.target.value })}>
          <option value="">كل الفئات</option>
          {stockCategories(all).map((c) => <option key={c} value={c}>{c}</option>)}
        </select>
        <input type="search" aria-label="بحث" value={f.search} onChange={(e) => setF({ ...f, search: e.target.value })} />
        <label className="check"><input type="checkbox" checked={f.includeZero} onChange={(e) => setF({ ...f, includeZero: e.target.checked })} /> مع المنتجات بكمية صفر</label>
        <select aria-label="الترتيب" value={f.sort} onChange={(e) => setF({ ...f, sort: e.target.value as StockFilters["sort"] })}>
          <option value="code">بالرمز</option>
          <option value="name">بالاسم</option>
          <option value="value">بالقيمة</option>
        </select>
        <ReportExport title="كشف الجرد اللحظي" subtitle={asOf} snapshot={() => {
            const [sheet] = sheets().sheets;
            const [head, ...body] = sheet.rows.map((r) => r.map((c) => (c === null || c === undefined ? "" : typeof c === "number" ? c.toFixed(Number.isInteger(c) ? 0 : 3) : c)));
            return { kpis: [], tables: [{ title: "كشف الجرد", head, rows: body.slice(0, -1), foot: body.slice(-1) }] };
          }} sheets={sheets} printDoc={async () => {
            const ctx = await internalDocContext(qc, companyId, companyName(company));
            const data = stockSheetDocData(rows, { warehouse: warehouseName, asOf, filters: f, currency: ctx.currency, company: ctx.company });
            return { type: "inventory_stock_sheet", data, config: ctx.template } as PrintDocument<any>;
          }} disabled={!rows.length} />
      </div>
      <p className="acc-muted">كما في <bdi className="num">{asOf}</bdi> · بمتوسط التكلفة المرجّح للمنتج · القيمة <Amount value={totals.value} /> · {pluralAr(totals.items, PRODUCTS)}</p>
      <FieldTable
        label="كشف الجرد"
        rows={rows as unknown as Obj[]}
        fields={[["code", "الرمز"], ...(rows.some((r) => r.barcode) ? ([["barcode", "الباركود"]] as Field[]) : []), ["name", "المنتج"], ["unit", "الوحدة"], ["quantity", "الكمية", "count"], ["unitCost", "تكلفة الوحدة", "money"], ["value", "القيمة", "money"]]}
        empty="لا منتجات."
        total
      />
    </>
  );
}

/** Counts and adjustments of the month: surplus, shortage and net, the movements, and a new count. */
function CountsTab({ d }: { d: Obj }) {
  const c = countsReportData(d, { warehouse: "", date: "", currency: "", from: "", to: "" }).counts!;
  return (
    <>
      <div className="acc-cards">
        <Kpi label="الزيادة"><Amount value={c.surplus} /></Kpi>
        <Kpi label="العجز"><Amount value={c.shortage} /></Kpi>
        <Kpi label="الصافي"><Amount value={c.net} /></Kpi>
      </div>
      <p><To path="/inventory/count">جرد جديد</To></p>
      <DataTable
        label="الجرد والتسويات"
        rows={c.rows}
        empty="لا جرد ولا تسويات في الفترة"
        columns={[
          { header: "التاريخ", cell: (r) => <DateText value={r.date} /> },
          { header: "المنتج", cell: (r) => r.product },
          ...(c.several_warehouses ? [{ header: "المستودع", cell: (r: (typeof c.rows)[number]) => r.warehouse }] : []),
          { header: "النوع", cell: (r) => r.kind },
          { header: "الكمية", cell: (r) => <bdi className="num">{qtyText(r.quantity)}</bdi> },
          { header: "القيمة", cell: (r) => <Money value={r.value} /> },
        ]}
      />
    </>
  );
}
