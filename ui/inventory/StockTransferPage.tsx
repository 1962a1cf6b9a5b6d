// "تحويل بين المستودعات": move goods from one warehouse to another.
import { useRef, useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { Link, useNavigate } from "react-router";
import { newId } from "../api/client";
import { errorText } from "../api/errors";
import { notify } from "../boot/notices";
import { useCompany } from "../routes/company-context";
import { allProductsQuery, postTransfer, stockQuery, warehousesQuery } from "./inventory-api";
import { displayName, isCountedStock, overStockWarning, qtyText, transferProblem, type TransferLine } from "./count";
import "../device/device.css";

let lineKey = 0;
const emptyLine = (): TransferLine => ({ key: String(++lineKey), product: null, quantity: "" });

export default function StockTransferPage() {
  const { companyId } = useCompany();
  const qc = useQueryClient();
  const navigate = useNavigate();
  const warehouses = useQuery(warehousesQuery(companyId));
  const active = (warehouses.data ?? []).filter((w) => w.is_active);
  const [from, setFrom] = useState("");
  const [to, setTo] = useState("");
  const [lines, setLines] = useState<TransferLine[]>([emptyLine()]);
  const [notes, setNotes] = useState("");
  const [busy, setBusy] = useState(false);
  const products = useQuery(allProductsQuery(companyId));
  const source = useQuery({ ...stockQuery(companyId, from), enabled: !!from });
  const requestId = useRef(newId());
  const lock = useRef(false);

  if (warehouses.isSuccess && active.length < 2)
    return (
      <div className="dev-page">
        <h1>تحتاج مستودعين على الأقل</h1>
        <p>التحويل ينقل البضاعة من مستودع إلى آخر؛ أضف مستودعاً ثانياً أولاً.</p>
        <Link to={"/c/" + companyId + "/warehouses"}>مستودع جديد</Link>
      </div>
    );

  const available = new Map((source.data ?? []).map((l) => [l.product_id, Number(l.quantity)]));
  const problem = transferProblem(from, to, lines);
  const choices = (products.data ?? []).filter(isCountedStock);
  const update = (key: string, patch: Partial<TransferLine>) => setLines((ls) => ls.map((l) => (l.key === key ? { ...l, ...patch } : l)));

  const send = async () => {
    if (lock.current || problem) return;
    lock.current = true;
    setBusy(true);
    try {
      await postTransfer(companyId, {
        id: requestId.current,
        from_warehouse_id: from,
        to_warehouse_id: to,
        lines: lines.filter((l) => l.product).map((l) => ({ product_id: l.product!.id, quantity: Number(l.quantity) })),
        ...(notes.trim() ? { notes: notes.trim() } : {}),
      });
      notify("نُقلت البضاعة بين المستودعين", "success");
      for (const k of ["stock", "products", "warehouses"]) void qc.invalidateQueries({ queryKey: [k, companyId] });
      navigate("/c/" + companyId + "/inventory?tab=movements");
    } catch (e) {
      notify(errorText(e), "error");
    } finally {
      lock.current = false;
      setBusy(false);
    }
  };

  return (
    <div className="dev-page" style={{ maxWidth: "56rem" }}>
      <h1>تحويل بين المستودعات</h1>
      <p className="dev-hint">ينقص من المستودع الأول ويزيد في الثاني بالكمية نفسها. لا قيد مالي — القيمة لا تتغيّر.</p>
      <div style={{ display: "flex", gap: "1rem" }}>
        <div className="dev-field">
          <label htmlFor="tr-from">من المستودع</label>
          <select
            id="tr-from"
            value={from}
            onChange={(e) => {
              if (e.target.value === to) setTo("");
              setFrom(e.target.value);
            }}
          >
            <option value="">—</option>
            {active.map((w) => (
              <option key={w.id} value={w.id}>
                {w.name}
              </option>
            ))}
          </select>
        </div>
        <div className="dev-field">
          <label htmlFor="tr-to">إلى المستودع</label>
          <select id="tr-to" value={to} onChange={(e) => setTo(e.target.value)}>
            <option value="">—</option>
            {active
              .filter((w) => w.id !== from)
              .map((w) => (
                <option key={w.id} value={w.id}>
                  {w.name}
                </option>
              ))}
          </select>
          {from && to && from === to && <p className="dev-error">اختر مستودعاً مختلفاً</p>}
        </div>
      </div>
      <table aria-label="البنود">
        <thead>
          <tr>
            <th>المنتج</th>
            <th>المتوفر في المصدر</th>
            <th>الكمية</th>
            <th />
          </tr>
        </thead>
        <tbody>
          {lines.map((l) => {
            const avail = l.product ? available.get(l.product.id) ?? 0 : undefined;
            const warning = overStockWarning(l, avail);
            return (
              <tr key={l.key}>
                <td>
                  <select aria-label="المنتج" value={l.product?.id ?? ""} onChange={(e) => update(l.key, { product: choices.find((p) => p.id === e.target.value) ?? null })}>
                    <option value="">—</option>
                    {choices.map((p) => (
                      <option key={p.id} value={p.id}>
                        {displayName(p)}
                      </option>
                    ))}
                  </select>
                  {warning && <p className="dev-hint">{warning}</p>}
                </td>
                <td dir="ltr" style={{ color: warning ? "var(--danger)" : undefined }}>
                  {avail === undefined ? "—" : qtyText(avail)}
                </td>
                <td>
                  <input type="number" min={0} step="any" dir="ltr" aria-label="الكمية" value={l.quantity} onChange={(e) => update(l.key, { quantity: e.target.value })} style={{ width: "7rem" }} />
                </td>
                <td>
                  <button type="button" aria-label="حذف السطر" onClick={() => setLines((ls) => (ls.length === 1 ? [emptyLine()] : ls.filter((x) => x.key !== l.key)))}>
                    ×
                  </button>
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
      <button type="button" onClick={() => setLines((ls) => [...ls, emptyLine()])}>
        أضف منتجاً
      </button>
      <div className="dev-field">
        <label htmlFor="tr-notes">ملاحظة</label>
        <input id="tr-notes" placeholder="مثال: تزويد معرض الشميساني" value={notes} onChange={(e) => setNotes(e.target.value)} />
      </div>
      {problem && <p className="dev-error">{problem}</p>}
      <div className="dev-footer">
        <button type="button" className="dev-primary" disabled={!!problem || busy} aria-busy={busy} onClick={() => void send()}>
          تنفيذ التحويل
        </button>
      </div>
    </div>
  );
}
