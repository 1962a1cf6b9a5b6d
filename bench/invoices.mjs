#!/usr/bin/env node
// The sales document editor's recompute on one keystroke with 200 lines: the
// line update, the totals with a document discount and the blocking checks
// (with a 50-product catalogue for the line hints), as the editor runs them.
// Prints the median and worst of 500 keystrokes. Run: node bench/invoices.mjs
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { performance } from "node:perf_hooks";

const ui = join(dirname(fileURLToPath(import.meta.url)), "..", "ui");
const { createServer } = await import(pathToFileURL(join(ui, "node_modules", "vite", "dist", "node", "index.js")).href);
const vite = await createServer({ root: ui, configFile: false, logLevel: "error", server: { middlewareMode: true, hmr: false }, appType: "custom" });

try {
  const doc = await vite.ssrLoadModule("/sales/document-form.ts");
  let seed = 17;
  const rnd = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
  const catalog = Array.from({ length: 50 }, (_, i) => ({ id: "p" + i, name_ar: "منتج رقم " + i + " صنف", code: "C" + i, barcode: String(6291000000000 + i), track_stock: i % 2 === 0 }));
  const base = doc.newForm("invoice", "2026-03-10");
  const lines = Array.from({ length: 200 }, (_, i) => ({
    ...doc.blankLine(16),
    description: i % 5 === 0 ? "وصف يدوي للبند " + i : "منتج رقم " + (i % 50) + " صنف",
    product_id: i % 5 === 0 ? null : "p" + (i % 50),
    manual: i % 10 === 0,
    quantity: 1 + Math.floor(rnd() * 9),
    unit_price: Math.round(rnd() * 100_000) / 1000,
    tax_rate: [0, 4, 16][i % 3],
    disc_type: i % 7 === 0 ? "amount" : "percent",
    disc_value: i % 7 === 0 ? 0.5 : i % 4 === 0 ? 5 : null,
  }));
  let form = { ...base, customer: { id: "c", name: "عميل" }, lines, docDisc: { type: "percent", value: 3 } };
  const ctx = { kind: "invoice", registered: true, isNew: true, catalog, creditRoom: null, locked: false };
  const times = [];
  for (let k = 0; k < 600; k++) {
    const t0 = performance.now();
    const key = form.lines[k % 200].key;
    form = { ...form, lines: form.lines.map((l) => (l.key === key ? { ...l, quantity: 1 + (k % 9) } : l)) };
    const totals = doc.totalsOf(form, "invoice", true);
    const checks = doc.blockingChecks(form, ctx);
    if (!(totals.total > 0) || checks.messages.length > 1) throw new Error("unexpected editor state");
    if (k >= 100) times.push(performance.now() - t0);
  }
  times.sort((a, b) => a - b);
  const med = times[Math.floor(times.length / 2)];
  console.log(`editor keystroke, 200 lines (update, totals, checks): median ${med.toFixed(2)} ms, p95 ${times[Math.floor(times.length * 0.95)].toFixed(2)} ms, worst ${times.at(-1).toFixed(2)} ms (of ${times.length})`);
} finally {
  await vite.close();
}
