// Notification shortcuts for writes.
import { notify } from "../boot/notices";
import { errorText, isUncertainWrite } from "./errors";

export const UNCERTAIN_SAVE_AR = "لم نتأكد إن كان الحفظ قد تم. أعد المحاولة بالضغطة نفسها — لن يتكرر السجل.";

export const saved = (text: string) => notify(text, "success");
export const info = (text: string) => notify(text, "info");

export function failureText(error: unknown, prefix: string): string {
  return prefix + " — " + (isUncertainWrite(error) ? UNCERTAIN_SAVE_AR : errorText(error));
}

export const failed = (error: unknown, prefix: string) => notify(failureText(error, prefix), "error");

export async function run<T>(
  work: () => Promise<T>,
  successText: string,
  failPrefix: string,
): Promise<{ ok: true; value: T } | { ok: false; error: unknown }> {
  try {
    const value = await work();
    saved(successText);
    return { ok: true, value };
  } catch (error) {
    failed(error, failPrefix);
    return { ok: false, error };
  }
}
