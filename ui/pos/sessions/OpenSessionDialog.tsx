// "فتح فترة": the drawer's opening cash, the terminal and the warehouse.
import { useRef, useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { newId } from "../../api/ids";
import { isUncertainWrite } from "../../api/errors";
import { WriteError } from "../../api/ErrorDisplays";
import { invalidationKeys } from "../../api/query-client";
import { toast } from "../../routes/toasts";
import { fils } from "../../sales/money";
import { SessionDialog } from "./SessionDialog";
import { openSession, SESSION_WRITE_INVALIDATES } from "./sessions-api";
import type { PosSession } from "./session-model";

export const DEFAULT_TERMINAL_AR = "الكاشير 1";

/** The opening amount as typed: digits with up to three decimals, at least 0. */
export function parseAmount(text: string): number | null {
  const t = text.trim().replace(/[٠-٩]/g, (d) => String("٠١٢٣٤٥٦٧٨٩".indexOf(d))).replace("٫", ".");
  if (!/^\d{1,9}(\.\d{1,3})?$/.test(t)) return null;
  return Number(t);
}

export function OpenSessionDialog({ companyId, onClose, onOpened }: { companyId: string; onClose: () => void; onOpened: (s: PosSession) => void }) {
  const qc = useQueryClient();
  const [amount, setAmount] = useState("50");
  const [terminal, setTerminal] = useState(DEFAULT_TERMINAL_AR);
  const [warehouse, setWarehouse] = useState("");
  const [error, setError] = useState<unknown>(null);
  const [busy, setBusy] = useState(false);
  const id = useRef(newId());
  const opening = parseAmount(amount);

  const submit = async () => {
    if (busy || opening === null) return;
    setBusy(true);
    setError(null);
    try {
      const s = await openSession(companyId, {
        id: id.current,
        opening_balance: fils(opening) / 1000,
        terminal_name: terminal.trim() || DEFAULT_TERMINAL_AR,
        ...(warehouse.trim() ? { warehouse_id: warehouse.trim() } : {}),
      });
      await Promise.all(invalidationKeys(SESSION_WRITE_INVALIDATES, companyId).map((queryKey) => qc.invalidateQueries({ queryKey })));
      toast.success("فُتحت الفترة");
      onOpened(s);
    } catch (e) {
      if (!isUncertainWrite(e)) id.current = newId();
      setError(e);
    } finally {
      setBusy(false);
    }
  };

  return (
    <SessionDialog title="فتح فترة" subtitle="عُدّ النقد في الدرج قبل البدء." onClose={onClose}>
      <form
        className="ps-form"
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <label>
          رصيد الدرج الافتتاحي (د.أ)
          <input inputMode="decimal" dir="ltr" value={amount} onChange={(e) => setAmount(e.target.value)} aria-invalid={opening === null} data-autofocus />
        </label>
        {opening === null && <p className="ps-error">أدخل مبلغاً صحيحاً (0 أو أكثر)</p>}
        <label>
          الجهاز
          <input value={terminal} onChange={(e) => setTerminal(e.target.value)} maxLength={100} />
        </label>
        <label>
          مستودع البيع
          <input value={warehouse} onChange={(e) => setWarehouse(e.target.value)} placeholder="اختياري" />
        </label>
        <WriteError error={error} title="تعذّر فتح الفترة" onRetry={() => void submit()} />
        <div className="modal-actions">
          <button type="submit" className="button primary" disabled={busy || opening === null} aria-busy={busy}>
            فتح فترة
          </button>
          <button type="button" className="button" onClick={onClose}>
            إلغاء
          </button>
        </div>
      </form>
    </SessionDialog>
  );
}
