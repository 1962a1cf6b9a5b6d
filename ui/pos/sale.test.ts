import { describe, expect, it } from "vitest";
import { saleBody } from "./sale";
import { pricingMode } from "./cart";
import { createReceiptQueue } from "./receipt-queue";

describe("saleBody", () => {
  it("sends ids, quantities and discounts, marking inclusive discounts", () => {
    const mode = pricingMode({ gross_pricing: true });
    const body = saleBody({
      saleId: "s",
      sessionId: "sess",
      tender: { method: "cash", cash: 20, card: 5, cliq: 0 },
      customer: null,
      mode,
      lines: [
        { product: { id: "a", name: "a", price: 1, price_gross: 1.16, tax_rate: 16 }, qty: 2, discount: 0.1 },
        { product: { id: "b", name: "b", price: 1, tax_rate: 16 }, qty: 1, discount: null },
      ],
    });
    expect(body).toEqual({
      id: "s",
      session_id: "sess",
      method: "cash",
      cash_received: 20,
      card_amount: 0,
      cliq_amount: 0,
      lines: [
        { product_id: "a", quantity: 2, discount: 0.1, discount_includes_tax: true },
        { product_id: "b", quantity: 1 },
      ],
    });
  });
});

describe("createReceiptQueue", () => {
  it("joins a request for the same sale and queues another sale's", async () => {
    const printed: string[] = [];
    let release!: () => void;
    const first = new Promise<void>((r) => (release = r));
    const queue = createReceiptQueue(async (id) => {
      if (id === "A") await first;
      printed.push(id);
    });
    const a1 = queue.request("A");
    const a2 = queue.request("A");
    const b = queue.request("B");
    expect(a2).toBe(a1);
    release();
    await Promise.all([a1, b]);
    expect(printed).toEqual(["A", "B"]);
  });

  it("keeps going after a failed print", async () => {
    const queue = createReceiptQueue(async (id) => {
      if (id === "A") throw new Error("paper out");
    });
    const a = queue.request("A");
    const b = queue.request("B");
    await expect(a).rejects.toThrow("paper out");
    await expect(b).resolves.toBeUndefined();
    expect(queue.busy).toBe(false);
  });
});
