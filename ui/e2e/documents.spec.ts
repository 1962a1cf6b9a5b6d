// Document layouts and PDF export in Chromium, on a test page built from
// e2e/documents (the printing modules with the UI's fonts). Layout facts are
// read from the laid-out pages; PDF files are checked with poppler.
import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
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
  work = mkdtempSync(join(tmpdir(), "kestrim-docs-"));
  dist = await documentTestPage();
  server = await startStaticServer(() => dist);
});

test.afterAll(async () => {
  await server?.close();
  if (work && !process.env.KESTRIM_DOCS_KEEP) rmSync(work, { recursive: true, force: true });
  else if (work) console.log("[documents] files kept in " + work);
});

async function open(page: import("@playwright/test").Page) {
  await page.goto(server!.origin + "/harness.html");
  await page.waitForFunction(() => (window as any).__docs?.ready === true);
}

function poppler(tool: string, args: string[]) {
  const r = spawnSync(tool, args, { encoding: "utf8" });
  return { status: r.status, stdout: r.stdout ?? "", stderr: (r.stderr ?? "").trim() };
}

// Share of dark pixels in the left and right tenth of a page's content area
// (24 pt margins): a snapshot painted at the wrong scale or offset leaves one empty.
function inkAtEdges(file: string, page: number): { left: number; right: number } {
  const out = join(work, `ink-${page}`);
  poppler("pdftoppm", ["-gray", "-r", "36", "-f", String(page), "-l", String(page), "-singlefile", file, out]);
  const pgm = readFileSync(out + ".pgm");
  const header = /^P5\s+(\d+)\s+(\d+)\s+255\s/.exec(pgm.subarray(0, 40).toString("latin1"))!;
  const [w, h] = [Number(header[1]), Number(header[2])];
  const data = pgm.subarray(header[0].length);
  const margin = Math.round((24 / 72) * 36);
  const band = Math.round((w - 2 * margin) / 10);
  const share = (x0: number) => {
    let dark = 0;
    for (let y = margin; y < h - margin; y++) for (let x = x0; x < x0 + band; x++) if (data[y * w + x] < 160) dark++;
    return dark / (band * (h - 2 * margin));
  };
  return { left: share(margin), right: share(w - margin - band) };
}

const LAYOUTS: Array<[string, string, Record<string, unknown>]> = [
  ["classic", "classic", {}],
  ["modern", "modern", {}],
  ["minimal", "minimal", {}],
  ["tax breakdown", "classic", { show_tax_breakdown: true }],
  ["letterhead", "modern", { letterhead: true }],
  ["english", "minimal", { language: "en", font_family: "Tajawal" }],
];

for (const [name, layout, config] of LAYOUTS) {
  test(`invoice layout ${name}: no overflow, print fonts in use, totals to the fil`, async ({ page }) => {
    await open(page);
    const facts = await page.evaluate(
      async ({ layout, config }) => {
        const d = (window as any).__docs;
        const doc = d.invoiceSample(layout, 60, config);
        const frame = document.createElement("iframe");
        frame.style.cssText = "width:800px;height:1200px;border:0";
        frame.srcdoc = d.htmlOf(doc, location.origin);
        const loaded = new Promise((r) => frame.addEventListener("load", r, { once: true }));
        document.body.appendChild(frame);
        await loaded;
        const fd = frame.contentDocument!;
        await fd.fonts.ready;
        const family = doc.config.font_family;
        const overflowing = Array.from(fd.querySelectorAll<HTMLElement>("td, th, .pn, .cn, .tr, .totals, .party, .hdr"))
          .filter((el) => el.scrollWidth > el.clientWidth + 1)
          .map((el) => el.className + ":" + (el.textContent ?? "").slice(0, 30));
        const cells = Array.from(fd.querySelectorAll("table.lines tbody tr")).map((tr) => tr.lastElementChild!.textContent!);
        const grand = fd.querySelector(".totals .grand .v")!.textContent!;
        const loadedFaces = Array.from(fd.fonts).filter((f) => f.family.replace(/['"]/g, "") === family && f.status === "loaded").length;
        return {
          pageWidth: fd.documentElement.scrollWidth,
          overflowing,
          cells,
          grand,
          total: doc.data.total,
          loadedFaces,
          customer: fd.querySelector(".party .pn")?.textContent,
        };
      },
      { layout, config },
    );
    expect(facts.pageWidth).toBeLessThanOrEqual(800);
    expect(facts.overflowing).toEqual([]);
    expect(facts.loadedFaces).toBeGreaterThan(0);
    expect(facts.cells).toHaveLength(60);
    for (const c of facts.cells) expect(c).toMatch(/^\d{1,3}(,\d{3})*\.\d{3} JOD$/);
    const sum = facts.cells.reduce((s, c) => s + Number(c.replace(/[^0-9.]/g, "")), 0);
    // Each line total is rounded on its own; the document total once.
    expect(Math.abs(sum - facts.total)).toBeLessThanOrEqual(0.0005 * 60);
    expect(facts.grand).toBe(`${facts.total.toLocaleString("en-US", { minimumFractionDigits: 3, maximumFractionDigits: 3 })} JOD`);
    expect(facts.customer).toContain("مؤسسة محمد");
  });
}

test("a 20-page invoice becomes a PDF of whole rows with the header on every page", async ({ page }) => {
  test.setTimeout(90_000);
  await open(page);
  const result = await page.evaluate(async () => {
    const d = (window as any).__docs;
    const doc = d.invoiceSample("modern", 560);
    const pdf = await d.pdfBase64(doc, "فاتورة INV-2026-0042");
    // The same layout again, to check every cut against the rows.
    const frame = document.createElement("iframe");
    frame.style.cssText = "position:fixed;left:-99999px;width:800px;height:1200px;border:0";
    frame.srcdoc = d.htmlOf(doc, location.origin);
    const loaded = new Promise((r) => frame.addEventListener("load", r, { once: true }));
    document.body.appendChild(frame);
    await loaded;
    await frame.contentDocument!.fonts.ready;
    const top = frame.contentDocument!.documentElement.getBoundingClientRect().top;
    const rows = Array.from(frame.contentDocument!.querySelectorAll("tbody tr")).map((tr) => {
      const r = tr.getBoundingClientRect();
      return [r.top - top, r.bottom - top];
    });
    const body = frame.contentDocument!.querySelector("table.lines tbody")!.getBoundingClientRect();
    return { ...pdf, metrics: d.lastPdfMetrics(), rows, bodyBottom: body.bottom - top };
  });
  const m = result.metrics;
  expect(m.pages).toBeGreaterThanOrEqual(18);
  expect(m.pages).toBeLessThanOrEqual(24);
  for (const s of m.slices.slice(0, -1)) {
    const cutThrough = result.rows.filter(([a, b]: number[]) => s.to > a + 0.5 && s.to < b - 0.5);
    expect(cutThrough).toEqual([]);
  }
  expect(m.slices[0].header).toBeUndefined();
  // Every page that continues the lines table starts with its header again.
  const continuing = m.slices.slice(1).filter((s: { from: number }) => s.from < result.bodyBottom - 0.5);
  expect(continuing.length).toBeGreaterThanOrEqual(m.pages - 2);
  for (const s of continuing) expect(s.header).toBeDefined();
  for (const p of m.pageSizes) expect(p.w).toBe(1600);

  const file = join(work, "invoice.pdf");
  writeFileSync(file, Buffer.from(result.base64, "base64"));
  const info = poppler("pdfinfo", [file]);
  expect(info.status).toBe(0);
  expect(info.stderr).toBe("");
  expect(info.stdout).toMatch(new RegExp(`Pages:\\s+${m.pages}\\b`));
  expect(info.stdout).toMatch(/Page size:\s+595\.28 x 841\.89 pts \(A4\)/);
  expect(info.stdout).toMatch(/Producer:\s+Kestrim\n/);
  expect(info.stdout).toMatch(/Title:\s+فاتورة INV-2026-0042\n/);
  const images = poppler("pdfimages", ["-list", file]);
  const jpegs = images.stdout.split("\n").filter((l) => /\bimage\s+1600\s+\d+\s+rgb\s+3\s+8\s+jpeg\b/.test(l));
  expect(jpegs).toHaveLength(m.pages);
  const ppm = poppler("pdftoppm", ["-r", "30", "-png", file, join(work, "page")]);
  expect(ppm.status).toBe(0);
  expect(ppm.stderr).toBe("");
  // Amounts on the left edge, descriptions on the right: the page is painted whole.
  const ink = inkAtEdges(file, 2);
  expect(ink.left).toBeGreaterThan(0.005);
  expect(ink.right).toBeGreaterThan(0.005);
  console.log(`[bench] pdf 20-page-class invoice: ${m.pages} pages in ${Math.round(result.ms)} ms, ${Math.round(result.bytes / m.pages / 1024)} KiB per page; ms by step ${JSON.stringify(m.ms)}`);
});

test("a thermal invoice is one page exactly as long as the receipt", async ({ page }) => {
  await open(page);
  const r = await page.evaluate(async () => {
    const d = (window as any).__docs;
    const pdf = await d.pdfBase64(d.thermalSample(), "thermal");
    return { ...pdf, metrics: d.lastPdfMetrics() };
  });
  expect(r.metrics.pages).toBe(1);
  const file = join(work, "thermal.pdf");
  writeFileSync(file, Buffer.from(r.base64, "base64"));
  const info = poppler("pdfinfo", [file]);
  expect(info.status).toBe(0);
  const size = /Page size:\s+([\d.]+) x ([\d.]+) pts/.exec(info.stdout)!;
  expect(Number(size[1])).toBeCloseTo(226.77, 1);
  const { w, h } = r.metrics.pageSizes[0];
  expect(Number(size[2]) / Number(size[1])).toBeCloseTo(h / w, 2);
});

test("a report PDF repeats its table header and renders in poppler", async ({ page }) => {
  await open(page);
  const r = await page.evaluate(async () => {
    const d = (window as any).__docs;
    const pdf = await d.pdfBase64(d.reportSample(90), "تقرير");
    return { ...pdf, metrics: d.lastPdfMetrics() };
  });
  expect(r.metrics.pages).toBeGreaterThanOrEqual(2);
  expect(r.metrics.slices[1].header).toBeDefined();
  const file = join(work, "report.pdf");
  writeFileSync(file, Buffer.from(r.base64, "base64"));
  expect(poppler("pdftoppm", ["-r", "20", "-png", file, join(work, "report")]).stderr).toBe("");
});

test("a shared quote downloads as a PDF under a safe file name", async ({ page }) => {
  await open(page);
  const download = page.waitForEvent("download");
  await page.evaluate(async () => {
    const record = {
      quote: { quote_reference: "QT-7", issue_date: "2026-03-05", currency_symbol: "JOD", subtotal: 100, tax_amount: 16, total: 116 },
      company: { name_ar: "شركة الأمل", print_settings: { quote: { layout: "minimal", paper_size: "thermal80" } } },
      customer: { name_ar: "محمد" },
      items: [{ description: "بند", quantity: 1, unit_price: 100, tax_rate: 16, unit: "قطعة" }],
    };
    await (window as any).__docs.downloadPublicPdf(record, "عرض سعر QT/7.PDF");
  });
  const d = await download;
  expect(d.suggestedFilename()).toBe("عرض سعر QT-7.pdf");
  const file = join(work, "public.pdf");
  await d.saveAs(file);
  const info = poppler("pdfinfo", [file]);
  expect(info.stderr).toBe("");
  // The template prints on an 80 mm roll: one page of the roll's width.
  expect(info.stdout).toMatch(/Pages:\s+1\b/);
  expect(Number(/Page size:\s+([\d.]+)/.exec(info.stdout)![1])).toBeCloseTo(226.77, 1);
});

// The shell's web view: the same test page in WebKitGTK (python3-gi with
// WebKit2 4.1), under Xvfb when there is no display.
test("the 20-page invoice PDF in WebKitGTK has the same pages and paints whole", async () => {
  test.setTimeout(150_000);
  const probe = spawnSync("/usr/bin/python3", ["-c", "import gi; gi.require_version('WebKit2', '4.1'); from gi.repository import WebKit2"]);
  test.skip(probe.status !== 0, "no WebKit2 4.1 introspection data (gir1.2-webkit2-4.1, python3-gi)");
  const env = { ...process.env };
  let xvfb: import("node:child_process").ChildProcess | null = null;
  if (!env.DISPLAY) {
    let n = 230;
    while (existsSync(`/tmp/.X11-unix/X${n}`)) n++;
    xvfb = (await import("node:child_process")).spawn("Xvfb", [`:${n}`, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"], { stdio: "ignore" });
    env.DISPLAY = `:${n}`;
    for (let i = 0; i < 50 && !existsSync(`/tmp/.X11-unix/X${n}`); i++) await new Promise((r) => setTimeout(r, 100));
  }
  try {
    const file = join(work, "webkit.pdf");
    const r = spawnSync("/usr/bin/python3", [join(uiDir, "e2e", "documents", "webkit-pdf.py"), dist, file, "modern", "560"], { env, encoding: "utf8", timeout: 140_000 });
    expect(r.status, r.stdout + r.stderr).toBe(0);
    const result = JSON.parse(r.stdout.trim().split("\n").pop()!);
    expect(result.metrics.pages).toBeGreaterThanOrEqual(18);
    for (const p of result.metrics.pageSizes) expect(p.w).toBe(1600);
    const info = poppler("pdfinfo", [file]);
    expect(info.stderr).toBe("");
    expect(info.stdout).toMatch(new RegExp(`Pages:\\s+${result.metrics.pages}\\b`));
    const ink = inkAtEdges(file, 2);
    expect(ink.left).toBeGreaterThan(0.005);
    expect(ink.right).toBeGreaterThan(0.005);
    console.log(`[bench] pdf in WebKitGTK: ${result.metrics.pages} pages in ${Math.round(result.ms)} ms, ${Math.round(result.bytes / result.metrics.pages / 1024)} KiB per page; ms by step ${JSON.stringify(result.metrics.ms)}`);
  } finally {
    xvfb?.kill();
  }
});

// The real shell under Xvfb prints the page on the private CUPS scheduler's
// A4 capture queue (scripts/test-env); skipped where either is missing.
test("an A4 invoice printed by the real shell holds the Arabic text and every amount with 3 decimals", async () => {
  test.setTimeout(150_000);
  const bin = join(resolve(uiDir, process.env.KESTRIM_BUILD_DIR ?? "../build"), "shell", "app", "kestrim");
  test.skip(!existsSync(bin), "no shell binary at " + bin);
  test.skip(!process.env.CUPS_SERVER || !process.env.KESTRIM_TEST_CUPS_CAPTURE, "no private CUPS scheduler (run through scripts/test.sh)");
  const r = spawnSync(process.execPath, [join(uiDir, "e2e", "documents", "shell-print.mjs"), bin, dist, "--bench"], {
    encoding: "utf8",
    timeout: 140_000,
  });
  test.skip(r.status === 77, r.stdout.trim());
  expect(r.status, r.stdout + r.stderr).toBe(0);
  for (const line of r.stdout.split("\n")) if (line.startsWith("[bench]") || line.startsWith("A4 invoice")) console.log(line);
});
