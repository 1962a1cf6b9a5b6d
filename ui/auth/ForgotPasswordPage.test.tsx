import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter, Route, Routes } from "react-router";
import { fetchMock, json } from "../test/fetch-mock";
import { ForgotPasswordPage } from "./ForgotPasswordPage";

function renderPage(url = "/forgot-password") {
  return render(
    <MemoryRouter initialEntries={[url]}>
      <Routes>
        <Route path="/forgot-password" element={<ForgotPasswordPage />} />
        <Route path="/signin" element={<p>صفحة الدخول</p>} />
      </Routes>
    </MemoryRouter>,
  );
}

describe("password recovery", () => {
  it("sends the normalised number, walks code and password, and returns to the code on a wrong code", async () => {
    const user = userEvent.setup();
    fetchMock.on("POST", "/v1/public/password-reset/request", json({ token: "t-1", resend_after_seconds: 30 }));
    let verifies = 0;
    fetchMock.on("POST", "/v1/public/password-reset/verify", () =>
      verifies++ === 0 ? json({ reason: "wrong_code", detail_ar: "الرمز غير صحيح" }, 422) : json({ sessions_revoked: false }),
    );
    renderPage();
    expect(screen.getByRole("tab", { name: "عبر واتساب" })).toHaveAttribute("aria-selected", "true");
    await user.type(screen.getByLabelText("رقم الهاتف"), "00962 079 123 4567");
    await user.click(screen.getByRole("button", { name: "إرسال الرمز" }));
    const request = fetchMock.calls()[0];
    expect(request.body).toEqual({ channel: "whatsapp", identifier: "+962791234567" });
    expect(request.init).toMatchObject({ credentials: "omit", cache: "no-store", referrerPolicy: "no-referrer" });
    expect(request.headers["x-client"]).toMatch(/^desktop\//);
    expect(await screen.findByRole("button", { name: /إعادة الإرسال بعد 30 ث/ })).toBeDisabled();

    await user.type(screen.getByLabelText("الرمز"), "12345");
    await user.click(screen.getByRole("button", { name: "متابعة" }));
    expect(screen.getByText("أدخل الرمز المكوّن من 6 أرقام كاملاً.")).toBeInTheDocument();
    await user.type(screen.getByLabelText("الرمز"), "6");
    await user.click(screen.getByRole("button", { name: "متابعة" }));
    await user.type(screen.getByLabelText("كلمة المرور الجديدة"), "short");
    await user.click(screen.getByRole("button", { name: "حفظ كلمة المرور" }));
    expect(screen.getByText("كلمة المرور 8 أحرف على الأقل.")).toBeInTheDocument();
    await user.type(screen.getByLabelText("كلمة المرور الجديدة"), "-enough");
    await user.type(screen.getByLabelText("تأكيد كلمة المرور"), "short-enough");
    await user.click(screen.getByRole("button", { name: "حفظ كلمة المرور" }));
    expect(await screen.findByText("الرمز غير صحيح")).toBeInTheDocument();
    expect(screen.getByLabelText("الرمز")).toHaveValue("");

    await user.type(screen.getByLabelText("الرمز"), "654321");
    await user.click(screen.getByRole("button", { name: "متابعة" }));
    await user.click(screen.getByRole("button", { name: "حفظ كلمة المرور" }));
    expect(await screen.findByText("أصبح بإمكانك الدخول بكلمة المرور الجديدة.")).toBeInTheDocument();
    expect(fetchMock.calls()[2].body).toEqual({ token: "t-1", code: "654321", new_password: "short-enough", hint: "+962791234567" });
  });

  it("shows a 422 on the field, then blocks sending until a 429's retry time has passed", async () => {
    const user = userEvent.setup();
    fetchMock.on("POST", "/v1/public/password-reset/request", (call) =>
      (call.body as { identifier: string }).identifier.startsWith("bad")
        ? json({ detail_ar: "البريد غير مقبول" }, 422)
        : json({ code: "rate_limited" }, 429, { "Retry-After": "100000" }),
    );
    renderPage("/forgot-password?method=email");
    expect(screen.getByRole("tab", { name: "عبر البريد الإلكتروني" })).toHaveAttribute("aria-selected", "true");
    const email = screen.getByLabelText("البريد الإلكتروني");
    await user.type(email, "bad@kestrim.jo");
    await user.click(screen.getByRole("button", { name: "إرسال الرمز" }));
    expect(await screen.findByText("البريد غير مقبول")).toHaveClass("field-error");
    await user.clear(email);
    await user.type(email, "owner@kestrim.jo");
    await user.click(screen.getByRole("button", { name: "إرسال الرمز" }));
    expect(await screen.findByRole("button", { name: "حاول مجدداً بعد 86400 ث" })).toBeDisabled();
    // Home goes back to WhatsApp and resets the steps; End returns to e-mail.
    screen.getByRole("tab", { name: "عبر البريد الإلكتروني" }).focus();
    await user.keyboard("{Home}");
    expect(screen.getByRole("tab", { name: "عبر واتساب" })).toHaveAttribute("aria-selected", "true");
    await user.keyboard("{End}");
    expect(screen.getByRole("tab", { name: "عبر البريد الإلكتروني" })).toHaveFocus();
  });
});
