#!/usr/bin/env node
// Prints the time the money arithmetic takes over 100 000 random lines and
// the command palette's match time per keystroke over 2 000 entries.
// Run from anywhere: node bench/money.mjs
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { performance } from "node:perf_hooks";

const ui = join(dirname(fileURLToPath(import.meta.url)), "..", "ui");
const { createServer } = await import(pathToFileURL(join(ui, "node_modules", "vite", "dist", "node", "index.js")).href);
const vite = await createServer({ root: ui, configFile: false, logLevel: "error", server: { middlewareMode: true, hmr: false }, appType: "custom" });

try {
  const totals = await vite.ssrLoadModule("/sales/tax-breakdown.ts");
  const lineUnit = await vite.ssrLoadModule("/sales/line-unit.ts");
  const palette = await vite.ssrLoadModule("/routes/palette.ts");

  let seed = 20260101;
  const rnd = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
  const RATES = [0, 4, 5, 8, 10, 16];
  const LINES = 100_000;
  const lines = Array.from({ length: LINES }, () => ({
    description: "بند",
    quantity: 1 + Math.floor(rnd() * 20),
    unit_price: Math.round(rnd() * 500_000) / 1000,
    tax_rate: RATES[Math.floor(rnd() * RATES.length)],
    disc_type: rnd() < 0.5 ? "percent" : "amount",
    disc_value: rnd() < 0.3 ? Math.round(rnd() * 1000) / 100 : "",
  }));

  const best = (f, runs = 7) => {
    let ms = Infinity;
    for (let i = 0; i < runs; i++) {
      const t0 = performance.now();
      f();
      ms = Math.min(ms, performance.now() - t0);
    }
    return ms;
  };
  const editor = best(() => totals.computeDocumentTotals(lines, "sales", { invoiceDiscount: { type: "percent", value: 2.5 } }));
  const cashier = best(() => {
    for (const l of lines) lineUnit.lineFromGross({ grossUnit: l.unit_price, qty: l.quantity, rate: l.tax_rate });
  });
  console.log(`money: document totals with line and document discounts over ${LINES} lines: ${editor.toFixed(1)} ms (best of 7; target < 50 ms)`);
  console.log(`money: cashier lines from tax-inclusive prices, ${LINES} lines: ${cashier.toFixed(1)} ms (best of 7; target < 50 ms)`);

  const words = ["فاتورة", "عميل", "مورد", "منتج", "شيك", "صندوق", "تقرير", "ضريبة", "قيد", "حساب", "مخزون", "مستودع", "رواتب", "مشروع", "سند", "خصم"];
  const entries = [];
  for (let i = 0; i < 2000; i++) {
    const title = `${words[i % words.length]} ${words[(i * 7) % words.length]} ${i}`;
    entries.push({ id: "e" + i, title, subtitle: words[(i * 3) % words.length], to: "/x/" + i, kind: "page" });
  }
  const nav = [{ kind: "item", id: "n", label: "الرئيسية", to: "/dashboard" }];
  const prepared = [...palette.localEntries(nav, { can: () => true, hasModule: () => true, isOwner: true }), ...entries.map((e) => ({ ...e, prepared: null }))];
  // Prepare the synthetic entries the way the palette does.
  const { prepareTexts } = await vite.ssrLoadModule("/routes/matcher.ts");
  for (const e of prepared) if (!e.prepared) {
    e.prepared = prepareTexts([e.title, e.subtitle]);
    e.normalTitle = palette.normalTitle(e.title);
  }
  const query = "الفَاتُورة الضريبيه";
  const keystrokes = [...query].map((_, i) => query.slice(0, i + 1));
  // One unmeasured round first, so the figures are the steady state of typing.
  for (const q of keystrokes) palette.rankEntries(prepared, q);
  let worst = 0;
  let sum = 0;
  for (let round = 0; round < 20; round++) {
    for (const q of keystrokes) {
      const t0 = performance.now();
      palette.rankEntries(prepared, q);
      const ms = performance.now() - t0;
      sum += ms;
      worst = Math.max(worst, ms);
    }
  }
  const avg = sum / (20 * keystrokes.length);
  console.log(`palette: ${prepared.length} entries, ${keystrokes.length} keystrokes: ${avg.toFixed(3)} ms per keystroke on average, ${worst.toFixed(3)} ms at worst (target < 5 ms)`);
} finally {
  await vite.close();
}
