// The submission hook of issue, resend and the guarded retry: it drives the
// pure machine, sends what it says, and refreshes the caches it names.
import { useCallback, useRef, useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { apiSend } from "../api/client";
import { newId } from "../api/ids";
import { invalidationKeys } from "../api/query-client";
import { companyPath } from "../api/query-string";
import { useCompany } from "../routes/company-context";
import { INITIAL_SUBMIT, submitTransition, type SubmitAnswer, type SubmitEvent, type SubmitOutcome, type SubmitState } from "./submit-machine";

/** Caches an issue refreshes (from the document form also receipts and treasury). */
export const ISSUE_CACHES = ["invoices", "customers", "products", "invoice-form", "journal", "accounts"] as const;
export const ISSUE_FROM_FORM_CACHES = [...ISSUE_CACHES, "receipts", "treasury"] as const;
export const RESEND_CACHES = ["invoices", "customers"] as const;

export interface JoFotaraSubmit {
  state: SubmitState;
  /** Sends once; null when a submission already runs (nothing is sent then). */
  submit(retry?: { reason: string }): Promise<SubmitOutcome | null>;
  running: boolean;
}

export function useJoFotaraSubmit(path: string, caches: readonly string[]): JoFotaraSubmit {
  const { companyId } = useCompany();
  const qc = useQueryClient();
  const ref = useRef<SubmitState>(INITIAL_SUBMIT);
  const [state, setState] = useState<SubmitState>(INITIAL_SUBMIT);
  // A kept request id belongs to one path: another document starts afresh.
  const pathOfState = useRef(path);
  if (pathOfState.current !== path && !ref.current.running) {
    pathOfState.current = path;
    ref.current = INITIAL_SUBMIT;
  }

  const step = useCallback((event: SubmitEvent) => {
    const out = submitTransition(ref.current, event);
    ref.current = out.state;
    setState(out.state);
    return out.effects;
  }, []);

  const refresh = useCallback(
    () => Promise.all(invalidationKeys(caches, companyId).map((queryKey) => qc.invalidateQueries({ queryKey }))),
    [caches, companyId, qc],
  );

  const submit = useCallback(
    async (retry?: { reason: string }): Promise<SubmitOutcome | null> => {
      const send = step({ type: "press", freshId: newId(), retry }).find((e) => e.type === "send");
      if (!send || send.type !== "send") return null;
      let effects;
      try {
        const answer = await apiSend<SubmitAnswer>("POST", companyPath(companyId, path), send.body);
        effects = step({ type: "answered", answer: answer ?? {} });
      } catch (error) {
        effects = step({ type: "failed", error, now: Date.now() });
      }
      if (effects.some((e) => e.type === "refresh")) await refresh();
      return ref.current.last;
    },
    [companyId, path, refresh, step],
  );

  return { state, submit, running: state.running };
}
