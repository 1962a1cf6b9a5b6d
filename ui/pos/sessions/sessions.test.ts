import { describe, expect, it } from "vitest";
import { closeStep, countedTotal, differenceOf, offersPostPending, parseCount, postingChip, sessionLabel, type CloseAnswer, type CloseState, type PosSession, type SessionLedger } from "./session-model";
import { buildExportSheets, compareReceipts, exportFileName, locateReceipt, readAll, sliceByReceipts } from "./txn-export";
import { fullRefundAmount, partialRefundAmount, refundCheck, refundRows } from "./refund-model";
import { batchBody, draftProblems, makeDrafts, runBatch, type Outcome } from "./batch-model";
import type { PosTxn, TxnItem } from "./sessions-api";
import type { PosProduct } from "../cart";

describe("drawer count", () => {
  it("counts two 20s, one 5 and three 0.05 as 45.150, 0.050 short of 45.200", () => {
    const counts = [0, 2, 0, 1, 0, 0, 0, 0, 3];
    expect(countedTotal(counts)).toBe(45.15);
    expect(differenceOf(45.15, 45.2)).toMatchObject({ amount: -0.05, label: "نقص في الدرج" });
    expect(differenceOf(45.25, 45.2)).toMatchObject({ amount: 0.05, label: "زيادة في الدرج" });
    expect(differenceOf(45.2, 45.2).label).toBe("مطابق");
  });
  it.each([
    ["", 0],
    ["12", 12],
    ["٣", 3],
    ["-1", null],
    ["1.5", null],
    ["abc", null],
  ])("reads the count %j as %j", (text, count) => expect(parseCount(text)).toBe(count));
});

describe("session label and chip", () => {
  it.each([
    [{ session_number: 12 }, "#12"],
    [{ session_number: "1767139200", opened_at: null }, "31/12 · 03:00"],
    [{ session_number: "1767139200000", opened_at: "2026-12-30T21:30:00Z" }, "31/12 · 00:30"],
  ])("labels %j as %s", (s, label) => expect(sessionLabel(s)).toBe(label));
  it.each([
    ["receipt", { status: "blocked" }, "قيد لكل إيصال"],
    ["session", { status: "posted" }, "مرحّلة"],
    ["session", { status: "blocked", blocked_reason: "مقفلة" }, "متوقفة"],
    ["session", { status: "open" }, "بانتظار الترحيل"],
  ])("mode %s with %j shows %s", (mode, ledger, text) => expect(postingChip(mode, ledger).text).toBe(text));
});

describe("offering to post pending days", () => {
  const base = { mode: "session", status: "open", days: [], over_short_pending: false } as unknown as SessionLedger;
  const open = { status: "open" } as PosSession;
  const closed = { status: "closed" } as PosSession;
  it.each([
    ["an open session with only today's receipts", open, { days: [{ business_day: "2026-12-31", pending: 2 }] }, false],
    ["an open session with yesterday's receipts", open, { days: [{ business_day: "2026-12-30", pending: 1 }] }, true],
    ["a closed session with a pending difference", closed, { status: "posted", over_short_pending: true }, true],
    ["a closed, posted session", closed, { status: "posted" }, false],
    ["a blocked session", closed, { status: "blocked" }, true],
    ["a receipt-mode session", closed, { mode: "receipt", status: "blocked" }, false],
  ])("%s", (_, s, ledger, offered) => expect(offersPostPending(s, { ...base, ...ledger } as SessionLedger, "2026-12-31", true)).toBe(offered));
  it("is never offered to a user who may not post", () => expect(offersPostPending(closed, { ...base, status: "blocked" } as SessionLedger, "2026-12-31", false)).toBe(false));
});

describe("close dialog transitions", () => {
  const answer = { posting: { status: "posted" } } as CloseAnswer;
  const counting: CloseState = { kind: "counting", closeId: "a", error: null };
  it.each<[string, CloseState, Parameters<typeof closeStep>[1], CloseState]>([
    ["send", counting, { type: "send" }, { kind: "sending", closeId: "a" }],
    ["a second press while sending", { kind: "sending", closeId: "a" }, { type: "send" }, { kind: "sending", closeId: "a" }],
    ["an uncertain failure keeps the id", { kind: "sending", closeId: "a" }, { type: "failed", error: 1, uncertain: true, newId: "b" }, { kind: "counting", closeId: "a", error: 1 }],
    ["a refusal takes a new id", { kind: "sending", closeId: "a" }, { type: "failed", error: 1, uncertain: false, newId: "b" }, { kind: "counting", closeId: "b", error: 1 }],
    ["done", { kind: "sending", closeId: "a" }, { type: "done", answer }, { kind: "closed", answer }],
    ["a late answer after nothing was sent", counting, { type: "done", answer }, counting],
  ])("%s", (_, from, event, to) => expect(closeStep(from, event)).toEqual(to));
});

const txn = (receipt: string, over: Partial<PosTxn> = {}): PosTxn =>
  ({
    id: receipt,
    receipt_number: receipt,
    created_at: "2026-12-30T22:10:00Z",
    transaction_type: "sale",
    original_txn_id: null,
    session: { session_number: 4, cashier_name: "سارة", terminal_name: "الكاشير 1" },
    session_id: "s",
    customer_name: "عميل نقدي",
    customer_tax_no: "",
    payment_method: "cash",
    subtotal: 10,
    discount_amount: 0,
    tax_amount: 1.6,
    total: 11.6,
    cash_received: 20,
    change_given: 8.4,
    card_amount: 0,
    cliq_amount: 0,
    notes: "",
    jofotara_status: "not_submitted",
    jofotara_uuid: null,
    jofotara_qr: null,
    items: [],
    ...over,
  }) as PosTxn;

describe("receipt ranges", () => {
  const one = ["POS-000009", "POS-000010", "POS-000011"];
  it("compares digit groups as numbers", () => expect(compareReceipts("POS-9", "POS-10")).toBeLessThan(0));
  it("finds a typed number exactly and a bare number by its last group", () => {
    expect(locateReceipt("POS-000010", one)).toEqual({ ok: true, receipt: "POS-000010" });
    expect(locateReceipt("11", one)).toEqual({ ok: true, receipt: "POS-000011" });
    expect(locateReceipt("12", one)).toMatchObject({ ok: false, message: expect.stringContaining("«12» غير موجود") });
  });
  it("refuses bare numbers when the list has two series and names them", () => {
    const r = locateReceipt("10", [...one, "2026/B-0003"]);
    expect(r.ok).toBe(false);
    if (!r.ok) expect(r.message).toContain("2026/B-");
  });
  it("slices inclusively whichever way round the ends are typed", () => {
    const r = sliceByReceipts(one.map((n) => txn(n)), "11", "10");
    expect(r.ok && r.rows.map((t) => t.receipt_number)).toEqual(["POS-000010", "POS-000011"]);
  });
  it("names the file after the dates or the cleaned receipt numbers", () => {
    expect(exportFileName({ kind: "dates", from: "2026-12-01", to: "2026-12-31" }, "", "")).toBe("سجل-الكاشير-2026-12-01_2026-12-31.xlsx");
    expect(exportFileName({ kind: "receipts", first: "A/1", last: "A/9" }, "A/1", "A/9")).toBe("سجل-الكاشير-A-1_A-9.xlsx");
  });
});

describe("export sheets", () => {
  const sale = txn("POS-000001", { items: [{ product_name: "شاي", product_code: "P-002", quantity: 2, unit_price: 1.5, discount: 0, tax_rate: 16, tax_amount: 0.48, line_total: 3 } as TxnItem] });
  const refund = txn("POS-000002", { id: "r", transaction_type: "refund", original_txn_id: "X", total: -1.74, subtotal: -1.5, tax_amount: -0.24, items: [] });
  const sheets = buildExportSheets([refund, sale], new Map([["X", "POS-000000"]]), { kind: "dates", from: "2026-12-01", to: "2026-12-31" });
  const [summary, txns, items, detail] = sheets;
  it("writes the transactions in receipt order with Amman dates and a totals row", () => {
    expect(sheets.map((s) => s.name)).toEqual(["الملخص", "العمليات", "البنود", "تفصيلي"]);
    expect(txns.rows[1][0]).toBe("POS-000001");
    expect(txns.rows[1][1]).toBe("31/12/2026");
    expect(txns.rows[2][4]).toBe("POS-000000");
    expect(txns.rows[3][0]).toBe("الإجمالي (2)");
    expect(txns.rows[3][14]).toBe(9.86);
  });
  it("gives items their own rows and a transaction without items one detail row", () => {
    expect(items.rows).toHaveLength(2);
    expect(detail.rows).toHaveLength(3);
  });
  it("sums the summary with refunds negative", () => {
    const get = (label: string) => summary.rows.find((r) => r[0] === label)?.[1];
    expect(get("إجمالي المرتجعات")).toBe(-1.74);
    expect(get("صافي المبيعات")).toBe(9.86);
    expect(get("جو فوترة — غير مرسلة")).toBe(2);
  });
});

describe("reading the records", () => {
  it("retries a failing read and reports progress", async () => {
    let calls = 0;
    const seen: number[] = [];
    const out = await readAll(["a", "b"], async (id) => {
      if (id === "a" && calls++ < 2) throw new Error("flaky");
      return id.toUpperCase();
    }, { pauseMs: 1, onProgress: (d) => seen.push(d) });
    expect([...out.values()].sort()).toEqual(["A", "B"]);
    expect(seen).toEqual([1, 2]);
  });
  it("gives up after three tries", async () => {
    await expect(readAll(["a"], async () => Promise.reject(new Error("down")), { pauseMs: 1 })).rejects.toThrow("down");
  });
});

describe("refunds", () => {
  const line = (id: string, qty: number, refunded: number): TxnItem =>
    ({ id, product_id: "tea", product_name: "شاي", product_code: "P-002", quantity: qty, unit_price: 1.509, discount: 0, tax_rate: 16, tax_amount: 0.724 * qty, line_total: 1.509 * qty, refunded_quantity: refunded }) as TxnItem;
  it("after a partial refund offers only what is left", () => {
    const rows = refundRows([line("1", 2, 2), line("2", 3, 1)], true);
    expect(rows).toEqual([expect.objectContaining({ sold: 5, returned: 3, left: 2 })]);
  });
  it("takes quantities from lines after what they returned, and a full refund returns only the rest", () => {
    expect(partialRefundAmount([line("1", 2, 2), line("2", 3, 1)], new Map([["tea", 2]]))).toBe(4.466);
    expect(fullRefundAmount(11.165, [-3.35, 1])).toBe(6.815);
  });
  it.each([
    [false, new Map<string, number>(), 1, "أدخل كمية منتج واحد على الأقل"],
    [true, new Map<string, number>(), 0, "لا شيء متبقٍ للاسترجاع"],
    [false, new Map([["tea", 1]]), 2.2, null],
  ])("checks full=%s %j amount %s", (full, wanted, amount, message) => expect(refundCheck(full, wanted, amount)).toBe(message));
});

describe("batch receipts", () => {
  const product = (id: string, price: number): PosProduct => ({ id, name: id, price, price_gross: price * 1.16, tax_rate: 16 });
  const mode = { registered: true, grossPricing: true };
  it("gives each of three drafts one of the two default products", () => {
    let k = 0;
    const drafts = makeDrafts(3, [product("a", 1), product("b", 2)], mode, () => [0.1, 0.9, 0.4][k++]);
    expect(drafts.map((d) => d.lines[0].product.id)).toEqual(["a", "b", "a"]);
    expect(new Set(drafts.map((d) => d.id)).size).toBe(3);
    expect(makeDrafts(2, [], mode).every((d) => d.lines.length === 0)).toBe(true);
  });
  it("marks quantities, discounts and zero totals, and sends a changed price only", () => {
    const [d] = makeDrafts(1, [product("a", 1)], mode);
    expect(draftProblems({ ...d, lines: [{ ...d.lines[0], qty: 0 }] }, mode)).toEqual(["راجع: الكميات"]);
    expect(draftProblems({ ...d, lines: [{ ...d.lines[0], discount: 5 }] }, mode)).toEqual(["الخصم أكبر من البند"]);
    expect(draftProblems({ ...d, lines: [{ ...d.lines[0], price: 0 }] }, mode)).toEqual(["مجموع الإيصال صفر"]);
    expect(batchBody(d, "2026-12-01", "cash", mode).items[0]).toEqual({ product_id: "a", quantity: 1 });
    expect(batchBody({ ...d, lines: [{ ...d.lines[0], price: 2 }] }, "2026-12-01", "cash", mode).items[0].unit_price).toBe(2);
  });
  it("stops at a refused permission and skips the rest", async () => {
    const drafts = makeDrafts(3, [product("a", 1)], mode);
    const seen: Outcome["kind"][] = [];
    await runBatch(
      drafts,
      async (d) => (d === drafts[1] ? Promise.reject(403) : { receipt_number: "R", total: 1 }),
      (e) => ({ uncertain: false, forbidden: e === 403, message: "ممنوع" }),
      (_, o) => seen.push(o.kind),
    );
    expect(seen).toEqual(["ok", "failed", "skipped"]);
  });
});

describe("Amman time stamps", () => {
  it.each([
    ["2026-12-30T21:30:00Z", "31/12/2026", "00:30"],
    ["2026-12-31T08:05:00.123Z", "31/12/2026", "11:05"],
    ["2021-07-01T20:59:00Z", "01/07/2021", "23:59"],
    ["2021-12-01T21:59:00Z", "01/12/2021", "23:59"],
  ])("%s is %s %s", async (iso, date, time) => {
    const { ammanStamper } = await import("./txn-export");
    expect(ammanStamper()(iso)).toEqual({ date, time });
  });
});
