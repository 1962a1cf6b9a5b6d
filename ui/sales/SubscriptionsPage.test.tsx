import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { QueryClientProvider } from "@tanstack/react-query";
import { MemoryRouter, Route, Routes } from "react-router";
import { fetchMock, json } from "../test/fetch-mock";
import { createQueryClient } from "../api/query-client";
import { onNotice, type Notice } from "../boot/notices";
import { addDays, todayAmman } from "../lib/dates";
import { CompanyProvider } from "../routes/company-context";
import type { CompanyEntry, Me } from "../routes/types";
import { changedFields } from "./subscriptions";

vi.mock("../auth/auth", () => ({
  auth: { accessToken: () => Promise.resolve("tok"), refresh: async () => true, signOut: async () => undefined },
}));

import { SubscriptionsPage } from "./SubscriptionsPage";

const LIST = "/v1/companies/c1/customer-subscriptions";
const today = todayAmman();
const row = (id: string, status: string, end: string | null, price: number, months: number | null) => ({
  id, customer: { id: "k1", name: "الريان" }, name: "خدمة " + id, status, start_date: "2026-01-01", end_date: end, duration_months: months, price, notes: null,
});

let notices: Notice[] = [];
let stop: () => void = () => undefined;
beforeEach(() => {
  notices = [];
  stop = onNotice((n) => notices.push(n));
});
afterEach(() => stop());

function mount(url: string) {
  fetchMock.on("GET", "/v1/companies/c1/customers", json({ data: [{ id: "k1", name: "الريان" }, { id: "k2", name: "النور" }] }));
  fetchMock.on("GET", "/v1/companies/c1/products", json({ data: [{ id: "p1", name: "Hosting", name_ar: "استضافة" }] }));
  const entry: CompanyEntry = { id: "c1", name: "شركة", role: "owner", v2: { enabled: true, can_switch: false } };
  const me: Me = { user: { id: "u1", email: "a@b.jo" }, companies: [entry] };
  render(
    <QueryClientProvider client={createQueryClient()}>
      <MemoryRouter initialEntries={[url]}>
        <Routes>
          <Route path="/c/:companyId/subscriptions" element={<CompanyProvider me={me} company={entry}><SubscriptionsPage /></CompanyProvider>} />
        </Routes>
      </MemoryRouter>
    </QueryClientProvider>,
  );
}

it("shows the figures and markers of the loaded rows and opens the renewal view with its end date", async () => {
  const user = userEvent.setup();
  fetchMock.on("GET", LIST, json({ data: [row("a", "active", addDays(today, 10), 120, 12), row("b", "active", addDays(today, -1), 30, 3), row("c", "active", addDays(today, 90), 50, null), row("d", "cancelled", addDays(today, 5), 999, 1)], total: 7 }));
  mount("/c/c1/subscriptions");
  await screen.findByText("خدمة a");
  const table = screen.getByRole("table", { name: "الاشتراكات" });
  const figures = screen.getByRole("region", { name: "أرقام الاشتراكات" });
  expect(within(figures).getByText("في القائمة").parentElement!.textContent).toContain("7");
  // a within 30 days and b already past its end; the cancelled row counts for nothing
  expect(within(figures).getByRole("button", { name: /تجديد خلال 30 يوماً/ }).textContent).toContain("2");
  // 120 / 12 + 30 / 3; the row without months adds 0
  expect(within(figures).getByText("الإيراد الشهري المتكرر (تقريبي)").parentElement!.textContent).toMatch(/20\.000/);
  expect(within(within(table).getByText("خدمة a").closest("tr")!).getByText("يتجدد قريباً")).toBeTruthy();
  expect(within(within(table).getByText("خدمة b").closest("tr")!).getByText("انتهى")).toBeTruthy();
  expect(within(table).getByText("خدمة c").closest("tr")!.textContent).not.toMatch(/انتهى|يتجدد/);
  expect(fetchMock.calls().find((c) => c.path === LIST)!.url).toContain("status=active");

  await user.click(within(figures).getByRole("button", { name: /تجديد خلال 30 يوماً/ }));
  await vi.waitFor(() => expect(fetchMock.calls().some((c) => c.path === LIST && c.url.includes("ends_before=" + addDays(today, 30)))).toBe(true));
});

it("the new form lists what is missing, sends only what was given, and a second press after a failure keeps the same id", async () => {
  const user = userEvent.setup();
  fetchMock.on("GET", LIST, json({ data: [], total: 0 }));
  fetchMock.on("POST", LIST, json({ title: "x", detail_ar: "خطأ في الخادم" }, 422), 1);
  fetchMock.on("POST", LIST, json({ id: "s1" }, 201));
  mount("/c/c1/subscriptions?new=1");
  const form = await screen.findByRole("form", { name: "اشتراك جديد" });
  await user.click(within(form).getByRole("button", { name: "أضف الاشتراك" }));
  expect(within(form).getByRole("alert").textContent).toBe("أكمل: العميل، الخدمة، السعر");

  await within(form).findByRole("option", { name: "النور" });
  await user.selectOptions(within(form).getByLabelText("العميل"), "k2");
  await user.selectOptions(within(form).getByLabelText("الخدمة"), await within(form).findByRole("option", { name: "استضافة" }));
  await user.type(within(form).getByLabelText("السعر لكل دورة (د.أ)"), "0");
  await user.type(within(form).getByLabelText("تاريخ الانتهاء"), addDays(today, -1));
  await user.click(within(form).getByRole("button", { name: "أضف الاشتراك" }));
  expect(within(form).getByRole("alert").textContent).toBe("أكمل: السعر، تاريخ الانتهاء");
  expect(fetchMock.calls().filter((c) => c.method === "POST")).toHaveLength(0);

  await user.clear(within(form).getByLabelText("السعر لكل دورة (د.أ)"));
  await user.type(within(form).getByLabelText("السعر لكل دورة (د.أ)"), "12.5");
  await user.clear(within(form).getByLabelText("تاريخ الانتهاء"));
  await user.click(within(form).getByRole("button", { name: "أضف الاشتراك" }));
  await within(form).findByText(/خطأ في الخادم/);
  await user.click(within(form).getByRole("button", { name: "أضف الاشتراك" }));
  await vi.waitFor(() => expect(notices.map((n) => n.text)).toContain("أُضيف الاشتراك"));
  const posts = fetchMock.calls().filter((c) => c.method === "POST").map((c) => c.body as Record<string, unknown>);
  expect(posts).toHaveLength(2);
  expect(posts[1]).toEqual({ id: posts[0].id, customer_id: "k2", product_id: "p1", billing_cycle: "yearly", start_date: today, price: 12.5 });
  // The notice is raised just before the form closes: wait for the re-render.
  await vi.waitFor(() => expect(screen.queryByRole("form", { name: "اشتراك جديد" })).toBeNull());
});

it("the customer page's link opens the form with that customer chosen", async () => {
  fetchMock.on("GET", LIST, json({ data: [], total: 0 }));
  mount("/c/c1/subscriptions?new=1&customer=k1");
  const form = await screen.findByRole("form", { name: "اشتراك جديد" });
  await within(form).findByRole("option", { name: "الريان" });
  expect((within(form).getByLabelText("العميل") as HTMLSelectElement).value).toBe("k1");
});

it.each([
  ["nothing changed", { start_date: "2026-01-01", end_date: "2027-01-01", notes: "صيانة" }, {}],
  ["end and a trimmed note", { start_date: "2026-01-01", end_date: "2027-06-01", notes: " سنوي " }, { end_date: "2027-06-01", notes: "سنوي" }],
  ["a cleared note is null", { start_date: "2026-02-01", end_date: "2027-01-01", notes: "  " }, { start_date: "2026-02-01", notes: null }],
])("an edit sends only the changed fields: %s", (_what, after, want) => {
  expect(changedFields({ start_date: "2026-01-01", end_date: "2027-01-01", notes: "صيانة" }, after)).toEqual(want);
});
