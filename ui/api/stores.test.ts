import { reshapeDashboard } from "./dashboard";
import { readPageSize, setPageSize } from "./page-size";
import { invalidationKeys, shouldRetryQuery } from "./query-client";
import { ApiError } from "./errors";

describe("query cache rules", () => {
  it.each([
    [0, new ApiError(500), true],
    [1, new ApiError(0), true],
    [2, new ApiError(503), false],
    [0, new ApiError(404), false],
    [0, new ApiError(429), false],
    [1, new Error("x"), true],
    [0, new ApiError(0, { code: "timeout" }), false],
  ])("after %i failures of %s retry: %s", (n, e, retry) => expect(shouldRetryQuery(n, e)).toBe(retry));

  it("a write invalidates its resources and the company's dashboard", () => {
    expect(invalidationKeys(["invoices", "me"], "c1")).toEqual([["invoices", "c1"], ["me"], ["dashboard", "c1"]]);
  });
});

describe("page-size preference", () => {
  it("is kept per user and falls back to 20", () => {
    expect(readPageSize("u1")).toBe(20);
    setPageSize("u1", 100);
    expect(readPageSize("u1")).toBe(100);
    expect(readPageSize(null)).toBe(20);
    localStorage.setItem("kestrim.pagesize.anon", "33");
    expect(readPageSize(undefined)).toBe(20);
  });
});

describe("dashboard answer", () => {
  it("reshapes the blocks and keeps the rest", () => {
    const out = reshapeDashboard({
      from: "2026-12-01",
      range: "14days",
      data: {
        cash: { total: 10 },
        receivables: { total: 5, overdue: 2 },
        aging: { current: 1, days30: 2, days60: 3, days90: 4, over90: 5 },
        top_debtors: [{ customer_id: "k1", name: "عميل", balance: 9, overdue: 1 }],
        low_stock: { count: 3, items: [{ id: "p1", name: "Tea", name_ar: "شاي", stock_qty: 1, min_qty: null }] },
        einvoicing: { approved: 4, submitted: 1, rejected: 2, not_submitted: 3 },
      },
    });
    expect(out).toMatchObject({
      range: "14days",
      period: { from: "2026-12-01" },
      cash: { total: 10 },
      aging: { not_due: 1, d1_30: 2, d31_plus: 12 },
      top_debtors: [{ id: "k1", name: "عميل", balance: 9, overdue: 1 }],
      low_stock: [{ id: "p1", name: "شاي", qty: 1, min: 0 }],
      low_stock_count: 3,
      einvoicing: { connected: true, accepted: 4, pending: 1, rejected: 2, not_sent: 3 },
    });
  });
});
