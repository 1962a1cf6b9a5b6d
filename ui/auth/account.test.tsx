import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { fetchMock, json } from "../test/fetch-mock";

const facade = vi.hoisted(() => ({
  account: vi.fn(() => Promise.resolve({ email: "owner@kestrim.jo", emailVerified: false } as unknown)),
  refresh: vi.fn(() => Promise.resolve(true)),
  accessToken: () => Promise.resolve("tok"),
}));
vi.mock("./auth", () => ({ auth: facade }));

import { passwordFormErrors } from "./AccountPage";
import { EmailVerifyStrip } from "./EmailVerification";

describe("password form", () => {
  it.each([
    [{ current: "", next: "short", confirm: "x" }, { current: "أدخل كلمة المرور الحالية", next: "كلمة المرور الجديدة 8 أحرف على الأقل", confirm: "التأكيد لا يطابق كلمة المرور الجديدة" }],
    [{ current: "same-pass1", next: "same-pass1", confirm: "same-pass1" }, { next: "كلمة المرور الجديدة يجب أن تختلف عن الحالية" }],
    [{ current: "old-pass1", next: "new-pass12", confirm: "new-pass12" }, {}],
  ])("%j", (form, errors) => expect(passwordFormErrors(form)).toEqual(errors));
});

describe("e-mail verification", () => {
  beforeAll(() => {
    // jsdom has no modal dialogs.
    HTMLDialogElement.prototype.showModal ??= function (this: HTMLDialogElement) {
      this.open = true;
    };
  });

  it("sends a code when opened from the strip, verifies it and hides the strip", async () => {
    const user = userEvent.setup();
    fetchMock.on("POST", "/v1/account/email-code/send", json({ session_id: "s-1" }));
    fetchMock.on("POST", "/v1/account/email-code/verify", json({ ok: true }));
    render(
      <QueryClientProvider client={new QueryClient()}>
        <EmailVerifyStrip />
      </QueryClientProvider>,
    );
    expect(await screen.findByText(/لتستلم التقارير والنشرات الدورية/)).toHaveTextContent("owner@kestrim.jo");
    await user.click(screen.getByRole("button", { name: "توثيق البريد الآن" }));
    expect(await screen.findByText("تم إرسال الرمز إلى بريدك")).toBeInTheDocument();
    await user.type(screen.getByLabelText("الرمز"), "123");
    await user.click(screen.getByRole("button", { name: "توثيق" }));
    expect(screen.getByRole("alert")).toHaveTextContent("أدخل الرمز المكوّن من 6 أرقام");
    await user.type(screen.getByLabelText("الرمز"), "456");
    await user.click(screen.getByRole("button", { name: "توثيق" }));
    await vi.waitFor(() => expect(screen.queryByText(/لتستلم التقارير/)).toBeNull());
    const verify = fetchMock.calls().find((c) => c.path === "/v1/account/email-code/verify")!;
    expect(verify.body).toEqual({ session_id: "s-1", code: "123456" });
    expect(facade.refresh).toHaveBeenCalled();
  });
});
