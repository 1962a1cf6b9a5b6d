import { describe, expect, it } from "vitest";
import { roleCan } from "../routes/roles";
import { firstSteps, rangeOf, visibleCards } from "./dashboard-cards";

describe("dashboard cards by role", () => {
  it.each<[string, string[]]>([
    ["owner", ["sales", "till", "cash", "receivables", "top_debtors", "low_stock", "einvoicing"]],
    ["accountant", ["sales", "till", "cash", "receivables", "top_debtors", "low_stock", "einvoicing"]],
    ["cashier", ["sales", "till"]],
    ["sales", ["sales", "till", "receivables", "top_debtors", "einvoicing"]],
    ["storekeeper", ["low_stock"]],
    ["viewer", ["sales", "receivables", "top_debtors", "einvoicing"]],
    ["custom", []],
  ])("%s sees %j", (role, cards) => {
    expect(visibleCards((p) => roleCan(role, p))).toEqual(cards);
  });
});

describe("first steps", () => {
  it("follow the server's setup counts when given", () => {
    expect(firstSteps({ setup: { products: 0, pos_sessions: 0, invoices: 0 }, cash: { total: 5 } })).toEqual({ products: true, till: true, invoice: true });
    expect(firstSteps({ setup: { products: 3, pos_sessions: 0, invoices: 0 } })).toBeNull();
  });

  it("otherwise show only for a company with no figure and no list", () => {
    expect(firstSteps({ cash: { total: 0 }, receivables: { total: 0 }, top_debtors: [], low_stock: [], einvoicing: { accepted: 0 } })).not.toBeNull();
    expect(firstSteps({ cash: { total: 0.001 } })).toBeNull();
    expect(firstSteps({ low_stock: [{ id: "p" }] })).toBeNull();
  });

  it("reads an unknown range as the default", () => {
    expect([rangeOf("7days"), rangeOf("x"), rangeOf(null)]).toEqual(["7days", "14days", "14days"]);
  });
});
