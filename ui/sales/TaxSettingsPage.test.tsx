import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { QueryClientProvider } from "@tanstack/react-query";
import { MemoryRouter, Route, Routes } from "react-router";
import { fetchMock, json } from "../test/fetch-mock";
import { createQueryClient } from "../api/query-client";
import { onNotice, type Notice } from "../boot/notices";
import { CompanyProvider } from "../routes/company-context";
import type { CompanyEntry, Me } from "../routes/types";

vi.mock("../auth/auth", () => ({
  auth: { accessToken: () => Promise.resolve("tok"), refresh: async () => true, signOut: async () => undefined },
}));

import { TaxSettingsPage } from "./TaxSettingsPage";

const PATH = "/v1/companies/c1/settings/tax";
const stored = {
  is_sales_tax_registered: true,
  input_vat_recoverable: true,
  default_tax_rate: 8,
  vat_period_group: "odd",
  allow_negative_stock: false,
  use_warehouse_in_sales: false,
  block_negative_balance: false,
  exchange_rate_mode: "manual",
  tax_number: "012345678",
  fiscal_year_start_month: 4,
};

let notices: Notice[] = [];
let stop: () => void = () => undefined;
beforeEach(() => {
  notices = [];
  stop = onNotice((n) => notices.push(n));
});
afterEach(() => stop());

function mount(settings: Record<string, unknown>, role = "owner") {
  fetchMock.on("GET", PATH, json(settings));
  const entry: CompanyEntry = { id: "c1", name: "شركة", role, v2: { enabled: true, can_switch: false } };
  const me: Me = { user: { id: "u1", email: "a@b.jo" }, companies: [entry] };
  render(
    <QueryClientProvider client={createQueryClient()}>
      <MemoryRouter initialEntries={["/c/c1/settings/tax"]}>
        <Routes>
          <Route path="/c/:companyId/settings/tax" element={<CompanyProvider me={me} company={entry}><TaxSettingsPage /></CompanyProvider>} />
        </Routes>
      </MemoryRouter>
    </QueryClientProvider>,
  );
}

const registration = () => screen.findByRole("checkbox", { name: /مسجّلة في الضريبة العامة/ });
const rate = () => screen.getByRole("combobox", { name: "نسبة الضريبة الافتراضية" }) as HTMLSelectElement;

describe("TaxSettingsPage", () => {
  it("registration off sets the rate to 0 and locks it; on brings back the earlier rate; the save sends both and says so", async () => {
    const user = userEvent.setup();
    mount(stored);
    await user.click(await registration());
    expect(rate().value).toBe("0");
    expect(rate()).toBeDisabled();
    expect(screen.getByText("يؤثر على الفواتير الجديدة فقط. الفواتير الصادرة تبقى كما هي.")).toBeInTheDocument();
    await user.click(await registration());
    expect(rate().value).toBe("8");
    expect(rate()).toBeEnabled();
    await user.click(await registration());
    fetchMock.on("PATCH", PATH, (call) => json({ ...stored, ...(call.body as object) }));
    await user.click(screen.getByRole("button", { name: "حفظ إعدادات الضريبة" }));
    await waitFor(() => expect(notices.map((n) => n.text)).toContain("حُفظت إعدادات الضريبة"));
    const sent = fetchMock.calls().find((c) => c.method === "PATCH")!.body as Record<string, unknown>;
    expect(sent).toMatchObject({ is_sales_tax_registered: false, default_tax_rate: 0 });
    expect(sent).not.toHaveProperty("tax_number");
    expect(sent).not.toHaveProperty("fiscal_year_start_month");
  });

  it("a company registered again from a rate of 0 gets 16; tax number and fiscal start are shown, not edited", async () => {
    const user = userEvent.setup();
    mount({ ...stored, is_sales_tax_registered: false, default_tax_rate: 0 });
    await user.click(await registration());
    expect(rate().value).toBe("16");
    expect(screen.getByText("012345678")).toBeInTheDocument();
    expect(screen.getByText("نيسان")).toBeInTheDocument();
    expect(screen.queryByRole("textbox")).toBeNull();
  });

  it("without the settings permission everything is read only", async () => {
    mount(stored, "viewer");
    expect(await registration()).toBeDisabled();
    expect(screen.getByRole("checkbox", { name: "استخدام المستودعات في المبيعات" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "حفظ إعدادات الضريبة" })).toBeDisabled();
  });
});
