import { render, screen, within, waitFor, fireEvent } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { QueryClientProvider } from "@tanstack/react-query";
import { MemoryRouter, Route, Routes } from "react-router";
import { fetchMock, json } from "../test/fetch-mock";
import { createQueryClient } from "../api/query-client";

vi.mock("../auth/auth", () => ({
  auth: { accessToken: () => Promise.resolve("tok"), refresh: async () => true, signOut: async () => undefined },
}));

const device = vi.hoisted(() => ({ desktop: false, settings: { drawer_pin: null as number | null, receipt_printer: null as string | null } }));
vi.mock("../bridge/bridge", async (orig) => ({ ...(await orig<typeof import("../bridge/bridge")>()), isDesktop: () => device.desktop }));
vi.mock("../device/device-settings", async (orig) => ({
  ...(await orig<typeof import("../device/device-settings")>()),
  getDeviceSettings: async () => device.settings,
}));
const printer = vi.hoisted(() => ({ print: vi.fn(async (_saleId: string, _job: unknown): Promise<void> => undefined) }));
vi.mock("./receipt-printing", async (orig) => ({
  ...(await orig<typeof import("./receipt-printing")>()),
  printSaleReceipt: (saleId: string, job: unknown) => printer.print(saleId, job),
}));

import CashierPage from "./CashierPage";
import { toastStore } from "../routes/toasts";

const BASE = "/v1/companies/c1/";
const products = [
  { id: "p1", name: "Juice", name_ar: "عصير", code: "J1", barcode: "0625000000017", category: "مشروبات", price: 1, price_gross: 1.16, tax_rate: 16 },
  { id: "p2", name: "Bread", name_ar: "خبز", code: "B1", barcode: "6250000000024", category: "مخبوزات", price: 0.5, tax_rate: 0 },
];

function bootstrap(settings: Record<string, unknown> = { auto_print: false }) {
  fetchMock.on(
    "GET",
    BASE + "screens/pos-bootstrap",
    json({
      company: { is_sales_tax_registered: true, gross_pricing: true },
      session: { id: "s1", session_number: 7, cashier_name: "سارة" },
      products,
      categories: ["مشروبات", "مخبوزات"],
      settings,
    }),
  );
  fetchMock.on("GET", BASE + "settings/print-context", json({ company: { name_ar: "متجر" }, print_settings: {} }));
}

function renderPage() {
  const qc = createQueryClient();
  return render(
    <QueryClientProvider client={qc}>
      <MemoryRouter initialEntries={["/c/c1/pos"]}>
        <Routes>
          <Route path="/c/:companyId/pos" element={<CashierPage />} />
        </Routes>
      </MemoryRouter>
    </QueryClientProvider>,
  );
}

const cart = () => screen.getByRole("list", { name: "بنود السلة" });

describe("CashierPage", () => {
  it("adds a product from a scanner burst in the search box, matching the 12-digit form", async () => {
    bootstrap();
    renderPage();
    const search = await screen.findByRole("searchbox", { name: "ابحث عن منتج أو امسح الباركود" });
    const user = userEvent.setup({ delay: null });
    await user.type(search, "625000000017{Enter}");
    expect(within(cart()).getByText("عصير")).toBeInTheDocument();
    expect(search).toHaveValue("");
    await user.type(search, "999999{Enter}");
    expect(screen.getByRole("status")).toHaveTextContent("لم نجد منتجاً بهذا الباركود");
  });

  it("lets F2 and Enter on typed text add the one product the search and category leave", async () => {
    bootstrap();
    renderPage();
    const search = await screen.findByRole("searchbox", { name: "ابحث عن منتج أو امسح الباركود" });
    fireEvent.keyDown(window, { key: "F2" });
    expect(search).toHaveFocus();
    const user = userEvent.setup({ delay: null });
    await user.keyboard("e{Enter}");
    expect(screen.getByRole("status")).toHaveTextContent("اختر المنتج من القائمة، فالنتائج أكثر من واحدة.");
    expect(search).toHaveValue("e");
    await user.keyboard("x");
    expect(screen.queryByRole("status")).toBeNull();
    await user.keyboard("{Enter}");
    expect(screen.getByRole("status")).toHaveTextContent("لا يوجد منتج مطابق لهذا البحث.");
    await user.clear(search);
    await user.click(screen.getByRole("button", { name: "مخبوزات" }));
    await user.type(search, "e{Enter}");
    expect(within(cart()).getByText("خبز")).toBeInTheDocument();
    expect(search).toHaveValue("");
  });

  it("freezes the cart after an uncertain failure and retries under the same sale id", async () => {
    bootstrap();
    const bodies: Array<Record<string, unknown>> = [];
    let calls = 0;
    fetchMock.on("POST", BASE + "pos/sales", (call) => {
      bodies.push(call.body as Record<string, unknown>);
      calls++;
      return calls === 1 ? json({ title: "gateway" }, 504) : json({ id: "t1", receipt_number: "R-1", jofotara: { state: "not_applicable" } }, 201);
    });
    renderPage();
    const user = userEvent.setup({ delay: null });
    await user.click(await screen.findByRole("button", { name: "عصير" }));
    await user.click(screen.getByRole("button", { name: "خبز" }));
    fireEvent.keyDown(window, { key: "F9" });
    const dialog = await screen.findByRole("dialog", { name: "الدفع" });
    await user.click(within(dialog).getByRole("button", { name: "إتمام البيع" }));
    expect(await within(dialog).findByText("لم نتأكد إن كان الحفظ قد تم")).toBeInTheDocument();
    // While the outcome is unknown the cart cannot change.
    expect(within(cart()).getAllByRole("button", { name: "زيادة" })[0]).toBeDisabled();
    expect(screen.queryByRole("button", { name: "عميل نقدي" })).toBeDisabled();
    await user.click(within(dialog).getByRole("button", { name: "إتمام البيع" }));
    expect(await screen.findByRole("dialog", { name: "تم البيع" })).toBeInTheDocument();
    expect(bodies).toHaveLength(2);
    expect(bodies[1]).toEqual(bodies[0]);
    expect(bodies[0]).toMatchObject({
      session_id: "s1",
      method: "cash",
      cash_received: 2,
      lines: [
        { product_id: "p1", quantity: 1, discount_includes_tax: true },
        { product_id: "p2", quantity: 1 },
      ],
    });
    // The next sale gets a new id and an empty cart.
    await user.click(screen.getByRole("button", { name: "بيع جديد" }));
    expect(screen.getByText("اضغط منتجاً لإضافته، أو امسح الباركود.")).toBeInTheDocument();
  });

  it("lets a frozen cart be emptied only after a confirmation, under a new id", async () => {
    bootstrap();
    const ids: unknown[] = [];
    fetchMock.on("POST", BASE + "pos/sales", (call) => {
      ids.push((call.body as { id: unknown }).id);
      return json({}, 503);
    });
    renderPage();
    const user = userEvent.setup({ delay: null });
    await user.click(await screen.findByRole("button", { name: "خبز" }));
    fireEvent.keyDown(window, { key: "F9" });
    const dialog = await screen.findByRole("dialog", { name: "الدفع" });
    await user.click(within(dialog).getByRole("button", { name: "إتمام البيع" }));
    await within(dialog).findByText("لم نتأكد إن كان الحفظ قد تم");
    await user.click(within(dialog).getByRole("button", { name: "إغلاق" }));
    const confirm = vi.spyOn(window, "confirm").mockReturnValueOnce(false).mockReturnValueOnce(true);
    await user.click(screen.getByRole("button", { name: "إفراغ السلة" }));
    expect(within(cart()).getByText("خبز")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "إفراغ السلة" }));
    expect(confirm).toHaveBeenCalledTimes(2);
    await user.click(screen.getByRole("button", { name: "خبز" }));
    fireEvent.keyDown(window, { key: "F9" });
    await user.click(within(await screen.findByRole("dialog", { name: "الدفع" })).getByRole("button", { name: "إتمام البيع" }));
    await waitFor(() => expect(ids).toHaveLength(2));
    expect(ids[1]).not.toBe(ids[0]);
    confirm.mockRestore();
  });

  it("makes a new sale id after a failure that recorded nothing", async () => {
    bootstrap();
    const ids: unknown[] = [];
    fetchMock.on("POST", BASE + "pos/sales", (call) => {
      ids.push((call.body as { id: unknown }).id);
      return json({ title: "bad", detail_ar: "الكمية غير متوفرة", code: "insufficient_stock" }, 422);
    });
    renderPage();
    const user = userEvent.setup({ delay: null });
    await user.click(await screen.findByRole("button", { name: "خبز" }));
    fireEvent.keyDown(window, { key: "F9" });
    const dialog = await screen.findByRole("dialog", { name: "الدفع" });
    await user.click(within(dialog).getByRole("button", { name: "إتمام البيع" }));
    expect(await within(dialog).findByText("الكمية غير متوفرة")).toBeInTheDocument();
    expect(within(cart()).getByRole("button", { name: "زيادة" })).toBeEnabled();
    await user.click(within(dialog).getByRole("button", { name: "إتمام البيع" }));
    await waitFor(() => expect(ids).toHaveLength(2));
    expect(ids[1]).not.toBe(ids[0]);
  });

  it("restores the saved cart with its sale id after a reload", async () => {
    sessionStorage.setItem(
      "kestrim.pos.cart.c1.s1",
      JSON.stringify({ saleId: "kept-id", lines: [{ id: "p2", qty: 3, discount: null }, { id: "gone", qty: 1 }], customer: null }),
    );
    bootstrap();
    let sent: unknown;
    fetchMock.on("POST", BASE + "pos/sales", (call) => {
      sent = call.body;
      return json({ id: "t9", receipt_number: "R-9", jofotara: null }, 201);
    });
    renderPage();
    const user = userEvent.setup({ delay: null });
    expect(await within(await screen.findByRole("list", { name: "بنود السلة" })).findByText("خبز")).toBeInTheDocument();
    fireEvent.keyDown(window, { key: "F9" });
    const dialog = await screen.findByRole("dialog", { name: "الدفع" });
    await user.click(within(dialog).getByRole("button", { name: "إتمام البيع" }));
    await screen.findByRole("dialog", { name: "تم البيع" });
    expect(sent).toMatchObject({ id: "kept-id", lines: [{ product_id: "p2", quantity: 3 }] });
    expect(sessionStorage.getItem("kestrim.pos.cart.c1.s1")).toBeNull();
  });

  it("keeps the sent tender across a reload, and a refused reused id shows the sale that id recorded", async () => {
    bootstrap();
    const bodies: Array<Record<string, unknown>> = [];
    fetchMock.on("POST", BASE + "pos/sales", (call) => {
      bodies.push(call.body as Record<string, unknown>);
      return bodies.length === 1
        ? json({ title: "gateway" }, 504)
        : json({ code: "idempotency_key_reused", title: "reused", detail_ar: "المعرّف مستخدم" }, 409);
    });
    const looked: string[] = [];
    fetchMock.on("GET", /\/v1\/companies\/c1\/pos\/sales\/[^/]+$/, (call) => {
      looked.push(call.path);
      return json({ id: "t1", receipt_number: "R-7", jofotara: { state: "not_applicable" } });
    });
    const first = renderPage();
    const user = userEvent.setup({ delay: null });
    await user.click(await screen.findByRole("button", { name: "خبز" }));
    fireEvent.keyDown(window, { key: "F9" });
    let dialog = await screen.findByRole("dialog", { name: "الدفع" });
    await user.click(within(dialog).getByRole("radio", { name: "بطاقة" }));
    await user.click(within(dialog).getByRole("button", { name: "إتمام البيع" }));
    await within(dialog).findByText("لم نتأكد إن كان الحفظ قد تم");
    first.unmount();

    renderPage();
    await within(await screen.findByRole("list", { name: "بنود السلة" })).findByText("خبز");
    fireEvent.keyDown(window, { key: "F9" });
    dialog = await screen.findByRole("dialog", { name: "الدفع" });
    // The tender comes back as it was sent, and cannot be changed under that id.
    expect(within(dialog).getByRole("radio", { name: "بطاقة" })).toHaveAttribute("aria-checked", "true");
    expect(within(dialog).getByRole("radio", { name: "نقداً" })).toBeDisabled();
    await user.click(within(dialog).getByRole("button", { name: "إتمام البيع" }));
    const done = await screen.findByRole("dialog", { name: "تم البيع" });
    expect(done).toHaveTextContent("R-7");
    expect(bodies).toHaveLength(2);
    expect(bodies[1]).toEqual(bodies[0]);
    expect(bodies[0]).toMatchObject({ method: "card", card_amount: 0, cash_received: 0 });
    expect(looked).toEqual([BASE + "pos/sales/" + bodies[0].id]);
  });

  it("completes with F9 then Enter from the received amount, after a quantity typed in Arabic-Indic digits", async () => {
    bootstrap();
    const bodies: Array<Record<string, unknown>> = [];
    fetchMock.on("POST", BASE + "pos/sales", (call) => {
      bodies.push(call.body as Record<string, unknown>);
      return json({ id: "t1", receipt_number: "R-1", jofotara: null }, 201);
    });
    renderPage();
    const user = userEvent.setup({ delay: null });
    await user.click(await screen.findByRole("button", { name: "عصير" }));
    await user.click(within(cart()).getByRole("button", { name: "الكمية 1 — اضغط لكتابتها" }));
    const qty = within(cart()).getByRole("textbox", { name: "كمية عصير" });
    await user.clear(qty);
    await user.type(qty, "س");
    await user.keyboard("{Enter}");
    expect(within(cart()).getByRole("alert")).toHaveTextContent("أدخل أرقاماً فقط");
    await user.clear(qty);
    await user.type(qty, "٣{Enter}");
    expect(within(cart()).getByRole("button", { name: "الكمية 3 — اضغط لكتابتها" })).toBeInTheDocument();

    await user.keyboard("{F9}");
    const received = within(await screen.findByRole("dialog", { name: "الدفع" })).getByRole("textbox", { name: "المبلغ المستلم (د.أ)" });
    expect(received).toHaveFocus();
    await user.keyboard("1{Enter}"); // the selected amount is replaced: 1 does not cover 3.480
    expect(bodies).toHaveLength(0);
    await user.clear(received);
    await user.keyboard("٥{Enter}");
    await screen.findByRole("dialog", { name: "تم البيع" });
    expect(bodies[0]).toMatchObject({ method: "cash", cash_received: 5, lines: [{ product_id: "p1", quantity: 3 }] });
  });

  it("shows a line the server refused beside the line and in the dialog, without pointing at fields it does not mark", async () => {
    bootstrap();
    fetchMock.on("POST", BASE + "pos/sales", json({ title: "invalid", fields: [{ path: "lines[1].quantity", message: "الكمية المتوفرة لا تكفي" }] }, 422));
    renderPage();
    const user = userEvent.setup({ delay: null });
    await user.click(await screen.findByRole("button", { name: "عصير" }));
    await user.click(screen.getByRole("button", { name: "خبز" }));
    fireEvent.keyDown(window, { key: "F9" });
    const dialog = await screen.findByRole("dialog", { name: "الدفع" });
    await user.click(within(dialog).getByRole("button", { name: "إتمام البيع" }));
    expect(await within(dialog).findByText("الكمية المتوفرة لا تكفي")).toBeInTheDocument();
    expect(screen.queryByText("راجع الحقول المعلّمة بالأحمر.")).toBeNull();
    const bread = within(cart()).getByText("خبز").closest("li")!;
    expect(bread).toHaveTextContent("الكمية المتوفرة لا تكفي");
    expect(within(cart()).getByText("عصير").closest("li")).not.toHaveTextContent("لا تكفي");
  });

  it.each([
    ["a print that worked closes the sale by itself", true],
    ["a print that failed stays with its reason and the reprint button", false],
  ])("auto-print: %s", async (_n, works) => {
    bootstrap({ auto_print: true });
    fetchMock.on("POST", BASE + "pos/sales", json({ id: "t1", receipt_number: "R-1", jofotara: null }, 201));
    printer.print.mockReset();
    if (works) printer.print.mockResolvedValue(undefined);
    else printer.print.mockRejectedValueOnce(new Error("spooler")).mockResolvedValue(undefined);
    renderPage();
    const user = userEvent.setup({ delay: null });
    await user.click(await screen.findByRole("button", { name: "خبز" }));
    fireEvent.keyDown(window, { key: "F9" });
    await user.click(within(await screen.findByRole("dialog", { name: "الدفع" })).getByRole("button", { name: "إتمام البيع" }));
    await waitFor(() => expect(printer.print).toHaveBeenCalledTimes(1));
    if (works) {
      expect(await screen.findByText("اضغط منتجاً لإضافته، أو امسح الباركود.")).toBeInTheDocument();
      expect(screen.queryByRole("dialog", { name: "تم البيع" })).toBeNull();
      return;
    }
    const done = await screen.findByRole("dialog", { name: "تم البيع" });
    expect(await within(done).findByRole("alert")).toHaveTextContent("تعذّرت طباعة الإيصال");
    await user.click(within(done).getByRole("button", { name: "طباعة الإيصال" }));
    await waitFor(() => expect(within(done).queryByRole("alert")).toBeNull());
    expect(printer.print).toHaveBeenCalledTimes(2);
    expect(screen.getByRole("dialog", { name: "تم البيع" })).toBeInTheDocument();
  });

  describe("before the catalogue has arrived", () => {
    const head = {
      company: { is_sales_tax_registered: true, gross_pricing: true },
      session: { id: "s1", session_number: 7, cashier_name: "سارة" },
      categories: ["مشروبات", "مخبوزات"],
      settings: { auto_print: false },
    };
    // The head answer at once; the whole record only when the test says so.
    function slowCatalogue() {
      let release = () => {};
      const arrived = new Promise<void>((r) => (release = r));
      fetchMock.on("GET", BASE + "screens/pos-bootstrap", async (call) => {
        if (new URL(call.url).searchParams.get("products") === "none") return json(head);
        await arrived;
        return json({ ...head, products });
      });
      fetchMock.on("GET", BASE + "settings/print-context", json({ company: { name_ar: "متجر" }, print_settings: {} }));
      return release;
    }
    // The server's search: every product containing the text, and the exact one.
    function serverSearch() {
      fetchMock.on("GET", BASE + "products", (call) => {
        const q = new URL(call.url).searchParams.get("q") ?? "";
        const data = products.filter((p) => [p.name, p.name_ar, p.code, p.barcode].some((v) => v.toLowerCase().includes(q)));
        return json({ data, exact_match: products.find((p) => p.barcode === q || p.code === q) ?? null });
      });
    }
    const searchBox = () => screen.findByRole("searchbox", { name: "ابحث عن منتج أو امسح الباركود" });

    it.each([
      ["a 13-digit scan of a product stored with it", "6250000000024{Enter}", "خبز", null],
      ["a 12-digit scan of a product stored in its 13-digit form", "625000000017{Enter}", "عصير", null],
      ["a typed name", "خبز{Enter}", "خبز", null],
      ["a code nobody has", "999999{Enter}", null, "لم نجد منتجاً بهذا الباركود"],
    ])("resolves %s against the server's search", async (_case, keys, line, note) => {
      const release = slowCatalogue();
      serverSearch();
      renderPage();
      const search = await searchBox();
      expect(screen.getByRole("note")).toHaveTextContent("جارٍ تحميل المنتجات");
      const user = userEvent.setup({ delay: null });
      await user.type(search, keys);
      if (line) {
        expect(await within(await screen.findByRole("list", { name: "بنود السلة" })).findByText(line)).toBeInTheDocument();
        await waitFor(() => expect(search).toHaveValue(""));
      } else expect(await screen.findByRole("status")).toHaveTextContent(note!);
      release();
      expect(await screen.findByRole("button", { name: "عصير" })).toBeInTheDocument();
    });

    it("says so when the server cannot be asked, and keeps the typed code", async () => {
      slowCatalogue();
      fetchMock.on("GET", BASE + "products", json({ code: "unavailable" }, 503));
      renderPage();
      const search = await searchBox();
      await userEvent.setup({ delay: null }).type(search, "6250000000024{Enter}");
      expect(await screen.findByRole("status")).toHaveTextContent("تعذّر البحث عن المنتج");
      expect(search).toHaveValue("6250000000024");
    });

    it("waits for the catalogue when a saved sale is to come back, and keeps a scan made after", async () => {
      sessionStorage.setItem("kestrim.pos.cart.c1.s1", JSON.stringify({ saleId: "kept-id", lines: [{ id: "p2", qty: 2, discount: null }], customer: null }));
      try {
        const release = slowCatalogue();
        serverSearch();
        renderPage();
        expect(await screen.findByText("جارٍ التحميل…")).toBeInTheDocument();
        expect(screen.queryByRole("searchbox")).toBeNull();
        release();
        const search = await searchBox();
        expect(await within(await screen.findByRole("list", { name: "بنود السلة" })).findByText("خبز")).toBeInTheDocument();
        await userEvent.setup({ delay: null }).type(search, "625000000017{Enter}");
        expect(await within(cart()).findByText("عصير")).toBeInTheDocument();
        expect(within(cart()).getByText("خبز")).toBeInTheDocument();
        expect(JSON.parse(sessionStorage.getItem("kestrim.pos.cart.c1.s1")!)).toMatchObject({ saleId: "kept-id", lines: [{ id: "p2" }, { id: "p1" }] });
      } finally {
        sessionStorage.clear();
      }
    });
  });

  it("reads the catalogue once from a server that sends it with the head answer", async () => {
    bootstrap();
    renderPage();
    expect(await screen.findByRole("button", { name: "عصير" })).toBeInTheDocument();
    expect(fetchMock.calls().filter((c) => c.path === BASE + "screens/pos-bootstrap")).toHaveLength(1);
  });

  it("says no drawer is set, with the way to this device's settings", async () => {
    device.desktop = true;
    try {
      bootstrap();
      fetchMock.on("GET", "/v1/meta/app-config", json({}));
      toastStore.clear();
      renderPage();
      const user = userEvent.setup({ delay: null });
      await user.click(await screen.findByRole("button", { name: "فتح الدرج" }));
      await waitFor(() => expect(toastStore.get()).toHaveLength(1));
      expect(toastStore.get()[0]).toMatchObject({ tone: "error", text: expect.stringContaining("لم يُحدَّد درج نقود"), action: { label: "إعدادات هذا الجهاز" } });
    } finally {
      device.desktop = false;
    }
  });
});
