// The company's link to the national e-invoicing system: the record the
// server keeps, the form that edits it (the secret is typed, sent once and
// never shown again), and the state the side panel describes.

export type JoFotaraEnvironment = "testing" | "production";

export interface LinkSettings {
  status_available?: boolean;
  linked?: boolean;
  client_id?: string | null;
  has_secret?: boolean;
  environment?: JoFotaraEnvironment | string | null;
  income_source_sequence?: string | null;
  updated_at?: string | null;
}

export interface LinkForm {
  environment: JoFotaraEnvironment;
  clientId: string;
  secret: string;
  incomeSource: string;
}

export const SECRET_SAVED_PLACEHOLDER = "تم الحفظ — اتركه فارغاً للإبقاء عليه";
export const SECRET_EMPTY_PLACEHOLDER = "الصق المفتاح السري هنا";
export const SECRET_UNKNOWN_PLACEHOLDER = "اتركه فارغاً للإبقاء على المحفوظ";
export const ENV_CHANGED_NEEDS_SECRET_AR = "غيّرت البيئة: اكتب المفتاح السري الخاص بالبيئة الجديدة، فالمحفوظ صدر للبيئة السابقة.";
export const ENVIRONMENT_LABELS_AR: Readonly<Record<JoFotaraEnvironment, string>> = {
  testing: "تجريبية (Testing / Sandbox)",
  production: "البيئة الحقيقية (Production)",
};

export function environmentOf(s: LinkSettings | null | undefined): JoFotaraEnvironment {
  return s?.environment === "production" ? "production" : "testing";
}

export function formFromSettings(s: LinkSettings | null | undefined): LinkForm {
  return { environment: environmentOf(s), clientId: s?.client_id ?? "", secret: "", incomeSource: s?.income_source_sequence ?? "" };
}

/** Whether a secret is stored: true, false, or null when the server cannot tell yet. */
export function secretKnown(s: LinkSettings | null | undefined): boolean | null {
  if (!s || s.status_available === false) return null;
  return s.has_secret === true;
}

export function secretPlaceholder(s: LinkSettings | null | undefined): string {
  const known = secretKnown(s);
  if (known === null) return SECRET_UNKNOWN_PLACEHOLDER;
  return known ? SECRET_SAVED_PLACEHOLDER : SECRET_EMPTY_PLACEHOLDER;
}

export function isDirty(form: LinkForm, s: LinkSettings | null | undefined): boolean {
  const base = formFromSettings(s);
  return (
    form.environment !== base.environment ||
    form.clientId.trim() !== base.clientId.trim() ||
    form.incomeSource.trim() !== base.incomeSource.trim() ||
    form.secret.trim() !== ""
  );
}

/** What keeps the form from being saved, or null. */
export function saveBlocker(form: LinkForm, s: LinkSettings | null | undefined): string | null {
  // A stored (or possibly stored) secret belongs to the environment it was issued for.
  const mayHoldSecret = secretKnown(s) !== false;
  if (form.environment !== environmentOf(s) && mayHoldSecret && form.secret.trim() === "") return ENV_CHANGED_NEEDS_SECRET_AR;
  return null;
}

export interface LinkBody {
  client_id: string;
  environment: JoFotaraEnvironment;
  income_source_sequence: string | null;
  secret_key?: string;
}

export function linkBody(form: LinkForm): LinkBody {
  const body: LinkBody = {
    client_id: form.clientId.trim(),
    environment: form.environment,
    income_source_sequence: form.incomeSource.trim() === "" ? null : form.incomeSource.trim(),
  };
  if (form.secret.trim() !== "") body.secret_key = form.secret.trim();
  return body;
}

export function linkStateText(s: LinkSettings | null | undefined): string {
  if (!s || s.status_available === false) return "حالة المفتاح غير متاحة بعد";
  if (s.linked) return "الربط مكتمل";
  if ((s.client_id ?? "").trim() !== "" && !s.has_secret) return "ينقصه المفتاح السري";
  return "غير مربوطة";
}

export function secretStateText(s: LinkSettings | null | undefined): string {
  const known = secretKnown(s);
  if (known === null) return "غير معروف";
  return known ? "محفوظ" : "غير محفوظ";
}
