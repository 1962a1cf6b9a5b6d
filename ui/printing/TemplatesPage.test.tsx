import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { QueryClientProvider } from "@tanstack/react-query";
import { MemoryRouter } from "react-router";
import { fetchMock, json } from "../test/fetch-mock";
import { createQueryClient } from "../api/query-client";
import { CompanyProvider } from "../routes/company-context";
import type { CompanyEntry, Me } from "../routes/types";

vi.mock("../auth/auth", () => ({
  auth: { accessToken: () => Promise.resolve("tok"), refresh: async () => true, signOut: async () => undefined },
}));

import TemplatesPage from "./TemplatesPage";

const C = "/v1/companies/c1/";

function renderPage(role = "owner", permissions?: string[]) {
  const entry: CompanyEntry = { id: "c1", name: "شركة", role, permissions, v2: { enabled: true, can_switch: false } };
  const me: Me = { user: { id: "u1", email: "a@b.jo" }, companies: [entry] };
  return render(
    <QueryClientProvider client={createQueryClient()}>
      <MemoryRouter>
        <CompanyProvider me={me} company={entry}>
          <TemplatesPage />
        </CompanyProvider>
      </MemoryRouter>
    </QueryClientProvider>,
  );
}

function serve(saved: Record<string, unknown> = {}) {
  fetchMock.on("GET", C + "settings/print", () => json(saved));
  fetchMock.on("GET", C + "settings/print-context", json({ company: { name_ar: "متجر النور" } }));
}

describe("templates editor", () => {
  it("saves only the changed kind, marked in its tab", async () => {
    const saved: Record<string, unknown> = { invoice: { layout: "modern" } };
    serve(saved);
    const sent: unknown[] = [];
    fetchMock.on("PATCH", C + "settings/print", (call) => {
      sent.push(call.body);
      saved.quote = (call.body as { quote: unknown }).quote;
      return json(saved);
    });
    renderPage();
    await userEvent.click(await screen.findByRole("tab", { name: "عرض السعر" }, { timeout: 5000 }));
    await userEvent.click(screen.getByRole("button", { name: /أزرق أعمال/ }));
    expect(screen.getByRole("tab", { name: "عرض السعر •" })).toBeInTheDocument();
    expect(screen.getByText("تغييرات غير محفوظة: عرض السعر")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "حفظ عرض السعر" }));
    await waitFor(() => expect(sent).toHaveLength(1));
    const body = sent[0] as Record<string, Record<string, unknown>>;
    expect(Object.keys(body)).toEqual(["quote"]);
    expect(body.quote).toMatchObject({ primary_color: "#1d4ed8", secondary_color: "#64748b" });
    await waitFor(() => expect(screen.getByRole("tab", { name: "عرض السعر" })).toBeInTheDocument());
  });

  it("refuses to save an unsafe colour and shows why", async () => {
    serve();
    renderPage();
    await userEvent.click(await screen.findByRole("tab", { name: "سند القبض" }, { timeout: 5000 }));
    const input = screen.getByRole("textbox", { name: "اللون الأساسي" });
    await userEvent.clear(input);
    await userEvent.type(input, "url(x)");
    expect(screen.getByText(/لون غير صالح/)).toBeInTheDocument();
    await userEvent.click(screen.getByRole("tab", { name: "الفاتورة" }));
    await userEvent.click(screen.getByRole("button", { name: /^حفظ / }));
    // The receipt tab opens again; nothing is sent (an unanswered PATCH would fail the test).
    await waitFor(() => expect(screen.getByRole("tab", { name: "سند القبض •" })).toHaveAttribute("aria-selected", "true"));
  });

  it("without the templates permission says so", async () => {
    renderPage("custom", ["invoices.view"]);
    expect(await screen.findByText("لا تملك صلاحية القوالب")).toBeInTheDocument();
  });
});
