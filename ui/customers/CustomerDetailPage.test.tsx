import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { QueryClientProvider } from "@tanstack/react-query";
import { MemoryRouter, Route, Routes } from "react-router";
import { fetchMock, json } from "../test/fetch-mock";
import { createQueryClient } from "../api/query-client";
import { CompanyProvider } from "../routes/company-context";
import type { CompanyEntry, Me } from "../routes/types";
import { agingSegments, customerTab } from "./customer-page";
import type { CustomerSummary } from "./CustomerDetailPage";

vi.mock("../auth/auth", () => ({
  auth: { accessToken: () => Promise.resolve("tok"), refresh: async () => true, signOut: async () => undefined },
}));

import { CustomerDetailPage } from "./CustomerDetailPage";

const C = "/v1/companies/c1/customers/k1";
const bucket = (key: string, label_ar: string, amount: number, count: number) => ({ key, label_ar, amount, count });

const OWING: CustomerSummary = {
  balance: 207,
  overdue_amount: 96,
  unapplied_credit: 0,
  total_sales: 232,
  received: 25,
  open_invoices_count: 2,
  aging: [bucket("current", "غير مستحقة بعد", 116, 1), bucket("days30", "1–30 يوماً", 0, 0), bucket("days60", "31–60 يوماً", 96, 1)],
  invoices: [{ id: "i1", invoice_reference: "INV-2026-0007", type: "standard", status: "overdue", issue_date: "2026-03-10", due_date: "2026-05-01", total: 116, remaining: 96 }],
  receipts: [],
  quotes: [],
  subscriptions: [{ id: "s1", name: "استضافة", invoice_id: "i1", start_date: "2026-03-10", end_date: "2026-04-10", status: "expired" }],
};
const AHEAD: CustomerSummary = { ...OWING, balance: -20, overdue_amount: 0, unapplied_credit: 20, total_sales: 0, received: 0, open_invoices_count: 0, aging: OWING.aging.map((b) => ({ ...b, amount: 0, count: 0 })), invoices: [] };

function mount(summary: CustomerSummary, at = "/c/c1/customers/k1") {
  fetchMock.on("GET", C, json({ id: "k1", name: "مؤسسة الفجر", phone: "0791234567" }));
  fetchMock.on("GET", C + "/summary", json(summary));
  fetchMock.on("GET", C + "/statement", json({ opening_balance: 0, total_debit: 0, total_credit: 0, closing_balance: summary.balance, entries: [] }));
  const entry: CompanyEntry = { id: "c1", name: "شركة", role: "owner", v2: { enabled: true, can_switch: false } };
  const me: Me = { user: { id: "u1", email: "a@b.jo" }, companies: [entry] };
  return render(
    <QueryClientProvider client={createQueryClient()}>
      <MemoryRouter initialEntries={[at]}>
        <Routes>
          <Route path="/c/:companyId/customers/:id" element={<CompanyProvider me={me} company={entry}><CustomerDetailPage /></CompanyProvider>} />
        </Routes>
      </MemoryRouter>
    </QueryClientProvider>,
  );
}

const cardText = async (name: string) => within(await screen.findByRole("region", { name })).getByText(/\d/).textContent;

it("cards and the aging bar show what is owed and how late, from the server's buckets", async () => {
  mount(OWING);
  expect(await cardText("الرصيد المستحق")).toContain("207.000");
  expect(await cardText("منه متأخر")).toContain("96.000");
  expect(await cardText("إجمالي المبيعات")).toContain("232.000");
  expect(await cardText("المقبوض")).toContain("25.000");
  const aging = screen.getByRole("region", { name: "أعمار الذمة" });
  const items = within(aging).getAllByRole("listitem").map((li) => li.textContent);
  expect(items).toEqual([expect.stringContaining("غير مستحقة بعد"), expect.stringContaining("31–60 يوماً")]);
  expect(items[1]).toContain("96.000");
  expect(within(aging).queryByText(/لا ذمم مفتوحة/)).toBeNull();
  expect(screen.getByRole("tab", { name: "كشف الحساب" })).toHaveAttribute("aria-selected", "true");
});

it("a customer owed money shows the credit balance and nothing open", async () => {
  mount(AHEAD);
  const aging = await screen.findByRole("region", { name: "أعمار الذمة" });
  expect(within(aging).getByText("لا ذمم مفتوحة — كل الفواتير مسددة.")).toBeInTheDocument();
  expect(within(aging).getByText(/رصيد دائن \/ دفعة مقدمة/).textContent).toContain("20.000");
  expect(await cardText("الرصيد المستحق")).toContain("0.000");
});

it("tab=open opens the invoices with what is left on each; another tab is one press away", async () => {
  const user = userEvent.setup();
  mount(OWING, "/c/c1/customers/k1?tab=open");
  const panel = await screen.findByRole("tabpanel", { name: "الفواتير" });
  const row = within(panel).getByRole("link", { name: "INV-2026-0007" }).closest("tr")!;
  expect(row.textContent).toContain("متأخرة");
  expect(row.textContent).toContain("96.000");
  await user.click(screen.getByRole("tab", { name: "سندات القبض" }));
  expect(within(screen.getByRole("tabpanel", { name: "سندات القبض" })).getByText("لا شيء بعد.")).toBeInTheDocument();
  await user.click(screen.getByRole("tab", { name: "الاشتراكات" }));
  const sub = within(screen.getByRole("tabpanel", { name: "الاشتراكات" })).getByRole("link", { name: "استضافة" });
  expect(sub).toHaveAttribute("href", "/c/c1/invoices/i1");
  expect(sub.closest("tr")!.textContent).toContain("منتهٍ");
});

describe("customer page rules", () => {
  it.each([
    ["", "statement"],
    ["tab=receipts", "receipts"],
    ["tab=open", "invoices"],
    ["open=1", "invoices"],
    ["tab=nonsense", "statement"],
  ])("address %s opens %s", (q, want) => expect(customerTab(new URLSearchParams(q))).toBe(want));

  it("segments keep the buckets holding something, sharing the open total", () => {
    expect(agingSegments(OWING.aging).map((s) => [s.key, Math.round(s.share)])).toEqual([["current", 55], ["days60", 45]]);
    expect(agingSegments(AHEAD.aging)).toEqual([]);
  });
});
