import { render, screen, waitFor } from "@testing-library/react";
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

import { CustomerFormPage } from "./CustomerFormPage";

const C = "/v1/companies/c1/";

function mount() {
  const entry: CompanyEntry = { id: "c1", name: "شركة", role: "owner", v2: { enabled: true, can_switch: false } };
  const me: Me = { user: { id: "u1", email: "a@b.jo" }, companies: [entry] };
  return render(
    <QueryClientProvider client={createQueryClient()}>
      <MemoryRouter initialEntries={["/c/c1/customers/new"]}>
        <Routes>
          <Route path="/c/:companyId/customers/new" element={<CompanyProvider me={me} company={entry}><CustomerFormPage /></CompanyProvider>} />
          <Route path="*" element={<p>بعد الحفظ</p>} />
        </Routes>
      </MemoryRouter>
    </QueryClientProvider>,
  );
}

it("a new customer: a contact's bad e-mail blocks; the saved body carries the filled contact and the opening balance", async () => {
  const user = userEvent.setup();
  let sent: Record<string, unknown> | null = null;
  fetchMock.on("POST", C + "customers", (call) => {
    sent = call.body as Record<string, unknown>;
    return json({ id: sent.id, name: sent.name }, 201);
  });
  mount();
  await user.type(screen.getByRole("textbox", { name: "الاسم" }), "الريان");
  await user.type(screen.getByRole("textbox", { name: "الرصيد الافتتاحي (د.أ)" }), "120.5");
  await user.click(screen.getByRole("button", { name: "إضافة جهة اتصال" }));
  await user.click(screen.getByRole("button", { name: "إضافة جهة اتصال" }));
  await user.type(screen.getByRole("textbox", { name: "الاسم 1" }), "ليلى");
  await user.type(screen.getByRole("textbox", { name: "البريد الإلكتروني 1" }), "ليلى@");
  await user.click(screen.getByRole("button", { name: "حفظ" }));
  expect(await screen.findByText("بريد غير صحيح")).toBeInTheDocument();
  expect(sent).toBeNull();
  await user.clear(screen.getByRole("textbox", { name: "البريد الإلكتروني 1" }));
  await user.click(screen.getByRole("button", { name: "حفظ" }));
  await waitFor(() => expect(sent).not.toBeNull());
  expect(sent).toMatchObject({ name: "الريان", opening_balance: 120.5, credit_limit: 0, payment_terms: 30, email: null, contacts: [{ name: "ليلى", role: null, phone: null, email: null }] });
});
