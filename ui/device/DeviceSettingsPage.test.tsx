import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { QueryClientProvider } from "@tanstack/react-query";
import { MemoryRouter, Route, Routes } from "react-router";
import { fetchMock, json } from "../test/fetch-mock";
import { createQueryClient } from "../api/query-client";
import { resetDeviceCache } from "./device-settings";

vi.mock("../auth/auth", () => ({
  auth: { accessToken: () => Promise.resolve("tok"), refresh: async () => true, signOut: async () => undefined },
}));

import DeviceSettingsPage from "./DeviceSettingsPage";

const saved = {
  receipt_printer: null,
  a4_printer: "Gone_Laser",
  paper_width_mm: null,
  print_method: "driver",
  drawer_pin: "pin2",
  drawer_kick: "cash",
  sign_out_on_close: false,
};

function setUp() {
  const invoke = vi.fn(async (cmd: string, args?: Record<string, unknown>) => {
    switch (cmd) {
      case "device_settings_get":
        return saved;
      case "printer_list":
        return [
          { name: "Kitchen", display_name: "Kitchen printer", is_default: false },
          { name: "Receipt80", display_name: "Receipt 80mm", is_default: true },
        ];
      case "device_id_hash":
        return "abcdef0123456789";
      case "device_settings_set":
        return args?.settings;
      default:
        throw new Error("unexpected " + cmd);
    }
  });
  window.__KESTRIM_BRIDGE__ = { invoke };
  fetchMock.on("GET", "/v1/companies/c1/settings/print-context", json({ company: {}, print_settings: {} }));
  render(
    <QueryClientProvider client={createQueryClient()}>
      <MemoryRouter initialEntries={["/c/c1/settings/device"]}>
        <Routes>
          <Route path="/c/:companyId/settings/device" element={<DeviceSettingsPage />} />
        </Routes>
      </MemoryRouter>
    </QueryClientProvider>,
  );
  return invoke;
}

afterEach(() => {
  delete window.__KESTRIM_BRIDGE__;
  resetDeviceCache();
});

describe("DeviceSettingsPage", () => {
  it("preselects the default printer, marks a missing one, and saves the edited record", async () => {
    const invoke = setUp();
    const receipt = await screen.findByLabelText("طابعة هذا الجهاز");
    expect(receipt).toHaveValue("Receipt80");
    expect(within(receipt).getAllByRole("option").map((o) => o.textContent)).toEqual([
      "— اختر الطابعة —",
      "Receipt 80mm (الافتراضية)",
      "Kitchen printer",
    ]);
    expect(screen.getByText("اخترنا لك الطابعة الافتراضية للنظام. اضغط «حفظ» لاعتمادها.")).toBeInTheDocument();
    expect(screen.getByLabelText("طابعة المستندات (A4)")).toHaveValue("Gone_Laser");
    expect(screen.getByRole("option", { name: "Gone_Laser (غير متوفرة)" })).toBeInTheDocument();
    expect(await screen.findByText("abcdef01")).toBeInTheDocument();

    // Unsaved changes disable every test.
    expect(screen.getByText("تغييرات غير محفوظة")).toBeInTheDocument();
    for (const name of ["اختبار فتح الدرج", "طباعة صفحة تجربة", "طباعة صفحة تجربة A4"]) {
      expect(screen.getByRole("button", { name })).toBeDisabled();
    }
    const user = userEvent.setup();
    await user.click(screen.getByRole("radio", { name: "مخصص" }));
    const width = screen.getByLabelText("عرض منطقة الطباعة (مم)");
    await user.clear(width);
    await user.type(width, "111");
    expect(screen.getByRole("button", { name: "حفظ التغييرات" })).toBeDisabled();
    await user.clear(width);
    await user.type(width, "72.5");
    await user.click(screen.getByRole("button", { name: "حفظ التغييرات" }));
    expect(await screen.findByText("حُفظت إعدادات هذا الجهاز.")).toBeInTheDocument();
    expect(invoke).toHaveBeenCalledWith("device_settings_set", {
      settings: { ...saved, receipt_printer: "Receipt80", paper_width_mm: 72.5 },
    });
    expect(screen.queryByText("تغييرات غير محفوظة")).toBeNull();
    expect(screen.getByRole("button", { name: "طباعة صفحة تجربة" })).toBeEnabled();
  });
});
