import { describe, expect, it } from "vitest";
import type { Cheque } from "../treasury/treasury-api";
import { chequeSheet } from "./cheque-export";
import { actionBody } from "./ChequeDetailPage";

const cheque = (over: Partial<Cheque>): Cheque => ({ id: "c", direction: "in", status: "in_hand", cheque_number: "100", due_date: "2027-02-01", issue_date: "2026-12-01", amount: 250.5, ...over });

describe("cheque list sheet", () => {
  it("incoming: the drawer (else the customer) and the drawee bank; outgoing: the supplier and our bank account", () => {
    const inSheet = chequeSheet("in", [cheque({ drawer_name: "سامي", party_name: "الريان", drawee_bank: "بنك الإسكان" }), cheque({ party_name: "الريان", status: "deposited" })]);
    expect(inSheet.name).toBe("الشيكات الواردة");
    expect(inSheet.rows).toEqual([
      ["رقم الشيك", "الساحب", "البنك", "الإصدار", "الاستحقاق", "الحالة", "المبلغ"],
      ["100", "سامي", "بنك الإسكان", "01/12/2026", "01/02/2027", "في الحافظة", 250.5],
      ["100", "الريان", "", "01/12/2026", "01/02/2027", "مودَع — بانتظار التحصيل", 250.5],
    ]);
    const outSheet = chequeSheet("out", [cheque({ direction: "out", status: "issued", party_name: "مؤسسة النور", our_account_id: "1120-2" })], (id) => (id === "1120-2" ? "العربي · جاري" : undefined));
    expect(outSheet.name).toBe("الشيكات الصادرة");
    expect(outSheet.rows[0][1]).toBe("المستفيد");
    expect(outSheet.rows[1]).toEqual(["100", "مؤسسة النور", "العربي · جاري", "01/12/2026", "01/02/2027", "صادر — بانتظار الصرف", 250.5]);
    expect(outSheet.moneyCols).toEqual([6]);
  });
});

describe("cheque action bodies", () => {
  const v = { requestId: "r", date: "2026-12-31", account: "1120-2", reason: "الحساب مغلق", dueDate: "2027-01-14", bankCharge: null as number | null };
  it.each([
    ["deposit", "in", v, { request_id: "r", date: "2026-12-31", account_id: "1120-2" }],
    ["return", "in", v, { request_id: "r", date: "2026-12-31", reason: "الحساب مغلق" }],
    ["return", "in", { ...v, bankCharge: 3.5 }, { request_id: "r", date: "2026-12-31", account_id: "1120-2", reason: "الحساب مغلق", bank_charge: 3.5 }],
    ["return", "out", { ...v, bankCharge: 3.5 }, { request_id: "r", date: "2026-12-31", reason: "الحساب مغلق" }],
    ["clear", "out", v, { request_id: "r", date: "2026-12-31" }],
    ["represent", "in", v, { request_id: "r", date: "2026-12-31", account_id: "1120-2", due_date: "2027-01-14" }],
    ["undo-deposit", "in", v, { request_id: "r" }],
  ] as const)("%s (%s)", (action, direction, input, want) => expect(actionBody(action, direction, input)).toEqual(want));
});
