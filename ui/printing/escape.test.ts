import { describe, expect, it } from "vitest";
import { esc, safeImageSrc } from "./escape";

describe("esc", () => {
  it("escapes the five markup characters", () => {
    expect(esc(`<b a="1" b='2'>&</b>`)).toBe("&lt;b a=&quot;1&quot; b=&#39;2&#39;&gt;&amp;&lt;/b&gt;");
  });
  it("treats absent values as empty", () => {
    expect(esc(null)).toBe("");
    expect(esc(undefined)).toBe("");
    expect(esc(12.5)).toBe("12.5");
  });
});

describe("safeImageSrc", () => {
  it.each([
    ["data:image/png;base64,iVBORw0KGgo=", "data:image/png;base64,iVBORw0KGgo="],
    ["https://x.test/logo.png", "https://x.test/logo.png"],
    ["javascript:alert(1)", ""],
    ["data:text/html;base64,PHNjcmlwdD4=", ""],
    [42, ""],
  ])("%s", (src, expected) => {
    expect(safeImageSrc(src)).toBe(expected);
  });
});
