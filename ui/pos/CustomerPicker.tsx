// Choosing the sale's customer, or adding a new one.
import { useEffect, useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { newId } from "../api/ids";
import { notify } from "../boot/notices";
import { useActionLock } from "../auth/use-action-lock";
import { Modal } from "./Modal";
import { WriteError } from "../api/ErrorDisplays";
import { createCustomer, customerSearchQuery } from "./pos-api";
import type { SaleCustomer } from "./sale";
import { isUncertainWrite } from "../api/errors";

function useDebounced(value: string, ms: number): string {
  const [v, setV] = useState(value);
  useEffect(() => {
    const t = setTimeout(() => setV(value), ms);
    return () => clearTimeout(t);
  }, [value, ms]);
  return v;
}

function rowsOf(answer: unknown): SaleCustomer[] {
  if (!answer || typeof answer !== "object") return [];
  const a = answer as { rows?: unknown; data?: unknown };
  const list = Array.isArray(a.rows) ? a.rows : Array.isArray(a.data) ? a.data : [];
  return list.filter((c): c is SaleCustomer => !!c && typeof (c as SaleCustomer).id === "string");
}

export function CustomerPicker({
  companyId,
  canCreate,
  onPick,
  onClose,
}: {
  companyId: string;
  canCreate: boolean;
  onPick: (c: SaleCustomer) => void;
  onClose: () => void;
}) {
  const [q, setQ] = useState("");
  const debounced = useDebounced(q.trim(), 250);
  const list = useQuery(customerSearchQuery(companyId, debounced));
  const [adding, setAdding] = useState(false);
  const [name, setName] = useState("");
  const [phone, setPhone] = useState("");
  const [taxNo, setTaxNo] = useState("");
  const [nameError, setNameError] = useState<string | null>(null);
  const [error, setError] = useState<unknown>(null);
  const [createId, setCreateId] = useState(newId);
  const [saving, run] = useActionLock();

  const save = () =>
    run(async () => {
      const n = name.trim();
      if (!n) {
        setNameError("اكتب اسم العميل");
        return;
      }
      setNameError(null);
      setError(null);
      try {
        const body = { id: createId, name: n, is_company: false as const, ...(phone.trim() ? { phone: phone.trim() } : {}), ...(taxNo.trim() ? { tax_number: taxNo.trim() } : {}) };
        const made = await createCustomer(companyId, body);
        notify("تمت إضافة العميل «" + n + "»", "success");
        onPick({ id: made?.id ?? createId, name: made?.name ?? n, phone: made?.phone ?? (phone.trim() || null), tax_number: made?.tax_number ?? (taxNo.trim() || null) });
      } catch (e) {
        setError(e);
        if (!isUncertainWrite(e)) setCreateId(newId());
      }
    });

  return (
    <Modal title="اختر عميلاً (اختياري)" labelledBy="pos-customer-title" onClose={onClose}>
      {!adding && (
        <>
          <input
            type="search"
            aria-label="ابحث عن عميل"
            placeholder="ابحث بالاسم أو الهاتف"
            value={q}
            onChange={(e) => setQ(e.target.value)}
            data-autofocus
          />
          <ul className="pos-list" aria-label="العملاء">
            {rowsOf(list.data).map((c) => (
              <li key={c.id}>
                <button type="button" onClick={() => onPick(c)}>
                  <span>{c.name}</span>
                  {c.phone && (
                    <bdi dir="ltr" className="pos-muted">
                      {c.phone}
                    </bdi>
                  )}
                </button>
              </li>
            ))}
          </ul>
          {canCreate && (
            <button type="button" className="pos-link" onClick={() => setAdding(true)}>
              عميل جديد
            </button>
          )}
        </>
      )}
      {adding && (
        <form
          onSubmit={(e) => {
            e.preventDefault();
            void save();
          }}
        >
          <label className="pos-field">
            <span>الاسم</span>
            <input value={name} onChange={(e) => setName(e.target.value)} aria-invalid={!!nameError} data-autofocus />
            {nameError && <span className="pos-danger">{nameError}</span>}
          </label>
          <label className="pos-field">
            <span>الهاتف</span>
            <input value={phone} dir="ltr" inputMode="tel" onChange={(e) => setPhone(e.target.value)} />
          </label>
          <label className="pos-field">
            <span>الرقم الضريبي</span>
            <input value={taxNo} dir="ltr" onChange={(e) => setTaxNo(e.target.value)} />
          </label>
          <WriteError error={error} />
          <button type="submit" className="pos-primary" disabled={saving} aria-busy={saving}>
            حفظ واختيار العميل
          </button>
        </form>
      )}
    </Modal>
  );
}
