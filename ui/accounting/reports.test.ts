// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import {
  csvCell,
  isValidPeriod,
  listExportMessage,
  parseDisplayedNumber,
  periodButtonLabel,
  presetPeriod,
  readListForExport,
  shorterPresets,
  snapshotCsv,
  snapshotFromElement,
  snapshotSheets,
  toCsv,
  type PresetKey,
} from "./build-report";
import { ledgerSheet } from "./build-report";
import { sheetNames } from "./xlsx";

describe("CSV cells", () => {
  it.each<[unknown, string]>([
    ["=SUM(A1)", "'=SUM(A1)"],
    [" +1", "' +1"],
    ["-5.000", "'-5.000"],
    ["\u22125.000", "'-5.000"],
    ["@x", "'@x"],
    ["\uFF1D1", "'\uFF1D1"],
    ["\tx", "'\tx"],
    ["عادي", "عادي"],
    ["a,b", '"a,b"'],
    ['قال "نعم"', '"قال ""نعم"""'],
    ["سطر\nثان", '"سطر\nثان"'],
    [-5, "-5"],
    [2.5, "2.5"],
    [1.23456, "1.235"],
    [-0.0001, "0"],
    [Number.NaN, ""],
    [Number.POSITIVE_INFINITY, ""],
    [true, "نعم"],
    [false, "لا"],
    [null, ""],
  ])("%j → %j", (v, out) => {
    expect(csvCell(v as never)).toBe(out);
  });

  it("starts with the byte-order mark and ends rows with CR LF", () => {
    expect(toCsv([["أ", 1]], ["الاسم", "العدد"])).toBe("\uFEFFالاسم,العدد\r\nأ,1");
  });
});

describe("numbers read back from the screen", () => {
  it.each<[string, number | string]>([
    ["1,234.500", 1234.5],
    ["\u2212" + "5.000", -5],
    ["\u200E1,000\u200F", 1000],
    ["٣٬٤٥٦٫٥", 3456.5],
    ["۱۲", 12],
    ["-0", 0],
    ["0.5", 0.5],
    ["123", 123],
    ["12345.5", 12345.5],
    ["2026", "2026"],
    ["0123", "0123"],
    ["12,34", "12,34"],
    ["1,2345", "1,2345"],
    ["1234567890123456.5", "1234567890123456.5"],
    ["12.5%", "12.5%"],
    ["5 د.أ", "5 د.أ"],
  ])("%j → %j", (t, out) => {
    expect(parseDisplayedNumber(t)).toBe(out);
  });
});

describe("report snapshots", () => {
  const snap = {
    kpis: [{ label: "صافي الربح", value: "1,250.000" }],
    tables: [
      { title: "المبيعات", head: ["الشهر", "الصافي"], rows: [["كانون الثاني", "\u2212" + "5.000"]], foot: [["المجموع", "\u2212" + "5.000"]] },
      { title: "المبيعات", head: ["الرمز"], rows: [["2026"]], foot: [] },
    ],
  };

  it("writes a shown negative figure as a number, not as guarded text", () => {
    const rows = snapshotCsv(snap).slice(1).split("\r\n");
    expect(rows).toEqual(["صافي الربح,1250", "", "المبيعات", "الشهر,الصافي", "كانون الثاني,-5", "المجموع,-5", "", "المبيعات", "الرمز", "2026"]);
  });

  it("gives a summary sheet, one sheet per table with distinct names and bold foot rows", () => {
    const sheets = snapshotSheets("تقرير المبيعات", "01/01/2026 → 31/01/2026", snap);
    expect(sheetNames(sheets.map((s) => s.name))).toEqual(["الملخص", "المبيعات", "المبيعات 2"]);
    expect(sheets[0].rows).toEqual([["البند", "القيمة"], ["تقرير المبيعات", "01/01/2026 → 31/01/2026"], ["صافي الربح", 1250]]);
    expect(sheets[1].rows[1]).toEqual(["كانون الثاني", -5]);
    expect(sheets[1].boldRows).toEqual([2]);
    expect(sheets[2].rows[1]).toEqual(["2026"]);
    expect(snapshotSheets("", null, { kpis: [], tables: [] })).toEqual([{ name: "تقرير", rows: [["لا توجد بيانات"]], header: false }]);
  });

  it("reads KPIs and titled tables from the page, dropping empty rows", () => {
    const root = document.createElement("section");
    root.innerHTML = `
      <div data-kpi><h2 data-kpi-label>الداخل</h2><div data-kpi-value>1,000.000</div></div>
      <h2>حسب الشهر</h2>
      <table><thead><tr><th>الشهر</th><th>المبلغ</th></tr></thead>
        <tbody><tr><td>شباط</td><td>5.000</td></tr><tr><td> </td><td></td></tr></tbody>
        <tfoot><tr><td>المجموع</td><td>5.000</td></tr></tfoot></table>
      <table aria-label="بلا أقسام"><tr><th>أ</th></tr><tr><td>1</td></tr></table>`;
    expect(snapshotFromElement(root)).toEqual({
      kpis: [{ label: "الداخل", value: "1,000.000" }],
      tables: [
        { title: "حسب الشهر", head: ["الشهر", "المبلغ"], rows: [["شباط", "5.000"]], foot: [["المجموع", "5.000"]] },
        { title: "بلا أقسام", head: ["أ"], rows: [["1"]], foot: [] },
      ],
    });
  });
});

describe("report period", () => {
  it.each<[string, PresetKey, string, string]>([
    ["2026-03-15", "last_3_months", "2026-01-01", "2026-03-15"],
    ["2026-02-10", "last_3_months", "2025-12-01", "2026-02-10"],
    ["2026-09-30", "last_3_months", "2026-07-01", "2026-09-30"],
    ["2026-05-31", "last_3_months", "2026-03-01", "2026-05-31"],
    ["2026-03-15", "last_month", "2026-02-01", "2026-02-28"],
    ["2026-01-20", "last_month", "2025-12-01", "2025-12-31"],
    ["2026-03-15", "month", "2026-03-01", "2026-03-15"],
    ["2026-03-15", "year", "2026-01-01", "2026-03-15"],
    ["2026-03-15", "last_12_months", "2025-03-16", "2026-03-15"],
    ["2026-03-15", "today", "2026-03-15", "2026-03-15"],
  ])("on %s %s is %s – %s", (today, key, from, to) => {
    expect(presetPeriod(key, today)).toEqual({ from, to });
  });

  it.each<[string, string, boolean]>([
    ["2025-01-01", "2026-01-01", true],
    ["2025-01-01", "2026-01-02", false],
    ["2026-02-01", "2026-01-31", false],
    ["2026-02-30", "2026-03-01", false],
    ["", "2026-01-01", false],
  ])("%s – %s valid: %s", (from, to, ok) => {
    expect(isValidPeriod({ from, to })).toBe(ok);
  });

  it("labels a day, a whole month and this month so far by name, else the two dates", () => {
    const today = "2026-03-15";
    expect(periodButtonLabel({ from: today, to: today }, today)).toBe("15/03/2026");
    expect(periodButtonLabel({ from: "2026-02-01", to: "2026-02-28" }, today)).toBe("شباط 2026");
    expect(periodButtonLabel({ from: "2026-03-01", to: today }, today)).toBe("آذار 2026");
    expect(periodButtonLabel({ from: "2026-01-01", to: today }, today)).toBe("01/01/2026 – 15/03/2026");
  });

  it("offers at most three presets shorter than the period", () => {
    const keys = shorterPresets({ from: "2026-01-01", to: "2026-03-15" }, "2026-03-15").map((p) => p.key);
    expect(keys).toEqual(["last_month", "month", "today"]);
  });
});

describe("list export", () => {
  const pages = (total: number) => async (cursor: string | null) => {
    const start = Number(cursor ?? 0);
    const data = Array.from({ length: Math.min(200, total - start) }, (_, i) => start + i);
    return { data, next_cursor: start + 200 < total ? String(start + 200) : null };
  };

  it("stops at 10,000 rows and marks the file incomplete", async () => {
    const got = await readListForExport(pages(10_150));
    expect(got.rows).toHaveLength(10_000);
    expect(got.truncated).toBe(true);
    expect(listExportMessage(got.rows.length, got.truncated).text).toBe("صُدّر أول 10000 صف فقط — الملف ناقص. ضيّق الفلاتر لتصدير الباقي.");
  });

  it("reads exactly 10,000 rows whole", async () => {
    expect((await readListForExport(pages(10_000))).truncated).toBe(false);
  });

  it.each<[number, string]>([
    [0, "لا شيء للتصدير بهذه الفلاتر"],
    [1, "صُدّر صف واحد"],
    [2, "صُدّر صفّان"],
    [7, "صُدّر 7 صفوف"],
    [150, "صُدّر 150 صفاً"],
  ])("%d rows: %s", (n, text) => {
    expect(listExportMessage(n, false).text).toBe(text);
  });
});

describe("ledger sheet", () => {
  it("opens with the opening balance, leaves zero sides empty and closes in bold", () => {
    const sheet = ledgerSheet({
      opening_balance: -5,
      closing_balance: 15,
      total_debit: 20,
      total_credit: 0,
      lines: [{ entry_date: "2026-01-02", entry_number: 4, description: "", entry_description: "بيع", debit: 20, credit: 0, running_balance: 15 }],
    });
    expect(sheet.name).toBe("حركات الحساب");
    expect(sheet.rows).toEqual([
      ["التاريخ", "القيد", "البيان", "مدين", "دائن", "الرصيد"],
      [null, null, "رصيد أول المدة", null, null, -5],
      ["2026-01-02", "#4", "بيع", 20, null, 15],
      [null, null, "المجموع والرصيد الختامي", 20, 0, 15],
    ]);
    expect(sheet.boldRows).toEqual([1, 3]);
  });
});
