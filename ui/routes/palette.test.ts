import { describe, expect, it } from "vitest";
import { matchWords, scoreMatch, skeleton } from "./matcher";
import { localEntries, rankEntries, recordEntry, searchShortcuts, serverSearches } from "./palette";
import { filterNav, NAV_TREE } from "./nav-tree";

describe("Arabic matcher", () => {
  it("normalises and splits words, dropping a leading ال", () => {
    expect(matchWords("  الفَواتـير  الإشعارات ال  ")).toEqual(["فواتير", "اشعارات", "ال"]);
    expect(matchWords("الى")).toEqual(["الي"]);
    expect(skeleton("فاتوره")).toBe("فتر");
    expect(skeleton("مه")).toBe("مه");
  });

  it.each([
    ["فواتير", ["الفواتير"], 4],
    ["الفواتير", ["فواتير الشراء"], 4],
    ["فوا", ["الفواتير"], 3],
    ["واتير", ["الفواتير"], 2],
    ["فتورة", ["فاتورة شراء"], 1],
    ["فاتوره", ["الفَاتُورَة"], 4],
    ["١٢٣", ["INV-123"], 2],
    ["فواتير شراء", ["فواتير الشراء"], 4],
    ["فواتير xyz", ["فواتير الشراء"], 0],
    ["فوا شراء", ["فواتير الشراء"], 3],
    ["", ["x"], 0],
    ["x", [], 0],
    ["ف", ["قف"], 2],
  ])("%s against %j scores %s", (q, texts, want) => expect(scoreMatch(q, texts)).toBe(want));
});

const all = { can: () => true, hasModule: () => true, isOwner: true };

describe("palette ranking", () => {
  const entries = localEntries(filterNav(NAV_TREE, all), all);

  it("drops duplicates of the same title and address", () => {
    const keys = entries.map((e) => e.title + e.to);
    expect(new Set(keys).size).toBe(keys.length);
    // The catalogue's bank page duplicates the navigation entry.
    expect(entries.filter((e) => e.to === "/banks" && e.title === "الصناديق والبنوك")).toHaveLength(1);
  });

  it("puts an equal title first and keeps list order for ties", () => {
    const top = rankEntries(entries, "العملاء").map((e) => e.title);
    expect(top[0]).toBe("العملاء");
    const ranked = rankEntries(entries, "فواتير");
    expect(ranked[0].title).toBe("الفواتير");
    expect(ranked.length).toBeLessThanOrEqual(16);
  });

  it("finds a page with or without diacritics", () => {
    expect(rankEntries(entries, "الشِّيكَات")[0].title).toBe("الشيكات");
    expect(rankEntries(entries, "zzz")).toEqual([]);
  });

  it("offers reports and settings only with their permissions, and the owner-only section to owners", () => {
    const cashier = { can: (p: string) => p === "pos.view", hasModule: () => true, isOwner: false };
    const es = localEntries(filterNav(NAV_TREE, cashier), cashier);
    expect(es.some((e) => e.kind === "report" || e.kind === "settings" || e.kind === "create")).toBe(false);
    const admin = { ...all, isOwner: false };
    expect(localEntries(filterNav(NAV_TREE, admin), admin).some((e) => e.to === "/settings/v2")).toBe(false);
  });

  it("builds search shortcuts and server searches by permission", () => {
    expect(searchShortcuts(" قهوة ", all).map((e) => [e.title, e.to])).toEqual([
      ["ابحث في الفواتير عن «قهوة»", "/invoices?q=%D9%82%D9%87%D9%88%D8%A9"],
      ["ابحث في العملاء عن «قهوة»", "/customers?q=%D9%82%D9%87%D9%88%D8%A9"],
      ["ابحث في المنتجات عن «قهوة»", "/products?q=%D9%82%D9%87%D9%88%D8%A9"],
    ]);
    expect(serverSearches({ can: () => true, hasModule: (k) => k !== "purchases" })).toEqual(["invoices", "customers", "products"]);
  });

  it("shows server rows with their kind", () => {
    const fmt = (x: unknown) => Number(x).toFixed(3);
    expect(recordEntry("invoices", { id: "i1", number: "INV-7", customer_name: "سامر", total: 5 }, fmt)).toMatchObject({ title: "INV-7", subtitle: "فاتورة · سامر · 5.000 د.أ", to: "/invoices/i1" });
    expect(recordEntry("products", { id: "p1", name: "Tea", name_ar: "شاي", code: "T1" }, fmt)).toMatchObject({ title: "شاي", subtitle: "منتج · T1" });
  });
});
