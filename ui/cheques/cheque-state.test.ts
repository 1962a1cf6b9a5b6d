import { describe, expect, it } from "vitest";
import { dueWarning, offeredActions } from "./cheque-state";

describe("cheque states", () => {
  it.each([
    ["in_hand", ["deposit", "cancel"]],
    ["deposited", ["clear", "return", "undo-deposit"]],
    ["returned", ["represent", "cancel"]],
    ["cleared", []],
    ["cancelled", []],
  ])("%s offers %o", (status, actions) => expect(offeredActions(status)).toEqual(actions));

  it.each([
    ["2026-03-09", "متأخر يوم واحد"],
    ["2026-03-08", "متأخر يومين"],
    ["2026-03-05", "متأخر 5 أيام"],
    ["2026-02-20", "متأخر 18 يوماً"],
    ["2026-03-10", "يستحق اليوم"],
    ["2026-03-11", "غداً"],
    ["2026-03-15", "بعد 5 أيام"],
    ["2026-03-18", null],
  ])("due %s → %s", (due, text) => expect(dueWarning("in_hand", due, "2026-03-10")?.text ?? null).toBe(text));

  it("only outstanding cheques warn", () => expect(dueWarning("cleared", "2026-01-01", "2026-03-10")).toBeNull());
});

import { dueRange } from "./ChequesList";

describe("cheque due filter", () => {
  it.each([
    ["overdue", { due_to: "2026-03-09" }],
    ["today", { due_from: "2026-03-10", due_to: "2026-03-10" }],
    ["week", { due_from: "2026-03-10", due_to: "2026-03-17" }],
    ["", {}],
  ])("%s", (due, want) => expect(dueRange(due, "2026-03-10")).toEqual(want));
});
