import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { QueryClientProvider } from "@tanstack/react-query";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { fetchMock, json } from "../test/fetch-mock";
import { createQueryClient } from "../api/query-client";
import { CompanyProvider } from "../routes/company-context";
import type { CompanyEntry, Me } from "../routes/types";
import { bindDraftsToUser, loadDraft } from "../auth/drafts";

vi.mock("../auth/auth", () => ({
  auth: { accessToken: () => Promise.resolve("tok"), refresh: async () => true, signOut: async () => undefined },
}));

import { InvoiceFormPage } from "./FormPages";

const C = "/v1/companies/c1/";
const SCREEN = {
  company: { is_sales_tax_registered: true, default_tax_rate: 16, use_warehouse_in_sales: false, jofotara_linked: false, company_incomplete: false },
  numbering: { invoice: { preview: "INV-2026-000001" } },
  products: { data: [{ id: "p1", name_ar: "قلم", code: "P1", price: 2, tax_rate: 16 }] },
  customers: { data: [{ id: "cu1", name: "الريان" }] },
  period_lock: { closed_through: null },
  print: { show_unit: false },
  warehouses: [],
};

function Where() {
  return <output data-testid="where">{useLocation().pathname}</output>;
}

function mount(path: string, permissions?: string[]) {
  const entry: CompanyEntry = { id: "c1", name: "شركة", role: "owner", permissions, v2: { enabled: true, can_switch: false } };
  const me: Me = { user: { id: "u1", email: "a@b.jo" }, companies: [entry] };
  bindDraftsToUser("u1");
  return render(
    <QueryClientProvider client={createQueryClient()}>
      <MemoryRouter initialEntries={[path]}>
        <Routes>
          <Route path="/c/:companyId/invoices/new" element={<CompanyProvider me={me} company={entry}><InvoiceFormPage /><Where /></CompanyProvider>} />
          <Route path="/c/:companyId/invoices/:id/edit" element={<CompanyProvider me={me} company={entry}><InvoiceFormPage /><Where /></CompanyProvider>} />
          <Route path="*" element={<Where />} />
        </Routes>
      </MemoryRouter>
    </QueryClientProvider>,
  );
}

async function typeLine(user: ReturnType<typeof userEvent.setup>, text: string, price: string) {
  await user.type(await screen.findByRole("combobox", { name: "وصف البند 1" }), text);
  await user.click(screen.getByRole("option", { name: /سطر يدوي/ }));
  await user.type(screen.getByRole("textbox", { name: "السعر البند 1" }), price);
}

let screenRecord: unknown = SCREEN;

describe("SalesDocumentForm", () => {
  beforeEach(() => {
    screenRecord = SCREEN;
    fetchMock.on("GET", C + "screens/invoice-form", () => json(screenRecord));
    fetchMock.on("GET", C + "treasury/balances", json({ data: [] }));
    fetchMock.on("GET", C + "products", json({ data: [] }));
  });

  it("blocks a credit sale without a customer and sends nothing", async () => {
    const user = userEvent.setup();
    mount("/c/c1/invoices/new");
    await typeLine(user, "خدمة", "5");
    await user.click(screen.getByRole("button", { name: "إصدار" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("اختر العميل — البيع الآجل يحتاج حساب عميل");
    expect(fetchMock.calls().filter((c) => c.method !== "GET")).toHaveLength(0);
  });

  it("a customer added from the picker is selected; without the right to add customers there is no button", async () => {
    const user = userEvent.setup();
    fetchMock.on("POST", C + "customers", (call) => json({ id: (call.body as { id: string }).id, name: "مؤسسة الفجر", payment_terms: 30 }, 201));
    const first = mount("/c/c1/invoices/new");
    await user.click(await screen.findByRole("button", { name: "عميل جديد" }));
    // Enter adds the customer and leaves the document unsaved.
    await user.type(screen.getByRole("textbox", { name: "الاسم" }), "مؤسسة الفجر{Enter}");
    await waitFor(() => expect(screen.getByRole("combobox", { name: "العميل" })).toHaveDisplayValue("مؤسسة الفجر"));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(fetchMock.calls().filter((c) => c.method !== "GET").map((c) => c.path)).toEqual([C + "customers"]);
    first.unmount();
    mount("/c/c1/invoices/new", ["invoices.create", "invoices.view"]);
    await screen.findByRole("combobox", { name: "العميل" });
    expect(screen.queryByRole("button", { name: "عميل جديد" })).toBeNull();
  });

  it("keeps a local draft, restores it on reopening and says so", async () => {
    const user = userEvent.setup();
    const first = mount("/c/c1/invoices/new");
    await typeLine(user, "تركيب", "12");
    await waitFor(() => expect(loadDraft<{ lines: Array<{ description: string }> }>("invoice", "c1")?.lines[0].description).toBe("تركيب"), { timeout: 2000 });
    first.unmount();
    mount("/c/c1/invoices/new");
    expect(await screen.findByText("استعدنا مسودتك المحفوظة على هذا الجهاز")).toBeInTheDocument();
    expect(screen.getByRole("combobox", { name: "وصف البند 1" })).toHaveValue("تركيب");
  });

  it("create answered, issue cut: the next press issues that draft with the same request id, never a second invoice", async () => {
    const user = userEvent.setup();
    let created: Record<string, unknown> | null = null;
    const issueIds: string[] = [];
    fetchMock.on("POST", C + "invoices", (call) => {
      created = call.body as Record<string, unknown>;
      return json({ id: created.id, status: "draft", version: 1 }, 201);
    });
    fetchMock.on("PATCH", /\/invoices\/[0-9a-f-]{36}$/, (call) => json({ id: created!.id, status: "draft", version: (call.body as { version: number }).version + 1 }));
    // After a failed issue the form reads the draft's version again.
    fetchMock.on("GET", /\/invoices\/[0-9a-f-]{36}$/, () => json({ id: created!.id, status: "draft", is_numbered_draft: true, version: 2 }));
    let issueAnswers = 0;
    fetchMock.on("POST", /\/invoices\/[0-9a-f-]{36}\/issue$/, (call) => {
      issueIds.push((call.body as { request_id: string }).request_id);
      issueAnswers++;
      return issueAnswers === 1 ? json({ detail_ar: "انتهت المهلة" }, 504) : json({ id: created!.id, status: "issued", invoice_reference: "INV-2026-000001" });
    });
    mount("/c/c1/invoices/new");
    await user.selectOptions(await screen.findByRole("combobox", { name: "العميل" }), "cu1");
    await typeLine(user, "تركيب", "12");
    await user.click(screen.getByRole("button", { name: "إصدار" }));
    expect(await screen.findByText("لم نتأكد إن كان الحفظ قد تم")).toBeInTheDocument();
    // Reopening now would take the user to the created draft.
    expect(loadDraft<{ createdId?: string }>("invoice", "c1")?.createdId).toBe(created!.id);

    await user.click(screen.getByRole("button", { name: "إصدار" }));
    await waitFor(() => expect(screen.getByTestId("where")).toHaveTextContent(`/c/c1/invoices/${created!.id}`));
    const posts = fetchMock.calls().filter((c) => c.method === "POST" && c.path === C + "invoices");
    expect(posts).toHaveLength(1);
    expect(issueIds).toHaveLength(2);
    expect(issueIds[1]).toBe(issueIds[0]);
    expect(loadDraft("invoice", "c1")).toBeNull();
  });

  it("a stored draft the server already holds reopens as that draft's editor", async () => {
    bindDraftsToUser("u1");
    localStorage.setItem("kestrim.draft.invoice.c1", JSON.stringify({ id: "11111111-1111-4111-8111-111111111111", createdId: "11111111-1111-4111-8111-111111111111", lines: [] }));
    fetchMock.on("GET", C + "invoices/11111111-1111-4111-8111-111111111111", json({ id: "11111111-1111-4111-8111-111111111111", status: "draft", can_edit: true, lines: [], version: 3 }));
    mount("/c/c1/invoices/new");
    await waitFor(() => expect(screen.getByTestId("where")).toHaveTextContent("/c/c1/invoices/11111111-1111-4111-8111-111111111111/edit"));
  });

  it("without invoices.create there is no issue button", async () => {
    mount("/c/c1/invoices/new", ["invoices.view"]);
    expect(await screen.findByRole("button", { name: "حفظ مسودة" })).toBeDisabled();
    expect(screen.queryByRole("button", { name: "إصدار" })).toBeNull();
  });

  it("a sale from a chosen warehouse with a service period and option sends them and opens the subscription once", async () => {
    const user = userEvent.setup();
    screenRecord = {
      ...SCREEN,
      company: { ...SCREEN.company, use_warehouse_in_sales: true },
      warehouses: [{ id: "w1", name: "الرئيسي", is_active: true, is_default: true }, { id: "w2", name: "الفرع", is_active: true }],
      products: { data: [
        { id: "p2", name_ar: "استضافة", code: "S1", price: 50, tax_rate: 16, type: "service",
          service_periods: [{ id: "per1", name: "سنوي", duration_months: 12, price: 120 }],
          options: [{ id: "o1", name: "الدعم", values: [{ id: "v1", value: "هاتفي", price_adjustment: 10 }] }] },
        { id: "p3", name_ar: "تمر", code: "G1", price: 7, tax_rate: 4, track_stock: true, stock_qty: 40 },
      ] },
    };
    fetchMock.on("GET", C + "stock-levels", (call) => json({ data: call.url.includes("w2") ? [{ product_id: "p3", quantity: 6 }] : [{ product_id: "p3", quantity: 34 }] }));
    let body: Record<string, unknown> | null = null;
    fetchMock.on("POST", C + "invoices", (call) => {
      body = call.body as Record<string, unknown>;
      return json({ id: body.id, status: "draft", version: 1 }, 201);
    });
    fetchMock.on("POST", /\/service-subscriptions$/, json({ data: [] }, 201));
    mount("/c/c1/invoices/new");
    await user.selectOptions(await screen.findByRole("combobox", { name: "العميل" }), "cu1");
    await user.selectOptions(screen.getByRole("combobox", { name: "المستودع" }), "w2");
    await user.click(screen.getByRole("combobox", { name: "وصف البند 1" }));
    // The picker shows the chosen warehouse's stock.
    expect(await screen.findByRole("option", { name: /تمر.*المتوفر 6/ })).toBeInTheDocument();
    await user.click(screen.getByRole("option", { name: /استضافة/ }));
    await user.selectOptions(screen.getByRole("combobox", { name: "فترة الاشتراك البند 1" }), "per1");
    await user.click(screen.getByRole("button", { name: /هاتفي/ }));
    expect(screen.getByRole("combobox", { name: "وصف البند 1" })).toHaveValue("استضافة - سنوي - (هاتفي)");
    await user.click(screen.getByRole("button", { name: "حفظ مسودة" }));
    await waitFor(() => expect(screen.getByTestId("where")).toHaveTextContent(/\/c\/c1\/invoices\/[0-9a-f-]{36}$/));
    expect(body!.warehouse_id).toBe("w2");
    expect((body!.lines as Array<Record<string, unknown>>)[0]).toMatchObject({ product_id: "p2", unit_price: 130, description: "استضافة - سنوي - (هاتفي)" });
    const subs = fetchMock.calls().filter((c) => c.method === "POST" && c.path.endsWith("/service-subscriptions"));
    expect(subs).toHaveLength(1);
    expect(subs[0].body).toEqual({ lines: [{ product_id: "p2", period_id: "per1" }] });
  });

  it("a draft reopened for edit keeps its warehouse when saved again", async () => {
    const user = userEvent.setup();
    const id = "22222222-2222-4222-8222-222222222222";
    screenRecord = {
      ...SCREEN,
      company: { ...SCREEN.company, use_warehouse_in_sales: true },
      warehouses: [{ id: "w1", name: "الرئيسي", is_active: true, is_default: true }, { id: "w2", name: "الفرع", is_active: true }],
    };
    fetchMock.on("GET", C + "stock-levels", json({ data: [] }));
    fetchMock.on("GET", C + "invoices/" + id, json({ id, status: "draft", can_edit: true, version: 4, customer_id: "cu1", customer_name: "الريان", payment_type: "credit", issue_date: "2026-03-10", due_date: "2026-04-09", warehouse_id: "w2", lines: [{ id: "l1", description: "تركيب", quantity: 1, unit_price: 5, tax_rate: 16 }] }));
    let patched: Record<string, unknown> | null = null;
    fetchMock.on("PATCH", C + "invoices/" + id, (call) => {
      patched = call.body as Record<string, unknown>;
      return json({ id, status: "draft", version: 5 });
    });
    mount(`/c/c1/invoices/${id}/edit`);
    expect(await screen.findByRole("combobox", { name: "المستودع" })).toHaveValue("w2");
    await user.click(screen.getByRole("button", { name: "حفظ مسودة" }));
    await waitFor(() => expect(patched).not.toBeNull());
    expect(patched!.warehouse_id).toBe("w2");
  });

  describe("a draft whose last e-invoicing attempt went unanswered", () => {
    const id = "33333333-3333-4333-8333-333333333333";
    const draft = { id, status: "draft", is_numbered_draft: true, invoice_reference: "INV-2026-000007", version: 2, customer_id: "cu1", customer_name: "الريان", payment_type: "credit", issue_date: "2026-03-10", due_date: "2026-04-09", lines: [{ id: "l1", description: "تركيب", quantity: 1, unit_price: 5, tax_rate: 16 }] };

    it("is not opened for edit and points to its page", async () => {
      fetchMock.on("GET", C + "invoices/" + id, json({ ...draft, can_edit: false, jofotara: { status: "not_submitted", unknown: true } }));
      mount(`/c/c1/invoices/${id}/edit`);
      expect(await screen.findByRole("heading", { name: "لا يمكن تعديل هذا المستند الآن" })).toBeInTheDocument();
      expect(screen.getByText(/لا يُعدَّل قبل أن تتأكد من وصوله بإعادة الإرسال المحمية/)).toBeInTheDocument();
      expect(screen.getByRole("link", { name: "افتح صفحة المستند لإعادة الإرسال المحمية" })).toHaveAttribute("href", `/c/c1/invoices/${id}`);
      expect(screen.queryByRole("button", { name: "حفظ مسودة" })).toBeNull();
    });

    it("refused by the server while the editor was open, says so with the link and stays", async () => {
      const user = userEvent.setup();
      fetchMock.on("GET", C + "invoices/" + id, json({ ...draft, can_edit: true, jofotara: { status: "not_submitted" } }));
      fetchMock.on("PATCH", C + "invoices/" + id, json({ code: "not_editable", reason: "jofotara_unknown", detail_ar: "انتهت آخر محاولة إرسال لهذا المستند دون رد من الفوترة الوطنية" }, 409));
      mount(`/c/c1/invoices/${id}/edit`);
      await user.click(await screen.findByRole("button", { name: "حفظ مسودة" }));
      expect(await screen.findByRole("link", { name: "افتح صفحة المستند لإعادة الإرسال المحمية" })).toHaveAttribute("href", `/c/c1/invoices/${id}`);
      expect(screen.getByTestId("where")).toHaveTextContent(`/c/c1/invoices/${id}/edit`);
    });
  });
});
