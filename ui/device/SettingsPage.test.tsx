import { render, screen, within } from "@testing-library/react";
import { QueryClientProvider } from "@tanstack/react-query";
import { MemoryRouter, Route, Routes } from "react-router";
import { createQueryClient } from "../api/query-client";
import SettingsPage from "./SettingsPage";
import { hubSections } from "./SettingsHub";

function renderAt(path: string) {
  return render(
    <QueryClientProvider client={createQueryClient()}>
      <MemoryRouter initialEntries={[path]}>
        <Routes>
          <Route path="/c/:companyId/settings/:section" element={<SettingsPage />} />
        </Routes>
      </MemoryRouter>
    </QueryClientProvider>,
  );
}

describe("settings hub", () => {
  it("lands on the hub with this device and the cashier settings first, and no link to a section without a screen", () => {
    renderAt("/c/c1/settings/company");
    const list = screen.getByRole("heading", { name: "الإعدادات والإدارة" }).parentElement!;
    const links = within(list).getAllByRole("link");
    expect(links.slice(0, 2).map((a) => [a.textContent, a.getAttribute("href")])).toEqual([
      ["هذا الجهاز", "/c/c1/settings/device"],
      ["إعدادات نقاط البيع", "/c/c1/settings/pos"],
    ]);
    expect(links[2]).toHaveAttribute("href", "/c/c1/settings/templates");
    expect(screen.queryByRole("link", { name: "النسخ الاحتياطية" })).toBeNull();
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("says a section is not in this build yet and offers the ones that are", () => {
    renderAt("/c/c1/settings/backups");
    expect(screen.getByRole("status")).toHaveTextContent("قسم «النسخ الاحتياطية» غير متاح بعد");
    expect(screen.getByRole("link", { name: "هذا الجهاز" })).toHaveAttribute("href", "/c/c1/settings/device");
  });

  it("lists a section once its screen lands, print templates and tax after the till's two, the owner's view only for owners", () => {
    const landed = new Set(["device", "pos", "company", "jofotara", "tax", "templates", "v2"]);
    const keys = (owner: boolean) => hubSections(owner, (k) => landed.has(k)).map((s) => s.key);
    expect(keys(true)).toEqual(["device", "pos", "templates", "tax", "jofotara", "company", "v2"]);
    expect(keys(false)).not.toContain("v2");
  });
});
