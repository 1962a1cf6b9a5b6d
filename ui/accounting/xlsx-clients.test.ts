// The files we write, opened by real spreadsheet programs: LibreOffice
// (headless) converts the workbook without complaint, openpyxl reads back the
// same cells with numbers as numbers, the money format and bold rows, and
// Python's csv module reads our CSV with its Arabic intact.
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { snapshotCsv, snapshotSheets } from "./build-report";
import { buildXlsx } from "./xlsx";

// Debian's own Python, whose openpyxl the install brings (not whatever python3 is first on PATH).
const PY = "/usr/bin/python3";
const has = (cmd: string, args: string[]) => spawnSync(cmd, args, { encoding: "utf8" }).status === 0;
const openpyxl = has(PY, ["-c", "import openpyxl"]);
const soffice = has("sh", ["-c", "command -v soffice"]);
// Elsewhere the tools may be missing; the test command installs both.
const required = process.env.CI === "true";

const work = mkdtempSync(join(tmpdir(), "kestrim-xlsx-"));
afterAll(() => rmSync(work, { recursive: true, force: true }));

const snap = {
  kpis: [{ label: "صافي الربح", value: "1,234.500" }],
  tables: [
    {
      title: "المبيعات حسب الشهر",
      head: ["الشهر", "الصافي", "الرمز"],
      rows: [
        ["كانون الثاني", "\u2212" + "5.000", "0123"],
        ['=HYPERLINK("x") & <b>', "2.5", "2026"],
      ],
      foot: [["المجموع", "\u2212" + "2.500", ""]],
    },
  ],
};
const sheets = [...snapshotSheets("تقرير", "01/01/2026 → 31/01/2026", snap), { name: "أرقام", rows: [["المبلغ"], [1000], [7]], moneyCols: [0] }];

const READ = `
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": wb.sheetnames, "rtl": [ws.sheet_view.rightToLeft for ws in wb.worksheets], "cells": {}}
for ws in wb.worksheets:
    out["cells"][ws.title] = [[{"v": c.value, "t": type(c.value).__name__, "fmt": c.number_format, "b": bool(c.font and c.font.b)} for c in row] for row in ws.iter_rows()]
print(json.dumps(out, ensure_ascii=False))
`;

describe.skipIf(!openpyxl && !required)("openpyxl reads the workbook back", () => {
  it("with the same cells, numbers as numbers, the money format and bold rows", () => {
    const file = join(work, "report.xlsx");
    writeFileSync(file, buildXlsx(sheets));
    const r = spawnSync(PY, ["-c", READ, file], { encoding: "utf8" });
    expect(r.stderr).toBe("");
    const out = JSON.parse(r.stdout);
    expect(out.sheets).toEqual(["الملخص", "المبيعات حسب الشهر", "أرقام"]);
    expect(out.rtl).toEqual([true, true, true]);
    const t = out.cells["المبيعات حسب الشهر"];
    expect(t[0].map((c: { v: unknown; b: boolean }) => [c.v, c.b])).toEqual([["الشهر", true], ["الصافي", true], ["الرمز", true]]);
    expect(t[1][1]).toMatchObject({ v: -5, t: "int" });
    expect(t[1][2]).toMatchObject({ v: "0123", t: "str" });
    expect(t[2][0].v).toBe('=HYPERLINK("x") & <b>');
    expect(t[2][0].t).toBe("str");
    expect(t[2][1]).toMatchObject({ v: 2.5, fmt: "#,##0.000", b: false });
    expect(t[3][1]).toMatchObject({ v: -2.5, fmt: "#,##0.000", b: true });
    const n = out.cells["أرقام"];
    expect(n[1][0]).toMatchObject({ v: 1000, fmt: "#,##0.000" });
    expect(out.cells["الملخص"][2][1]).toMatchObject({ v: 1234.5, t: "float" });
  });
});

describe.skipIf(!soffice && !required)("LibreOffice opens the workbook", () => {
  it("and converts it to CSV with the figures as formatted", { timeout: 120_000 }, () => {
    const file = join(work, "lo.xlsx");
    writeFileSync(file, buildXlsx([{ name: "كشف", rows: [["البيان", "المبلغ"], ["إيجار", 1234.5], ["نقد", -5]], moneyCols: [1] }]));
    const r = spawnSync(
      "soffice",
      [`-env:UserInstallation=file://${join(work, "lo-profile")}`, "--headless", "--norestore", "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1", "--outdir", work, file],
      { encoding: "utf8", timeout: 110_000 },
    );
    expect(r.status, r.stderr).toBe(0);
    expect(r.stderr).not.toMatch(/repair|corrupt|error/i);
    const csv = readFileSync(join(work, "lo.csv"), "utf8").replace(/^\uFEFF/, "").trim().split(/\r?\n/);
    expect(csv).toEqual(['"البيان","المبلغ"', '"إيجار","1,234.500"', '"نقد",-5.000']);
  });
});

describe.skipIf(!openpyxl && !required)("Python's csv module reads our CSV", () => {
  it("with the Arabic intact, numbers plain and text formulas guarded", () => {
    const file = join(work, "report.csv");
    writeFileSync(file, snapshotCsv(snap), "utf8");
    const r = spawnSync(PY, ["-c", "import csv,json,sys; print(json.dumps(list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline=''))), ensure_ascii=False))", file], {
      encoding: "utf8",
    });
    expect(JSON.parse(r.stdout)).toEqual([
      ["صافي الربح", "1234.5"],
      [],
      ["المبيعات حسب الشهر"],
      ["الشهر", "الصافي", "الرمز"],
      ["كانون الثاني", "-5", "0123"],
      ["'=HYPERLINK(\"x\") & <b>", "2.5", "2026"],
      ["المجموع", "-2.5", ""],
    ]);
  });
});
