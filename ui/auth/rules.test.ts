import { authErrorAr, handoffErrorAr, passwordErrorAr } from "./errors";
import { deviceName } from "./device";
import { emailError } from "./email";
import { phoneError, phoneIdentifier } from "./phone";
import { parseRetryAfter, problemToError } from "./public-request";
import { safeNext } from "./safe-next";

describe("safe redirect target", () => {
  const origin = "http://localhost";
  const cases: [unknown, string][] = [
    ["/c/1/invoices?page=2#top", "/c/1/invoices?page=2#top"],
    ["/", "/"],
    ["", "/"],
    [null, "/"],
    ["c/1", "/"],
    ["//evil.example/x", "/"],
    ["/%2Fevil.example", "/"],
    ["/%252F%252Fevil.example", "/"],
    ["/\\evil.example", "/"],
    ["/a\tb", "/"],
    ["/a b", "/"],
    ["/a\u200Bb", "/"],
    ["/a%0Ab", "/"],
    ["/a%5Cb", "/"],
    ["/%E0%A4%A", "/"],
    ["https://evil.example/", "/"],
    ["/%D8%B3%D9%84%D8%A7%D9%85", "/%D8%B3%D9%84%D8%A7%D9%85"],
  ];
  it.each(cases)("%j → %s", (next, out) => expect(safeNext(next, origin)).toBe(out));
});

describe("phone numbers", () => {
  const cases: [string, string, string, string | null][] = [
    ["+962", "00962 079 123 4567", "+962791234567", null],
    ["+962", "٠٧٩١٢٣٤٥٦٧", "+962791234567", null],
    ["+962", "0791234567", "+962791234567", null],
    ["+962", "962791234567", "+962791234567", null],
    ["+962", "761234567", "+962761234567", "رقم الهاتف الأردني يجب أن يبدأ بـ 77 أو 78 أو 79 ويتكون من 9 أرقام (مثال: 791234567)"],
    ["+962", "  ", "+962", "رقم الهاتف مطلوب"],
    ["+966", "0501234567", "+966501234567", null],
    ["+966", "12345", "+96612345", "يرجى إدخال رقم هاتف صحيح"],
    // Only a copy of the dial code followed by more than five digits is dropped.
    ["+966", "96612345", "+96696612345", null],
  ];
  it.each(cases)("%s %j → %s", (dial, local, id, err) => {
    expect(phoneIdentifier(dial, local)).toBe(id);
    expect(phoneError(dial, local)).toBe(err);
  });
});

describe("e-mail validation", () => {
  it.each([
    ["", "البريد الإلكتروني مطلوب"],
    ["  a@b.jo  ", null],
    ["a@b", "اكتب بريداً إلكترونياً صحيحاً، مثل name@company.jo"],
    ["a@@b.jo", "اكتب بريداً إلكترونياً صحيحاً، مثل name@company.jo"],
    ["a b@c.jo", "اكتب بريداً إلكترونياً صحيحاً، مثل name@company.jo"],
  ])("%j", (v, err) => expect(emailError(v)).toBe(err));
});

describe("service error texts", () => {
  const signIn: [object, string][] = [
    [{ code: "invalid_credentials" }, "البريد الإلكتروني أو كلمة المرور غير صحيحة."],
    [{ message: "Invalid login credentials" }, "البريد الإلكتروني أو كلمة المرور غير صحيحة."],
    [{ code: "email_not_confirmed" }, "لم يُفعَّل هذا الحساب بعد. افتح رابط التفعيل في بريدك."],
    [{ status: 429 }, "محاولات كثيرة متتالية. انتظر دقيقة ثم حاول مجدداً."],
    [{ message: "Failed to fetch" }, "تعذّر الاتصال بالخادم. تحقّق من الإنترنت وحاول مجدداً."],
    [{ message: "boom" }, "تعذّر تسجيل الدخول. حاول مجدداً بعد قليل."],
  ];
  it.each(signIn)("sign-in %j", (e, t) => expect(authErrorAr(e)).toBe(t));

  const password: [object, string][] = [
    [{ code: "same_password" }, "كلمة المرور الجديدة يجب أن تختلف عن الحالية."],
    [{ message: "Password should be at least 8 characters" }, "كلمة المرور ضعيفة. استخدم 8 أحرف على الأقل تجمع حروفاً وأرقاماً."],
    [{ message: "network down" }, "تعذّر الاتصال بالخادم. تحقّق من الإنترنت وحاول مجدداً."],
    [{}, "تعذّر تغيير كلمة المرور. حاول مجدداً بعد قليل."],
  ];
  it.each(password)("password %j", (e, t) => expect(passwordErrorAr(e)).toBe(t));

  it("handoff", () => {
    expect(handoffErrorAr({ message: "Failed to fetch" })).toBe("تعذّر الاتصال بالخادم. تحقّق من الإنترنت ثم سجّل الدخول.");
    expect(handoffErrorAr({ code: "otp_expired" })).toBe(
      "انتهت صلاحية رابط الدخول أو استُخدم من قبل. سجّل الدخول بالبريد الإلكتروني وكلمة المرور.",
    );
  });
});

describe("password-reset errors", () => {
  it.each([
    ["100000", 86400],
    ["120", 120],
    ["0", undefined],
    ["abc", undefined],
    [" 30s", 30],
    ["Wed, 21 Oct 2026 07:28:00 GMT", 90],
    ["Wed, 21 Oct 2026 07:26:00 GMT", undefined],
    ["Thu, 22 Oct 2026 07:26:30 GMT", 86400],
  ])("Retry-After %j → %s", (raw, s) => expect(parseRetryAfter(raw, Date.parse("2026-10-21T07:26:30Z"))).toBe(s));

  it("reads code, detail, known reasons and the retry time from fields", () => {
    const e = problemToError(
      429,
      { detail_ar: "انتظر", reason: "slow_down", fields: [{ path: "retry_after_seconds", message: "45" }] },
      null,
    );
    expect(e).toMatchObject({ status: 429, code: "http_429", detail: "انتظر", reason: undefined, retryAfter: 45 });
    expect(problemToError(422, { code: "bad", reason: "wrong_code" }, "7")).toMatchObject({
      code: "bad",
      detail: "تعذّر إتمام العملية. حاول مجدداً بعد قليل.",
      reason: "wrong_code",
      retryAfter: 7,
    });
  });
});

describe("device name", () => {
  it.each([
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15 Safari/605.1.15", "Safari على macOS"],
    ["Mozilla/5.0 (Windows NT 10.0) Chrome/120.0 Safari/537.36 Edg/120.0", "Edge على Windows"],
    ["Mozilla/5.0 (X11; Linux x86_64) Chrome/120.0 Safari/537.36", "Chrome على Linux"],
    ["Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) Safari/604.1", "Safari على iOS"],
    ["curl/8", "متصفح"],
  ])("%s", (ua, name) => expect(deviceName(ua)).toBe(name));
});
