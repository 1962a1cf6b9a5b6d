import { ApiError } from "../api/errors";
import type { PosProduct } from "./cart";
import type { SaleBody } from "./sale";
import { changeOf, idleSale, restoreSale, savedOf, transition, type Cart, type SaleEvent, type SaleState } from "./sale-machine";

const juice: PosProduct = { id: "p1", name: "Juice", price: 1, price_gross: 1.16, tax_rate: 16 };
const cart: Cart = { lines: [{ product: juice, qty: 2, discount: null }], customer: null };
const other: Cart = { lines: [{ product: juice, qty: 5, discount: null }], customer: null };

const body = (over: Partial<SaleBody> = {}): SaleBody => ({
  id: "ignored",
  session_id: "s1",
  method: "cash",
  cash_received: 3,
  card_amount: 0,
  cliq_amount: 0,
  lines: [{ product_id: "p1", quantity: 2 }],
  ...over,
});
const frozen = { request: body({ id: "A" }), total: 2.32 };
const result = { id: "A", receipt_number: "R-1", jofotara: null };

const S = {
  idle: idleSale("A", cart),
  paying: { kind: "paying", saleId: "A", cart, refusal: null } as SaleState,
  sending: { kind: "sending", saleId: "A", cart, frozen } as SaleState,
  checking: { kind: "checking", saleId: "A", cart, frozen } as SaleState,
  uncertain: { kind: "uncertain", saleId: "A", cart, frozen, error: new ApiError(504), dialogOpen: false } as SaleState,
  recorded: { kind: "recorded", saleId: "A", cart, frozen, result, printing: false, printError: null } as SaleState,
  printed: { kind: "printed", saleId: "A", cart, frozen, result } as SaleState,
};

const reused = new ApiError(409, { code: "idempotency_key_reused" });
const stock = new ApiError(422, { fields: [{ path: "lines[0].quantity", message: "الكمية المتوفرة لا تكفي" }] });
const gone = new ApiError(0, { code: "network_error" });

// [name, from, event, expected kind, expected sale id, extra check]
const table: Array<[string, SaleState, SaleEvent, SaleState["kind"], string, ((s: SaleState) => void)?]> = [
  ["F9 opens payment", S.idle, { type: "open_pay" }, "paying", "A"],
  ["closing payment keeps the cart", S.paying, { type: "close_pay" }, "idle", "A", (s) => expect(s.cart).toBe(cart)],
  ["paying sends the body under the sale id", S.paying, { type: "submit", request: body(), total: 2.32 }, "sending", "A",
    (s) => expect(s.kind === "sending" && s.frozen.request.id).toBe("A")],
  ["a second press while sending is ignored", S.sending, { type: "submit", request: body({ method: "card" }), total: 2.32 }, "sending", "A",
    (s) => expect(s).toBe(S.sending)],
  ["success records the sale", S.sending, { type: "answer", saleId: "A", result }, "recorded", "A"],
  ["a late answer of another sale changes nothing", S.sending, { type: "answer", saleId: "Z", result }, "sending", "A"],
  ["an uncertain failure freezes the request", S.sending, { type: "failed", saleId: "A", error: gone, nextId: "B" }, "uncertain", "A",
    (s) => expect(s.kind === "uncertain" && s.frozen).toBe(frozen)],
  ["a definite refusal releases the id", S.sending, { type: "failed", saleId: "A", error: stock, nextId: "B" }, "paying", "B",
    (s) => expect(s.kind === "paying" && s.refusal).toBe(stock)],
  ["a reused id looks the sale up", S.sending, { type: "failed", saleId: "A", error: reused, nextId: "B" }, "checking", "A"],
  ["the looked-up sale is done", S.checking, { type: "looked_up", saleId: "A", result }, "recorded", "A"],
  ["no sale found stays uncertain, never a new id", S.checking, { type: "looked_up", saleId: "A", result: null }, "uncertain", "A"],
  ["a failed look-up stays uncertain", S.checking, { type: "looked_up", saleId: "A", result: null, error: gone }, "uncertain", "A",
    (s) => expect(s.kind === "uncertain" && s.error).toBe(gone)],
  ["retry in uncertain sends the frozen body, not the changed tender", S.uncertain,
    { type: "submit", request: body({ method: "card", cash_received: 0 }), total: 2.32 }, "sending", "A",
    (s) => expect(s.kind === "sending" && s.frozen).toBe(frozen)],
  ["the cart cannot change while uncertain", S.uncertain, { type: "edit", cart: other }, "uncertain", "A", (s) => expect(s.cart).toBe(cart)],
  ["the cart cannot change while sending", S.sending, { type: "edit", cart: other }, "sending", "A", (s) => expect(s.cart).toBe(cart)],
  ["the cart changes while idle", S.idle, { type: "edit", cart: other }, "idle", "A", (s) => expect(s.cart).toBe(other)],
  ["reopening payment in uncertain keeps the frozen body", S.uncertain, { type: "open_pay" }, "uncertain", "A",
    (s) => expect(s.kind === "uncertain" && s.dialogOpen && s.frozen).toBe(frozen)],
  ["discarding an uncertain sale starts a new id", S.uncertain, { type: "discard", nextId: "B" }, "idle", "B",
    (s) => expect(s.cart.lines).toEqual([])],
  ["discard does nothing to a sale being sent", S.sending, { type: "discard", nextId: "B" }, "sending", "A"],
  ["a print runs", S.recorded, { type: "print_started", saleId: "A" }, "recorded", "A", (s) => expect(s.kind === "recorded" && s.printing).toBe(true)],
  ["a print that worked", S.recorded, { type: "print_done", saleId: "A" }, "printed", "A"],
  ["a print that failed stays recorded and says so", S.recorded,
    { type: "print_failed", saleId: "A", failure: { message: "x", needsSetup: true } }, "recorded", "A",
    (s) => expect(s.kind === "recorded" && s.printError).toEqual({ message: "x", needsSetup: true })],
  ["a reprint after printing", S.printed, { type: "print_started", saleId: "A" }, "recorded", "A"],
  ["closing the done sale starts the next", S.printed, { type: "close", saleId: "A", nextId: "B" }, "idle", "B",
    (s) => expect(s.cart.lines).toEqual([])],
  ["a late auto-close of the previous sale leaves the next cart", idleSale("B", other), { type: "close", saleId: "A", nextId: "C" }, "idle", "B",
    (s) => expect(s.cart).toBe(other)],
  ["a late print result of the previous sale is ignored", idleSale("B", other), { type: "print_failed", saleId: "A", failure: { message: "x", needsSetup: false } }, "idle", "B"],
];

describe("sale state machine", () => {
  it.each(table)("%s", (_n, from, event, kind, saleId, check) => {
    const to = transition(from, event);
    expect(to.kind).toBe(kind);
    expect(to.saleId).toBe(saleId);
    check?.(to);
  });

  it("the change comes from the frozen tender", () => {
    expect(changeOf(frozen)).toBe(0.68);
  });
});

describe("saving and restoring a sale", () => {
  const roundTrip = (s: SaleState) => restoreSale(JSON.parse(JSON.stringify(savedOf(s))), [juice], "fresh");

  it("an uncertain sale comes back uncertain with its frozen request and id", () => {
    const back = roundTrip(S.uncertain)!;
    expect(back.kind).toBe("uncertain");
    expect(back.saleId).toBe("A");
    expect(back.kind === "uncertain" && back.frozen).toEqual(frozen);
  });

  it("a sale cut off while sending comes back uncertain (its answer never arrived)", () => {
    expect(roundTrip(S.sending)!.kind).toBe("uncertain");
  });

  it("an unsent cart keeps its lines, customer and id", () => {
    const back = roundTrip({ ...S.paying, cart: { ...cart, customer: { id: "c1", name: "أحمد" } } })!;
    expect(back).toMatchObject({ kind: "idle", saleId: "A", cart: { customer: { id: "c1", name: "أحمد" } } });
    expect(back.cart.lines[0]).toMatchObject({ qty: 2 });
  });

  it("nothing is kept once the sale is recorded", () => {
    expect(savedOf(S.recorded)).toBeNull();
    expect(savedOf(S.printed)).toBeNull();
  });

  it.each([
    ["a pending request under another id", { saleId: "A", lines: [{ id: "p1", qty: 1, discount: null }], customer: null, pending: { request: body({ id: "Z" }), total: 1 } }, "idle"],
    ["a request without lines", { saleId: "A", lines: [{ id: "p1", qty: 1, discount: null }], customer: null, pending: { request: body({ id: "A", lines: [] }), total: 1 } }, "idle"],
    ["unknown products and bad quantities", { saleId: "A", lines: [{ id: "gone", qty: 1 }, { id: "p1", qty: 0 }], customer: null }, null],
    ["a measured quantity below 1 is kept", { saleId: "A", lines: [{ id: "p1", qty: 0.25, discount: null }], customer: null }, "idle"],
    ["a pending request whose products are gone stays uncertain", { saleId: "A", lines: [{ id: "gone", qty: 1 }], customer: null, pending: { request: body({ id: "A" }), total: 1 } }, "uncertain"],
    ["not an object", "junk", null],
  ])("%s", (_n, raw, kind) => {
    const back = restoreSale(raw, [juice], "fresh");
    expect(back?.kind ?? null).toBe(kind);
  });
});
