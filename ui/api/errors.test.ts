import {
  ApiError,
  errorText,
  fieldError,
  isDiscountNotReady,
  isDiscountReload,
  isLargeRateChange,
  isServerSide,
  isTooLarge,
  isUncertainWrite,
  isUnsupportedMedia,
  isWritesDisabled,
  supportCode,
} from "./errors";
import { hasClientId, newId, uuidFromBytes } from "./ids";
import { buildQuery, companyPath } from "./query-string";
import { maxPages, pageInfo, parsePage } from "./paging";

describe("ApiError", () => {
  it("takes every field from the problem body", () => {
    const e = new ApiError(
      409,
      {
        title: "Conflict",
        code: "insufficient_funds",
        detail_ar: "الرصيد غير كافٍ",
        request_id: "req-123456789",
        fields: [{ path: "lines[0].qty", message: "الكمية مطلوبة" }],
        can_switch: true,
        reason: "blocked",
        blockers: [{ code: "pos_shift_open", message_ar: "وردية مفتوحة" }],
        available: 1.5,
        required: "2",
        pending_pos_sessions: [{ id: "s1" }],
      },
      "header-id",
    );
    expect(e).toMatchObject({
      name: "ApiError",
      message: "Conflict",
      status: 409,
      code: "insufficient_funds",
      detailAr: "الرصيد غير كافٍ",
      requestId: "req-123456789",
      fields: { "lines[0].qty": "الكمية مطلوبة" },
      canSwitch: true,
      reason: "blocked",
      available: 1.5,
      pendingPosSessions: [{ id: "s1" }],
    });
    expect(e.required).toBeUndefined();
    expect(e.blockers).toHaveLength(1);
  });

  const defaults: [number, string][] = [
    [0, "تعذّر الاتصال بالخادم. تحقّق من الاتصال وحاول مجدداً."],
    [401, "انتهت الجلسة. سجّل الدخول من جديد."],
    [415, "تعذّر إرسال الطلب بصيغة غير مدعومة (يجب أن يكون JSON). حدّث الصفحة وأعد المحاولة، وإن تكرر فتواصل مع الدعم."],
    [503, "حدث خطأ في الخادم. أعد المحاولة بعد قليل."],
    [418, "حدث خطأ غير متوقع. أعد المحاولة."],
  ];
  it.each(defaults)("status %i without detail_ar says %s", (status, text) => {
    const e = new ApiError(status, null);
    expect(e.detailAr).toBe(text);
    expect(e.message).toBe("HTTP " + status);
  });

  it("uses the header request id for a 500 without a body and shows its support code", () => {
    const e = new ApiError(500, null, "abcdef0123456789");
    expect(e.requestId).toBe("abcdef0123456789");
    expect(supportCode(e)).toBe("abcdef01");
    expect(errorText(e)).toBe("حدث خطأ في الخادم. أعد المحاولة بعد قليل.");
    expect(errorText(new Error("x"))).toBe("حدث خطأ غير متوقع. أعد المحاولة.");
  });
});

describe("error predicates", () => {
  const e = (status: number, body: Record<string, unknown> = {}) => new ApiError(status, body);
  const cases: [string, (x: unknown) => boolean, ApiError | Error, boolean][] = [
    ["tooLarge", isTooLarge, e(400, { code: "result_too_large" }), true],
    ["writesDisabled", isWritesDisabled, e(503, { code: "jofotara_disabled" }), true],
    ["discountReload", isDiscountReload, e(409, { code: "discount_reload" }), true],
    ["discountNotReady", isDiscountNotReady, e(409, { code: "discount_not_ready" }), true],
    ["unsupported by status", isUnsupportedMedia, e(415), true],
    ["largeRate by detail", isLargeRateChange, e(409, { detail_ar: "x confirm_large_change" }), true],
    ["largeRate needs 409", isLargeRateChange, e(422, { code: "confirm_large_change" }), false],
    ["plain Error", isTooLarge, new Error("result_too_large"), false],
    ["uncertain: network", isUncertainWrite, e(0), true],
    ["uncertain: 504", isUncertainWrite, e(504), true],
    ["uncertain: timeout code", isUncertainWrite, e(400, { code: "timeout" }), true],
    ["uncertain: not when writes are off", isUncertainWrite, e(503, { code: "writes_disabled" }), false],
    ["uncertain: not a snapshot reason", isUncertainWrite, e(503, { reason: "snapshot_stale" }), false],
    ["uncertain: not a 500", isUncertainWrite, e(500), false],
    ["server side: 404 with own detail", isServerSide, e(404, { detail_ar: "الفاتورة غير موجودة" }), false],
    ["server side: 404 without detail", isServerSide, e(404), true],
    ["server side: upstream code", isServerSide, e(400, { code: "upstream_error", detail_ar: "س" }), true],
  ];
  it.each(cases)("%s", (_n, pred, err, expected) => {
    expect(pred(err)).toBe(expected);
  });
});

describe("field lookup", () => {
  const err = new ApiError(422, {
    fields: { "lines[0].qty": "الكمية مطلوبة", "customer.name": "must not be blank", notes: "ملاحظة طويلة" },
  });
  const cases: [string, string | null][] = [
    ["lines", "الكمية مطلوبة"],
    ["customer", "قيمة غير صالحة — راجعها"],
    ["notes", "ملاحظة طويلة"],
    ["note", null],
    ["line", null],
  ];
  it.each(cases)("%s → %s", (name, msg) => expect(fieldError(err, name)).toBe(msg));
});

describe("request helpers", () => {
  it("buildQuery keeps only pairs with a value", () => {
    expect(buildQuery({ a: 1, b: null, c: undefined, d: "", e: "x y", f: false, g: 0 })).toBe("?a=1&e=x+y&f=false&g=0");
    expect(buildQuery({ a: "" })).toBe("");
    expect(buildQuery(undefined)).toBe("");
  });

  it("companyPath encodes the company id", () => {
    expect(companyPath("a/b", "/invoices")).toBe("/v1/companies/a%2Fb/invoices");
  });

  it("newId is a lower-case version-4 UUID, also from raw bytes", () => {
    const uuid = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
    expect(newId()).toMatch(uuid);
    expect(uuidFromBytes(new Uint8Array(16).fill(255))).toBe("ffffffff-ffff-4fff-bfff-ffffffffffff");
    expect(uuidFromBytes(new Uint8Array(16))).toMatch(uuid);
  });

  const bodies: [string, unknown, boolean][] = [
    ["id", { id: "x" }, true],
    ["request_id", { request_id: "x" }, true],
    ["empty id", { id: "" }, false],
    ["numeric id", { id: 5 }, false],
    ["form data", Object.assign(new FormData(), { id: "x" }), false],
    ["array", [{ id: "x" }], false],
    ["none", undefined, false],
  ];
  it.each(bodies)("hasClientId: %s", (_n, body, expected) => expect(hasClientId(body)).toBe(expected));
});

describe("paging", () => {
  it("bounds the page window by 10 000 rows", () => {
    expect(maxPages(100)).toBe(100);
    expect(maxPages(20)).toBe(500);
    expect(pageInfo({ rows: [1], total: 50_000 }, 100, 100).hasNext).toBe(false);
    expect(pageInfo({ rows: [1], total: 50_000 }, 101, 100).inWindow).toBe(false);
  });

  const totals: [string, Parameters<typeof pageInfo>[0], number, number | null, number | null, boolean][] = [
    ["total given", { rows: [1, 2], total: 45 }, 1, 45, 3, true],
    ["total_count", { rows: [1], total_count: 20 }, 1, 20, 1, false],
    ["derived on the last page", { rows: [1, 2, 3] }, 3, 43, 3, false],
    ["cursor without a count", { rows: [1], next_cursor: "c" }, 2, null, null, true],
    ["total_pages wins", { rows: [1], total: 5, total_pages: 4 }, 2, 5, 4, true],
  ];
  it.each(totals)("%s", (_n, answer, page, total, pages, hasNext) => {
    expect(pageInfo(answer, page, 20)).toMatchObject({ total, pages, hasNext });
  });

  it.each([
    [null, 1],
    ["0", 1],
    ["3", 3],
    ["2x", 1],
  ])("parsePage(%s) = %i", (raw, page) => expect(parsePage(raw)).toBe(page));
});
