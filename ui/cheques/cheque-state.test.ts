import { describe, expect, it } from "vitest";
import { actionLabel, actionPath, dueWarning, effectLines, historyText, offeredActions, stateText } from "./cheque-state";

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

describe("issued cheque states", () => {
  it.each([
    ["issued", ["clear", "return", "cancel"]],
    ["returned", ["represent", "cancel"]],
    ["cleared", []],
    ["cancelled", []],
    ["in_hand", []],
  ])("%s offers %o", (status, actions) => expect(offeredActions(status, "out")).toEqual(actions));

  it("speaks of paying, not collecting, and acts on its own path", () => {
    expect(stateText("out", "issued")).toBe("صادر — بانتظار الصرف");
    expect(stateText("out", "cleared")).toBe("صُرف");
    expect(actionLabel("clear", "out")).toBe("صُرف من حسابنا");
    expect(actionLabel("clear", "in")).toBe("تحصيل (صُرف)");
    expect(effectLines("return", "out")).toEqual(["يعود المبلغ مستحقاً للمورد."]);
    expect(effectLines("cancel", "out")[0]).toContain("سند الصرف");
    expect(historyText("clear", "out")).toBe("صُرف");
    expect(historyText("clear", "in")).toBe("حُصّل");
    expect(actionPath("out", "x", "clear")).toBe("cheques/out/x/clear");
    expect(actionPath("in", "x", "clear")).toBe("cheques/x/clear");
  });

  it("an issued cheque warns until it is paid", () => {
    expect(dueWarning("issued", "2026-02-27", "2026-03-10")?.text).toBe("متأخر 11 يوماً");
    expect(dueWarning("cleared", "2026-03-09", "2026-03-10")).toBeNull();
  });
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
