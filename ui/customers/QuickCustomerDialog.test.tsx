import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { QueryClientProvider } from "@tanstack/react-query";
import { MemoryRouter } from "react-router";
import { fetchMock, json } from "../test/fetch-mock";
import { createQueryClient } from "../api/query-client";
import { CompanyProvider } from "../routes/company-context";
import type { CompanyEntry, Me } from "../routes/types";
import { PHONE_AR, TAX_NUMBER_AR } from "./customer-rules";

vi.mock("../auth/auth", () => ({
  auth: { accessToken: () => Promise.resolve("tok"), refresh: async () => true, signOut: async () => undefined },
}));

import { QuickCustomerDialog } from "./QuickCustomerDialog";

function mount(onAdded: (c: { id: string; name: string }) => void) {
  const entry: CompanyEntry = { id: "c1", name: "شركة", role: "owner", v2: { enabled: true, can_switch: false } };
  const me: Me = { user: { id: "u1", email: "a@b.jo" }, companies: [entry] };
  return render(
    <QueryClientProvider client={createQueryClient()}>
      <MemoryRouter>
        <CompanyProvider me={me} company={entry}>
          <QuickCustomerDialog onClose={() => undefined} onAdded={onAdded} />
        </CompanyProvider>
      </MemoryRouter>
    </QueryClientProvider>,
  );
}

it("checks as the customer form does, sends only the filled fields and retries under the same id", async () => {
  const user = userEvent.setup();
  const sent: Array<Record<string, unknown>> = [];
  let fail = true;
  fetchMock.on("POST", "/v1/companies/c1/customers", (call) => {
    sent.push(call.body as Record<string, unknown>);
    if (fail) {
      fail = false;
      return json({ title: "Unavailable", status: 503, detail_ar: "الخادم مشغول" }, 503);
    }
    return json({ id: (call.body as { id: string }).id, name: "الريان", payment_terms: 30 }, 201);
  });
  const added = vi.fn();
  mount(added);
  await user.click(screen.getByRole("radio", { name: "شركة" }));
  await user.type(screen.getByRole("textbox", { name: "الرقم الضريبي" }), "12a");
  await user.type(screen.getByRole("textbox", { name: "الهاتف" }), "123");
  await user.click(screen.getByRole("button", { name: "إضافة" }));
  expect(screen.getByText("اكتب اسم الشركة")).toBeInTheDocument();
  expect(screen.getByText(TAX_NUMBER_AR)).toBeInTheDocument();
  expect(screen.getByText(PHONE_AR)).toBeInTheDocument();
  expect(sent).toEqual([]);

  await user.type(screen.getByRole("textbox", { name: "الاسم" }), " الريان ");
  await user.clear(screen.getByRole("textbox", { name: "الرقم الضريبي" }));
  await user.type(screen.getByRole("textbox", { name: "الرقم الضريبي" }), "١٢٣٤٥٦");
  await user.clear(screen.getByRole("textbox", { name: "الهاتف" }));
  await user.click(screen.getByRole("button", { name: "إضافة" }));
  await waitFor(() => expect(sent).toHaveLength(1));
  expect(added).not.toHaveBeenCalled();
  await user.click(screen.getByRole("button", { name: "إضافة" }));
  await waitFor(() => expect(added).toHaveBeenCalled());
  expect(sent[0]).toEqual({ id: expect.any(String), name: "الريان", is_company: true, tax_number: "123456" });
  expect(sent[1]!.id).toBe(sent[0]!.id);
  expect(added.mock.calls[0]![0]).toMatchObject({ id: sent[0]!.id, name: "الريان" });
});
