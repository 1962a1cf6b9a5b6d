#!/usr/bin/env node
// Prints the time the transaction log's Excel export takes for ROWS
// transactions (default 50 000, one item each): the four sheets built from
// the records, then the workbook written; the median of 5 runs, and of each
// step.
// Run from anywhere: node bench/sessions-xlsx.mjs
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { performance } from "node:perf_hooks";

const ui = join(dirname(fileURLToPath(import.meta.url)), "..", "ui");
const { createServer } = await import(pathToFileURL(join(ui, "node_modules", "vite", "dist", "node", "index.js")).href);
const vite = await createServer({ root: ui, configFile: false, logLevel: "error", server: { middlewareMode: true, hmr: false }, appType: "custom" });
const ROWS = Number(process.env.ROWS ?? 50_000);

try {
  const exporter = await vite.ssrLoadModule("/pos/sessions/txn-export.ts");
  const xlsx = await vite.ssrLoadModule("/accounting/xlsx.ts");
  const txns = Array.from({ length: ROWS }, (_, i) => {
    const refund = i % 10 === 9;
    const sign = refund ? -1 : 1;
    // Amounts as the server sends them: whole fils.
    const r3 = (x) => Math.round(x * 1000) / 1000;
    const total = sign * (1 + (i % 97) / 10);
    return {
      id: "t" + i,
      receipt_number: "POS-" + String(i + 1).padStart(6, "0"),
      created_at: new Date(Date.UTC(2026, 11, 1) + i * 30_000).toISOString(),
      transaction_type: refund ? "refund" : "sale",
      original_txn_id: refund ? "t" + (i - 1) : null,
      session: { session_number: 1 + Math.floor(i / 500), cashier_name: "سارة الكاشير", terminal_name: "الكاشير 1" },
      session_id: "s",
      customer_name: "عميل نقدي",
      customer_tax_no: "",
      payment_method: ["cash", "card", "cliq", "mixed"][i % 4],
      subtotal: r3(total / 1.16),
      discount_amount: 0,
      tax_amount: r3(total - total / 1.16),
      total,
      cash_received: refund ? 0 : 20,
      change_given: refund ? 0 : r3(20 - total),
      card_amount: 0,
      cliq_amount: 0,
      notes: "",
      jofotara_status: "not_submitted",
      jofotara_uuid: null,
      jofotara_qr: null,
      items: [{ id: "i" + i, product_id: "p", product_name: "شاي أخضر 20 كيس", product_code: "P-002", quantity: sign, unit_price: 1.509, discount: 0, tax_rate: 16, tax_amount: r3(0.241 * sign), line_total: r3(1.509 * sign), refunded_quantity: 0 }],
    };
  });
  const originals = new Map(txns.filter((t) => t.transaction_type === "sale").map((t) => [t.id, t.receipt_number]));
  const range = { kind: "dates", from: "2026-12-01", to: "2026-12-31" };
  const times = [], sheetTimes = [], writerTimes = [];
  let size = 0;
  for (let run = 0; run < 5; run++) {
    const t0 = performance.now();
    const sheets = exporter.buildExportSheets(txns, originals, range);
    const t1 = performance.now();
    size = xlsx.buildXlsx(sheets).length;
    const t2 = performance.now();
    times.push(t2 - t0);
    sheetTimes.push(t1 - t0);
    writerTimes.push(t2 - t1);
  }
  const median = (list) => list.sort((a, b) => a - b)[2].toFixed(0);
  console.log(`Excel export of ${ROWS} transactions (4 sheets): median ${median(times)} ms (sheets ${median(sheetTimes)} ms, workbook ${median(writerTimes)} ms), ${(size / 1048576).toFixed(1)} MiB; target < 2000 ms`);
} finally {
  await vite.close();
}
