// The add/change account dialog.
import { useRef, useState } from "react";
import { fieldError } from "../api/errors";
import { WriteError } from "../api/ErrorDisplays";
import { newId } from "../api/client";
import { saved } from "../api/notify";
import { Dialog } from "./Dialog";
import { ACCOUNT_TYPES, ACCOUNT_TYPE_LABELS, type AccountType } from "./balance-side";
import {
  SYSTEM_ACCOUNT_NOTE_AR,
  TOP_PARENT_LABEL_AR,
  accountValues,
  changedFields,
  createBody,
  newAccountValues,
  parentOptions,
  structureLocked,
  validateAccount,
  withType,
  type Account,
  type AccountFormValues,
  type FormErrors,
} from "./build-accounts";
import { ACCOUNT_WRITES, useBooksWrite } from "./api";

export function AccountForm({ companyId, accounts, account, onClose }: { companyId: string; accounts: readonly Account[]; account: Account | null; onClose: () => void }) {
  const [initial] = useState<AccountFormValues>(() => (account ? accountValues(account) : newAccountValues(accounts)));
  const [v, setV] = useState(initial);
  const [errors, setErrors] = useState<FormErrors>({});
  const id = useRef(newId());
  const write = useBooksWrite(companyId, ACCOUNT_WRITES);
  const locked = structureLocked(account, accounts);
  const set = (patch: Partial<AccountFormValues>) => setV((x) => ({ ...x, ...patch }));
  const err = (k: keyof AccountFormValues) => errors[k] ?? fieldError(write.error, k);

  const submit = async (e: React.FormEvent) => {
    e.preventDefault();
    if (write.isPending) return;
    const found = validateAccount(v);
    setErrors(found);
    if (Object.keys(found).length) return;
    if (account) {
      const body = changedFields(initial, v, locked);
      if (!Object.keys(body).length) return onClose();
      await write.mutateAsync({ method: "PATCH", path: `accounts/${encodeURIComponent(account.id)}`, body }).then(() => {
        saved("حُفظت التعديلات");
        onClose();
      }, () => undefined);
    } else {
      await write.mutateAsync({ method: "POST", path: "accounts", body: createBody(id.current, v) }).then(() => {
        saved("أُضيف الحساب");
        onClose();
      }, () => undefined);
    }
  };

  const parents = parentOptions(accounts, v.account_type, account?.id);
  return (
    <Dialog title={account ? "تعديل الحساب" : "حساب جديد"} onClose={onClose}>
      <form onSubmit={submit} noValidate>
        {locked && <p className="acc-note">{SYSTEM_ACCOUNT_NOTE_AR}</p>}
        <label className="field">
          <span>الرمز</span>
          <input value={v.code} dir="ltr" disabled={locked} aria-invalid={!!err("code")} onChange={(e) => set({ code: e.target.value })} />
          {err("code") && <span className="field-error">{err("code")}</span>}
        </label>
        <label className="field">
          <span>الاسم</span>
          <input value={v.name} aria-invalid={!!err("name")} onChange={(e) => set({ name: e.target.value })} />
          {err("name") && <span className="field-error">{err("name")}</span>}
        </label>
        <label className="field">
          <span>الاسم بالإنجليزية</span>
          <input value={v.name_en} dir="ltr" onChange={(e) => set({ name_en: e.target.value })} />
          {err("name_en") && <span className="field-error">{err("name_en")}</span>}
        </label>
        <label className="field">
          <span>النوع</span>
          <select value={v.account_type} disabled={locked} onChange={(e) => setV((x) => withType(accounts, x, e.target.value as AccountType))}>
            {ACCOUNT_TYPES.map((t) => (
              <option key={t} value={t}>
                {ACCOUNT_TYPE_LABELS[t]}
              </option>
            ))}
          </select>
        </label>
        <label className="field">
          <span>الحساب الأب</span>
          <select value={v.parent_id ?? ""} disabled={locked} onChange={(e) => set({ parent_id: e.target.value || null })}>
            <option value="">{TOP_PARENT_LABEL_AR}</option>
            {parents.map((p) => (
              <option key={p.id} value={p.id}>
                {p.code} {p.name}
              </option>
            ))}
          </select>
          {err("parent_id") && <span className="field-error">{err("parent_id")}</span>}
        </label>
        <label className="check">
          <input type="checkbox" checked={v.is_header} disabled={locked} onChange={(e) => set({ is_header: e.target.checked })} /> حساب رئيسي (تجميعي)
        </label>
        <label className="field">
          <span>الوصف</span>
          <textarea value={v.description} maxLength={1000} onChange={(e) => set({ description: e.target.value })} />
          {err("description") && <span className="field-error">{err("description")}</span>}
        </label>
        <WriteError error={write.error} />
        <div className="modal-actions">
          <button type="submit" className="button primary" disabled={write.isPending} aria-busy={write.isPending}>
            حفظ
          </button>
          <button type="button" className="button" onClick={onClose}>
            إلغاء
          </button>
        </div>
      </form>
    </Dialog>
  );
}
