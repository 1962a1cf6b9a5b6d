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

import { BanksPage } from "./BanksPage";

const C = "/v1/companies/c1/";
const accounts = [
  { id: "1110", account_id: "1110", code: "1110", name: "الصندوق", kind: "cash", is_active: true, is_default: true, balance: 5, registered: true },
  { id: "1120", account_id: "1120", code: "1120", name: "البنوك", kind: "bank", is_active: true, is_default: true, balance: 100, registered: true },
];

function mount() {
  const entry: CompanyEntry = { id: "c1", name: "شركة", role: "owner", v2: { enabled: true, can_switch: false } };
  const me: Me = { user: { id: "u1", email: "a@b.jo" }, companies: [entry] };
  return render(
    <QueryClientProvider client={createQueryClient()}>
      <MemoryRouter initialEntries={["/c/c1/banks"]}>
        <Routes>
          <Route path="/c/:companyId/banks" element={<CompanyProvider me={me} company={entry}><BanksPage /></CompanyProvider>} />
        </Routes>
      </MemoryRouter>
    </QueryClientProvider>,
  );
}

async function fillTransfer(user: ReturnType<typeof userEvent.setup>) {
  await screen.findByRole("region", { name: "الصندوق" });
  await user.selectOptions(screen.getByRole("combobox", { name: "من حساب" }), "1110");
  await user.selectOptions(screen.getByRole("combobox", { name: "إلى حساب" }), "1120");
  await user.type(screen.getByRole("textbox", { name: "مبلغ التحويل" }), "5");
  await user.type(screen.getByRole("textbox", { name: "عمولة البنك (د.أ)" }), "0.5");
  await user.type(screen.getByRole("textbox", { name: "البيان" }), "إيداع نقدي");
}

describe("BanksPage transfer", () => {
  const refusal = () => json({ code: "confirm_negative", detail_ar: "سيصبح رصيد «الصندوق» سالباً (−0.500 د.أ) بعد هذه العملية." }, 409);

  it("a transfer taking the source below zero is sent again, the same body confirmed, after the user agrees", async () => {
    const user = userEvent.setup();
    fetchMock.on("GET", C + "treasury/balances", json({ data: accounts, available: 105 }));
    fetchMock.on("GET", C + "treasury-transfers", json({ data: [] }));
    const bodies: Array<Record<string, unknown>> = [];
    fetchMock.on("POST", C + "treasury/transfers", (call) => {
      const b = call.body as Record<string, unknown>;
      bodies.push(b);
      return b.confirm_negative ? json({ id: b.id, reference: "TRF-7", status: "posted" }, 201) : refusal();
    });
    mount();
    await fillTransfer(user);
    expect(screen.getByText("أكبر من رصيد الحساب المحوَّل منه — سنطلب تأكيدك عند التسجيل")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "تحويل" }));
    const ask = await screen.findByRole("alertdialog", { name: "سيصبح الرصيد سالباً" });
    expect(ask).toHaveTextContent("سيصبح رصيد «الصندوق» سالباً");
    await user.click(screen.getByRole("button", { name: "نعم، سجّلها" }));
    await waitFor(() => expect(bodies).toHaveLength(2));
    const [first, second] = bodies;
    expect(first).toEqual({ id: first.id, date: first.date, from_account_id: "1110", to_account_id: "1120", amount: 5, fee: 0.5, notes: "إيداع نقدي" });
    expect(second).toEqual({ ...first, confirm_negative: true });
    await waitFor(() => expect(screen.queryByRole("alertdialog")).not.toBeInTheDocument());
  });

  it("declining resets the request: the next press is a new transfer", async () => {
    const user = userEvent.setup();
    fetchMock.on("GET", C + "treasury/balances", json({ data: accounts, available: 105 }));
    fetchMock.on("GET", C + "treasury-transfers", json({ data: [] }));
    const ids: unknown[] = [];
    fetchMock.on("POST", C + "treasury/transfers", (call) => {
      ids.push((call.body as Record<string, unknown>).id);
      return refusal();
    });
    mount();
    await fillTransfer(user);
    await user.click(screen.getByRole("button", { name: "تحويل" }));
    await screen.findByRole("alertdialog");
    await user.click(screen.getByRole("button", { name: "رجوع" }));
    expect(screen.queryByRole("alertdialog")).not.toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "تحويل" }));
    await screen.findByRole("alertdialog");
    expect(ids).toHaveLength(2);
    expect(ids[1]).not.toBe(ids[0]);
  });
});
