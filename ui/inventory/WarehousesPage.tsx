// "المستودعات": the company's warehouses and a new one.
import { useRef, useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { apiSend, newId } from "../api/client";
import { companyPath } from "../api/query-string";
import { errorText } from "../api/errors";
import { LoadError } from "../api/ErrorDisplays";
import { notify } from "../boot/notices";
import { useCompany } from "../routes/company-context";
import { inventoryKeys, warehousesQuery } from "./inventory-api";
import "../device/device.css";

export default function WarehousesPage() {
  const { companyId } = useCompany();
  const qc = useQueryClient();
  const warehouses = useQuery(warehousesQuery(companyId));
  const [name, setName] = useState("");
  const [busy, setBusy] = useState(false);
  const id = useRef(newId());
  const add = async () => {
    if (busy) return;
    if (!name.trim()) return notify("اكتب اسم المستودع", "error");
    setBusy(true);
    try {
      await apiSend("POST", companyPath(companyId, "warehouses"), { id: id.current, name: name.trim() });
      id.current = newId();
      setName("");
      notify("أُضيف المستودع", "success");
      void qc.invalidateQueries({ queryKey: inventoryKeys.warehouses(companyId) });
    } catch (e) {
      notify(errorText(e), "error");
    } finally {
      setBusy(false);
    }
  };
  if (warehouses.error) return <LoadError error={warehouses.error} onRetry={() => void warehouses.refetch()} />;
  return (
    <div className="dev-page">
      <h1>المستودعات</h1>
      <ul>
        {(warehouses.data ?? []).map((w) => (
          <li key={w.id}>
            {w.name}
            {w.is_default ? " (الافتراضي)" : ""}
            {w.is_active ? "" : " — غير نشط"}
          </li>
        ))}
      </ul>
      <div style={{ display: "flex", gap: ".5rem" }}>
        <input aria-label="اسم المستودع" placeholder="مستودع جديد" value={name} onChange={(e) => setName(e.target.value)} />
        <button type="button" className="dev-primary" disabled={busy} onClick={() => void add()}>
          إضافة مستودع
        </button>
      </div>
    </div>
  );
}
