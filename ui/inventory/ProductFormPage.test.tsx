import { render, screen, waitFor, within } from "@testing-library/react";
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

import ProductFormPage, { productErrors } from "./ProductFormPage";

const C = "/v1/companies/c1/";
const ID = "8b0c0a1e-4b1d-4c3a-9a10-0000000000aa";

function renderAt(path: string) {
  const entry: CompanyEntry = { id: "c1", name: "شركة", role: "owner", v2: { enabled: true, can_switch: false } };
  const me: Me = { user: { id: "u1", email: "a@b.jo" }, companies: [entry] };
  return render(
    <QueryClientProvider client={createQueryClient()}>
      <MemoryRouter initialEntries={[path]}>
        <CompanyProvider me={me} company={entry}>
          <Routes>
            <Route path="/c/c1/products/:id" element={<ProductFormPage />} />
          </Routes>
        </CompanyProvider>
      </MemoryRouter>
    </QueryClientProvider>,
  );
}

describe("product form", () => {
  it.each([
    ["4006381333931", undefined],
    ["4006381333932", "رقم التحقق في باركود EAN-13 غير صحيح"],
    ["96385075", "رقم التحقق في باركود EAN-8 غير صحيح"],
    ["قلم", "الباركود بحروف وأرقام لاتينية فقط"],
    ["SKU-1", undefined],
  ])("barcode %s: %s", (barcode, error) => {
    const form = { name_ar: "قلم", name: "", code: "", barcode, category: "", unit: "", type: "product" as const, price: "1", tax_rate: "16", cost_price: "", track_stock: true, stock_qty: "" };
    expect(productErrors(form).barcode).toBe(error);
  });

  it("edits a product and keeps its cost, unit and type", async () => {
    fetchMock.on("GET", C + "inventory/products/" + ID, json({ id: ID, name: "Tea", name_ar: "شاي", code: "T-1", barcode: "", price: 2.5, tax_rate: 16, cost_price: 1.75, unit: "علبة", type: "product", track_stock: true, stock_qty: 12 }));
    let sent: Record<string, unknown> | null = null;
    fetchMock.on("PATCH", C + "products/" + ID, (call) => {
      sent = call.body as Record<string, unknown>;
      return json({ id: ID });
    });
    renderAt("/c/c1/products/" + ID);
    const price = await screen.findByDisplayValue("2.5");
    await userEvent.clear(price);
    await userEvent.type(price, "2.75");
    await userEvent.click(screen.getByRole("button", { name: "حفظ" }));
    await waitFor(() => expect(sent).not.toBeNull());
    expect(sent).toMatchObject({ price: 2.75, cost_price: 1.75, unit: "علبة", type: "product", track_stock: true, name_ar: "شاي" });
    expect(sent).not.toHaveProperty("stock_qty");
  });

  it("a service keeps its periods' ids, adds a period at 12 months and the product's price, and sends its options", async () => {
    const user = userEvent.setup();
    fetchMock.on(
      "GET",
      C + "inventory/products/" + ID,
      json({
        id: ID, name_ar: "استضافة", price: 100, tax_rate: 16, type: "service", track_stock: false,
        service_periods: [{ id: "p1", name: "شهري", duration_months: 1, price: 10 }],
        options: [{ id: "o1", name: "المساحة", values: [{ id: "v1", value: "10GB", price_adjustment: 0 }] }],
      }),
    );
    let sent: Record<string, unknown> | null = null;
    fetchMock.on("PATCH", C + "products/" + ID, (call) => {
      sent = call.body as Record<string, unknown>;
      return json({ id: ID });
    });
    renderAt("/c/c1/products/" + ID);
    expect(await screen.findByDisplayValue("شهري")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "إضافة فترة" }));
    const added = screen.getByRole("group", { name: "الفترة 2" });
    expect(within(added).getByLabelText("عدد الأشهر")).toHaveValue("12");
    expect(within(added).getByLabelText("سعر الفترة")).toHaveValue("100");
    // Saving with a nameless period or a 4-decimal adjustment sends nothing.
    await user.click(screen.getByRole("button", { name: "إضافة قيمة" }));
    const option = screen.getByRole("group", { name: "الخيار 1" });
    const values = within(option).getAllByLabelText("القيمة");
    await user.type(values[1], "50GB");
    await user.type(within(option).getAllByLabelText("فرق السعر")[1], ".0005");
    await user.click(screen.getByRole("button", { name: "حفظ" }));
    expect(screen.getByText("اكتب اسم الفترة")).toBeInTheDocument();
    expect(screen.getByText("السعر بثلاث منازل عشرية على الأكثر")).toBeInTheDocument();
    expect(sent).toBeNull();
    await user.type(within(added).getByLabelText("اسم الفترة"), "سنوي");
    const adjustment = within(option).getAllByLabelText("فرق السعر")[1];
    await user.clear(adjustment);
    await user.type(adjustment, "5.5");
    await user.click(screen.getByRole("button", { name: "حفظ" }));
    await waitFor(() => expect(sent).not.toBeNull());
    expect(sent!.service_periods).toEqual([
      { id: "p1", name: "شهري", duration_months: 1, price: 10, is_active: true },
      { name: "سنوي", duration_months: 12, price: 100, is_active: true },
    ]);
    expect(sent!.options).toEqual([
      { id: "o1", name: "المساحة", values: [{ id: "v1", value: "10GB", price_adjustment: 0 }, { value: "50GB", price_adjustment: 5.5 }] },
    ]);
  });
});
