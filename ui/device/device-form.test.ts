import { describe, expect, it } from "vitest";
import { canSave, formOf, isDirty, recordOf, type DeviceRecord } from "./device-form";
import { buildA4TestHtml } from "./a4-test-page";

const saved: DeviceRecord = {
  receipt_printer: "TM-T20",
  a4_printer: null,
  paper_width_mm: null,
  print_method: "driver",
  drawer_pin: "pin2",
  drawer_kick: "cash",
  sign_out_on_close: false,
};
const printers = [
  { name: "office", display_name: "Office", is_default: true },
  { name: "TM-T20", display_name: "Receipt", is_default: false },
];

describe("device form", () => {
  it.each([
    [null, "template", "72"],
    [58, "58", "72"],
    [80, "80", "72"],
    [72.5, "custom", "72.5"],
  ] as const)("width %s shows %s", (width, paper, custom) => {
    const { form } = formOf({ ...saved, paper_width_mm: width }, printers);
    expect(form.paper).toBe(paper);
    expect(form.customWidth).toBe(custom);
    expect(isDirty(form, { ...saved, paper_width_mm: width }, 30, 110)).toBe(false);
  });

  it("preselects the system default printer and allows saving at once", () => {
    const none = { ...saved, receipt_printer: null };
    const { form, preselected } = formOf(none, printers);
    expect(preselected).toBe(true);
    expect(form.receipt_printer).toBe("office");
    expect(canSave(form, none, 30, 110)).toBe(true);
  });

  it("marks a width change dirty, which disables the tests", () => {
    const { form } = formOf(saved, printers);
    expect(isDirty({ ...form, paper: "58" }, saved, 30, 110)).toBe(true);
  });

  it.each([
    ["29.9", false],
    ["30", true],
    ["110", true],
    ["110.1", false],
    ["72.55", false],
    ["abc", false],
  ])("custom width %s valid: %s", (text, valid) => {
    const { form } = formOf(saved, printers);
    const r = recordOf({ ...form, paper: "custom", customWidth: text }, 30, 110);
    expect(r !== undefined).toBe(valid);
    expect(canSave({ ...form, paper: "custom", customWidth: text }, saved, 30, 110)).toBe(valid);
  });

  it("always saves the driver print method", () => {
    const { form } = formOf({ ...saved, print_method: "dialog" }, printers);
    expect(recordOf(form, 30, 110)?.print_method).toBe("driver");
  });
});

describe("A4 test page", () => {
  it("escapes the printer name", () => {
    const html = buildA4TestHtml(`<img src=x onerror=alert(1)>`);
    const doc = new DOMParser().parseFromString(html, "text/html");
    expect(doc.querySelector("img")).toBeNull();
    expect(doc.body.textContent).toContain("الطابعة: <img src=x onerror=alert(1)>");
    expect(doc.querySelectorAll(".ruler b").length).toBe(20);
  });
});
