// The demo company's trial balance and income statement against the local
// server, exported as .xlsx and CSV; the files are read back by openpyxl and
// by their bytes.
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import type { Page } from "@playwright/test";
import { expect, test } from "./fixtures";

const PY = "/usr/bin/python3";
const READ = `
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print(json.dumps({ws.title: [[c.value for c in row] for row in ws.iter_rows()] for ws in wb.worksheets}, ensure_ascii=False))
`;

async function download(page: Page, button: string): Promise<{ name: string; path: string }> {
  const [file] = await Promise.all([page.waitForEvent("download"), page.getByRole("group", { name: "تصدير" }).getByRole("button", { name: button }).click()]);
  const path = test.info().outputPath(file.suggestedFilename());
  await file.saveAs(path);
  return { name: file.suggestedFilename(), path };
}

function workbook(path: string): Record<string, unknown[][]> {
  const r = spawnSync(PY, ["-c", READ, path], { encoding: "utf8" });
  if (r.status !== 0) throw new Error("openpyxl could not read " + path + ":\n" + r.stderr);
  return JSON.parse(r.stdout);
}

async function companyPage(page: Page, path: string) {
  await expect(page).toHaveURL(/\/c\/[0-9a-f-]{36}\//);
  const companyId = /\/c\/([0-9a-f-]{36})\//.exec(page.url())?.[1];
  await page.goto(`/c/${companyId}${path}`);
}

test("trial balance of the demo company: balanced, exported as xlsx and CSV", async ({ signedInPage: page }) => {
  await companyPage(page, "/statements/trial-balance");
  const table = page.getByRole("table", { name: "ميزان المراجعة" });
  await expect(table.getByRole("row").last()).toContainText("متوازن");
  const shownRows = (await table.locator("tbody tr").count()) as number;
  expect(shownRows).toBeGreaterThan(1);

  const x = await download(page, "Excel (.xlsx)");
  expect(x.name).toMatch(/^ميزان المراجعة-\d{4}-\d{2}-\d{2}\.xlsx$/);
  const book = workbook(x.path);
  expect(Object.keys(book)).toEqual(["الملخص", "ميزان المراجعة"]);
  const sheet = book["ميزان المراجعة"];
  expect(sheet[0]).toEqual(["الحساب", "النوع", "مدين", "دائن"]);
  expect(sheet).toHaveLength(shownRows + 2);
  const total = sheet.at(-1)!;
  expect(total[0]).toBe("المجموع");
  expect(typeof total[2]).toBe("number");
  expect(total[2]).toBe(total[3]);

  const c = await download(page, "CSV");
  const bytes = readFileSync(c.path);
  expect([...bytes.subarray(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
  const lines = bytes.toString("utf8").slice(1).split("\r\n");
  expect(lines[0]).toBe("ميزان المراجعة");
  expect(lines[1]).toBe("الحساب,النوع,مدين,دائن");
  expect(lines.at(-1)).toMatch(/^المجموع,متوازن,\d+(\.\d+)?,\d+(\.\d+)?$/);
});

test("income statement of the demo company: the result card and its export", async ({ signedInPage: page }) => {
  await companyPage(page, "/statements/income");
  const result = page.getByRole("region", { name: /صافي (الربح|الخسارة)/ });
  await expect(result).toBeVisible();
  await expect(page.getByRole("heading", { name: "الإيرادات", level: 2 })).toBeVisible();
  const x = await download(page, "Excel (.xlsx)");
  const book = workbook(x.path);
  const summary = book["الملخص"];
  expect(summary[0]).toEqual(["البند", "القيمة"]);
  expect(summary[1][0]).toBe("قائمة الدخل");
  const kpi = summary.find((r) => typeof r[0] === "string" && /^صافي (الربح|الخسارة)$/.test(r[0] as string));
  expect(typeof kpi?.[1]).toBe("number");
  const c = await download(page, "CSV");
  expect(readFileSync(c.path, "utf8")).toContain("هامش صافٍ");
});
