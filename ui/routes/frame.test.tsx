import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { MemoryRouter } from "react-router";
import { fetchMock, json } from "../test/fetch-mock";
import { AppRoutes } from "./router";
import { toastStore } from "./toasts";

const signOut = vi.fn(async () => undefined);
vi.mock("../auth/AuthProvider", () => ({
  AuthProvider: ({ children }: { children: unknown }) => children,
  useAuth: () => ({ status: "signed_in", user: { id: "u1", email: "owner@kestrim.local" }, signIn: vi.fn(), signOut }),
}));
const account = vi.hoisted(() => ({ value: null as null | { email: string; emailVerified: boolean } }));
vi.mock("../auth/auth", () => ({
  auth: { accessToken: async () => "token", refresh: async () => true, signOut: async () => undefined, account: async () => account.value },
}));

const A = "11111111-1111-4111-8111-111111111111";
const B = "22222222-2222-4222-8222-222222222222";
const company = (id: string, name: string, extra: object = {}) => ({ id, name, name_ar: name, role: "owner", modules: null, v2: { enabled: true, can_switch: true, enabled_via: "import" }, ...extra });

function mountAt(path: string) {
  const qc = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  return render(
    <QueryClientProvider client={qc}>
      <MemoryRouter initialEntries={[path]}>
        <AppRoutes />
      </MemoryRouter>
    </QueryClientProvider>,
  );
}

function answerFrameReads() {
  fetchMock.on("GET", /\/notifications$/, json({ rows: [] }));
  fetchMock.on("GET", /\/screens\/dashboard$/, json({}));
  fetchMock.on("GET", "/v1/meta/app-config", json({}));
}

// Whole-frame renders with typing: generous under a loaded machine.
vi.setConfig({ testTimeout: 20_000 });

beforeEach(() => {
  toastStore.clear();
  account.value = null;
});
afterEach(() => {
  vi.useRealTimers();
});

describe("company frame", () => {
  it("gives the till the whole window: no rail, bars or tab bar", async () => {
    fetchMock.on("GET", "/v1/me", json({ user: { email: "owner@kestrim.local" }, companies: [company(A, "شركة أ")] }));
    fetchMock.on("GET", /\/screens\/pos-bootstrap$/, json({ company: {}, session: null, products: [], categories: [], settings: {} }));
    fetchMock.on("GET", /\/settings\/print-context$/, json({}));
    answerFrameReads();
    mountAt("/c/" + A + "/pos");
    // The till's module loads on first use: slow on a busy machine.
    expect(await screen.findByText("افتح فترة لتبدأ البيع.", {}, { timeout: 5000 })).toBeInTheDocument();
    expect(screen.queryByRole("complementary", { name: "الشريط الجانبي" })).toBeNull();
    expect(screen.queryByRole("navigation", { name: "التنقل السريع" })).toBeNull();
    expect(screen.queryByRole("button", { name: "القائمة" })).toBeNull();
  });

  it("opens rail groups as one passing flyout between 1024 and 1279 px", async () => {
    window.matchMedia = ((q: string) =>
      ({ matches: q.includes("1279"), media: q, addEventListener: () => undefined, removeEventListener: () => undefined }) as unknown as MediaQueryList);
    localStorage.setItem("kestrim.nav.open", JSON.stringify(["sales", "pos"]));
    fetchMock.on("GET", "/v1/me", json({ user: { email: "owner@kestrim.local" }, companies: [company(A, "شركة أ")] }));
    answerFrameReads();
    mountAt("/c/" + A + "/invoices/123");
    const rail = await screen.findByRole("navigation", { name: "التنقل الرئيسي" });
    // Remembered and current groups do not stay spread over the page.
    expect(within(rail).queryByRole("link", { name: "الفواتير" })).toBeNull();
    await userEvent.click(within(rail).getByRole("button", { name: "نقاط البيع" }));
    expect(within(rail).getByRole("link", { name: "الكاشير" })).toBeVisible();
    await userEvent.click(within(rail).getByRole("button", { name: "المبيعات وإدارة العملاء" }));
    expect(within(rail).queryByRole("link", { name: "الكاشير" })).toBeNull();
    await userEvent.keyboard("{Escape}");
    expect(within(rail).queryByRole("link", { name: "الفواتير" })).toBeNull();
    delete (window as { matchMedia?: unknown }).matchMedia;
  });

  it("stacks the e-mail verification banner and hides it for 7 days", async () => {
    account.value = { email: "owner@kestrim.local", emailVerified: false };
    fetchMock.on("GET", "/v1/me", json({ user: { email: "owner@kestrim.local" }, companies: [company(A, "شركة أ")] }));
    answerFrameReads();
    mountAt("/c/" + A + "/soon/x");
    const line = await screen.findByText("وثّق بريدك الإلكتروني");
    await userEvent.click(within(line.closest(".banner-line") as HTMLElement).getByRole("button", { name: /عرض/ }));
    expect(screen.getByText(/لتستلم التقارير والنشرات الدورية/)).toBeVisible();
    await userEvent.click(screen.getByRole("button", { name: "إخفاء لمدة 7 أيام" }));
    await waitFor(() => expect(screen.queryByText(/لتستلم التقارير والنشرات الدورية/)).toBeNull());
    expect(screen.queryByText("وثّق بريدك الإلكتروني")).toBeNull();
    expect(JSON.parse(localStorage.getItem("kestrim.banners.v1")!)).toHaveProperty("email");
  });

  it("shows the not-found card for an invoice address whose id is not a UUID", async () => {
    fetchMock.on("GET", "/v1/me", json({ user: { email: "owner@kestrim.local" }, companies: [company(A, "شركة أ")] }));
    answerFrameReads();
    mountAt("/c/" + A + "/invoices/123");
    expect(await screen.findByRole("heading", { name: "المستند غير موجود" })).toBeInTheDocument();
    expect(screen.getByRole("link", { name: "كل الفواتير" })).toHaveAttribute("href", "/c/" + A + "/invoices");
  });

  it("switches company from the company card and keeps the choice", async () => {
    fetchMock.on("GET", "/v1/me", json({ user: { email: "owner@kestrim.local" }, companies: [company(A, "شركة أ"), company(B, "شركة ب")] }));
    answerFrameReads();
    mountAt("/c/" + A + "/soon/x");
    const rail = await screen.findByRole("complementary", { name: "الشريط الجانبي" });
    await userEvent.click(within(rail).getByRole("button", { name: /شركة أ/ }));
    await userEvent.click(within(rail).getByRole("button", { name: "شركة ب" }));
    await waitFor(() => expect(within(rail).getByRole("button", { name: /شركة ب/ })).toBeInTheDocument());
    expect(localStorage.getItem("kestrim.activeCompany")).toBe(B);
  });

  it("hides a navigation entry the role does not permit", async () => {
    fetchMock.on("GET", "/v1/me", json({ user: { email: "v@kestrim.local" }, companies: [company(A, "شركة أ", { role: "viewer" })] }));
    answerFrameReads();
    mountAt("/c/" + A + "/dashboard");
    const rail = await screen.findByRole("navigation", { name: "التنقل الرئيسي" });
    expect(within(rail).getByRole("link", { name: "الرئيسية" })).toBeInTheDocument();
    expect(within(rail).queryByText("نقاط البيع")).toBeNull();
    expect(within(rail).queryByText("الإعدادات والإدارة")).toBeNull();
  });

  const PALETTE_BOX = "ابحث عن صفحة أو فاتورة أو عميل أو منتج";
  it("opens the palette with Ctrl+K and reaches a page typed with diacritics", async () => {
    fetchMock.on("GET", "/v1/me", json({ user: { email: "owner@kestrim.local" }, companies: [company(A, "شركة أ")] }));
    fetchMock.on("GET", /\/v1\/companies\/[^/]+\/(invoices|customers|suppliers|products|cheques)$/, json({ rows: [] }));
    fetchMock.on("GET", /\/v1\/companies\/[^/]+\/cheques\/due-summary/, json({ soon_count: 0, soon_amount: 0, overdue_count: 0, overdue_amount: 0 }));
    fetchMock.on("GET", /\/v1\/companies\/[^/]+\/treasury\/balances/, json({ data: [] }));
    answerFrameReads();
    mountAt("/c/" + A + "/dashboard");
    await screen.findByRole("navigation", { name: "التنقل الرئيسي" });
    await userEvent.keyboard("{Control>}k{/Control}");
    const box = await screen.findByRole("combobox", { name: PALETTE_BOX });
    await userEvent.type(box, "الشِّيكَات");
    const first = (await screen.findAllByRole("option"))[0];
    expect(first).toHaveTextContent("الشيكات");
    await userEvent.keyboard("{Enter}");
    // The page reached has comboboxes of its own (its filters): only the palette's must be gone.
    await waitFor(() => expect(screen.queryByRole("combobox", { name: PALETTE_BOX })).toBeNull());
    expect(await screen.findByRole("link", { name: "الشيكات", current: "page" })).toBeInTheDocument();
  });
});

describe("gate screens", () => {
  it("retries an unknown switch state three times and enters when the answer comes", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    let calls = 0;
    fetchMock.on("GET", "/v1/me", () => {
      calls++;
      const v2 = calls < 4 ? null : { enabled: true, can_switch: true, enabled_via: "import" };
      return json({ user: { email: "owner@kestrim.local" }, companies: [company(A, "شركة أ", { v2 })] });
    });
    answerFrameReads();
    mountAt("/c/" + A + "/dashboard");
    expect(await screen.findByRole("heading", { name: "تعذّر التحقق من حالة شركتك" })).toBeInTheDocument();
    for (const ms of [1500, 2500, 5000]) {
      await act(async () => {
        await vi.advanceTimersByTimeAsync(ms);
      });
    }
    await waitFor(() => expect(calls).toBe(4));
    expect(await screen.findByRole("navigation", { name: "التنقل الرئيسي" })).toBeInTheDocument();
  });

  it("shows the switch screen instead of leaving when the user just came back from the older system", async () => {
    sessionStorage.setItem("kestrim.handoff.arrivedAt", String(Date.now() - 5000));
    fetchMock.on("GET", "/v1/me", json({ user: { email: "owner@kestrim.local" }, companies: [company(A, "شركة أ", { v2: { enabled: false, can_switch: true } })] }));
    fetchMock.on("GET", /\/v2-status$/, json({ enabled: false, can_switch: true, blockers: [] }));
    fetchMock.on("GET", "/v1/meta/app-config", json({}));
    fetchMock.on("GET", /\/screens\/dashboard$/, json({}));
    mountAt("/c/" + A + "/invoices");
    expect(await screen.findByRole("heading", { name: "التحويل إلى النظام الجديد" })).toBeInTheDocument();
    await waitFor(() => expect(screen.getByRole("button", { name: "حوّل شركتي الآن" })).toBeEnabled());
  });

  it("asks a placeholder-named company's owner for its profile and saves it", async () => {
    fetchMock.on("GET", "/v1/me", json({ user: { email: "owner@kestrim.local" }, companies: [company(A, "My Company", { name_ar: "", city: "" })] }));
    answerFrameReads();
    let body: unknown = null;
    fetchMock.on("PATCH", /\/settings\/company$/, (call) => {
      body = call.body;
      return json({ ok: true });
    });
    mountAt("/c/" + A + "/dashboard");
    const dialog = await screen.findByRole("dialog", { name: "أكمل بيانات شركتك" });
    await userEvent.click(within(dialog).getByRole("button", { name: "حفظ" }));
    expect(within(dialog).getByText("يرجى إدخال اسم الشركة أو النشاط (2 إلى 120 حرفاً)")).toBeInTheDocument();
    expect(within(dialog).getByText("يرجى اختيار نوع النشاط")).toBeInTheDocument();
    await userEvent.type(within(dialog).getByLabelText("اسم الشركة أو النشاط التجاري"), "  مخبز   السعادة ");
    await userEvent.selectOptions(within(dialog).getByLabelText("نوع النشاط"), "retail");
    await userEvent.selectOptions(within(dialog).getByLabelText("المدينة"), "إربد");
    await userEvent.click(within(dialog).getByRole("button", { name: "حفظ" }));
    await waitFor(() => expect(body).toEqual({ name_ar: "مخبز السعادة", name: "مخبز السعادة", province: "إربد", business_type: "retail" }));
    expect(document.querySelector(".app-frame")).toHaveAttribute("inert");
  });
});
