import { describe, expect, it } from "vitest";
import { bookingPhone, freeSlots, groupCatalog, hoursOf, inkOn, socialLinks, twelveHour } from "./company-page";

// 2027-01-01 is a Friday, 2027-01-04 a Monday.
describe("opening hours and free slots", () => {
  it("without working hours: Fridays closed, 08:00–18:00 otherwise, the last 45-minute slot at 17:00", () => {
    expect(freeSlots(hoursOf(null, "2027-01-01"), 30, [])).toEqual([]);
    const monday = freeSlots(hoursOf(null, "2027-01-04"), 45, []);
    expect(monday[0]).toBe("08:00");
    expect(monday.at(-1)).toBe("17:00");
  });
  it("hours without a Friday entry keep Friday at the defaults", () => {
    expect(freeSlots(hoursOf({ "1": { open: "09:00", close: "12:00" } }, "2027-01-01"), 30, [])[0]).toBe("08:00");
  });
  it("a busy 10:00–10:30 drops 09:30 and 10:00 for a 60-minute service", () => {
    const slots = freeSlots(hoursOf(null, "2027-01-04"), 60, [{ start: "10:00", end: "10:30" }]);
    expect(slots).toContain("09:00");
    expect(slots).toContain("10:30");
    expect(slots).not.toContain("09:30");
    expect(slots).not.toContain("10:00");
  });
});

describe("small rules", () => {
  it.each([["00:30", "12:30 AM"], ["12:00", "12:00 PM"], ["13:05", "1:05 PM"], ["09:00", "9:00 AM"]])("%s is %s", (t, out) =>
    expect(twelveHour(t)).toBe(out),
  );
  it.each([["#ffffff", "#0f172a"], ["#18181b", "#ffffff"]])("ink on %s is %s", (c, ink) => expect(inkOn(c)).toBe(ink));
  it.each([["+962", "0791234567", "+962791234567"], ["+962", "123", null], ["+962", "٠٧٩١٢٣٤٥٦٧", "+962791234567"]])(
    "%s %s sends %s",
    (dial, local, phone) => expect(bookingPhone(dial, local)).toBe(phone),
  );
});

describe("social links", () => {
  it("puts the service's address in front, keeps full addresses and drops anything not http(s)", () => {
    expect(socialLinks({ tiktok: "@shop", website: "shop.jo", instagram: "https://instagram.com/x", facebook: "httpx:alert(1)", whatsapp: "+962 79 123" })).toEqual([
      { label: "واتساب", href: "https://wa.me/96279123" },
      { label: "انستغرام", href: "https://instagram.com/x" },
      { label: "تيك توك", href: "https://www.tiktok.com/@shop" },
      { label: "الموقع", href: "https://shop.jo" },
    ]);
  });
});

it("groups the catalogue by category in order of first appearance", () => {
  const groups = groupCatalog([{ title: "a", category: "خبز" }, { title: "b" }, { title: "c", category: "خبز" }]);
  expect(groups.map(([g, items]) => [g, items.map((i) => i.title)])).toEqual([["خبز", ["a", "c"]], ["عام", ["b"]]]);
});
