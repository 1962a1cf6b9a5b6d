// "جرد المستودع": enter what was counted, see the differences and their cost
// effect, post the count; and the printable count sheet ("قائمة جرد").
import { useEffect, useMemo, useRef, useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useNavigate } from "react-router";
import { newId } from "../api/client";
import { errorText } from "../api/errors";
import { LoadError } from "../api/ErrorDisplays";
import { notify } from "../boot/notices";
import { useCompany } from "../routes/company-context";
import { PrintActions } from "../printing/PrintActions";
import { safeFileName, type PrintConfig, type PrintDocument } from "../printing/document";
import { templateFor, type PrintContext } from "../printing/pos-receipt-doc";
import { companyParty } from "../printing/sales-doc-builders";
import { apiGet } from "../api/client";
import { companyPath } from "../api/query-string";
import { templateDefaults } from "../printing/template";
import { todayAmman } from "../lib/dates";
import { formatMoney } from "../sales/money-format";
import { allProductsQuery, stockQuery, valuationQuery, warehousesQuery, postCount } from "./inventory-api";
import {
  MAIN_WAREHOUSE_AR,
  categoriesOf,
  countPostedText,
  countRequest,
  countSummary,
  difference,
  displayName,
  isCountedStock,
  matchesEntry,
  parseCount,
  qtyText,
  quantitiesOf,
  sheetRows,
  type CountEntry,
  type CountSheetData,
} from "./count";
import "../device/device.css";

const printContextQuery = (companyId: string) => ({
  queryKey: ["settings", companyId, "settings/print-context", {}] as const,
  queryFn: ({ signal }: { signal: AbortSignal }) => apiGet<PrintContext>(companyPath(companyId, "settings/print-context"), { signal }),
  staleTime: 5 * 60_000,
});

function CountSheetDialog({ onClose, warehouses, defaultId }: { onClose: () => void; warehouses: { id: string; name: string }[]; defaultId: string }) {
  const { companyId, company } = useCompany();
  const [wid, setWid] = useState(defaultId);
  const [category, setCategory] = useState("");
  const [onlyInStock, setOnlyInStock] = useState(false);
  const [blind, setBlind] = useState(false);
  const products = useQuery(allProductsQuery(companyId));
  const several = warehouses.length > 1;
  const levels = useQuery({ ...stockQuery(companyId, wid), enabled: several && !!wid });
  const list = products.data ?? [];
  const rows = sheetRows(list, quantitiesOf(list, several ? levels.data ?? [] : null), { category: category || null, onlyInStock });
  const warehouseName = several ? warehouses.find((w) => w.id === wid)?.name ?? "" : MAIN_WAREHOUSE_AR;
  const today = todayAmman();
  const context = useQuery(printContextQuery(companyId));
  const build = async (): Promise<PrintDocument<CountSheetData>> => {
    // The internal-document template: the company's receipt template without its letterhead.
    const { letterhead: _l, letterhead_top_mm: _t, letterhead_bottom_mm: _b, ...receipt } = templateFor("receipt", context.data);
    const config = { ...templateDefaults("receipt"), ...receipt, language: "ar", paper_size: "a4", show_signatures: true, show_tax_number: true } as PrintConfig;
    const party = await companyParty(context.data, null, config.show_logo !== false, company as never);
    return {
      type: "inventory_count_sheet",
      config,
      data: {
        warehouse_name: warehouseName,
        category: category || null,
        blind,
        only_in_stock: onlyInStock,
        date: today,
        company: party,
        rows: rows.map((r) => ({ code: r.code, name: r.name, unit: r.unit, system_qty: r.system_qty })),
        footer_note: typeof config.footer_note === "string" ? config.footer_note : undefined,
      },
    };
  };
  return (
    <div role="dialog" aria-modal="true" aria-labelledby="sheet-title" className="dev-page" style={{ border: "1px solid var(--border)", borderRadius: 12 }}>
      <h2 id="sheet-title">قائمة جرد</h2>
      <p className="dev-hint">قائمة مرقّمة بالمنتجات تُطبع وتُؤخذ إلى الرفوف: الكمية الفعلية وملاحظاتك تُكتب بخط اليد.</p>
      {several && (
        <div className="dev-field">
          <label htmlFor="sheet-wh">المستودع</label>
          <select id="sheet-wh" value={wid} onChange={(e) => setWid(e.target.value)}>
            {warehouses.map((w) => (
              <option key={w.id} value={w.id}>
                {w.name}
              </option>
            ))}
          </select>
        </div>
      )}
      <div className="dev-field">
        <label htmlFor="sheet-cat">الفئة</label>
        <select id="sheet-cat" value={category} onChange={(e) => setCategory(e.target.value)}>
          <option value="">كل الفئات</option>
          {categoriesOf(list).map((c) => (
            <option key={c} value={c}>
              {c}
            </option>
          ))}
        </select>
      </div>
      <label className="dev-switch">
        <input type="checkbox" checked={onlyInStock} onChange={(e) => setOnlyInStock(e.target.checked)} /> المنتجات ذات الرصيد فقط
      </label>
      <label className="dev-switch">
        <input type="checkbox" checked={blind} onChange={(e) => setBlind(e.target.checked)} /> إخفاء الكمية الدفترية
      </label>
      <p className="dev-hint">جرد أعمى: لا يرى العادّ الكمية المسجّلة في النظام.</p>
      <p>{"عدد المنتجات في القائمة: " + rows.length}</p>
      <PrintActions build={build} fileName={safeFileName("قائمة جرد " + warehouseName + " " + today)} disabled={products.isLoading} />
      <button type="button" onClick={onClose}>
        إغلاق
      </button>
    </div>
  );
}

export default function StockCountPage() {
  const { companyId } = useCompany();
  const qc = useQueryClient();
  const navigate = useNavigate();
  const warehouses = useQuery(warehousesQuery(companyId));
  const active = (warehouses.data ?? []).filter((w) => w.is_active);
  const defaultId = active.find((w) => w.is_default)?.id ?? active[0]?.id ?? "";
  const [wid, setWid] = useState("");
  const warehouseId = wid || defaultId;
  const products = useQuery(allProductsQuery(companyId));
  const levels = useQuery({ ...stockQuery(companyId, warehouseId), enabled: !!warehouseId });
  const valuation = useQuery({ ...valuationQuery(companyId, warehouseId), enabled: !!warehouseId });
  const [counts, setCounts] = useState<Map<string, number>>(new Map());
  const [texts, setTexts] = useState<Record<string, string>>({});
  const [search, setSearch] = useState("");
  const [onlyDiff, setOnlyDiff] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const [notes, setNotes] = useState("");
  const [sheet, setSheet] = useState(false);
  const [posting, setPosting] = useState(false);
  const requestId = useRef(newId());
  const lock = useRef(false);

  useEffect(() => {
    setCounts(new Map());
    setTexts({});
    requestId.current = newId();
  }, [warehouseId]);

  const entries: CountEntry[] = useMemo(() => {
    const byId = new Map((products.data ?? []).map((p) => [p.id, p]));
    const single = active.length <= 1;
    const out: CountEntry[] = [];
    if (single) {
      for (const p of products.data ?? []) if (isCountedStock(p)) out.push({ product_id: p.id, name: displayName(p), name_en: p.name ?? "", code: p.code ?? "", book: Number(p.stock_qty ?? 0) });
    } else
      for (const l of levels.data ?? []) {
        const p = byId.get(l.product_id);
        if (p && !isCountedStock(p)) continue;
        out.push({ product_id: l.product_id, name: displayName({ name: l.product_name, name_ar: l.product_name_ar }), name_en: l.product_name ?? "", code: l.product_code ?? "", book: Number(l.quantity) });
      }
    return out;
  }, [products.data, levels.data, active.length]);

  const costs = useMemo(() => {
    const m = new Map<string, number>();
    for (const p of products.data ?? []) if (typeof p.cost_price === "number") m.set(p.id, p.cost_price);
    for (const r of valuation.data ?? []) if (r.product?.id && typeof r.product.cost === "number") m.set(r.product.id, r.product.cost);
    return m;
  }, [products.data, valuation.data]);

  const summary = countSummary(entries, counts, costs);
  const visible = entries.filter((e) => matchesEntry(e, search) && (!onlyDiff || (counts.has(e.product_id) && difference(counts.get(e.product_id)!, e.book) !== 0)));

  const setCount = (id: string, text: string) => {
    setTexts((t) => ({ ...t, [id]: text }));
    setCounts((m) => {
      const next = new Map(m);
      const v = parseCount(text);
      if (v === null) next.delete(id);
      else next.set(id, v);
      return next;
    });
  };

  const post = async () => {
    if (lock.current) return;
    lock.current = true;
    setPosting(true);
    try {
      const r = await postCount(companyId, countRequest(requestId.current, warehouseId, entries, counts, notes));
      notify(countPostedText(r.adjusted_lines), "success");
      for (const k of ["stock", "products", "reports"]) void qc.invalidateQueries({ queryKey: [k, companyId] });
      requestId.current = newId();
      navigate("/c/" + companyId + "/reports/inventory?tab=counts");
    } catch (e) {
      notify(errorText(e), "error");
    } finally {
      lock.current = false;
      setPosting(false);
      setConfirming(false);
    }
  };

  if (warehouses.error) return <LoadError error={warehouses.error} onRetry={() => void warehouses.refetch()} />;
  if (products.error) return <LoadError error={products.error} onRetry={() => void products.refetch()} />;

  return (
    <div className="dev-page" style={{ maxWidth: "64rem" }}>
      <h1>جرد المستودع</h1>
      <p className="dev-hint">اكتب ما عددته فعلاً لكل منتج. المنتجات التي تتركها فارغة لا تتغيّر؛ يُرحَّل الفرق فقط كحركة «جرد».</p>
      <p className="dev-hint">بعد الترحيل تصبح الكميات المعدودة هي الرصيد بفرقها عن الكمية التي رأيتها، فإعادة الإرسال لا تضيف فرقاً جديداً والمبيعات التي تمت بعد العدّ تبقى محسوبة.</p>
      <div style={{ display: "flex", gap: "1rem", flexWrap: "wrap", alignItems: "end" }}>
        <div className="dev-field">
          <label htmlFor="count-wh">المستودع</label>
          <select id="count-wh" value={warehouseId} onChange={(e) => setWid(e.target.value)}>
            {active.map((w) => (
              <option key={w.id} value={w.id}>
                {w.name}
              </option>
            ))}
          </select>
        </div>
        <input aria-label="بحث في الجرد" placeholder="المنتج أو الرمز" value={search} onChange={(e) => setSearch(e.target.value)} />
        <label className="dev-switch">
          <input type="checkbox" checked={onlyDiff} onChange={(e) => setOnlyDiff(e.target.checked)} /> الفروقات فقط
        </label>
        <button type="button" onClick={() => setSheet(true)}>
          قائمة جرد
        </button>
      </div>
      {sheet && <CountSheetDialog onClose={() => setSheet(false)} warehouses={active} defaultId={warehouseId} />}
      <dl style={{ display: "flex", gap: "2rem" }}>
        <div>
          <dt>منتجات عُدّت</dt>
          <dd>{summary.counted}</dd>
        </div>
        <div>
          <dt>فيها فرق</dt>
          <dd>{summary.withDifference}</dd>
        </div>
        <div>
          <dt>أثر الجرد بالتكلفة</dt>
          <dd dir="ltr">{formatMoney(summary.costEffect)} د.أ</dd>
        </div>
      </dl>
      {!products.isLoading && entries.length === 0 ? (
        <p>لا منتجات متتبَّعة في هذا المستودع</p>
      ) : (
        <table aria-label="الجرد" style={{ width: "100%" }}>
          <tbody>
            {visible.map((e) => {
              const c = counts.get(e.product_id);
              const d = c === undefined ? null : difference(c, e.book);
              return (
                <tr key={e.product_id}>
                  <td>
                    <strong>{e.name}</strong> {e.code && <span dir="ltr">{e.code}</span>}
                    <div className="dev-hint">
                      في النظام <span dir="ltr">{qtyText(e.book)}</span>
                    </div>
                  </td>
                  <td>
                    <input type="number" min={0} step="any" dir="ltr" aria-label={"الكمية المعدودة " + e.name} placeholder="لم يُعدّ" value={texts[e.product_id] ?? ""} onChange={(ev) => setCount(e.product_id, ev.target.value)} style={{ width: "7rem" }} />
                  </td>
                  <td aria-label={"الفرق " + e.name}>
                    {d === null ? "" : d === 0 ? <span className="dev-ok">مطابق</span> : <span dir="ltr" style={{ color: d > 0 ? "#047857" : "var(--danger)" }}>{(d > 0 ? "+" : "") + qtyText(d)}</span>}
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
      <div className="dev-footer">
        <button type="button" className="dev-primary" disabled={summary.counted === 0 || posting} onClick={() => setConfirming(true)}>
          ترحيل الجرد
        </button>
      </div>
      {confirming && (
        <div role="dialog" aria-modal="true" aria-labelledby="count-confirm" className="dev-page" style={{ border: "1px solid var(--border)", borderRadius: 12 }}>
          <h2 id="count-confirm">ترحيل الجرد</h2>
          <p>تُستبدل كميات المنتجات المعدودة بما كتبته، ويُسجَّل الفرق حركة «جرد».</p>
          <p>
            {summary.withDifference + " منتجاً تتغيّر كميته · الأثر بالتكلفة "}
            <span dir="ltr">{formatMoney(summary.costEffect)}</span> د.أ
          </p>
          <div className="dev-field">
            <label htmlFor="count-notes">ملاحظة على الجرد</label>
            <input id="count-notes" placeholder="جرد نهاية الشهر" value={notes} onChange={(e) => setNotes(e.target.value)} />
          </div>
          <button type="button" className="dev-primary" disabled={posting} aria-busy={posting} onClick={() => void post()}>
            تأكيد الترحيل
          </button>
          <button type="button" onClick={() => setConfirming(false)}>
            رجوع
          </button>
        </div>
      )}
    </div>
  );
}
