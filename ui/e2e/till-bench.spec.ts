// Till figures with 20 000 and 100 000 products in the bootstrap (run by
// bench/till.sh, skipped in the normal test run): bootstrap load, memory,
// scan-to-cart and search per keystroke in the real page in Chromium, so the
// growth with the catalogue shows. Prints figures; asserts nothing about time.
import { expect, passwordSession, test } from "./fixtures";

const SIZES = (process.env.KESTRIM_TILL_BENCH_SIZES ?? "20000,100000").split(",").map(Number).filter((n) => n > 0);

function products(N: number) {
  const out = [];
  for (let i = 0; i < N; i++) {
    out.push({
      id: "bench-" + i,
      name: "Item " + i,
      name_ar: "منتج تجريبي رقم " + i + (i % 7 === 0 ? " عصير" : i % 5 === 0 ? " شاي" : ""),
      code: "SKU-" + i,
      barcode: String(6250000000000 + i),
      category: ["مشروبات", "مخبوزات", "ألبان", "منظفات"][i % 4],
      price: 0.5 + (i % 50) / 10,
      tax_rate: 16,
      track_stock: false,
    });
  }
  return out;
}

function stats(xs: number[]) {
  const s = [...xs].sort((a, b) => a - b);
  const p = (q: number) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return `median ${p(0.5).toFixed(1)} ms, p95 ${p(0.95).toFixed(1)} ms, max ${s[s.length - 1].toFixed(1)} ms (n=${s.length})`;
}

test.skip(!process.env.KESTRIM_BENCH, "benchmark only: run bench/till.sh");
// Playwright's trace recording snapshots the page around every action and
// watches its mutations, which lands inside the measured keystrokes and scans.
test.use({ trace: "off" });

test.describe.configure({ mode: "serial" });

for (const N of SIZES) test(`till with ${N} products`, async ({ signedInPage: page, shell, env }) => {
  test.setTimeout(300_000);
  const size = N.toLocaleString("en-US").replace(/,/g, " ");
  shell.on("device_settings_get", () => ({ receipt_printer: null, a4_printer: null, paper_width_mm: null, print_method: "driver", drawer_pin: null, drawer_kick: "cash", sign_out_on_close: false }));
  const list = products(N);
  await page.route("**/screens/pos-bootstrap*", (route) =>
    route.fulfill({
      json: {
        company: { is_sales_tax_registered: true, gross_pricing: false },
        session: { id: "bench-session", session_number: 1, cashier_name: "bench" },
        products: list,
        categories: ["مشروبات", "مخبوزات", "ألبان", "منظفات"],
        settings: { auto_print: false },
      },
    }),
  );
  await page.route("**/settings/print-context", (route) => route.fulfill({ json: { company: {}, print_settings: {} } }));
  const token = JSON.parse(await passwordSession(env)).access_token;
  const me = await (await fetch(env.apiUrl + "/v1/me", { headers: { authorization: "Bearer " + token } })).json();
  // Bootstrap load: from the answer's last byte to the first frame that shows
  // the grid's cards (parsing, the search and barcode indexes, the first render).
  await page.addInitScript(() => {
    const w = window as unknown as { __gridAt?: number };
    const obs = new MutationObserver(() => {
      if (w.__gridAt === undefined && document.querySelector(".pos-products li")) {
        obs.disconnect();
        requestAnimationFrame(() => (w.__gridAt = performance.now()));
      }
    });
    document.addEventListener("DOMContentLoaded", () => obs.observe(document.body, { childList: true, subtree: true }));
  });
  await page.goto(`/c/${me.companies[0].id}/pos`);
  const search = page.getByRole("searchbox", { name: "ابحث عن منتج أو امسح الباركود" });
  await expect(search).toBeVisible();
  await page.waitForFunction(() => (window as unknown as { __gridAt?: number }).__gridAt !== undefined, null, { timeout: 120_000 });
  const load = await page.evaluate(() => {
    const boot = performance.getEntriesByType("resource").find((e) => e.name.includes("screens/pos-bootstrap")) as PerformanceResourceTiming | undefined;
    const gridAt = (window as unknown as { __gridAt: number }).__gridAt;
    return { afterAnswer: boot ? gridAt - boot.responseEnd : NaN, fromStart: gridAt };
  });
  // Memory: the page's JavaScript heap after a full collection, with the till on screen.
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("HeapProfiler.collectGarbage");
  const heap = (await cdp.send("Runtime.getHeapUsage")) as { usedSize: number };
  await cdp.detach();

  // Scan-to-cart: from the Enter that ends a burst to the cart line on screen.
  const scans: number[] = [];
  for (let k = 0; k < 20; k++) {
    const code = String(6250000000000 + ((k * 977) % N));
    await search.focus();
    await page.keyboard.type(code, { delay: 3 });
    const ms = await page.evaluate(
      (expected) =>
        new Promise<number>((resolve) => {
          const cart = () => document.querySelector('[aria-label="بنود السلة"]');
          const has = () => !!cart() && cart()!.querySelectorAll("li").length >= expected;
          const t0 = performance.now();
          const obs = new MutationObserver(() => {
            if (has()) {
              obs.disconnect();
              requestAnimationFrame(() => resolve(performance.now() - t0));
            }
          });
          obs.observe(document.body, { childList: true, subtree: true });
          const input = document.querySelector<HTMLInputElement>('input[type="search"]')!;
          input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
        }),
      k + 1,
    );
    scans.push(ms);
  }

  // Search: from a keystroke to the first frame with the grid redrawn for it.
  await page.getByRole("button", { name: "إفراغ السلة" }).click();
  const keys: number[] = [];
  for (const word of ["عصير", "شاي", "منتج 12", "sku-99"]) {
    await search.fill("");
    for (const ch of word) {
      await page.waitForTimeout(120); // a person's typing pace
      keys.push(
        await page.evaluate(
          (c) =>
            new Promise<number>((resolve) => {
              const input = document.querySelector<HTMLInputElement>('input[type="search"]')!;
              const t0 = performance.now();
              const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
              setter.call(input, input.value + c);
              input.dispatchEvent(new Event("input", { bubbles: true }));
              const wanted = input.value;
              const grid = () => document.querySelector<HTMLElement>("[data-query]");
              const check = () => {
                if (grid()?.dataset.query === wanted) requestAnimationFrame(() => resolve(performance.now() - t0));
                else setTimeout(check, 0);
              };
              check();
            }),
          ch,
        ),
      );
    }
  }
  console.log(`[bench] till bootstrap_load (${size} products): ${load.afterAnswer.toFixed(0)} ms after the answer, grid at ${load.fromStart.toFixed(0)} ms from navigation`);
  console.log(`[bench] till js_heap (${size} products): ${(heap.usedSize / 1048576).toFixed(1)} MiB`);
  console.log(`[bench] till scan_to_cart (${size} products): ${stats(scans)}`);
  console.log(`[bench] till search_per_keystroke (${size} products): ${stats(keys)}`);
});
