// A cash sale end to end against the local server, in the fake shell: ring up
// three products (one scanned), pay cash with change, record the sale once
// even when its request is sent twice, print the receipt through
// print_html_driver on the device's paper, and kick the drawer only when the
// device's policy says so.
import type { Page } from "@playwright/test";
import { expect, passwordSession, test, type FakeShell } from "./fixtures";
import type { E2eEnv } from "./harness/env";

type Product = { id: string; name: string; name_ar?: string; barcode?: string; track_stock?: boolean; warehouse_qty?: number; stock_qty?: number };

async function api<T>(env: E2eEnv, token: string, path: string): Promise<T> {
  const res = await fetch(env.apiUrl + path, { headers: { authorization: "Bearer " + token } });
  if (!res.ok) throw new Error(path + " answered " + res.status);
  return (await res.json()) as T;
}

async function demo(env: E2eEnv) {
  const token = JSON.parse(await passwordSession(env)).access_token as string;
  const me = await api<{ companies: Array<{ id: string; name: string; name_ar?: string }> }>(env, token, "/v1/me");
  const company = me.companies.find((c) => (c.name_ar ?? c.name).includes("كسترم")) ?? me.companies[0];
  const boot = await api<{ products: Product[]; session: { id: string } | null }>(
    env,
    token,
    `/v1/companies/${company.id}/screens/pos-bootstrap`,
  );
  const sellable = boot.products.filter((p) => !p.track_stock || (p.warehouse_qty ?? p.stock_qty ?? 0) > 3);
  return { token, companyId: company.id, sellable, sessionId: boot.session?.id };
}

async function sales(env: E2eEnv, token: string, companyId: string): Promise<Array<{ id: string; receipt_number: string }>> {
  const list = await api<{ rows?: Array<{ id: string; receipt_number: string }> }>(
    env,
    token,
    `/v1/companies/${companyId}/pos/transactions?limit=200`,
  );
  return list.rows ?? [];
}

function device(shell: FakeShell, drawerKick: "cash" | "any" | "manual") {
  shell.on("device_settings_get", () => ({
    receipt_printer: "Receipt80",
    a4_printer: null,
    paper_width_mm: 80,
    print_method: "driver",
    drawer_pin: "pin2",
    drawer_kick: drawerKick,
    sign_out_on_close: false,
  }));
  shell.on("device_id_hash", () => "0123456789abcdef0123456789abcdef");
  shell.on("printer_list", () => [{ name: "Receipt80", display_name: "Receipt 80mm", is_default: true }]);
  shell.on("print_html_driver", () => null);
  shell.on("kick_drawer", () => null);
}

const label = (p: Product) => p.name_ar || p.name;

async function openTill(page: Page, companyId: string) {
  // Printing is pressed by hand here, whatever the seed's auto-print says.
  await page.route("**/screens/pos-bootstrap*", async (route) => {
    try {
      const res = await route.fetch();
      const boot = await res.json();
      boot.settings = { ...(boot.settings ?? {}), auto_print: false };
      await route.fulfill({ response: res, json: boot });
    } catch {
      // The page went away while the answer was on its way (end of test).
    }
  });
  await page.goto(`/c/${companyId}/pos`);
  await expect(page.getByRole("searchbox", { name: "ابحث عن منتج أو امسح الباركود" })).toBeVisible();
}

test.describe("the till", () => {
  test("a cash sale with a scan, a doubled request, the receipt and the drawer", async ({ signedInPage: page, shell, env }) => {
    device(shell, "cash");
    const { token, companyId, sellable } = await demo(env);
    const scanned = sellable.find((p) => p.barcode);
    const others = sellable.filter((p) => p !== scanned).slice(0, 2);
    test.skip(!scanned || others.length < 2, "the seed has no three sellable products with a barcode");
    const before = await sales(env, token, companyId);

    await openTill(page, companyId);
    const cart = page.getByRole("list", { name: "بنود السلة" });
    await page.getByRole("button", { name: label(others[0]), exact: true }).click();
    await page.getByRole("button", { name: label(others[1]), exact: true }).click();
    const search = page.getByRole("searchbox", { name: "ابحث عن منتج أو امسح الباركود" });
    await search.focus();
    // A scanner types fast and ends with Enter.
    await page.keyboard.type(scanned!.barcode!, { delay: 5 });
    await page.keyboard.press("Enter");
    await expect(cart.getByRole("listitem")).toHaveCount(3);
    await expect(search).toHaveValue("");

    // The first request reaches the server but its answer is lost: the page
    // sees a gateway time-out, and the cart stays frozen under the same id.
    const sent: string[] = [];
    let first = true;
    await page.route("**/pos/sales", async (route) => {
      sent.push(route.request().postData() ?? "");
      const res = await route.fetch();
      if (first) {
        first = false;
        await route.fulfill({ status: 504, contentType: "application/problem+json", body: JSON.stringify({ title: "gateway timeout" }) });
        return;
      }
      await route.fulfill({ response: res });
    });

    await page.keyboard.press("F9");
    const pay = page.getByRole("dialog", { name: "الدفع" });
    await expect(pay).toBeVisible();
    const received = pay.getByLabel("المبلغ المستلم (د.أ)");
    await pay.getByRole("button", { name: /^20\.000$|^[0-9,]+\.000$/ }).last().click();
    const cash = Number((await received.inputValue()).replace(/,/g, ""));
    await pay.getByRole("button", { name: "إتمام البيع" }).click();
    await expect(pay.getByText("لم نتأكد إن كان الحفظ قد تم")).toBeVisible();
    await expect(cart.getByRole("button", { name: "زيادة" }).first()).toBeDisabled();
    await pay.getByRole("button", { name: "إتمام البيع" }).click();

    const done = page.getByRole("dialog", { name: "تم البيع" });
    await expect(done).toBeVisible();
    expect(sent).toHaveLength(2);
    expect(JSON.parse(sent[1])).toEqual(JSON.parse(sent[0]));
    const body = JSON.parse(sent[0]);
    expect(body.method).toBe("cash");
    expect(body.cash_received).toBe(cash);
    const receipt = ((await done.locator("p").first().textContent()) ?? "").match(/الإيصال\s*([A-Za-z0-9][A-Za-z0-9._/-]*)/)?.[1] ?? "";
    expect(receipt).not.toBe("");
    // Other tests sell in parallel: this sale is the one stored under its id.
    const after = await sales(env, token, companyId);
    expect(after.filter((s) => s.id === body.id || s.receipt_number === receipt)).toHaveLength(1);
    expect(before.some((s) => s.receipt_number === receipt)).toBe(false);
    await expect(done).toContainText("الباقي");

    // The drawer opens once for this cash sale.
    await expect.poll(() => shell.callsOf("kick_drawer").length).toBe(1);
    expect(shell.callsOf("kick_drawer")[0].args).toEqual({ printer: "Receipt80", pin: "pin2" });

    // The receipt goes to the receipt printer on 80 mm paper.
    await done.getByRole("button", { name: "طباعة الإيصال" }).click();
    await expect.poll(() => shell.callsOf("print_html_driver").length).toBeGreaterThan(0);
    const job = shell.callsOf("print_html_driver")[0].args as { html: string; printer: string; paper: Record<string, number> };
    expect(job.printer).toBe("Receipt80");
    expect(job.paper.width_mm).toBe(80);
    expect(job.paper.margin_mm).toBe(0);
    expect(job.paper.height_mm).toBeGreaterThanOrEqual(30);
    expect(job.html).toContain("@page{size:80mm auto;margin:0}");
    expect(job.html).toContain(receipt);
    expect(job.html).toContain(label(scanned!).replace(/&/g, "&amp;").replace(/</g, "&lt;"));

    await done.getByRole("button", { name: "بيع جديد" }).click();
    await expect(page.getByText("اضغط منتجاً لإضافته، أو امسح الباركود.")).toBeVisible();
  });

  test("a card sale leaves the drawer shut under the cash policy", async ({ signedInPage: page, shell, env }) => {
    device(shell, "cash");
    const { companyId, sellable } = await demo(env);
    test.skip(sellable.length < 1, "the seed has no sellable product");
    await openTill(page, companyId);
    await page.getByRole("button", { name: label(sellable[0]), exact: true }).click();
    await page.keyboard.press("F9");
    const pay = page.getByRole("dialog", { name: "الدفع" });
    await pay.getByRole("radio", { name: "بطاقة" }).click();
    await pay.getByRole("button", { name: "إتمام البيع" }).click();
    await expect(page.getByRole("dialog", { name: "تم البيع" })).toBeVisible();
    await page.waitForTimeout(300);
    expect(shell.callsOf("kick_drawer")).toHaveLength(0);
  });

  test("at 800 px the pay button is uncovered, and F9 then Enter sells from the keyboard", async ({ signedInPage: page, shell, env }) => {
    device(shell, "manual");
    const { companyId, sellable } = await demo(env);
    test.skip(sellable.length < 1, "the seed has no sellable product");
    await page.setViewportSize({ width: 800, height: 600 });
    await openTill(page, companyId);
    await page.getByRole("button", { name: label(sellable[0]), exact: true }).click();
    const pay = page.getByRole("button", { name: /^دفع/ });
    await expect(pay).toBeInViewport();
    // Nothing of the frame lies over the button's middle.
    const onTop = await pay.evaluate((el) => {
      const r = el.getBoundingClientRect();
      const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      return !!hit && (hit === el || el.contains(hit));
    });
    expect(onTop).toBe(true);
    await page.keyboard.press("F9");
    const dialog = page.getByRole("dialog", { name: "الدفع" });
    await expect(dialog.getByLabel("المبلغ المستلم (د.أ)")).toBeFocused();
    await page.keyboard.press("Enter");
    await expect(page.getByRole("dialog", { name: "تم البيع" })).toBeVisible();
  });

  test("a sale whose id the server says is taken shows the sale recorded under it, once", async ({ signedInPage: page, shell, env }) => {
    device(shell, "manual");
    const { token, companyId, sellable } = await demo(env);
    test.skip(sellable.length < 1, "the seed has no sellable product");
    await openTill(page, companyId);
    await page.getByRole("button", { name: label(sellable[0]), exact: true }).click();
    // The first request is recorded but its answer lost; the retry reaches the
    // server changed (as an older page would have sent it), so the id is refused.
    let n = 0;
    let saleId = "";
    await page.route("**/pos/sales", async (route) => {
      n++;
      const body = JSON.parse(route.request().postData() ?? "{}");
      saleId = body.id;
      if (n === 1) {
        await route.fetch();
        await route.fulfill({ status: 504, contentType: "application/problem+json", body: JSON.stringify({ title: "gateway timeout" }) });
        return;
      }
      await route.fulfill({ response: await route.fetch({ postData: JSON.stringify({ ...body, cash_received: body.cash_received + 1 }) }) });
    });
    await page.keyboard.press("F9");
    const pay = page.getByRole("dialog", { name: "الدفع" });
    await pay.getByRole("button", { name: "إتمام البيع" }).click();
    await expect(pay.getByText("لم نتأكد إن كان الحفظ قد تم")).toBeVisible();
    await pay.getByRole("button", { name: "إتمام البيع" }).click();
    const done = page.getByRole("dialog", { name: "تم البيع" });
    await expect(done).toBeVisible();
    const stored = await sales(env, token, companyId);
    const mine = stored.filter((s) => s.id === saleId);
    expect(mine).toHaveLength(1);
    await expect(done).toContainText(mine[0].receipt_number);
  });
});
