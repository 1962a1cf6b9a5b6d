import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { QueryClientProvider } from "@tanstack/react-query";
import { MemoryRouter, Route, Routes } from "react-router";
import { fetchMock, json, type Recorded } from "../test/fetch-mock";
import { createQueryClient } from "../api/query-client";
import { onNotice, type Notice } from "../boot/notices";
import { CompanyProvider } from "../routes/company-context";
import type { CompanyEntry, Me } from "../routes/types";

vi.mock("../auth/auth", () => ({
  auth: { accessToken: () => Promise.resolve("tok"), refresh: async () => true, signOut: async () => undefined },
}));

import { InvoiceDetail } from "../sales/InvoiceDetail";

const C = "/v1/companies/c1/";
const UUID = "3f2b8c1e-9a4d-4e2f-8b7c-1d2e3f4a5b6c";

function invoice(over: Record<string, unknown> = {}) {
  return {
    id: "inv1",
    uuid: UUID,
    type: "standard",
    status: "draft",
    invoice_reference: null,
    issue_date: "2026-12-30",
    payment_type: "credit",
    customer: { id: "cu1", name: "مؤسسة الريان" },
    total: 11.6,
    subtotal: 10,
    tax_amount: 1.6,
    lines: [{ id: "l1", description: "قلم", quantity: 5, unit_price: 2, tax_rate: 16, line_total: 10, tax_amount: 1.6 }],
    can_edit: true,
    can_cancel: false,
    can_credit_note: false,
    jofotara: { status: "not_submitted", error: null, unknown: false, unknown_at: null, qr_code: null },
    ...over,
  };
}

let notices: Notice[] = [];
let stopNotices: () => void = () => undefined;
beforeEach(() => {
  notices = [];
  stopNotices = onNotice((n) => notices.push(n));
});
afterEach(() => stopNotices());

function mount({ record, linked = true, role = "owner" }: { record: () => unknown; linked?: boolean; role?: string }) {
  fetchMock.on("GET", C + "invoices/inv1", (call: Recorded) => (call.url.includes("include=") ? json(record()) : json(record())));
  fetchMock.on("GET", C + "screens/invoice-form", json({ company: { jofotara_linked: linked, is_sales_tax_registered: true } }));
  const entry: CompanyEntry = { id: "c1", name: "شركة", role, v2: { enabled: true, can_switch: false } };
  const me: Me = { user: { id: "u1", email: "a@b.jo" }, companies: [entry] };
  return render(
    <QueryClientProvider client={createQueryClient()}>
      <MemoryRouter initialEntries={["/c/c1/invoices/inv1"]}>
        <Routes>
          <Route
            path="/c/:companyId/invoices/:id"
            element={
              <CompanyProvider me={me} company={entry}>
                <InvoiceDetail />
              </CompanyProvider>
            }
          />
        </Routes>
      </MemoryRouter>
    </QueryClientProvider>,
  );
}

const posts = (suffix: string) => fetchMock.calls().filter((c) => c.method === "POST" && c.path === C + "invoices/inv1/" + suffix);
const card = () => screen.getByRole("region", { name: "الفوترة الإلكترونية" });

describe("issuing a linked invoice from its page", () => {
  it("a lost answer is repeated under the same request id; a rejection then shows its reasons and the next press is new", async () => {
    const user = userEvent.setup();
    let rec = invoice();
    const answers: Array<() => Response> = [
      () => {
        throw new TypeError("Failed to fetch");
      },
      () => json({ code: "jofotara_rejected", detail_ar: "الرقم الضريبي للمشتري غير صحيح | مجموع الضريبة لا يطابق\nراجع بيانات العميل", request_id: "req-abcdef12" }, 422),
    ];
    fetchMock.on("POST", C + "invoices/inv1/issue", () => {
      const a = answers.shift()!();
      if (a.status === 422) rec = invoice({ invoice_reference: "INV-2026-000001", jofotara: { status: "rejected", error: "مرفوضة" } });
      return a;
    });
    mount({ record: () => rec });
    await user.click(await screen.findByRole("button", { name: "إصدار وإرسال" }));
    await waitFor(() => expect(posts("issue")).toHaveLength(1));
    await screen.findByText("لم نتأكد إن كان الحفظ قد تم");

    await user.click(screen.getByRole("button", { name: "إصدار وإرسال" }));
    const list = await screen.findByRole("list", { name: "أسباب الرفض" });
    expect(within(list).getAllByRole("listitem").map((li) => li.textContent)).toEqual(["الرقم الضريبي للمشتري غير صحيح", "مجموع الضريبة لا يطابق"]);
    expect(screen.getByText("راجع بيانات العميل")).toBeInTheDocument();
    expect(screen.getByText("بقي المستند بالرقم نفسه مسودةً — صحّح الأخطاء ثم أعد الإرسال.")).toBeInTheDocument();
    expect(notices.map((n) => n.text)).toContain("لم يكتمل الإرسال — التفاصيل في بطاقة الفوترة الإلكترونية");
    const [first, second] = posts("issue").map((c) => (c.body as { request_id: string }).request_id);
    expect(second).toBe(first);

    // Now a numbered draft after a rejection: the page resends with the same number, under a new id.
    fetchMock.on("POST", C + "invoices/inv1/jofotara/resend", json({ invoice_reference: "INV-2026-000001", replayed: true }));
    await user.click(await screen.findByRole("button", { name: "أعد الإرسال بالرقم نفسه" }));
    await waitFor(() => expect(notices.map((n) => n.text)).toContain("هذا الإرسال تم من قبل — لم يُرسل شيء جديد"));
    expect((posts("jofotara/resend")[0].body as { request_id: string }).request_id).not.toBe(first);
  });

  it("credentials refused: the panel leads to the settings and the buttons stay disabled", async () => {
    const user = userEvent.setup();
    fetchMock.on("POST", C + "invoices/inv1/issue", json({ code: "jofotara_rejected", reason: "credentials_rejected", detail_ar: "رمز العميل أو المفتاح غير صحيح" }, 422));
    mount({ record: () => invoice() });
    await user.click(await screen.findByRole("button", { name: "إصدار وإرسال" }));
    expect(await screen.findByText("رُفضت بيانات الربط")).toBeInTheDocument();
    expect(screen.getByRole("link", { name: "افتح إعدادات JoFotara" })).toHaveAttribute("href", "/c/c1/settings/jofotara");
    expect(screen.getByRole("button", { name: "إصدار وإرسال" })).toBeDisabled();
  });

  it("a zero-price line blocks the issue before anything is sent", async () => {
    const user = userEvent.setup();
    mount({ record: () => invoice({ lines: [{ id: "l1", description: "هدية", quantity: 1, unit_price: 0.0004, tax_rate: 16, line_total: 0, tax_amount: 0 }] }) });
    await user.click(await screen.findByRole("button", { name: "إصدار وإرسال" }));
    expect(posts("issue")).toHaveLength(0);
    expect(notices.map((n) => n.text)).toContain("سعر الوحدة في السطر 1 صفر. نظام الفوترة لا يقبل سطراً بلا سعر — عدّل السعر ثم أرسل الفاتورة.");
  });
});

describe("the card by state", () => {
  it("an accepted invoice shows its QR and UUID", async () => {
    mount({ record: () => invoice({ status: "issued", invoice_reference: "INV-2026-000002", jofotara: { status: "approved", qr_code: "AQ1Lc3RyaW0=" }, can_credit_note: true }) });
    expect(await screen.findByText(/^مفوترة ✓/)).toBeInTheDocument();
    expect(await within(card()).findByRole("img", { name: "رمز QR للفوترة الإلكترونية" })).toHaveAttribute("src", expect.stringMatching(/^data:image\/png;base64,/));
    expect(within(card()).getByText(UUID)).toBeInTheDocument();
    expect(within(card()).queryByRole("button", { name: "إعادة الإرسال للفوترة" })).toBeNull();
    expect(within(card()).getByRole("button", { name: "إصدار إشعار دائن" })).toBeInTheDocument();
  });

  it("a submitted invoice is pending, not accepted, and offers no credit-note path of its own", async () => {
    mount({ record: () => invoice({ status: "issued", invoice_reference: "INV-2026-000003", jofotara: { status: "submitted" }, can_credit_note: true }) });
    expect(await screen.findByText("بانتظار تأكيد النظام الوطني.")).toBeInTheDocument();
    expect(within(card()).queryByRole("button", { name: "إصدار إشعار دائن" })).toBeNull();
  });

  it("a company that is not linked records locally", async () => {
    mount({ record: () => invoice({ status: "issued", invoice_reference: "INV-1" }), linked: false });
    expect(await screen.findByText(/^تُسجَّل محلياً ولا تُرسل للفوترة الإلكترونية/)).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "إعادة الإرسال للفوترة" })).toBeNull();
  });
});

describe("guarded retry after an unknown outcome", () => {
  const unknownAgo = (ms: number) =>
    invoice({ status: "draft", is_numbered_draft: true, invoice_reference: "INV-2026-000004", jofotara: { status: "not_submitted", unknown: true, unknown_at: new Date(Date.now() - ms).toISOString() } });

  it("two minutes after the attempt: only the guarded retry, with about three minutes left", async () => {
    const user = userEvent.setup();
    mount({ record: () => unknownAgo(120_000) });
    expect(await screen.findByText("لم نعرف إن وصل المستند إلى الفوترة الوطنية")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: /^إصدار|أعد الإرسال بالرقم نفسه/ })).toBeNull();
    expect(screen.queryByRole("button", { name: "إعادة الإرسال للفوترة" })).toBeNull();
    expect(screen.getByRole("timer").textContent).toMatch(/يمكنك إعادة الإرسال بعد (3:00|2:5\d)/);
    await user.click(screen.getByRole("checkbox", { name: "تأكدت من البوابة أن المستند لم يصلها" }));
    await user.type(screen.getByRole("textbox", { name: "سبب إعادة الإرسال" }), "بحثت في البوابة فلم أجده");
    expect(screen.getByRole("button", { name: "إعادة الإرسال بعد التأكد من البوابة" })).toBeDisabled();
  });

  it("after the wait: posts a fresh id with retry_unknown and the reason; a too-soon answer restarts the countdown", async () => {
    const user = userEvent.setup();
    fetchMock.on("POST", C + "invoices/inv1/jofotara/resend", json({ reason: "retry_too_soon", detail_ar: "المحاولة السابقة لم تنتهِ بعد", fields: { retry_after_seconds: 90 } }, 409));
    mount({ record: () => unknownAgo(360_000) });
    await user.click(await screen.findByRole("checkbox", { name: "تأكدت من البوابة أن المستند لم يصلها" }));
    const button = screen.getByRole("button", { name: "إعادة الإرسال بعد التأكد من البوابة" });
    await user.type(screen.getByRole("textbox", { name: "سبب إعادة الإرسال" }), "ab");
    expect(button).toBeDisabled();
    await user.type(screen.getByRole("textbox", { name: "سبب إعادة الإرسال" }), "c");
    expect(screen.getByText("3/300")).toBeInTheDocument();
    await user.click(button);
    await waitFor(() => expect(posts("jofotara/resend")).toHaveLength(1));
    expect(posts("jofotara/resend")[0].body).toEqual({ request_id: expect.any(String), retry_unknown: true, retry_reason: "abc" });
    expect(await screen.findByText("المحاولة السابقة لم تنتهِ بعد")).toBeInTheDocument();
    expect(screen.getByRole("timer").textContent).toMatch(/1:(30|29)/);
    expect(screen.getByRole("button", { name: "إعادة الإرسال بعد التأكد من البوابة" })).toBeDisabled();
  });
});

describe("credit notes", () => {
  it("an unlinked credit note is linked to an accepted original, then re-sent", async () => {
    const user = userEvent.setup();
    const cn = invoice({ type: "credit_note", status: "issued", invoice_reference: "CN-2026-000001", original_invoice_id: null, notes: null, company: { country_code: "JO" } });
    fetchMock.on(
      "GET",
      C + "invoices",
      json({
        data: [
          { id: "o1", type: "standard", status: "issued", invoice_reference: "INV-2026-000010", customer_id: "cu1", jofotara: { status: "approved" } },
          { id: "o2", type: "standard", status: "paid", invoice_reference: "INV-2026-000011", customer_id: "cu1", jofotara: { status: "submitted" } },
          { id: "o3", type: "standard", status: "draft", invoice_reference: null, customer_id: "cu1" },
        ],
        total_pages: 1,
      }),
    );
    fetchMock.on("POST", C + "invoices/inv1/link-original", json({ original_ref: "INV-2026-000010" }));
    fetchMock.on("POST", C + "invoices/inv1/jofotara/resend", json({ invoice_reference: "CN-2026-000001" }));
    mount({ record: () => cn });
    expect(await screen.findByText(/هذا الإشعار غير مربوط بفاتورة أصلية/)).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "ربط بالفاتورة الأصلية وإعادة الإرسال" }));
    const dialog = await screen.findByRole("dialog", { name: "اختر الفاتورة الأصلية" });
    const options = await within(dialog).findAllByRole("button", { name: /INV-2026/ });
    expect(options).toHaveLength(2);
    expect(options[1]).toBeDisabled();
    expect(within(dialog).getByText("بانتظار تأكيد الفوترة الوطنية")).toBeInTheDocument();
    await user.click(options[0]);
    await waitFor(() => expect(notices.map((n) => n.text)).toContain("رُبط الإشعار بالفاتورة INV-2026-000010 وأُرسل للفوترة الوطنية"));
    expect(posts("link-original")[0].body).toEqual({ original_invoice_id: "o1" });
    expect(posts("jofotara/resend")).toHaveLength(1);
  });

  it("a credit-note draft on an original still being processed is not issued", async () => {
    const user = userEvent.setup();
    mount({ record: () => invoice({ type: "credit_note", status: "draft", original_invoice_id: "o2" }) });
    fetchMock.on("GET", C + "invoices/o2", json({ id: "o2", invoice_reference: "INV-2026-000011", jofotara: { status: "submitted" } }));
    await screen.findByText(/الفاتورة الأصلية ما زالت قيد المعالجة/);
    await user.click(screen.getByRole("button", { name: "إصدار وإرسال" }));
    expect(posts("issue")).toHaveLength(0);
  });
});
