import { describe, expect, it } from "vitest";
import { expiryChip, quoteActions } from "./quote-state";

describe("quote states", () => {
  it.each([
    ["draft", ["send"]],
    ["sent", ["accept", "reject"]],
    ["expired", ["reject"]],
    ["rejected", ["reopen"]],
    ["accepted", ["convert"]],
    ["converted", []],
  ])("%s offers %o", (s, a) => expect(quoteActions(s)).toEqual(a));

  it.each([
    ["sent", "2026-03-09", "انتهت صلاحيته"],
    ["sent", "2026-03-10", "ينتهي اليوم"],
    ["draft", "2026-03-11", "ينتهي بعد يوم واحد"],
    ["accepted", "2026-03-12", "ينتهي بعد يومين"],
    ["sent", "2026-03-15", "ينتهي بعد 5 أيام"],
    ["sent", "2026-03-16", null],
    ["converted", "2026-03-09", null],
  ])("%s expiring %s → %s", (status, expiry, text) => expect(expiryChip(status, expiry, "2026-03-10")).toBe(text));
});
