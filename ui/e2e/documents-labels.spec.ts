// Labels as a scanner sees them: each label page rendered in Chromium to PNG
// and read back with ZBar (zbarimg from zbar-tools).
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { expect, test } from "./fixtures";
import { documentTestPage } from "./documents/build";
import { startStaticServer, type StaticServer } from "./harness/static-server";

const uiDir = resolve(dirname(fileURLToPath(import.meta.url)), "..");
let work = "";
let dist = "";
let server: StaticServer | null = null;

test.describe.configure({ mode: "serial" });

test.beforeAll(async () => {
  test.setTimeout(120_000);
  work = mkdtempSync(join(tmpdir(), "kestrim-labels-"));
  dist = await documentTestPage();
  server = await startStaticServer(() => dist);
});

test.afterAll(async () => {
  await server?.close();
  if (work && !process.env.KESTRIM_DOCS_KEEP) rmSync(work, { recursive: true, force: true });
  else if (work) console.log("[labels] files kept in " + work);
});

const CASES: Array<[string, string, string, string]> = [
  // label title, code choice, value, ZBar's symbology name
  ["EAN-13", "auto", "4006381333931", "EAN-13"],
  ["EAN-8", "auto", "96385074", "EAN-8"],
  ["Code 128 digits only (set C)", "auto", "123456789012", "CODE-128"],
  ["Code 128 letters and digits (B then C)", "auto", "AB12345678", "CODE-128"],
  ["Code 128 odd digit runs and punctuation", "CODE128", "SKU-1234567/x 89", "CODE-128"],
  ["an EAN-13 with a wrong check digit as Code 128", "auto", "4006381333932", "CODE-128"],
  ["QR", "QR", "https://kestrim.jo/p/42?ref=شاي", "QR-Code"],
];

for (const [title, code, value, symbology] of CASES) {
  test(`a ${title} label scans as ${symbology} ${value}`, async ({ page, browser }) => {
    test.skip(spawnSync("zbarimg", ["--version"]).status !== 0, "zbarimg missing (zbar-tools)");
    await page.setViewportSize({ width: 400, height: 300 });
    await page.goto(server!.origin + "/harness.html");
    await page.waitForFunction(() => (window as any).__docs?.ready === true);
    const html = await page.evaluate(
      ({ code, value }) => {
        const d = (window as any).__docs;
        const items = d.expandLabels([{ product: { id: "p", name_ar: "شاي أخضر 100 غ", code: "T-1", barcode: value, price: 2.5, tax_rate: 16 }, copies: 1 }]).items;
        return d.labelsHtml(items, { ...d.DEFAULT_LABEL_SETTINGS, code, showCode: true });
      },
      { code, value },
    );
    // About 300 dpi, as a label printer prints.
    const ctx = await browser.newContext({ deviceScaleFactor: 3 });
    const p = await ctx.newPage();
    await p.setContent(html);
    const png = await p.locator(".lb").first().screenshot({ scale: "device" });
    const file = join(work, title.replace(/\W+/g, "_") + ".png");
    writeFileSync(file, png);
    const r = spawnSync("zbarimg", ["-q", file], { encoding: "utf8" });
    expect(r.stdout.trim(), r.stderr).toBe(`${symbology}:${value}`);
    await ctx.close();
  });
}

test("500 labels on the 12-label A4 sheet make one 42-page job", async ({ page }) => {
  await page.goto(server!.origin + "/harness.html");
  await page.waitForFunction(() => (window as any).__docs?.ready === true);
  const r = await page.evaluate(async () => {
    const d = (window as any).__docs;
    const t0 = performance.now();
    const products = Array.from({ length: 50 }, (_, i) => ({
      product: { id: String(i), name_ar: `منتج رقم ${i + 1}`, code: `P-${i}`, barcode: i % 2 ? `SKU-${1000 + i}` : "4006381333931", price: 1 + i, tax_rate: 16 },
      copies: 10,
    }));
    const items = d.expandLabels(products).items;
    const sheet = { ...d.DEFAULT_LABEL_SETTINGS, mode: "sheet", code: "BOTH", w: 63.5, h: 72, mt: 4.5, ml: 7.2, gx: 2.5, gy: 0 };
    const html = d.labelsHtml(items, sheet);
    const built = performance.now() - t0;
    const frame = document.createElement("iframe");
    frame.style.cssText = "position:fixed;left:-99999px;width:210mm;height:1200px;border:0";
    const loaded = new Promise((res) => frame.addEventListener("load", res, { once: true }));
    frame.srcdoc = html;
    document.body.appendChild(frame);
    await loaded;
    const pages = frame.contentDocument!.querySelectorAll(".pg").length;
    void frame.contentDocument!.body.offsetHeight;
    return { labels: items.length, pages, built, total: performance.now() - t0, kb: Math.round(html.length / 1024) };
  });
  expect(r.labels).toBe(500);
  expect(r.pages).toBe(42);
  console.log(`[bench] labels: 500 on 42 A4 pages built in ${Math.round(r.built)} ms, laid out in ${Math.round(r.total)} ms (${r.kb} KiB of HTML)`);
});
