import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { QueryClientProvider } from "@tanstack/react-query";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { fetchMock, json } from "../test/fetch-mock";
import { createQueryClient } from "../api/query-client";
import { CompanyProvider } from "../routes/company-context";
import type { CompanyEntry, Me } from "../routes/types";
import { bindDraftsToUser } from "../auth/drafts";

vi.mock("../auth/auth", () => ({
  auth: { accessToken: () => Promise.resolve("tok"), refresh: async () => true, signOut: async () => undefined },
}));

import { CreditNoteFormPage, InvoiceFormPage } from "../sales/FormPages";

const C = "/v1/companies/c1/";
const DOC = "22222222-2222-4222-8222-222222222222";
const SCREEN = {
  company: { is_sales_tax_registered: true, default_tax_rate: 16, use_warehouse_in_sales: false, jofotara_linked: true, company_incomplete: false },
  numbering: { invoice: { preview: "INV-2026-000001" } },
  products: { data: [] },
  customers: { data: [{ id: "cu1", name: "الريان" }] },
  period_lock: { closed_through: null },
  print: { show_unit: false },
  warehouses: [],
};
const LINE = { id: "l1", description: "صيانة", quantity: 2, unit_price: 5, tax_rate: 16 };

function Where() {
  return <output data-testid="where">{useLocation().pathname}</output>;
}

function mount(path: string) {
  const entry: CompanyEntry = { id: "c1", name: "شركة", role: "owner", v2: { enabled: true, can_switch: false } };
  const me: Me = { user: { id: "u1", email: "a@b.jo" }, companies: [entry] };
  bindDraftsToUser("u1");
  const page = (el: React.ReactNode) => (
    <CompanyProvider me={me} company={entry}>
      {el}
      <Where />
    </CompanyProvider>
  );
  return render(
    <QueryClientProvider client={createQueryClient()}>
      <MemoryRouter initialEntries={[path]}>
        <Routes>
          <Route path="/c/:companyId/invoices/new" element={page(<InvoiceFormPage />)} />
          <Route path="/c/:companyId/invoices/:id/edit" element={page(<InvoiceFormPage />)} />
          <Route path="/c/:companyId/invoices/:id/credit-note" element={page(<CreditNoteFormPage />)} />
          <Route path="*" element={<Where />} />
        </Routes>
      </MemoryRouter>
    </QueryClientProvider>,
  );
}

async function fillCreditSale(user: ReturnType<typeof userEvent.setup>, price: string) {
  await user.selectOptions(await screen.findByRole("combobox", { name: "العميل" }), "cu1");
  await user.type(screen.getByRole("combobox", { name: "وصف البند 1" }), "صيانة");
  await user.click(screen.getByRole("option", { name: /سطر يدوي/ }));
  await user.type(screen.getByRole("textbox", { name: "السعر البند 1" }), price);
}

const writes = () => fetchMock.calls().filter((c) => c.method !== "GET");

describe("document editor of a linked company", () => {
  beforeEach(() => {
    fetchMock.on("GET", C + "screens/invoice-form", json(SCREEN));
    fetchMock.on("GET", C + "treasury/balances", json({ data: [] }));
    fetchMock.on("GET", C + "products", json({ data: [] }));
  });

  it("asks before numbering and sending, then saves a draft and issues it through the submission", async () => {
    const user = userEvent.setup();
    let id = "";
    fetchMock.on("POST", C + "invoices", (call) => {
      id = (call.body as { id: string }).id;
      return json({ id, status: "draft", version: 1 }, 201);
    });
    fetchMock.on("POST", /\/invoices\/[0-9a-f-]{36}\/issue$/, () => json({ id, status: "issued", invoice_reference: "INV-2026-000001", jofotara: { status: "approved" } }));
    mount("/c/c1/invoices/new");
    await fillCreditSale(user, "5");
    await user.click(screen.getByRole("button", { name: "إصدار وإرسال" }));
    const dialog = await screen.findByRole("dialog", { name: "إصدار وإرسال للفوترة الوطنية" });
    expect(dialog).toHaveTextContent("سيُرقَّم المستند ويُرسل للفوترة الوطنية ولا يمكن تعديله بعد القبول");
    expect(writes()).toHaveLength(0);
    await user.click(within(dialog).getByRole("button", { name: "إصدار وإرسال" }));
    await waitFor(() => expect(screen.getByTestId("where")).toHaveTextContent(`/c/c1/invoices/${id}`));
    const [create, issue] = writes();
    expect((create.body as { is_draft: boolean }).is_draft).toBe(true);
    expect(issue.path).toBe(`${C}invoices/${id}/issue`);
    expect((issue.body as { request_id: string }).request_id).toMatch(/^[0-9a-f-]{36}$/);
  });

  it("a zero-price line holds back the issue, not the draft", async () => {
    const user = userEvent.setup();
    fetchMock.on("POST", C + "invoices", (call) => json({ id: (call.body as { id: string }).id, status: "draft", version: 1 }, 201));
    mount("/c/c1/invoices/new");
    await fillCreditSale(user, "0");
    await user.click(screen.getByRole("button", { name: "إصدار وإرسال" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("سعر الوحدة في السطر 1 صفر. نظام الفوترة لا يقبل سطراً بلا سعر — عدّل السعر ثم أرسل الفاتورة.");
    expect(screen.getByText("السعر صفر — نظام الفوترة لا يقبله")).toBeInTheDocument();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(writes()).toHaveLength(0);
    await user.click(screen.getByRole("button", { name: "حفظ مسودة" }));
    await waitFor(() => expect(writes()).toHaveLength(1));
  });

  it("a numbered draft refused again while editing stays open with the system's reasons", async () => {
    const user = userEvent.setup();
    const record = { id: DOC, status: "draft", is_numbered_draft: true, invoice_reference: "INV-2026-000004", customer_id: "cu1", customer_name: "الريان", payment_type: "credit", can_edit: true, version: 5, lines: [LINE], jofotara: { status: "rejected", error: "قديم" } };
    fetchMock.on("GET", C + `invoices/${DOC}`, json(record));
    fetchMock.on("PATCH", C + `invoices/${DOC}`, json({ ...record, version: 6 }));
    fetchMock.on("POST", C + `invoices/${DOC}/issue`, json({ code: "jofotara_rejected", detail_ar: "الرقم الضريبي للمشتري غير صحيح | المجموع لا يطابق", request_id: "req-7" }, 422));
    mount(`/c/c1/invoices/${DOC}/edit`);
    expect(await screen.findByRole("heading", { name: "أصلح الفاتورة INV-2026-000004" })).toBeInTheDocument();
    // Already numbered: no question before sending.
    await user.click(screen.getByRole("button", { name: "إصدار وإرسال" }));
    const panel = await screen.findByRole("alert", { name: "رفضت الفوترة الوطنية المستند" });
    expect(within(panel).getAllByRole("listitem").map((li) => li.textContent)).toEqual(["الرقم الضريبي للمشتري غير صحيح", "المجموع لا يطابق"]);
    expect(panel).toHaveTextContent("بقي المستند بالرقم نفسه مسودةً — صحّح الأخطاء ثم أعد الإرسال.");
    expect(screen.getByTestId("where")).toHaveTextContent(`/c/c1/invoices/${DOC}/edit`);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(writes().map((c) => c.method)).toEqual(["PATCH", "POST"]);
    expect((writes()[0].body as { version: number }).version).toBe(5);
  });

  it("no answer from the system: the invoice page opens, where only the guarded retry sends", async () => {
    const user = userEvent.setup();
    let id = "";
    fetchMock.on("POST", C + "invoices", (call) => {
      id = (call.body as { id: string }).id;
      return json({ id, status: "draft", version: 1 }, 201);
    });
    fetchMock.on("POST", /\/invoices\/[0-9a-f-]{36}\/issue$/, json({ code: "jofotara_unknown", detail_ar: "لا رد" }, 504));
    fetchMock.on("GET", /\/invoices\/[0-9a-f-]{36}$/, () => json({ id, status: "draft", is_numbered_draft: true, version: 3, jofotara: { unknown: true } }));
    mount("/c/c1/invoices/new");
    await fillCreditSale(user, "5");
    await user.click(screen.getByRole("button", { name: "إصدار وإرسال" }));
    await user.click(within(await screen.findByRole("dialog")).getByRole("button", { name: "إصدار وإرسال" }));
    await waitFor(() => expect(screen.getByTestId("where")).toHaveTextContent(`/c/c1/invoices/${id}`));
    expect(screen.getByTestId("where")).not.toHaveTextContent("/edit");
  });

  it("an invoice whose last attempt went unanswered cannot be issued from the editor", async () => {
    const record = { id: DOC, status: "draft", is_numbered_draft: true, invoice_reference: "INV-2026-000004", customer_id: "cu1", payment_type: "credit", can_edit: true, version: 5, lines: [LINE], jofotara: { status: "not_submitted", unknown: true, unknown_at: new Date().toISOString() } };
    fetchMock.on("GET", C + `invoices/${DOC}`, json(record));
    mount(`/c/c1/invoices/${DOC}/edit`);
    expect(await screen.findByRole("alert", { name: "لم نعرف إن وصل المستند إلى الفوترة الوطنية" })).toHaveTextContent("انتهت آخر محاولة إرسال لهذا المستند");
    expect(screen.getByRole("link", { name: "العودة للفاتورة" })).toHaveAttribute("href", `/c/c1/invoices/${DOC}`);
    expect(screen.queryByRole("button", { name: "إصدار وإرسال" })).toBeNull();
  });

  it.each([
    ["rejected", "لا يمكن إصدار الإشعار: الفاتورة الأصلية لم تُقبل في الفوترة الوطنية — أرسلها أولاً، أو احفظ الإشعار مسودة."],
    ["submitted", "الفاتورة الأصلية ما زالت قيد المعالجة في الفوترة الوطنية ولم يُؤكَّد قبولها بعد — انتظر التأكيد ثم أصدر الإشعار."],
  ])("a credit note on an original %s is not issued, and may be saved as a draft", async (status, message) => {
    const user = userEvent.setup();
    const orig = { id: DOC, type: "standard", status: "issued", invoice_reference: "INV-2026-000002", customer_id: "cu1", payment_type: "credit", can_credit_note: true, lines: [LINE], jofotara: { status } };
    fetchMock.on("GET", C + `invoices/${DOC}`, json(orig));
    fetchMock.on("GET", C + `invoices/${DOC}/credit-note-room`, json({ remaining: 11.6 }));
    fetchMock.on("POST", C + `invoices/${DOC}/credit-notes`, (call) => json({ id: (call.body as { id: string }).id, status: "draft" }, 201));
    mount(`/c/c1/invoices/${DOC}/credit-note`);
    expect(await screen.findByRole("link", { name: "افتح الفاتورة الأصلية لإرسالها" })).toHaveAttribute("href", `/c/c1/invoices/${DOC}`);
    await user.click(screen.getByRole("button", { name: "إصدار الإشعار" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(message);
    expect(writes()).toHaveLength(0);
    await user.click(screen.getByRole("button", { name: "حفظ مسودة" }));
    await waitFor(() => expect(writes()).toHaveLength(1));
    expect((writes()[0].body as { is_draft: boolean }).is_draft).toBe(true);
  });
});
