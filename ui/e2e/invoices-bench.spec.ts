// The document editor with 200 lines in the real page in Chromium (run by
// bench/invoices.sh, skipped in the normal test run): time from a typed
// quantity to the next painted frame, over 40 keystrokes into the quantity of
// line 100. Prints figures; asserts nothing about time.
import { expect, passwordSession, test } from "./fixtures";

test.skip(!process.env.KESTRIM_BENCH, "benchmark only: run bench/invoices.sh");
test.use({ trace: "off" });

test("editor keystroke with 200 lines", async ({ signedInPage: page, env }) => {
  test.setTimeout(120_000);
  const token = JSON.parse(await passwordSession(env)).access_token;
  const me = await (await fetch(env.apiUrl + "/v1/me", { headers: { authorization: "Bearer " + token } })).json();
  const companyId = me.companies[0].id as string;
  const lines = Array.from({ length: 200 }, (_, i) => ({
    key: "k" + i,
    product_id: null,
    description: "بند قياس رقم " + i,
    quantity: 1 + (i % 9),
    unit_price: 1 + (i % 50) / 4,
    tax_rate: [0, 4, 16][i % 3],
    tax_auto: false,
    zero_rated: false,
    unit: "",
    disc_type: i % 7 === 0 ? "amount" : "percent",
    disc_value: i % 7 === 0 ? 0.5 : i % 4 === 0 ? 5 : null,
    manual: true,
  }));
  const today = new Date().toLocaleDateString("en-CA", { timeZone: "Asia/Amman" });
  const draft = { id: crypto.randomUUID(), customer: null, issueDate: today, dueDays: 30, dueDate: today, paymentType: "credit", cashAccount: "", locale: "local", invoiceType: "standard", notes: "", terms: "", lines, incl: false, warehouse: "", restock: true, docDisc: { type: "percent", value: 3 }, createdId: null };
  await page.evaluate(
    ([key, owner, value]) => {
      localStorage.setItem("kestrim.draft.owner", owner);
      localStorage.setItem(key, value);
    },
    ["kestrim.draft.invoice." + companyId, me.user.id as string, JSON.stringify(draft)],
  );
  await page.goto(`/c/${companyId}/invoices/new`);
  await expect(page.getByText("استعدنا مسودتك المحفوظة على هذا الجهاز")).toBeVisible();
  await expect(page.getByRole("textbox", { name: "الكمية البند 200" })).toBeVisible();
  const times = await page.evaluate(async () => {
    const out: number[] = [];
    const sync: number[] = [];
    const frame = () => new Promise<void>((r) => requestAnimationFrame(() => r()));
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
    // Typing goes into one field at a time: the quantity of line 100, brought on screen once.
    const input = document.querySelector<HTMLInputElement>(`input[aria-label="الكمية البند 100"]`)!;
    input.scrollIntoView({ block: "center" });
    input.focus();
    for (let k = 0; k < 10; k++) await frame();
    for (let k = 0; k < 40; k++) {
      await frame();
      const t0 = performance.now();
      setter.call(input, String(2 + (k % 8)));
      input.dispatchEvent(new Event("input", { bubbles: true }));
      sync.push(performance.now() - t0);
      await frame();
      out.push(performance.now() - t0);
    }
    const idle: number[] = [];
    for (let k = 0; k < 40; k++) {
      await frame();
      const t0 = performance.now();
      await frame();
      idle.push(performance.now() - t0);
    }
    // Layout of the lines table alone: a forced reflow after the same change.
    const layout: number[] = [];
    for (let k = 0; k < 40; k++) {
      await frame();
      setter.call(input, String(3 + (k % 7)));
      input.dispatchEvent(new Event("input", { bubbles: true }));
      const t0 = performance.now();
      void document.body.offsetHeight;
      layout.push(performance.now() - t0);
      await frame();
    }
    // The page's own cost of showing any change: one cell's text set by hand.
    const bare: number[] = [];
    const cell = input.closest("tr")!.querySelector("td")!;
    for (let k = 0; k < 40; k++) {
      await frame();
      const t0 = performance.now();
      cell.textContent = String(100 + (k % 2));
      await frame();
      bare.push(performance.now() - t0);
    }
    return { out, sync, idle, layout, bare };
  });
  const fmt = (xs: number[]) => {
    const s = [...xs].sort((a, b) => a - b);
    return `median ${s[20].toFixed(1)} ms, p95 ${s[37].toFixed(1)} ms, max ${s[39].toFixed(1)} ms`;
  };
  console.log(`[bench] editor keystroke, 200 lines: to the next frame ${fmt(times.out)}; the update itself (event to rendered DOM) ${fmt(times.sync)} ; an idle frame ${fmt(times.idle)}; style and layout after the update ${fmt(times.layout)}; one cell changed by hand, to the next frame ${fmt(times.bare)} (n=40)`);
});
