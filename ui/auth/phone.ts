// Phone numbers for password recovery (and sign-up) over WhatsApp.
import { toAsciiDigits } from "../lib/search";

export const DEFAULT_DIAL_CODE = "+962";
export const PHONE_REQUIRED_AR = "رقم الهاتف مطلوب";
export const JORDAN_PHONE_AR = "رقم الهاتف الأردني يجب أن يبدأ بـ 77 أو 78 أو 79 ويتكون من 9 أرقام (مثال: 791234567)";
export const PHONE_INVALID_AR = "يرجى إدخال رقم هاتف صحيح";

/** The local number as digits only, without the dial code or leading zeros. */
export function normaliseLocalNumber(dialCode: string, local: string): string {
  let n = toAsciiDigits(local).replace(/\D/g, "");
  if (n.startsWith("00")) n = n.slice(2);
  const cc = dialCode.replace(/\D/g, "");
  if (cc && n.startsWith(cc) && n.length - cc.length > 5) n = n.slice(cc.length);
  return n.replace(/^0+/, "");
}

export function phoneIdentifier(dialCode: string, local: string): string {
  return dialCode + normaliseLocalNumber(dialCode, local);
}

/** The validation message for the number, or null when it is acceptable. */
export function phoneError(dialCode: string, local: string): string | null {
  const n = normaliseLocalNumber(dialCode, local);
  if (!n) return PHONE_REQUIRED_AR;
  if (dialCode === "+962") return /^7[789]\d{7}$/.test(n) ? null : JORDAN_PHONE_AR;
  return /^\d{6,14}$/.test(n) ? null : PHONE_INVALID_AR;
}
