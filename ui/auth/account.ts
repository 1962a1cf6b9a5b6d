// Account details of the signed-in user, read once and cached without expiry.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { apiSend } from "../api/client";
import { errorText, isApiError } from "../api/errors";
import { queryKeys } from "../api/query-client";
import { auth, type AccountDetails } from "./auth";

export const CODE_SENT_AR = "تم إرسال الرمز إلى بريدك";
export const CODE_SHORT_AR = "أدخل الرمز المكوّن من 6 أرقام";
export const NO_CODE_YET_AR = "لم يُرسَل رمز بعد. اضغط «إرسال الرمز» أولاً.";
export const VERIFIED_AR = "تم توثيق بريدك الإلكتروني";
export const ACTION_FAILED_AR = "تعذّر إتمام العملية. حاول مجدداً.";

export function useAccount() {
  return useQuery({ queryKey: queryKeys.account(), queryFn: () => auth.account(), staleTime: Infinity, gcTime: Infinity });
}

export function useMarkVerified(): () => void {
  const qc = useQueryClient();
  return () =>
    qc.setQueryData<AccountDetails | null>(queryKeys.account(), (a) => (a ? { ...a, emailVerified: true } : a));
}

/** Starts an e-mail code session; its id must be a non-empty text. */
export async function sendEmailCode(): Promise<string> {
  const r = await apiSend<{ session_id?: unknown }>("POST", "/v1/account/email-code/send");
  if (typeof r?.session_id !== "string" || r.session_id === "") throw new Error(ACTION_FAILED_AR);
  return r.session_id;
}

export async function verifyEmailCode(sessionId: string, code: string): Promise<void> {
  await apiSend("POST", "/v1/account/email-code/verify", { session_id: sessionId, code });
  // The new email_verified claim arrives with a refreshed session.
  await auth.refresh().catch(() => false);
}

export function actionErrorText(err: unknown): string {
  return isApiError(err) ? errorText(err) : ACTION_FAILED_AR;
}
