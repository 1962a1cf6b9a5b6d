import { act, render, screen } from "@testing-library/react";
import { QueryClientProvider } from "@tanstack/react-query";
import { fetchMock, json } from "../test/fetch-mock";
import { createQueryClient } from "../api/query-client";
import { resetBridge } from "../bridge/bridge";

vi.mock("../auth/auth", () => ({
  auth: { accessToken: () => Promise.resolve(null), refresh: async () => true, signOut: async () => undefined },
}));

import { RequiredUpdateStrip, UpdateRequired, REQUIRED_STRIP_AR, REQUIRED_TITLE_AR } from "./UpdateOverlay";
import UpdatePage from "./UpdatePage";
import { setBusy } from "./busy";
import { PACKAGE_UPDATE_AR, resetUpdateStore } from "./update";

const PACKAGED = { code: "package_managed" };

function shell(check: unknown) {
  const invoke = vi.fn(async (cmd: string) => {
    if (cmd === "app_info") return { shell_version: "1.1.0", os: "linux", arch: "x86_64" };
    if (cmd === "update_check") {
      if (check === PACKAGED) throw check;
      return check;
    }
    throw { code: "install_failed", detail: "disk" };
  });
  window.__KESTRIM_BRIDGE__ = { invoke };
  return invoke;
}

function renderBoth() {
  return render(
    <QueryClientProvider client={createQueryClient()}>
      <RequiredUpdateStrip />
      <UpdateRequired />
    </QueryClientProvider>,
  );
}

beforeEach(() => {
  resetUpdateStore();
  resetBridge();
  fetchMock.on("GET", "/v1/meta/app-config", json({ desktop: { linux: { min_shell_version: "1.2.0" } } }));
});
afterEach(() => {
  setBusy("pos-cart", false);
  delete window.__KESTRIM_BRIDGE__;
});

describe("required update", () => {
  it("shows only the strip while the cashier is busy, and the blocking screen once the cart is empty", async () => {
    shell({ version: "1.2.0" });
    setBusy("pos-cart", true);
    renderBoth();
    expect(await screen.findByText(REQUIRED_STRIP_AR)).toBeInTheDocument();
    expect(screen.queryByRole("alertdialog")).toBeNull();
    act(() => setBusy("pos-cart", false));
    const dialog = await screen.findByRole("alertdialog", { name: REQUIRED_TITLE_AR });
    expect(dialog).toHaveTextContent("نسختك 1.1.0 · المطلوب 1.2.0 أو أحدث");
    expect(screen.queryByText(REQUIRED_STRIP_AR)).toBeNull();
    expect(screen.getByRole("button", { name: "حدّث الآن" })).toHaveFocus();
  });

  it("puts the download first when no automatic update is found", async () => {
    shell(null);
    renderBoth();
    expect(await screen.findByText(/لا يتوفر تحديث تلقائي الآن/)).toBeInTheDocument();
    const buttons = screen.getAllByRole("button");
    expect(buttons[0]).toHaveTextContent("نزّل النسخة الجديدة");
  });

  it("points a packaged program at the package update: nothing to install or download", async () => {
    const invoke = shell(PACKAGED);
    const writeText = vi.fn(async () => undefined);
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    renderBoth();
    const dialog = await screen.findByRole("alertdialog", { name: REQUIRED_TITLE_AR });
    expect(await screen.findByText(PACKAGE_UPDATE_AR)).toBeInTheDocument();
    const copy = screen.getByRole("button", { name: /نسخ الأمر/ });
    expect(copy).toHaveTextContent("sudo apt upgrade");
    expect(copy).toHaveFocus();
    expect(dialog.querySelectorAll("button")).toHaveLength(1);
    act(() => copy.click());
    expect(await screen.findByText("نُسخ الأمر.")).toBeInTheDocument();
    expect(writeText).toHaveBeenCalledWith("sudo apt upgrade");
    expect(invoke.mock.calls.map((c) => c[0])).not.toContain("update_install");
  });
});

describe("update page", () => {
  it("offers the package command instead of installing or downloading", async () => {
    shell(PACKAGED);
    render(
      <QueryClientProvider client={createQueryClient()}>
        <UpdatePage />
      </QueryClientProvider>,
    );
    act(() => screen.getByRole("button", { name: "تحقّق من التحديث" }).click());
    expect(await screen.findByText(PACKAGE_UPDATE_AR)).toBeInTheDocument();
    expect(screen.getByRole("button", { name: /نسخ الأمر/ })).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "حدّث الآن" })).toBeNull();
    expect(screen.queryByRole("button", { name: /نزّل من/ })).toBeNull();
  });
});
