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

import { ReceiptEditPage } from "./ReceiptEditPage";

const C = "/v1/companies/c1/";
const R = "rrrrrrrr-rrrr-4rrr-8rrr-rrrrrrrrrrrr";
const A = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa";
const receipt = {
  id: R, receipt_number: "RV-7", customer_id: "cu1", customer_name: "الريان", invoice_id: A, amount: 20, payment_date: "2026-03-15",
  method: "cash", cash_account_id: "1110", reference: "TR-1", notes: null, status: "active",
};

function Where() {
  return <output data-testid="where">{useLocation().pathname}</output>;
}

function mount(record: Record<string, unknown> = receipt) {
  fetchMock.on("GET", C + "receipts/" + R, json(record));
  fetchMock.on("GET", C + "invoices/" + A, json({ id: A, invoice_reference: "INV-1", customer_id: "cu1", status: "partially_paid", total: 58, paid_amount: 20, credited_amount: 0 }));
  fetchMock.on("GET", C + "invoices", json({ data: [] }));
  fetchMock.on("GET", C + "treasury/balances", json({ data: [{ id: "1110", account_id: "1110", name: "الصندوق" }, { id: "1120", account_id: "1120", name: "البنك" }] }));
  fetchMock.on("GET", C + "period-lock", json({ locked: false, closed_through: null }));
  fetchMock.on("PATCH", C + "receipts/" + R, json(record));
  const entry: CompanyEntry = { id: "c1", name: "شركة", role: "owner", v2: { enabled: true, can_switch: false } };
  const me: Me = { user: { id: "u1", email: "a@b.jo" }, companies: [entry] };
  return render(
    <QueryClientProvider client={createQueryClient()}>
      <MemoryRouter initialEntries={[`/c/c1/receipts/${R}/edit`]}>
        <Routes>
          <Route path="/c/:companyId/receipts/:id/edit" element={<CompanyProvider me={me} company={entry}><ReceiptEditPage /></CompanyProvider>} />
          <Route path="*" element={<Where />} />
        </Routes>
      </MemoryRouter>
    </QueryClientProvider>,
  );
}

const patches = () => fetchMock.calls().filter((c) => c.method === "PATCH").map((c) => c.body);

describe("ReceiptEditPage", () => {
  it.each([
    ["amount and notes", async (user: ReturnType<typeof userEvent.setup>) => {
      const amount = screen.getByRole("textbox", { name: "المبلغ" });
      await user.clear(amount);
      await user.type(amount, "25");
      await user.type(screen.getByRole("textbox", { name: "ملاحظات" }), " تصحيح ");
    }, { amount: 25, notes: "تصحيح" }],
    ["an advance, reference cleared, another account", async (user: ReturnType<typeof userEvent.setup>) => {
      await user.selectOptions(screen.getByRole("combobox", { name: "الفاتورة" }), "");
      await user.clear(screen.getByRole("textbox", { name: "المرجع" }));
      await user.selectOptions(screen.getByRole("combobox", { name: "الصندوق أو الحساب" }), "1120");
    }, { invoice_id: null, reference_number: null, cash_account_id: "1120" }],
  ])("sends only the changed fields: %s", async (_name, change, body) => {
    const user = userEvent.setup();
    mount();
    expect(await screen.findByRole("option", { name: "INV-1" })).toBeInTheDocument();
    expect(screen.getByRole("textbox", { name: "المرجع" })).toHaveValue("TR-1");
    await change(user);
    await user.click(screen.getByRole("button", { name: "حفظ التعديل" }));
    await waitFor(() => expect(screen.getByTestId("where")).toHaveTextContent(`/c/c1/receipts/${R}`));
    expect(patches()).toEqual([body]);
  });

  it("sends nothing when nothing changed", async () => {
    const user = userEvent.setup();
    mount();
    await user.click(await screen.findByRole("button", { name: "حفظ التعديل" }));
    await waitFor(() => expect(screen.getByTestId("where")).toHaveTextContent(`/c/c1/receipts/${R}`));
    expect(patches()).toEqual([]);
  });

  it.each([{ status: "cancelled" }, { method: "cheque" }, { cheque_id: "ch1" }])("offers no form for a receipt %o", async (over) => {
    mount({ ...receipt, ...over });
    expect(await screen.findByText("لا يُعدَّل هذا السند")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "حفظ التعديل" })).toBeNull();
  });
});
