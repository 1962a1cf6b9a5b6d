import { describe, expect, it } from "vitest";
import { cleanIban, ibanChecksumOk, ibanProblem, IBAN_FORMAT_AR, maskIban } from "./iban";

// JO94CBJO0010000000000131000302 is the published example; the second has letters in the account part.
const VALID = "JO94CBJO0010000000000131000302";
function withCheck(bban: string): string {
  // Computes the check digits of JO + ?? + bban.
  const moved = bban + "JO00";
  let rest = 0;
  for (const ch of moved) for (const d of /[A-Z]/.test(ch) ? String(ch.charCodeAt(0) - 55) : ch) rest = (rest * 10 + Number(d)) % 97;
  return "JO" + String(98 - rest).padStart(2, "0") + bban;
}
const LETTERS = withCheck("ARAB1230000000ACCOUNT00001");

describe("IBAN", () => {
  it.each([
    ["the published example", VALID, null],
    ["letters in the account part", LETTERS, null],
    ["lower case with spaces", "jo94 cbjo 0010 0000 0000 0131 0003 02", null],
    ["empty is allowed", "  ", null],
    ["a wrong check digit", "JO95CBJO0010000000000131000302", IBAN_FORMAT_AR],
    ["27 characters after JO", "JO94CBJO001000000000013100030", IBAN_FORMAT_AR],
    ["digits in the bank code", "JO94CB1O0010000000000131000302", IBAN_FORMAT_AR],
    ["another country", "DE89370400440532013000", IBAN_FORMAT_AR],
  ])("%s", (_n, text, want) => expect(ibanProblem(text)).toBe(want));

  it("cleans, checks and masks", () => {
    expect(LETTERS).toHaveLength(30);
    expect(ibanChecksumOk(LETTERS)).toBe(true);
    expect(cleanIban(" jo94 cbjo ")).toBe("JO94CBJO");
    expect(maskIban(VALID)).toBe("JO94 CBJO •••• 0302");
  });
});
