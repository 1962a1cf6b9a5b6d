import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { QueryClientProvider } from "@tanstack/react-query";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { fetchMock, json } from "../test/fetch-mock";
import { createQueryClient } from "../api/query-client";
import { onNotice, type Notice } from "../boot/notices";
import { CompanyProvider } from "../routes/company-context";
import type { CompanyEntry, Me } from "../routes/types";

vi.mock("../auth/auth", () => ({
  auth: { accessToken: () => Promise.resolve("tok"), refresh: async () => true, signOut: async () => undefined },
}));

import { EInvoicingSettingsPage } from "./EInvoicingSettingsPage";
import { JoFotaraCreditNotePage } from "./JoFotaraCreditNotePage";

const C = "/v1/companies/c1/";
const UUID = "3f2b8c1e-9a4d-4e2f-8b7c-1d2e3f4a5b6c";

let notices: Notice[] = [];
let stop: () => void = () => undefined;
beforeEach(() => {
  notices = [];
  stop = onNotice((n) => notices.push(n));
});
afterEach(() => stop());

function Where() {
  const l = useLocation();
  return <output data-testid="where">{l.pathname + l.search}</output>;
}

function mount(path: string, page: React.ReactNode, { role = "owner", permissions }: { role?: string; permissions?: string[] } = {}) {
  const entry: CompanyEntry = { id: "c1", name: "شركة", role, permissions, v2: { enabled: true, can_switch: false } };
  const me: Me = { user: { id: "u1", email: "a@b.jo" }, companies: [entry] };
  return render(
    <QueryClientProvider client={createQueryClient()}>
      <MemoryRouter initialEntries={[path]}>
        <Routes>
          <Route path="/c/:companyId/x" element={<CompanyProvider me={me} company={entry}>{page}</CompanyProvider>} />
          <Route path="*" element={<Where />} />
        </Routes>
      </MemoryRouter>
    </QueryClientProvider>,
  );
}

describe("link settings page", () => {
  const STATE = { status_available: true, linked: true, client_id: "cid-1", has_secret: true, environment: "testing", income_source_sequence: null, updated_at: "2026-12-30T08:00:00Z" };

  it("the stored secret is never shown; changing the environment needs a new one; the saved secret leaves the form", async () => {
    const user = userEvent.setup();
    fetchMock.on("GET", C + "settings/jofotara/state", json(STATE));
    fetchMock.on("PUT", C + "settings/jofotara", json({ ...STATE, environment: "production", updated_at: "2026-12-31T08:00:00Z" }));
    fetchMock.on("GET", C + "screens/invoice-form", json({ company: { jofotara_linked: true } }));
    mount("/c/c1/x", <EInvoicingSettingsPage />);
    const secret = await screen.findByLabelText("المفتاح السري (Secret Key)");
    expect(secret).toHaveValue("");
    expect(secret).toHaveAttribute("type", "password");
    expect(secret).toHaveAttribute("placeholder", "تم الحفظ — اتركه فارغاً للإبقاء عليه");
    expect(screen.getByText("الربط مكتمل")).toBeInTheDocument();
    const save = screen.getByRole("button", { name: "حفظ إعدادات الربط" });
    expect(save).toBeDisabled();
    expect(screen.getByRole("button", { name: "إظهار" })).toBeDisabled();

    await user.selectOptions(screen.getByLabelText("البيئة"), "production");
    expect(screen.getByText(/^غيّرت البيئة/)).toBeInTheDocument();
    expect(save).toBeDisabled();

    await user.type(secret, " new-secret ");
    await user.click(screen.getByRole("button", { name: "إظهار" }));
    expect(secret).toHaveAttribute("type", "text");
    await user.click(save);
    await waitFor(() => expect(notices.map((n) => n.text)).toContain("تم الحفظ بنجاح"));
    const put = fetchMock.calls().find((c) => c.method === "PUT")!;
    expect(put.body).toEqual({ client_id: "cid-1", environment: "production", income_source_sequence: null, secret_key: "new-secret" });
    expect(screen.getByLabelText("المفتاح السري (Secret Key)")).toHaveValue("");
    expect(screen.getByLabelText("المفتاح السري (Secret Key)")).toHaveAttribute("type", "password");
  });

  it("without the permission the section says whose it is, and reads nothing", async () => {
    mount("/c/c1/x", <EInvoicingSettingsPage />, { role: "custom", permissions: ["invoices.view"] });
    expect(await screen.findByText("هذا القسم للمالك والمدير")).toBeInTheDocument();
    expect(fetchMock.calls()).toHaveLength(0);
  });
});

describe("credit note for an invoice outside the system", () => {
  beforeEach(() => {
    fetchMock.on("GET", C + "screens/invoice-form", json({ company: { jofotara_linked: true, is_sales_tax_registered: true } }));
    fetchMock.on("GET", C + "customers", json({ data: [{ id: "cu1", name: "مؤسسة الريان" }] }));
    fetchMock.on("GET", C + "invoices", json({ data: [], total_pages: 1 }));
  });

  it("a link with ?invoice= opens that invoice's credit note", async () => {
    mount("/c/c1/x?invoice=inv9", <JoFotaraCreditNotePage />);
    expect(await screen.findByTestId("where")).toHaveTextContent("/c/c1/invoices/inv9/credit-note");
  });

  it("only owners and administrators may choose an outside invoice", async () => {
    mount("/c/c1/x", <JoFotaraCreditNotePage />, { role: "accountant" });
    await screen.findByRole("heading", { name: "إشعار للفوترة الوطنية" });
    expect(screen.queryByRole("radio", { name: "فاتورة من خارج النظام" })).toBeNull();
  });

  it("refuses the all-zero UUID, then sends once and shows the accepted result with its QR", async () => {
    const user = userEvent.setup();
    fetchMock.on("POST", C + "credit-notes/jofotara", json({ id: "cn-new", reference: "CN-OLD-17", jofotara_status: "approved", qr_code: "QR-TEXT", replayed: false }));
    mount("/c/c1/x", <JoFotaraCreditNotePage />);
    await user.click(await screen.findByRole("radio", { name: "فاتورة من خارج النظام" }));
    await user.type(await screen.findByLabelText("رقم الفاتورة الأصلية"), "OLD-17");
    await user.type(screen.getByLabelText("معرّف الفاتورة الأصلية (UUID)"), "00000000-0000-0000-0000-000000000000");
    await user.type(screen.getByLabelText("اسم العميل"), "زبون خارجي");
    await user.type(screen.getByRole("textbox", { name: "وصف البند 1" }), "مرتجع");
    await user.type(screen.getByRole("textbox", { name: "السعر البند 1" }), "10");
    expect(screen.getByText(/قيمة الإشعار شاملة الضريبة/)).toHaveTextContent("11.600");
    await user.click(screen.getByRole("button", { name: "إرسال للفوترة الوطنية" }));
    expect(screen.getByText(/^أدخل معرّف الفاتورة الأصلية \(UUID\)/)).toBeInTheDocument();
    expect(screen.getByText("أكمل: معرّف الفاتورة الأصلية (UUID)")).toBeInTheDocument();
    expect(fetchMock.calls().filter((c) => c.method === "POST")).toHaveLength(0);

    const uuid = screen.getByLabelText("معرّف الفاتورة الأصلية (UUID)");
    await user.clear(uuid);
    await user.type(uuid, UUID.toUpperCase());
    await user.click(screen.getByRole("button", { name: "إرسال للفوترة الوطنية" }));
    expect(await screen.findByText("قبلت الفوترة الوطنية الإشعار الدائن")).toBeInTheDocument();
    expect(screen.getByText("CN-OLD-17")).toBeInTheDocument();
    expect(await screen.findByRole("img", { name: "رمز QR للفوترة الإلكترونية" })).toHaveAttribute("width", "160");
    const post = fetchMock.calls().filter((c) => c.method === "POST");
    expect(post).toHaveLength(1);
    expect(post[0].body).toMatchObject({ original_invoice_uuid: UUID, credit_note_reference: "CN-OLD-17", customer_name: "زبون خارجي", items: [{ description: "مرتجع", quantity: 1, unit_price: 10, tax_rate: 16 }] });
    expect(screen.queryByRole("button", { name: "إرسال للفوترة الوطنية" })).toBeNull();
    expect(screen.getByRole("link", { name: "افتح الإشعار المحفوظ" })).toHaveAttribute("href", "/c/c1/invoices/cn-new");
  });

  it("a rejection locks the form and leads to the saved credit note by the form's request id", async () => {
    const user = userEvent.setup();
    fetchMock.on("POST", C + "credit-notes/jofotara", json({ code: "jofotara_rejected", detail_ar: "الفاتورة الأصلية غير موجودة" }, 422));
    mount("/c/c1/x", <JoFotaraCreditNotePage />);
    await user.click(await screen.findByRole("radio", { name: "فاتورة من خارج النظام" }));
    await user.type(await screen.findByLabelText("رقم الفاتورة الأصلية"), "OLD-17");
    await user.type(screen.getByLabelText("معرّف الفاتورة الأصلية (UUID)"), UUID);
    await user.selectOptions(screen.getByLabelText("العميل"), "cu1");
    await user.type(screen.getByRole("textbox", { name: "وصف البند 1" }), "مرتجع");
    await user.type(screen.getByRole("textbox", { name: "السعر البند 1" }), "10");
    await user.click(screen.getByRole("button", { name: "إرسال للفوترة الوطنية" }));
    expect(await screen.findByText("الفاتورة الأصلية غير موجودة")).toBeInTheDocument();
    expect(screen.getByText(/^حُفظ الإشعار بالرقم الذي أُخذ له مسودةً/)).toBeInTheDocument();
    const id = (fetchMock.calls().find((c) => c.method === "POST")!.body as { client_request_id: string }).client_request_id;
    expect(screen.getByRole("link", { name: "افتح الإشعار المحفوظ" })).toHaveAttribute("href", "/c/c1/invoices/" + id);
    expect(screen.queryByRole("button", { name: "إرسال للفوترة الوطنية" })).toBeNull();
  });
});
