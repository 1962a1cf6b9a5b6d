// Editing a manual entry: the form is read fresh, watched for a newer version
// on the server, and saved with the version it was loaded from.
import { useCallback, useEffect, useRef, useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { apiSend } from "../api/client";
import { companyPath } from "../api/query-string";
import { invalidationKeys } from "../api/query-client";
import { LoadError, WriteError } from "../api/ErrorDisplays";
import { notify } from "../boot/notices";
import { Dialog } from "./Dialog";
import { EntryLines } from "./EntryLines";
import { PeriodLockBanner } from "./PeriodLockBanner";
import { usePeriodLock } from "./usePeriodLock";
import { JOURNAL_WRITES, fetchEntry } from "./api";
import { editStep, initialEditState, type EditEffect, type EditEvent, type EditState } from "./edit-machine";
import { MAX_TEXT, editEntryBody, editEntryError, lineAccountWarning, newEditLine, type EditForm } from "./journal";
import type { Account } from "./build-accounts";

export const WATCH_MS = 15_000;

export function EditEntryDialog({ companyId, entryId, accounts, onClose }: { companyId: string; entryId: string; accounts: readonly Account[]; onClose: () => void }) {
  const qc = useQueryClient();
  const [state, setState] = useState<EditState>(initialEditState);
  const stateRef = useRef(state);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  const dispatch = useCallback((event: EditEvent) => {
    const { state: next, effects } = editStep(stateRef.current, event);
    stateRef.current = next;
    setState(next);
    for (const fx of effects) run(fx);
  }, []);

  const run = (fx: EditEffect) => {
    switch (fx.type) {
      case "fetch":
        fetchEntry(companyId, entryId).then((entry) => dispatch({ type: "loaded", entry }), (error) => dispatch({ type: "load_failed", error }));
        break;
      case "send":
        apiSend<{ entry_number?: number; revision_no?: number }>("PATCH", companyPath(companyId, `journal-entries/${encodeURIComponent(entryId)}`), fx.body).then(
          async (r) => {
            await Promise.all(invalidationKeys(JOURNAL_WRITES, companyId).map((queryKey) => qc.invalidateQueries({ queryKey })));
            dispatch({ type: "saved", entry_number: r?.entry_number, revision_no: r?.revision_no });
          },
          (error) => dispatch({ type: "save_failed", error }),
        );
        break;
      case "toast":
        notify(fx.text, fx.tone);
        break;
      case "done":
        closeRef.current();
        break;
    }
  };

  useEffect(() => {
    dispatch({ type: "reload" });
  }, [dispatch]);

  // While open, the entry is re-read to notice a version saved by someone else.
  useEffect(() => {
    const t = setInterval(() => {
      if (stateRef.current.kind !== "ready") return;
      fetchEntry(companyId, entryId).then((e) => dispatch({ type: "watched", updated_at: e.updated_at }), () => undefined);
    }, WATCH_MS);
    return () => clearInterval(t);
  }, [companyId, entryId, dispatch]);

  const original = state.kind === "ready" ? state.entry.entry_date : null;
  const current = state.kind === "ready" ? state.form.entry_date : null;
  const lock = usePeriodLock([original, current]);

  const close = () => dispatch({ type: "close" });
  return (
    <Dialog title="تعديل القيد" onClose={close} wide>
      {state.kind === "loading" && (
        <>
          {state.notice && <p role="alert">{state.notice}</p>}
          <p aria-busy="true">…</p>
        </>
      )}
      {state.kind === "load_failed" && <LoadError error={state.error} onRetry={() => dispatch({ type: "reload" })} />}
      {state.kind === "ready" && (
        <EditBody
          companyId={companyId}
          state={state}
          accounts={accounts}
          locked={lock.locked}
          lockView={<PeriodLockBanner lock={lock} />}
          onEdit={(form) => dispatch({ type: "edit", form })}
          onReload={() => dispatch({ type: "reload" })}
          onSave={() => {
            const invalid = editEntryError(state.form, accounts, lock.locked);
            dispatch({ type: "save", invalid, body: invalid ? null : editEntryBody(state.form, state.entry, accounts) });
          }}
          onCancel={close}
        />
      )}
    </Dialog>
  );
}

function EditBody({
  companyId,
  state,
  accounts,
  lockView,
  onEdit,
  onReload,
  onSave,
  onCancel,
}: {
  companyId: string;
  state: Extract<EditState, { kind: "ready" }>;
  accounts: readonly Account[];
  locked: boolean;
  lockView: React.ReactNode;
  onEdit: (f: EditForm) => void;
  onReload: () => void;
  onSave: () => void;
  onCancel: () => void;
}) {
  const f = state.form;
  const set = (patch: Partial<EditForm>) => onEdit({ ...f, ...patch });
  return (
    <form
      className="acc-form"
      noValidate
      onSubmit={(e) => {
        e.preventDefault();
        onSave();
      }}
    >
      {state.newer && (
        <div className="acc-note" role="alert">
          تغيّر هذا القيد على الخادم بعد أن فتحت النموذج، والحفظ الآن سيُرفض.{" "}
          <button type="button" className="link-button" onClick={onReload}>
            حمّل النسخة الجديدة
          </button>
        </div>
      )}
      <label className="field">
        <span>التاريخ</span>
        <input type="date" value={f.entry_date} onChange={(e) => set({ entry_date: e.target.value })} />
      </label>
      {lockView}
      <label className="field">
        <span>البيان</span>
        <textarea value={f.description} onChange={(e) => set({ description: e.target.value })} />
      </label>
      <EntryLines
        companyId={companyId}
        accounts={accounts}
        lines={f.lines}
        onChange={(lines) => set({ lines })}
        newLine={newEditLine}
        warning={(l) => lineAccountWarning(l, accounts)}
      />
      <label className="field">
        <span>سبب التعديل</span>
        <textarea value={f.reason} maxLength={MAX_TEXT + 1} onChange={(e) => set({ reason: e.target.value })} />
      </label>
      {state.notice && (
        <p className="form-error" role="alert">
          {state.notice}
        </p>
      )}
      <WriteError error={state.error} onRetry={onSave} />
      <div className="modal-actions">
        <button type="submit" className="button primary" disabled={state.saving} aria-busy={state.saving}>
          حفظ التعديل
        </button>
        <button type="button" className="button" onClick={onCancel}>
          إلغاء
        </button>
      </div>
    </form>
  );
}
