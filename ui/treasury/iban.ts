// Jordanian IBANs on bank accounts: cleaned (no white space, upper case),
// checked for the national layout (JO, 2 check digits, 4-letter bank code,
// 4-digit branch, 18 letters or digits of account) and the ISO 13616 mod-97
// check digits, and masked on account cards.

export const IBAN_FORMAT_AR = "صيغة IBAN الأردني: JO + 28 خانة";
const JO_IBAN = /^JO\d{2}[A-Z]{4}\d{4}[A-Z0-9]{18}$/;

export function cleanIban(text: string | null | undefined): string {
  return String(text ?? "")
    .replace(/\s+/g, "")
    .toUpperCase();
}

/** ISO 13616: the first four characters moved to the end, letters as 10–35, the number mod 97 is 1. */
export function ibanChecksumOk(iban: string): boolean {
  const moved = iban.slice(4) + iban.slice(0, 4);
  let rest = 0;
  for (const ch of moved) {
    const code = ch.charCodeAt(0);
    const digits = code >= 65 && code <= 90 ? String(code - 55) : ch >= "0" && ch <= "9" ? ch : null;
    if (digits === null) return false;
    for (const d of digits) rest = (rest * 10 + (d.charCodeAt(0) - 48)) % 97;
  }
  return rest === 1;
}

/** Null when the (optional) IBAN is acceptable, else the message. */
export function ibanProblem(text: string | null | undefined): string | null {
  const iban = cleanIban(text);
  if (iban === "") return null;
  return JO_IBAN.test(iban) && ibanChecksumOk(iban) ? null : IBAN_FORMAT_AR;
}

/** The first 8 characters in groups of four, " •••• " and the last 4. */
export function maskIban(text: string | null | undefined): string {
  const iban = cleanIban(text);
  if (iban.length < 12) return iban;
  return iban.slice(0, 4) + " " + iban.slice(4, 8) + " •••• " + iban.slice(-4);
}
