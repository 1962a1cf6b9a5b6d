import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { QueryClientProvider } from "@tanstack/react-query";
import { MemoryRouter, Route, Routes } from "react-router";
import { fetchMock, json } from "../test/fetch-mock";
import { createQueryClient } from "../api/query-client";
import { CompanyProvider } from "../routes/company-context";
import type { CompanyEntry, Me } from "../routes/types";

vi.mock("../auth/auth", () => ({
  auth: { accessToken: () => Promise.resolve("tok"), refresh: async () => true, signOut: async () => undefined },
}));
const printed = vi.hoisted(() => [] as unknown[]);
vi.mock("../printing/print-html", () => ({ printBuilt: async (doc: unknown) => void printed.push(doc) }));

import { ReceiptsList } from "./ReceiptsList";

it("a row's print button prints that voucher and stays on the list", async () => {
  const user = userEvent.setup();
  const row = { id: "r1", receipt_number: "RV-12", customer_id: "k1", customer_name: "الريان", amount: 40.5, payment_date: "2026-06-01", method: "bank_transfer", status: "active", reference: "TRX-9", notes: null };
  fetchMock.on("GET", "/v1/companies/c1/receipts", json({ data: [row], rows: [row], total: 1, page: 1, page_size: 20 }));
  const entry: CompanyEntry = { id: "c1", name: "شركة", role: "owner", v2: { enabled: true, can_switch: false } };
  const me: Me = { user: { id: "u1", email: "a@b.jo" }, companies: [entry] };
  render(
    <QueryClientProvider client={createQueryClient()}>
      <MemoryRouter initialEntries={["/c/c1/receipts"]}>
        <Routes>
          <Route path="/c/:companyId/receipts" element={<CompanyProvider me={me} company={entry}><ReceiptsList /></CompanyProvider>} />
          <Route path="*" element={<p>صفحة السند</p>} />
        </Routes>
      </MemoryRouter>
    </QueryClientProvider>,
  );
  const tr = (await screen.findByRole("link", { name: "RV-12" })).closest("tr")!;
  await user.click(within(tr).getByRole("button", { name: "طباعة" }));
  await vi.waitFor(() => expect(printed).toHaveLength(1));
  expect(printed[0]).toMatchObject({ type: "receipt", data: { reference: "RV-12", amount: 40.5, payment_method: "bank_transfer", customer: { name: "الريان" } } });
  expect(screen.queryByText("صفحة السند")).toBeNull();
});
