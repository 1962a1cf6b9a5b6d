import { describe, expect, it } from "vitest";
import { accountMatches, availableNow, cardRank } from "./BanksPage";
import { adoptionCandidates, pickAccount, type TreasuryBalance } from "./treasury-api";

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

describe("accounts offered for adoption", () => {
  const a = (code: string, registered: boolean, is_active = true) => acc({ id: code, account_id: code, code, is_active, registered });
  it("keeps active hand-made sub-accounts not yet registered", () =>
    expect(adoptionCandidates([a("1120", true), a("1120-3", false), a("1110-2", false), a("1120-4", true), a("1120-5", false, false), a("11205", false)]).map((x) => x.code)).toEqual(["1120-3", "1110-2"]));
});

describe("the account a picker starts on", () => {
  const box = (id: string, over: Partial<TreasuryBalance> = {}) => acc({ id, account_id: id, code: id, kind: "cash", ...over });
  it.each([
    ["the default of the kind", [box("1110-1"), box("1110", { is_default: true }), acc({ id: "1120", is_default: true })], "cash", "1110"],
    ["no default: the first registered", [box("1110-2", { registered: false }), box("1110-3"), box("1110-4")], "cash", "1110-3"],
    ["none registered: the first", [box("1110-2", { registered: false }), box("1110-5", { registered: false })], "cash", "1110-2"],
    ["an inactive default is passed over", [box("1110", { is_default: true, is_active: false }), box("1110-6")], "cash", "1110-6"],
    ["no account of the kind: any", [box("1110", { is_default: true })], "bank", "1110"],
  ] as const)("%s", (_, rows, kind, want) => expect(pickAccount(rows, kind)?.id).toBe(want));
});

describe("money available now", () => {
  it("sums active registered accounts in fils and counts active banks and boxes", () => {
    const rows = [
      acc({ kind: "cash", balance: 0.1 }),
      acc({ balance: 0.2 }),
      acc({ balance: 1000, is_active: false }),
      acc({ balance: 50, registered: false }),
      acc({ kind: "cash", balance: -0.3, unposted_open_sessions: 1.75 }),
      acc({ balance: 0, is_active: false, unposted_open_sessions: 9 }),
    ];
    expect(availableNow(rows)).toEqual({ amount: 0, banks: 1, boxes: 2, unposted: 1.75 });
  });
});
