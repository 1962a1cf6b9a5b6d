import { fetchMock } from "../test/fetch-mock";
import { loadLogoDataUrl } from "./logo";
import { resetFontCache, withInlinedFonts, withInlinedImages } from "./self-contained";

const API = "http://127.0.0.1:8787";
const LOGO_ID = "5d0c0a1e-4b1d-4c3a-9a10-000000000001";

function bytes(n: number, type: string, status = 200): Response {
  return new Response(new Uint8Array(n), { status, headers: { "content-type": type } });
}

describe("image inlining", () => {
  it.each([
    ["a 1 MB png is inlined", 1_000_000, "image/png", true],
    ["a 2 MB png is dropped", 2_000_000, "image/png", false],
    ["an html answer is dropped", 100, "text/html; charset=utf-8", false],
    ["an svg with parameters is inlined", 100, "image/svg+xml; charset=utf-8", true],
  ])("%s", async (_n, size, type, kept) => {
    fetchMock.on("GET", "/img/x", bytes(size, type));
    const out = await withInlinedImages(`<p><img class="logo" src="https://cdn.test/img/x"></p>`);
    const src = new DOMParser().parseFromString(out, "text/html").querySelector("img")!.getAttribute("src")!;
    if (kept) expect(src.startsWith("data:" + type.split(";")[0] + ";base64,")).toBe(true);
    else expect(src).toBe("");
  });

  it("leaves data URLs alone", async () => {
    const html = `<img src="data:image/png;base64,AAAA">`;
    expect(await withInlinedImages(html)).toBe(html);
  });
});

describe("loadLogoDataUrl", () => {
  it("reads a company logo through the public logo route, with its version", async () => {
    fetchMock.on("GET", `/v1/public/logo/${LOGO_ID}`, bytes(10, "image/png"));
    const url = await loadLogoDataUrl(`https://old.example/public/logo/${LOGO_ID}?v=0a1b2c3d`, API);
    expect(url).toMatch(/^data:image\/png;base64,/);
    expect(fetchMock.calls()[0].url).toBe(`${API}/v1/public/logo/${LOGO_ID}?v=0a1b2c3d`);
  });

  it("refuses an oversized or non-image logo", async () => {
    fetchMock.on("GET", "/big.png", bytes(1_500_001, "image/png"));
    fetchMock.on("GET", "/page", bytes(10, "text/html"));
    expect(await loadLogoDataUrl("https://cdn.test/big.png", API)).toBeNull();
    expect(await loadLogoDataUrl("https://cdn.test/page", API)).toBeNull();
    expect(await loadLogoDataUrl("data:text/html;base64,PHA+", API)).toBeNull();
  });
});

describe("font inlining", () => {
  beforeEach(() => resetFontCache());

  it("inlines the faces before </head>, skipping latin-ext, and removes the originals", async () => {
    fetchMock.on("GET", "/fonts/cairo-400-arabic.woff2", bytes(4, "font/woff2"));
    const html =
      `<html><head><style>@font-face{font-family:'Cairo';src:url(http://ui.test/fonts/cairo-400-arabic.woff2) format('woff2')}` +
      `@font-face{font-family:'Cairo';src:url(http://ui.test/fonts/cairo-400-latin-ext.woff2);unicode-range:U+0100;}` +
      `.x{color:red}</style></head><body></body></html>`;
    const out = await withInlinedFonts(html);
    expect(out).not.toContain("http://ui.test/fonts/");
    expect(out).toContain("url(data:font/woff2;base64,AAAAAA==)");
    expect(out.indexOf("data:font/woff2")).toBeLessThan(out.indexOf("</head>"));
    expect(fetchMock.calls().map((c) => c.path)).toEqual(["/fonts/cairo-400-arabic.woff2"]);
  });
});
