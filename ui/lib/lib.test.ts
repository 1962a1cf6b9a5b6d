import { describe, expect, it } from "vitest";
import { addDays, daysBetween, endOfMonth, formatDate, formatDateShort, formatDateTime, formatMonthYear, formatTime, monthName, todayAmman } from "./dates";
import { DAYS, pluralAr } from "./plural";
import { matchesSearch, normalizeArabic } from "./search";
import { parseNumericInput, readNumericText, PRICE_FIELD, QUANTITY_FIELD, DISCOUNT_FIELD, formatNumericField, PURCHASE_DISCOUNT_PERCENT_FIELD } from "./numeric-input";

describe("dates in Amman", () => {
  it.each([
    // Winter time before 2022 was UTC+2, summer UTC+3; since October 2022 Jordan stays on UTC+3.
    ["2021-01-15T21:59:00Z", "2021-01-15", "23:59"],
    ["2021-01-15T22:00:00Z", "2021-01-16", "00:00"],
    ["2021-07-15T20:59:00Z", "2021-07-15", "23:59"],
    ["2021-07-15T21:00:00Z", "2021-07-16", "00:00"],
    ["2021-10-28T21:30:00Z", "2021-10-29", "00:30"],
    ["2021-10-28T22:30:00Z", "2021-10-29", "00:30"],
    ["2023-01-15T20:59:00Z", "2023-01-15", "23:59"],
    ["2023-01-15T21:00:00Z", "2023-01-16", "00:00"],
  ])("%s is %s %s", (instant, date, time) => {
    expect(todayAmman(new Date(instant))).toBe(date);
    expect(formatTime(instant)).toBe(time);
  });

  it("counts whole calendar days across the clock changes", () => {
    expect(addDays("2021-10-28", 1)).toBe("2021-10-29");
    expect(addDays("2021-02-25", 7)).toBe("2021-03-04");
    expect(addDays("2024-02-28", 1)).toBe("2024-02-29");
    expect(addDays("2026-01-01", -1)).toBe("2025-12-31");
    expect(daysBetween("2021-03-20", "2021-11-01")).toBe(226);
    expect(daysBetween("2026-01-10", "2026-01-01")).toBe(-9);
    expect(endOfMonth("2023-02-10")).toBe("2023-02-28");
    expect(addDays("bad", 1)).toBe("");
    expect(daysBetween("2026-02-30", "2026-03-01")).toBeNull();
  });

  it.each([
    [formatDate("2026-03-07"), "07/03/2026"],
    [formatDateShort("2026-03-07"), "07/03"],
    [formatDate(""), "—"],
    [formatDate(null), "—"],
    [formatDate("2026-13-01"), "—"],
    [formatDateTime("2026-07-01T10:05:00Z"), "01/07/2026 13:05"],
    [formatTime(undefined), "—"],
    [formatMonthYear("2026-09-30"), "أيلول 2026"],
    [monthName(1), "كانون الثاني"],
    [monthName(12), "كانون الأول"],
    [monthName(13), ""],
  ])("%s is %s", (got, want) => expect(got).toBe(want));
});

describe("Arabic plural", () => {
  it.each([
    [1, "يوم واحد"],
    [2, "يومين"],
    [3, "3 أيام"],
    [10, "10 أيام"],
    [11, "11 يوماً"],
    [100, "100 يوماً"],
  ])("%s days", (n, want) => expect(pluralAr(n, DAYS)).toBe(want));
});

describe("Arabic search normalisation", () => {
  it.each([
    ["الفَاتُورَة", "الفاتوره"],
    ["أحمد إبراهيم آمنة", "احمد ابراهيم امنه"],
    ["مستشفـــى", "مستشفي"],
    ["  ABC  ", "abc"],
    // Digits are converted before the diacritic range U+064B..U+0670 is stripped.
    ["فاتورة ١٢٣", "فاتوره 123"],
    ["۴۵", "45"],
  ])("%s → %s", (text, want) => expect(normalizeArabic(text)).toBe(want));

  it("matches across diacritics, hamza forms and digit sets", () => {
    expect(matchesSearch("اسامة", "أُسَامَة")).toBe(true);
    expect(matchesSearch("١٢٣", "INV-123")).toBe(true);
    expect(matchesSearch("xyz", "abc", null)).toBe(false);
    expect(matchesSearch(" ", "anything")).toBe(true);
  });
});

describe("numeric input", () => {
  it.each([
    ["١٢٣٤٫٥", 1234.5],
    ["1,234.5", 1234.5],
    ["12 345", 12345],
    ["۱۲", 12],
    ["1\u060C5", 1.5],
    ["\u200E1\u00A0000\u200F", 1000],
    ["-5", -5],
    // The UI's own minus sign must keep the sign of a pasted amount.
    ["\u2212100", -100],
    ["1.2.3", null],
    ["", null],
    ["-", null],
    [".", null],
  ])("reads %j as %s", (text, want) => {
    expect(readNumericText(text)).toEqual({ value: want, message: null });
  });

  it.each(["١\u066C٢٣٤٫٥", "12a", "5%", "١e٣"])("refuses %j with the letters message", (text) => {
    expect(readNumericText(text)).toEqual({ value: null, message: "أدخل أرقاماً فقط — الأحرف غير مقبولة" });
  });

  it.each([
    ["\u2212100", PRICE_FIELD, 0, "لا يمكن إدخال قيمة سالبة"],
    ["2000000", QUANTITY_FIELD, 1_000_000, "الحد الأقصى 1,000,000"],
    ["0", QUANTITY_FIELD, 0, "الكمية يجب أن تكون أكبر من صفر"],
    ["1.23456", DISCOUNT_FIELD, 1.235, null],
    ["12.345", PURCHASE_DISCOUNT_PERCENT_FIELD, 12.35, null],
    ["5", { min: 10, decimals: 0 }, 10, "الحد الأدنى 10"],
  ] as const)("clamps %j", (text, field, value, message) => {
    expect(parseNumericInput(text, field)).toEqual({ value, message });
  });

  it("writes the canonical form", () => {
    expect(formatNumericField(5, PRICE_FIELD)).toBe("5.000");
    expect(formatNumericField(2.5, QUANTITY_FIELD)).toBe("2.5");
    expect(formatNumericField(null, QUANTITY_FIELD)).toBe("");
  });
});
