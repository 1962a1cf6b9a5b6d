import { describe, expect, it } from "vitest";
import { accountMatches, cardRank } from "./BanksPage";
import type { TreasuryBalance } from "./treasury-api";

const acc = (over: Partial<TreasuryBalance>): TreasuryBalance => ({ id: "x", account_id: "x", code: "1120-1", name: "البنك العربي · جاري", kind: "bank", is_active: true, balance: 0, ...over });

describe("treasury cards", () => {
  it("rank: default cash box, other defaults, other active, inactive", () => {
    expect([acc({ is_default: true, kind: "cash" }), acc({ is_default: true }), acc({}), acc({ is_active: false })].map(cardRank)).toEqual([0, 1, 2, 3]);
  });
  it.each([
    ["العربى جارى", true],
    ["1120-1", true],
    ["٠٣٠٢", true],
    ["الاسكان", false],
  ])("search %s → %s", (q, want) => expect(accountMatches(acc({ iban: "JO94CBJO0010000000000131000302" }), q)).toBe(want));
});
