import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { QueryClientProvider } from "@tanstack/react-query";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import type { ReactNode } from "react";
import { fetchMock, json } from "../test/fetch-mock";
import { createQueryClient } from "../api/query-client";
import { CompanyProvider } from "../routes/company-context";
import type { CompanyEntry, Me } from "../routes/types";
import { htmlOf } from "../printing/document";
import { todayAmman } from "../lib/dates";
import { resetRecent, type Account } from "./build-accounts";
import { journalVoucherData, journalVoucherDoc } from "./journal-voucher";
import type { EntryRecord } from "./journal";

vi.mock("../auth/auth", () => ({
  auth: { accessToken: () => Promise.resolve("tok"), refresh: async () => true, signOut: async () => undefined },
}));

import { AccountsPage } from "./AccountsPage";
import { ManualJournalPage } from "./ManualJournalPage";
import { JournalDetailPage } from "./JournalDetailPage";
import { PeriodLockBanner } from "./PeriodLockBanner";
import { usePeriodLock } from "./usePeriodLock";

const C = "/v1/companies/c1/";

function company(role: string, permissions?: string[]): CompanyEntry {
  return { id: "c1", name: "شركة", role, permissions, v2: { enabled: true, can_switch: false } };
}

function Where() {
  return <output data-testid="where">{useLocation().pathname}</output>;
}

function renderAt(path: string, route: string, element: ReactNode, entry = company("accountant")) {
  const me: Me = { user: { id: "u1", email: "a@b.jo" }, companies: [entry] };
  return render(
    <QueryClientProvider client={createQueryClient()}>
      <MemoryRouter initialEntries={[path]}>
        <Routes>
          <Route
            path={route}
            element={
              <CompanyProvider me={me} company={entry}>
                {element}
                <Where />
              </CompanyProvider>
            }
          />
          <Route path="*" element={<Where />} />
        </Routes>
      </MemoryRouter>
    </QueryClientProvider>,
  );
}

const a = (id: string, code: string, name: string, extra: Partial<Account> = {}): Account => ({
  id,
  code,
  name,
  account_type: "asset",
  parent_id: null,
  is_header: false,
  is_active: true,
  current_balance: 0,
  ...extra,
});

const CHART = [
  a("h1", "1000", "الأصول", { is_header: true }),
  a("cash", "1110", "الصندوق", { parent_id: "h1", current_balance: 100, is_system: true }),
  a("furn", "1200", "أثاث", { parent_id: "h1", current_balance: -5 }),
  a("rent", "5200", "إيجار", { account_type: "expense" }),
];

afterEach(() => resetRecent());

describe("AccountsPage", () => {
  it("shows the tree with contra chips and offers no edit on treasury accounts", async () => {
    fetchMock.on("GET", C + "accounts", json({ data: CHART }));
    renderAt("/c/c1/accounts", "/c/:companyId/accounts", <AccountsPage />);
    const furn = (await screen.findByRole("link", { name: /أثاث/ })).closest("tr")!;
    expect(within(furn).getByTitle("الرصيد على عكس الجهة الطبيعية للحساب")).toHaveTextContent("دائن");
    const cash = screen.getByRole("link", { name: /الصندوق/ }).closest("tr")!;
    expect(within(cash).queryByRole("button", { name: /تعديل/ })).toBeNull();
    expect(within(furn).getByRole("button", { name: "حذف 1200" })).toBeInTheDocument();
    // The header sums its subtree: 100 − 5.
    expect(screen.getByRole("link", { name: /الأصول/ }).closest("tr")).toHaveTextContent("95.000");
  });

  it("offers the default chart on an empty chart, and a read-only role gets no write actions", async () => {
    fetchMock.on("GET", C + "accounts", json({ data: [] }));
    renderAt("/c/c1/accounts", "/c/:companyId/accounts", <AccountsPage />, company("auditor"));
    expect(await screen.findByText(/لا حسابات بعد/)).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "إنشاء الشجرة الافتراضية" })).toBeNull();
  });

  it("a company with its own permission list needs the write permission", async () => {
    fetchMock.on("GET", C + "accounts", json({ data: [] }));
    fetchMock.on("POST", C + "accounts/default-chart", json({ already_saved: true }));
    renderAt("/c/c1/accounts", "/c/:companyId/accounts", <AccountsPage />, company("custom", ["accounting.view", "accounting.create"]));
    await userEvent.click(await screen.findByRole("button", { name: "إنشاء الشجرة الافتراضية" }));
    await waitFor(() => expect(fetchMock.calls().some((c) => c.method === "POST")).toBe(true));
  });
});

describe("ManualJournalPage", () => {
  it("blocks until balanced, then posts rounded lines with a client id and opens the entry", async () => {
    fetchMock.on("GET", C + "accounts", json({ data: CHART }));
    fetchMock.on("GET", C + "period-lock", json({ locked: false, closed_through: null }));
    fetchMock.on("POST", C + "journal-entries", json({ entry_id: "e9", entry_number: 12 }));
    renderAt("/c/c1/journal/new", "/c/:companyId/journal/new", <ManualJournalPage />);
    const user = userEvent.setup();
    await user.type(await screen.findByRole("textbox", { name: "بيان القيد" }), "إيجار آذار");
    await user.click(screen.getByRole("combobox", { name: "حساب السطر 1" }));
    await user.click(screen.getByRole("option", { name: /إيجار/ }));
    await user.type(screen.getByRole("textbox", { name: "مدين السطر 1" }), "50.0004");
    await user.click(screen.getByRole("combobox", { name: "حساب السطر 2" }));
    await user.type(screen.getByRole("combobox", { name: "حساب السطر 2" }), "1110");
    await user.keyboard("{Enter}");
    await user.type(screen.getByRole("textbox", { name: "دائن السطر 2" }), "49");
    expect(screen.getByText("القيد غير متوازن")).toBeInTheDocument();
    const save = screen.getByRole("button", { name: "تسجيل القيد" });
    expect(save).toBeDisabled();
    await user.clear(screen.getByRole("textbox", { name: "دائن السطر 2" }));
    await user.type(screen.getByRole("textbox", { name: "دائن السطر 2" }), "50");
    expect(screen.queryByText("القيد غير متوازن")).toBeNull();
    await user.click(save);
    await waitFor(() => expect(screen.getByTestId("where")).toHaveTextContent("/c/c1/journal/e9"));
    const post = fetchMock.calls().find((c) => c.method === "POST")!;
    expect(post.body).toMatchObject({
      description: "إيجار آذار",
      lines: [
        { account_id: "rent", debit: 50, credit: 0 },
        { account_id: "cash", debit: 0, credit: 50 },
      ],
    });
    expect((post.body as { id: string }).id).toMatch(/^[0-9a-f-]{36}$/);
  });

  it("a role without the write permission cannot open the form", async () => {
    fetchMock.on("GET", C + "accounts", json({ data: CHART }));
    fetchMock.on("GET", C + "period-lock", json({ locked: false, closed_through: null }));
    renderAt("/c/c1/journal/new", "/c/:companyId/journal/new", <ManualJournalPage />, company("auditor"));
    expect(await screen.findByText("هذه الصفحة ليست ضمن صلاحياتك")).toBeInTheDocument();
  });
});

function LockProbe({ dates, closed }: { dates: string[]; closed?: string | null }) {
  return <PeriodLockBanner lock={usePeriodLock(dates, closed)} />;
}

describe("period lock banner", () => {
  it("decides locally with a known closed-through date", () => {
    renderAt("/c/c1/x", "/c/:companyId/x", <LockProbe dates={["2025-12-31"]} closed="2025-12-31" />);
    expect(screen.getByRole("alert")).toHaveTextContent("الفترة مقفلة. التاريخ 31/12/2025 داخل سنة مالية مقفلة");
    expect(screen.getByRole("link", { name: "السنة المالية" })).toHaveAttribute("href", "/c/c1/fiscal-years");
  });

  it("asks the server once for the form's dates and shows its answer", async () => {
    fetchMock.on("GET", C + "period-lock", json({ locked: false, closed_through: "2025-12-31", message_ar: "" }));
    renderAt("/c/c1/x", "/c/:companyId/x", <LockProbe dates={["2026-01-01", "bad"]} />);
    expect(await screen.findByRole("note")).toHaveTextContent("الدفاتر مقفلة حتى 31/12/2025");
    const asks = fetchMock.calls().filter((c) => c.path.endsWith("period-lock"));
    expect(asks.map((c) => new URL(c.url).searchParams.get("dates"))).toEqual(["2026-01-01"]);
  });
});

const ENTRY: EntryRecord = {
  id: "e1",
  entry_number: 4,
  entry_date: "2026-02-01",
  description: "قيد <تسوية>",
  status: "posted",
  is_auto: false,
  source_type: "manual",
  lines: [
    { id: "l1", account_id: "rent", account_code: "5200", account_name: "إيجار", debit: 1234.5, credit: 0 },
    { id: "l2", account_id: "cash", account_code: "1110", account_name: "الصندوق", debit: 0, credit: 1234.5 },
  ],
  can_edit: true,
  revision_count: 0,
  updated_at: "v1",
};

describe("JournalDetailPage", () => {
  it.each([
    ["accountant", true],
    ["super_admin", false],
    ["auditor", false],
  ])("%s may reverse: %s", async (role, may) => {
    fetchMock.on("GET", C + "journal-entries/e1", json(ENTRY));
    fetchMock.on("GET", C + "accounts", json({ data: CHART }));
    renderAt("/c/c1/journal/e1", "/c/:companyId/journal/:id", <JournalDetailPage />, company(role));
    expect(await screen.findByText(/المبلغ كتابة: فقط ألف ومئتان وأربعة وثلاثون دينار أردني وخمسمئة فلس لا غير/)).toBeInTheDocument();
    expect(!!screen.queryByRole("button", { name: "عكس القيد" })).toBe(may);
  });

  it("reverses after confirmation and reports the new entry number", async () => {
    fetchMock.on("GET", C + "journal-entries/e1", json(ENTRY));
    fetchMock.on("GET", C + "accounts", json({ data: CHART }));
    fetchMock.on("POST", C + "journal-entries/e1/reverse", json({ entry_number: 5 }));
    renderAt("/c/c1/journal/e1", "/c/:companyId/journal/:id", <JournalDetailPage />);
    await userEvent.click(await screen.findByRole("button", { name: "عكس القيد" }));
    const dialog = screen.getByRole("dialog");
    expect(dialog).toHaveTextContent("يُسجَّل قيد معاكس بتاريخ اليوم؛ لا يُحذف القيد الأصلي.");
    await userEvent.click(within(dialog).getByRole("button", { name: "عكس القيد" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(fetchMock.calls().find((c) => c.method === "POST")!.body).toEqual({});
  });
});

describe("journal voucher document", () => {
  it("renders escaped lines, totals and the amount in words on an A4 page", () => {
    const data = journalVoucherData({ ...ENTRY, total_debit: undefined, total_credit: undefined }, 2, { company: { name: "شركة <س>" } }, null);
    expect(data).toMatchObject({ total_debit: 1234.5, total_credit: 1234.5, currency: "JOD", source_label: null, attachments_count: 2 });
    const html = htmlOf(journalVoucherDoc(data, { primary_color: "red;}</style><script>" }), "http://x");
    expect(html).toContain("قيد &lt;تسوية&gt;");
    expect(html).toContain("شركة &lt;س&gt;");
    expect(html).not.toContain("<script>");
    expect(html).toContain("1,234.500");
    expect(html).toContain("فقط ألف ومئتان وأربعة وثلاثون دينار أردني وخمسمئة فلس لا غير");
    expect(html).toContain("اعتمده");
  });

  it("names the source of automatic entries and the reversed state", () => {
    const data = journalVoucherData({ ...ENTRY, source_type: "invoice", is_auto: true, status: "reversed", currency: "USD", amount_in_words: null }, 0, null, null);
    expect(data).toMatchObject({ source_label: "فاتورة", is_reversed: true, currency: "USD" });
    expect(data.amount_in_words).toBe("فقط ألف ومئتان وأربعة وثلاثون دولار أمريكي وخمسون سنت لا غير");
    expect(todayAmman()).toMatch(/^\d{4}-/);
  });
});
