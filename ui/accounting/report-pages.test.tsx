import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { QueryClientProvider } from "@tanstack/react-query";
import { MemoryRouter, Route, Routes } from "react-router";
import type { ReactNode } from "react";
import { fetchMock, json } from "../test/fetch-mock";
import { createQueryClient } from "../api/query-client";
import { CompanyProvider } from "../routes/company-context";
import type { CompanyEntry, Me } from "../routes/types";
import { agingShares, monthRange, payablesTieOut, topFiveShare, vatDeadlineChip } from "./reports/report-rules";
import { searchCatalogue } from "./report-catalogue";

vi.mock("../auth/auth", () => ({
  auth: { accessToken: () => Promise.resolve("tok"), refresh: async () => true, signOut: async () => undefined },
}));

import { StatementsPage } from "./StatementsPage";
import { MonthlyIncomePage } from "./reports/MonthlyIncomePage";
import { PeriodControl } from "./report-kit";

const C = "/v1/companies/c1/";
const entry: CompanyEntry = { id: "c1", name: "شركة", role: "accountant", v2: { enabled: true, can_switch: false } };

function renderAt(path: string, route: string, element: ReactNode) {
  const me: Me = { user: { id: "u1", email: "a@b.jo" }, companies: [entry] };
  return render(
    <QueryClientProvider client={createQueryClient()}>
      <MemoryRouter initialEntries={[path]}>
        <Routes>
          <Route path={route} element={<CompanyProvider me={me} company={entry}>{element}</CompanyProvider>} />
        </Routes>
      </MemoryRouter>
    </QueryClientProvider>,
  );
}

describe("report rules", () => {
  it("accepts twelve months and refuses thirteen", () => {
    expect(monthRange("2025-01", "2025-12", "2026-06-01")).toMatchObject({ count: 12, tooMany: false });
    expect(monthRange("2025-01", "2026-01", "2026-06-01")).toMatchObject({ count: 13, tooMany: true });
    expect(monthRange("2025-13", "2025-02", "2026-06-01")).toMatchObject({ from: "2026-01", to: "2026-06" });
    expect(monthRange("2025-05", "2025-02", "2026-06-01")).toMatchObject({ from: "2026-01", to: "2026-06" });
  });

  it.each<[string, string, "red" | "amber" | null]>([
    ["2026-03-11", " · بعد 10 أيام", "amber"],
    ["2026-03-12", " · بعد 11 يوماً", null],
    ["2026-03-02", " · بعد يوم واحد", "amber"],
    ["2026-02-28", " · فات", "red"],
  ])("a VAT deadline of %s reads%s", (due, tail, tone) => {
    const chip = vatDeadlineChip(due, "2026-03-01");
    expect(chip.text.endsWith(tail)).toBe(true);
    expect(chip.tone).toBe(tone);
  });

  it("caps the top-five share at 100 and ties payables out below half a cent", () => {
    expect(topFiveShare([40.04, 30, 20, 5, 4.99, 3])).toBe(100);
    expect(topFiveShare([10, 10.04])).toBe(20);
    expect(payablesTieOut(100.004, 100).matched).toBe(true);
    expect(payablesTieOut(100.005, 100)).toEqual({ matched: false, difference: 0.005 });
    expect(agingShares({})).toEqual([0, 0, 0, 0, 0]);
    expect(agingShares({ current: 1, over90: 3 })).toEqual([25, 0, 0, 0, 75]);
  });

  it("finds reports by title or by a question asked in other words", () => {
    const titles = (q: string) => searchCatalogue(q).flatMap((g) => g.items.map((i) => i.title));
    expect(titles("ميزان المراجعة")).toEqual(["ميزان المراجعة", "ميزان المراجعة التفصيلي"]);
    expect(titles("من تأخر في الدفع؟")).toContain("أعمار الذمم المدينة");
    expect(titles("كلمة-لا-توجد")).toEqual([]);
  });
});

describe("StatementsPage", () => {
  it("shows the trial balance balanced to the fil and counts the hidden zero rows", async () => {
    fetchMock.on(
      "GET",
      C + "reports/trial-balance",
      json({
        rows: [
          { id: "1110", code: "1110", name: "الصندوق", account_type: "asset", debit: 100.0004, credit: 0 },
          { id: "3100", code: "3100", name: "رأس المال", account_type: "equity", debit: 0, credit: 100 },
          { id: "5200", code: "5200", name: "إيجار", account_type: "expense", debit: 0, credit: 0 },
        ],
        total_debit: 100.0004,
        total_credit: 100,
      }),
    );
    renderAt("/c/c1/statements/trial-balance", "/c/:companyId/statements/:kind", <StatementsPage />);
    const table = await screen.findByRole("table", { name: "ميزان المراجعة" });
    expect(within(table).getAllByRole("row")).toHaveLength(4);
    expect(within(table).getByText("متوازن")).toBeInTheDocument();
    expect(screen.getByText("أُخفي حساب واحد رصيده صفر — ألغِ «إخفاء الأرصدة الصفرية» لعرضها.")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("checkbox", { name: "إخفاء الأرصدة الصفرية" }));
    expect(within(table).getAllByRole("row")).toHaveLength(5);
  });

  it("calls a balance sheet off by one fil unbalanced", async () => {
    fetchMock.on(
      "GET",
      C + "reports/balance-sheet",
      json({ assets: [], liabilities: [], equity: [], total_assets: 10.001, total_liabilities: 0, total_equity: 10, current_profit: 0, liabilities_and_equity: 10, difference: 0.001 }),
    );
    renderAt("/c/c1/statements/balance-sheet", "/c/:companyId/statements/:kind", <StatementsPage />);
    expect(await screen.findByRole("status")).toHaveTextContent("الفرق 0.001 — راجع القيود");
  });
});

describe("MonthlyIncomePage", () => {
  it("refuses more than twelve months without asking the server", async () => {
    renderAt("/c/c1/reports/monthly?from_month=2025-01&to_month=2026-01", "/c/:companyId/reports/monthly", <MonthlyIncomePage />);
    expect(await screen.findByRole("alert")).toHaveTextContent("الحد الأقصى 12 شهراً في التقرير الواحد — قصّر الفترة.");
    expect(fetchMock.calls().filter((c) => c.path.includes("monthly-income"))).toHaveLength(0);
  });
});

describe("PeriodControl", () => {
  it("applies a preset at once and refuses a custom period over 366 days", async () => {
    const chosen: Array<{ from: string; to: string }> = [];
    const user = userEvent.setup();
    render(<PeriodControl period={{ from: "2026-01-01", to: "2026-01-31" }} onChange={(p) => chosen.push(p)} />);
    await user.click(screen.getByRole("button", { name: "كانون الثاني 2026" }));
    await user.click(screen.getByRole("button", { name: "اليوم" }));
    expect(chosen).toHaveLength(1);
    expect(chosen[0].from).toBe(chosen[0].to);
    await user.click(screen.getByRole("button", { name: "كانون الثاني 2026" }));
    const dialog = screen.getByRole("dialog", { name: "الفترة" });
    const [from] = within(dialog).getAllByDisplayValue(/2026-01/);
    await user.clear(from);
    await user.type(from, "2024-12-01");
    expect(within(dialog).getByText("الفترة أطول من سنة — اختر 366 يوماً أو أقل.")).toBeInTheDocument();
    expect(within(dialog).getByRole("button", { name: "تطبيق" })).toBeDisabled();
  });
});
