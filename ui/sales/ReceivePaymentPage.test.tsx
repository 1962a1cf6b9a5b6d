import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { QueryClientProvider } from "@tanstack/react-query";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { fetchMock, json } from "../test/fetch-mock";
import { createQueryClient } from "../api/query-client";
import { CompanyProvider } from "../routes/company-context";
import type { CompanyEntry, Me } from "../routes/types";

vi.mock("../auth/auth", () => ({
  auth: { accessToken: () => Promise.resolve("tok"), refresh: async () => true, signOut: async () => undefined },
}));

import { ReceivePaymentPage } from "./ReceivePaymentPage";

const C = "/v1/companies/c1/";
const A = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa";
const B = "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb";
const open = (id: string, ref: string, due: string, total: number) => ({ id, invoice_reference: ref, status: "issued", customer_id: "cu1", customer_name: "الريان", due_date: due, issue_date: "2026-01-01", total, paid_amount: 0, credited_amount: 0 });

function Where() {
  return <output data-testid="where">{useLocation().pathname}</output>;
}

function mount(at = `/c/c1/receipts/new?invoice=${B}`) {
  const entry: CompanyEntry = { id: "c1", name: "شركة", role: "owner", v2: { enabled: true, can_switch: false } };
  const me: Me = { user: { id: "u1", email: "a@b.jo" }, companies: [entry] };
  return render(
    <QueryClientProvider client={createQueryClient()}>
      <MemoryRouter initialEntries={[at]}>
        <Routes>
          <Route path="/c/:companyId/receipts/new" element={<CompanyProvider me={me} company={entry}><ReceivePaymentPage /><Where /></CompanyProvider>} />
          <Route path="*" element={<Where />} />
        </Routes>
      </MemoryRouter>
    </QueryClientProvider>,
  );
}

describe("ReceivePaymentPage", () => {
  it("oldest first; a retry after the second of three parts failed records parts 2 and 3, each once", async () => {
    const user = userEvent.setup();
    fetchMock.on("GET", C + "invoices/" + B, json(open(B, "INV-2", "2026-03-01", 40)));
    fetchMock.on("GET", C + "invoices", json({ data: [open(B, "INV-2", "2026-03-01", 40), open(A, "INV-1", "2026-02-01", 25)] }));
    fetchMock.on("GET", C + "treasury/balances", json({ data: [{ id: "1110", account_id: "1110", code: "1110", name: "الصندوق", kind: "cash" }] }));
    fetchMock.on("GET", C + "period-lock", json({ locked: false, closed_through: null }));
    const recorded = new Map<string, number>();
    let calls = 0;
    fetchMock.on("POST", C + "receipts", (call) => {
      calls++;
      const b = call.body as { id: string; amount: number };
      if (calls === 2) return json({ detail_ar: "انتهت المهلة" }, 504);
      recorded.set(b.id, (recorded.get(b.id) ?? 0) + 1);
      return json({ id: b.id, status: "active" }, 201);
    });
    mount();
    expect(await screen.findByText(/الأقدم أولاً/)).toBeInTheDocument();
    const amount = screen.getByRole("textbox", { name: "المبلغ" });
    await user.clear(amount);
    await user.type(amount, "70");
    await user.selectOptions(screen.getByRole("combobox", { name: "الصندوق أو الحساب" }), "1110");
    expect(screen.getByText(/الباقي 5.000 دفعة مقدّمة/)).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "تسجيل سند القبض" }));
    expect(await screen.findByText(/سُجّل 1 من 3 سندات/)).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "تسجيل سند القبض" }));
    await waitFor(() => expect(screen.getByTestId("where")).toHaveTextContent(`/c/c1/invoices/${B}`));
    const bodies = fetchMock.calls().filter((c) => c.method === "POST").map((c) => c.body as { id: string; invoice_id: string | null; amount: number });
    // Sent: part 1 (INV-1, 25), part 2 (cut), then part 2 again and part 3 (the advance).
    expect(bodies.map((b) => [b.invoice_id, b.amount])).toEqual([[A, 25], [B, 40], [B, 40], [null, 5]]);
    expect(bodies[1].id).toBe(bodies[2].id);
    expect([...recorded.values()]).toEqual([1, 1, 1]);
  });

  it("a customer added from the picker is the one paying", async () => {
    const user = userEvent.setup();
    const made: Array<{ id: string; name: string }> = [];
    fetchMock.on("GET", C + "customers", () => json({ data: made }));
    fetchMock.on("POST", C + "customers", (call) => {
      made.push({ id: (call.body as { id: string }).id, name: "مؤسسة الفجر" });
      return json(made[0], 201);
    });
    fetchMock.on("GET", C + "invoices", json({ data: [] }));
    fetchMock.on("GET", C + "treasury/balances", json({ data: [] }));
    fetchMock.on("GET", C + "period-lock", json({ locked: false, closed_through: null }));
    mount("/c/c1/receipts/new");
    await user.click(await screen.findByRole("button", { name: "عميل جديد" }));
    await user.type(screen.getByRole("textbox", { name: "الاسم" }), "مؤسسة الفجر{Enter}");
    await waitFor(() => expect(screen.getByRole("combobox", { name: "العميل" })).toHaveDisplayValue("مؤسسة الفجر"));
  });
});
