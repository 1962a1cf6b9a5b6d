import { describe, expect, it } from "vitest";
import { accountErrorKind, companyNameError, readAttribution, usableSignupDraft, COMPANY_NAME_AR } from "./signup";

describe("account creation errors", () => {
  it.each([
    [422, { code: "user_already_exists" }, "exists"],
    [400, { error_code: "email_exists" }, "exists"],
    [400, { msg: "User already registered" }, "exists"],
    [422, { code: "weak_password" }, "weak"],
    [422, { msg: "Password should be at least 8 characters." }, "weak"],
    [429, {}, "rate"],
    [400, { code: "over_email_send_rate_limit" }, "rate"],
    [422, { code: "signup_disabled" }, "disabled"],
    [400, { message: "Signups not allowed for this instance" }, "disabled"],
    [500, null, "other"],
  ])("%i %j is %s", (status, body, kind) => {
    expect(accountErrorKind(status, body)).toBe(kind);
  });
});

describe("company name", () => {
  it.each([
    ["  My   Company ", COMPANY_NAME_AR],
    ["شركتي", COMPANY_NAME_AR],
    ["ا", COMPANY_NAME_AR],
    ["م".repeat(121), COMPANY_NAME_AR],
    ["مخبز  الياسمين", null],
  ])("%j", (name, error) => {
    expect(companyNameError(name)).toBe(error);
  });
});

describe("sign-up draft", () => {
  const now = 1_000_000;
  const draft = (over: object) =>
    JSON.stringify({ email: "owner@x.jo", full_name: "م", company_name: "ش", phone: "+962791234567", proof: "p", proofExp: now + 1, ...over });
  it.each([
    [draft({}), " Owner@X.jo ", true],
    [draft({ proofExp: now }), "owner@x.jo", false],
    [draft({ proof: 5 }), "owner@x.jo", false],
    [draft({}), "other@x.jo", false],
    ["not json", "owner@x.jo", false],
    [null, "owner@x.jo", false],
  ])("%s for %j usable: %s", (raw, email, usable) => {
    expect(usableSignupDraft(email, now, raw) !== null).toBe(usable);
  });
});

describe("attribution cookie", () => {
  it("keeps the known members, trimmed and cut to their length", () => {
    const value = encodeURIComponent(JSON.stringify({ source: "  ads ", utm_campaign: "x".repeat(300), other: "drop", referrer: "" }));
    expect(readAttribution("a=1; kst_attr=" + value)).toEqual({ source: "ads", utm_campaign: "x".repeat(200) });
  });
  it.each(["", "kst_attr=%7Bbroken", "kst_attr=" + encodeURIComponent('{"referrer":"  "}')])("%j gives nothing", (cookie) => {
    expect(readAttribution(cookie)).toBeUndefined();
  });
});
