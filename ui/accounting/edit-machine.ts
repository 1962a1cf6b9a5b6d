// The edit dialog of a journal entry as one state machine: the entry is read
// fresh, watched for a newer version while the dialog is open, and a stale
// answer reloads it (keeping the typed reason).
import { isApiError } from "../api/errors";
import { editFormFrom, type EditForm, type EntryRecord } from "./journal";

export const STALE_AR = "عدّل شخص آخر هذا القيد قبل قليل — أُعيد تحميل القيد بآخر نسخة محفوظة، راجعه وأعد تعديلك ثم احفظ.";
export const NO_CHANGE_AR = "لم يتغيّر شيء في القيد — لا حاجة للحفظ";
export const NOT_FOUND_AR = "القيد غير موجود";
export const CANNOT_EDIT_AR = "لا يمكن تعديل هذا القيد — يُعدَّل القيد اليدوي المسجّل فقط";

export type EditState =
  | { kind: "loading"; reason: string; notice: string | null }
  | { kind: "load_failed"; reason: string; error: unknown }
  | { kind: "ready"; entry: EntryRecord; form: EditForm; newer: boolean; saving: boolean; error: unknown; notice: string | null }
  | { kind: "closed" };

export type EditEvent =
  | { type: "loaded"; entry: EntryRecord }
  | { type: "load_failed"; error: unknown }
  | { type: "edit"; form: EditForm }
  | { type: "watched"; updated_at: string | null | undefined }
  | { type: "reload" }
  | { type: "save"; invalid: string | null; body: Record<string, unknown> | null }
  | { type: "saved"; entry_number?: number | string | null; revision_no?: number | string | null }
  | { type: "save_failed"; error: unknown }
  | { type: "close" };

export type EditEffect =
  | { type: "fetch" }
  | { type: "send"; body: Record<string, unknown> }
  | { type: "toast"; tone: "success" | "error"; text: string }
  | { type: "done" };

export const initialEditState: EditState = { kind: "loading", reason: "", notice: null };

export type SaveFailure = "stale" | "no_change" | "not_found" | "other";

function hasFieldValue(e: unknown, value: string): boolean {
  return isApiError(e) && (e.code === value || Object.values(e.fields).some((m) => m === value) || e.detailAr === value);
}

export function classifySaveFailure(e: unknown): SaveFailure {
  if (!isApiError(e)) return "other";
  if (e.status === 404) return "not_found";
  if (e.status === 409) {
    if (hasFieldValue(e, "JOURNAL_EDIT_NO_CHANGE")) return "no_change";
    if (e.code === "invalid_state" || hasFieldValue(e, "JOURNAL_EDIT_STALE")) return "stale";
  }
  return "other";
}

export function editSuccessText(n: number | string | null | undefined, r: number | string | null | undefined): string {
  return `تم تعديل القيد رقم ${n ?? ""} (التعديل رقم ${r ?? ""})`;
}

type Step = { state: EditState; effects: EditEffect[] };
const stay = (state: EditState): Step => ({ state, effects: [] });

function reasonOf(s: EditState): string {
  if (s.kind === "ready") return s.form.reason;
  if (s.kind === "loading" || s.kind === "load_failed") return s.reason;
  return "";
}

export function editStep(s: EditState, e: EditEvent): Step {
  if (s.kind === "closed") return stay(s);
  switch (e.type) {
    case "close":
      return { state: { kind: "closed" }, effects: [{ type: "done" }] };
    case "loaded":
      if (s.kind !== "loading") return stay(s);
      return stay({ kind: "ready", entry: e.entry, form: editFormFrom(e.entry, s.reason), newer: false, saving: false, error: null, notice: s.notice });
    case "load_failed":
      if (s.kind !== "loading") return stay(s);
      if (isApiError(e.error) && e.error.status === 404) {
        return { state: { kind: "closed" }, effects: [{ type: "toast", tone: "error", text: NOT_FOUND_AR }, { type: "done" }] };
      }
      return stay({ kind: "load_failed", reason: s.reason, error: e.error });
    case "reload":
      if (s.kind === "ready" && s.saving) return stay(s);
      return { state: { kind: "loading", reason: reasonOf(s), notice: null }, effects: [{ type: "fetch" }] };
    case "edit":
      if (s.kind !== "ready" || s.saving) return stay(s);
      return stay({ ...s, form: e.form, notice: null });
    case "watched":
      if (s.kind !== "ready" || !e.updated_at) return stay(s);
      return stay({ ...s, newer: e.updated_at !== (s.entry.updated_at ?? null) });
    case "save":
      if (s.kind !== "ready" || s.saving) return stay(s);
      if (e.invalid || !e.body) return stay({ ...s, notice: e.invalid, error: null });
      return { state: { ...s, saving: true, error: null, notice: null }, effects: [{ type: "send", body: e.body }] };
    case "saved":
      if (s.kind !== "ready" || !s.saving) return stay(s);
      return {
        state: { kind: "closed" },
        effects: [{ type: "toast", tone: "success", text: editSuccessText(e.entry_number ?? s.entry.entry_number, e.revision_no) }, { type: "done" }],
      };
    case "save_failed": {
      if (s.kind !== "ready" || !s.saving) return stay(s);
      const kind = classifySaveFailure(e.error);
      if (kind === "stale") return { state: { kind: "loading", reason: s.form.reason, notice: STALE_AR }, effects: [{ type: "fetch" }] };
      if (kind === "no_change") return stay({ ...s, saving: false, notice: NO_CHANGE_AR });
      if (kind === "not_found") return { state: { kind: "closed" }, effects: [{ type: "toast", tone: "error", text: NOT_FOUND_AR }, { type: "done" }] };
      return stay({ ...s, saving: false, error: e.error });
    }
  }
}
