export const EMAIL_REQUIRED_AR = "البريد الإلكتروني مطلوب";
export const EMAIL_EXAMPLE = "name@company.jo";
export const EMAIL_INVALID_AR = "اكتب بريداً إلكترونياً صحيحاً، مثل " + EMAIL_EXAMPLE;

/** One at-sign between two runs of non-blank characters, a dot inside the domain. */
export function isEmail(value: string): boolean {
  return /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(value.trim());
}

export function emailError(value: string): string | null {
  const v = value.trim();
  if (!v) return EMAIL_REQUIRED_AR;
  return isEmail(v) ? null : EMAIL_INVALID_AR;
}
