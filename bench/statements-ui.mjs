#!/usr/bin/env node
// Prints the time the UI's statement builders take over LINES journal lines
// (default 100 000, 60 accounts, one year): trial balance, income statement
// and balance sheet from the lines; and the report workbook of ROWS rows
// (default 50 000, five columns) with its size. Median of 5 runs each.
// Run from anywhere: node bench/statements-ui.mjs
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { performance } from "node:perf_hooks";

const ui = join(dirname(fileURLToPath(import.meta.url)), "..", "ui");
const { createServer } = await import(pathToFileURL(join(ui, "node_modules", "vite", "dist", "node", "index.js")).href);
const vite = await createServer({ root: ui, configFile: false, logLevel: "error", server: { middlewareMode: true, hmr: false }, appType: "custom" });
const LINES = Number(process.env.LINES ?? 100_000);
const ROWS = Number(process.env.ROWS ?? 50_000);

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
function time(fn) {
  const runs = [];
  let out;
  for (let i = 0; i < 5; i++) {
    const t = performance.now();
    out = fn();
    runs.push(performance.now() - t);
  }
  return { ms: median(runs), out };
}

try {
  const tb = await vite.ssrLoadModule("/accounting/build-trial-balance.ts");
  const report = await vite.ssrLoadModule("/accounting/build-report.ts");
  const xlsx = await vite.ssrLoadModule("/accounting/xlsx.ts");
  const types = ["asset", "liability", "equity", "revenue", "expense"];
  const accounts = Array.from({ length: 60 }, (_, i) => ({ id: "a" + i, code: String(1000 + i * 10), name: "حساب " + i, account_type: types[i % 5] }));
  let seed = 20260101;
  const rnd = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
  const lines = [];
  while (lines.length < LINES) {
    const date = `2026-${String(1 + Math.floor(rnd() * 12)).padStart(2, "0")}-${String(1 + Math.floor(rnd() * 28)).padStart(2, "0")}`;
    const amount = Math.floor(rnd() * 10_000_000) / 1000;
    lines.push({ account_id: accounts[Math.floor(rnd() * 60)].id, entry_date: date, debit: amount, credit: 0 });
    lines.push({ account_id: accounts[Math.floor(rnd() * 60)].id, entry_date: date, debit: 0, credit: amount });
  }
  const a = time(() => tb.trialBalanceFromLines(accounts, lines, "2026-12-31"));
  const b = time(() => tb.incomeStatementFromLines(accounts, lines, "2026-01-01", "2026-12-31"));
  const c = time(() => tb.balanceSheetFromLines(accounts, lines, "2026-12-31"));
  console.log(`trial balance from ${LINES} lines: ${a.ms.toFixed(1)} ms (balanced: ${tb.trialBalanceView(a.out, false).balanced})`);
  console.log(`income statement from ${LINES} lines: ${b.ms.toFixed(1)} ms`);
  console.log(`balance sheet from ${LINES} lines: ${c.ms.toFixed(1)} ms (difference ${c.out.difference})`);

  const snap = {
    kpis: [{ label: "الإجمالي", value: "1,234.500" }],
    tables: [{ title: "حركات", head: ["التاريخ", "البيان", "مدين", "دائن", "الرصيد"], rows: Array.from({ length: ROWS }, (_, i) => ["2026-01-" + String(1 + (i % 28)).padStart(2, "0"), "قيد رقم " + i, (i % 977) + ".250", "—", ((i * 7) % 10007) + ".125"]), foot: [] }],
  };
  const w = time(() => xlsx.buildXlsx(report.snapshotSheets("تقرير", null, snap)));
  console.log(`report workbook of ${ROWS} rows: ${w.ms.toFixed(0)} ms, ${(w.out.length / 1048576).toFixed(1)} MiB`);
  const s = time(() => report.snapshotCsv(snap));
  console.log(`report CSV of ${ROWS} rows: ${s.ms.toFixed(0)} ms`);
} finally {
  await vite.close();
}
