// The inventory page: stock per warehouse, recent movements, and the way to
// counts, transfers, labels and a new product.
import { useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { Link, useSearchParams } from "react-router";
import { LoadError } from "../api/ErrorDisplays";
import { useCompany } from "../routes/company-context";
import { formatDate } from "../lib/dates";
import { movementsQuery, stockQuery, warehousesQuery } from "./inventory-api";
import { displayName, qtyText } from "./count";
import "../device/device.css";

const KIND_AR: Record<string, string> = { count: "جرد", transfer: "تحويل", invoice: "فاتورة مبيعات", credit_note: "إشعار دائن", invoice_edit: "تعديل فاتورة", invoice_cancel: "إلغاء مستند" };

export default function InventoryPage() {
  const { companyId } = useCompany();
  const [params, setParams] = useSearchParams();
  const tab = params.get("tab") === "movements" ? "movements" : "stock";
  const warehouses = useQuery(warehousesQuery(companyId));
  const list = (warehouses.data ?? []).filter((w) => w.is_active);
  const [wid, setWid] = useState("");
  const warehouseId = wid || list.find((w) => w.is_default)?.id || list[0]?.id || "";
  const stock = useQuery({ ...stockQuery(companyId, warehouseId), enabled: !!warehouseId && tab === "stock" });
  const movements = useQuery({ ...movementsQuery(companyId), enabled: tab === "movements" });
  const base = "/c/" + companyId;
  if (warehouses.error) return <LoadError error={warehouses.error} onRetry={() => void warehouses.refetch()} />;
  return (
    <div className="dev-page" style={{ maxWidth: "64rem" }}>
      <h1>المخزون</h1>
      <nav style={{ display: "flex", gap: "1rem", flexWrap: "wrap" }} aria-label="المخزون">
        <Link to={base + "/products/new"}>منتج جديد</Link>
        <Link to={base + "/inventory/count"}>جرد المستودع</Link>
        <Link to={base + "/inventory/transfer"}>تحويل بين المستودعات</Link>
        <Link to={base + "/inventory/labels"}>طباعة ملصقات الباركود</Link>
        <Link to={base + "/warehouses"}>المستودعات</Link>
      </nav>
      <div role="tablist" aria-label="العرض" style={{ display: "flex", gap: ".5rem" }}>
        <button type="button" role="tab" aria-selected={tab === "stock"} onClick={() => setParams({})}>
          الأرصدة
        </button>
        <button type="button" role="tab" aria-selected={tab === "movements"} onClick={() => setParams({ tab: "movements" })}>
          الحركات
        </button>
      </div>
      {tab === "stock" ? (
        <>
          {list.length > 1 && (
            <div className="dev-field">
              <label htmlFor="inv-wh">المستودع</label>
              <select id="inv-wh" value={warehouseId} onChange={(e) => setWid(e.target.value)}>
                {list.map((w) => (
                  <option key={w.id} value={w.id}>
                    {w.name}
                  </option>
                ))}
              </select>
            </div>
          )}
          {stock.error ? (
            <LoadError error={stock.error} onRetry={() => void stock.refetch()} />
          ) : (
            <table aria-label="أرصدة المخزون" style={{ width: "100%" }}>
              <thead>
                <tr>
                  <th>المنتج</th>
                  <th>الرمز</th>
                  <th>الكمية</th>
                </tr>
              </thead>
              <tbody>
                {(stock.data ?? []).map((l) => (
                  <tr key={l.product_id}>
                    <td>
                      <Link to={base + "/products/" + l.product_id}>{displayName({ name: l.product_name, name_ar: l.product_name_ar })}</Link>
                    </td>
                    <td dir="ltr">{l.product_code}</td>
                    <td dir="ltr">{qtyText(l.quantity)}</td>
                  </tr>
                ))}
                {stock.isSuccess && stock.data.length === 0 && (
                  <tr>
                    <td colSpan={3}>لا منتجات متتبَّعة في هذا المستودع</td>
                  </tr>
                )}
              </tbody>
            </table>
          )}
        </>
      ) : (
        <table aria-label="حركات المخزون" style={{ width: "100%" }}>
          <thead>
            <tr>
              <th>التاريخ</th>
              <th>النوع</th>
              <th>المنتج</th>
              <th>المستودع</th>
              <th>الكمية</th>
            </tr>
          </thead>
          <tbody>
            {(movements.data ?? []).map((m, i) => (
              <tr key={i}>
                <td dir="ltr">{formatDate(m.created_at.slice(0, 10))}</td>
                <td>{KIND_AR[m.kind] ?? m.kind}</td>
                <td>{displayName({ name: m.product_name, name_ar: m.product_name_ar })}</td>
                <td>{m.warehouse_name}</td>
                <td dir="ltr">{(m.quantity > 0 ? "+" : "") + qtyText(m.quantity)}</td>
              </tr>
            ))}
            {movements.isSuccess && movements.data.length === 0 && (
              <tr>
                <td colSpan={5}>لا توجد حركات بعد</td>
              </tr>
            )}
          </tbody>
        </table>
      )}
    </div>
  );
}
