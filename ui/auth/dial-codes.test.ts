import { describe, expect, it } from "vitest";
import { COUNTRIES, signupCountries } from "./dial-codes";

describe("dial codes", () => {
  it("holds the 83 countries in order, US and CA sharing +1, RU and KZ +7", () => {
    expect(COUNTRIES).toHaveLength(83);
    expect(COUNTRIES[0]).toEqual({ iso: "JO", name: "الأردن", dial: "+962" });
    expect(COUNTRIES.at(-1)?.iso).toBe("SN");
    expect(COUNTRIES.filter((c) => c.dial === "+1").map((c) => c.iso)).toEqual(["US", "CA"]);
    expect(COUNTRIES.filter((c) => c.dial === "+7").map((c) => c.iso)).toEqual(["RU", "KZ"]);
  });
  it("gives sign-up one entry per dial code with the short names, limited by the configuration", () => {
    const all = signupCountries();
    expect(all).toHaveLength(81);
    expect(all.find((c) => c.dial === "+1")?.iso).toBe("US");
    expect(all.find((c) => c.iso === "AE")?.name).toBe("الإمارات");
    expect(signupCountries(["962", "966", "44"]).map((c) => c.name)).toEqual(["الأردن", "السعودية", "بريطانيا"]);
  });
});
