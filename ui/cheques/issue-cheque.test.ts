import { describe, expect, it } from "vitest";
import type { Cheque } from "../treasury/treasury-api";
import { duplicateWarning, issueProblems, type IssueForm } from "./IssueChequePage";

const ok: IssueForm = { supplier: "مؤسسة النور", number: "1001", amount: "250.5", account: "1120", issueDate: "2026-03-10", dueDate: "2026-04-09" };

describe("issuing a cheque", () => {
  it.each<[Partial<IssueForm>, string[]]>([
    [{}, []],
    [{ supplier: " ", number: "", amount: "0", account: "" }, ["أكمل: المورد، رقم الشيك، المبلغ، الحساب البنكي"]],
    [{ amount: "abc" }, ["أكمل: المبلغ"]],
    [{ issueDate: "2026-03-11", dueDate: "2026-04-09" }, ["تاريخ الإصدار لا يكون في المستقبل"]],
    [{ dueDate: "2026-03-09" }, ["تاريخ الاستحقاق لا يسبق تاريخ الإصدار"]],
  ])("%o → %o", (change, want) => expect(issueProblems({ ...ok, ...change }, "2026-03-10")).toEqual(want));

  const row = (c: Partial<Cheque>): Cheque => ({ id: "1", direction: "out", status: "issued", cheque_number: "1001", due_date: "2026-04-09", amount: 1, our_account_id: "1120", ...c });
  it.each<[Partial<Cheque>, boolean]>([
    [{}, true],
    [{ cheque_number: " 1001 " }, true],
    [{ our_account_id: "1120-1" }, false],
    [{ status: "cancelled" }, false],
    [{ direction: "in" }, false],
  ])("duplicate of %o: %s", (c, warns) => {
    const w = duplicateWarning([row(c)], "1001 ", "1120");
    expect(w !== null).toBe(warns);
    if (warns) expect(w).toBe("يوجد شيك صادر بالرقم 1001 من الحساب البنكي نفسه — راجع الرقم قبل الحفظ.");
  });
});
