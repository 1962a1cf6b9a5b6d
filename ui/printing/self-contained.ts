// What the shell receives must stand alone: its print view cannot reach the
// UI's files, so fonts and images are inlined as data URLs under time limits.

export const FONT_INLINE_WAIT_MS = 6000;
export const IMAGE_INLINE_WAIT_MS = 3000;
export const IMAGE_MAX_BYTES = 1_500_000;
export const IMAGE_TYPES = ["image/png", "image/jpeg", "image/jpg", "image/gif", "image/webp", "image/svg+xml"];

function withTimeout<T>(work: Promise<T>, ms: number, fallback: T): Promise<T> {
  return new Promise<T>((resolve) => {
    const timer = setTimeout(() => resolve(fallback), ms);
    work.then(
      (v) => {
        clearTimeout(timer);
        resolve(v);
      },
      () => {
        clearTimeout(timer);
        resolve(fallback);
      },
    );
  });
}

function base64Of(bytes: Uint8Array): string {
  let bin = "";
  const CHUNK = 0x8000;
  for (let i = 0; i < bytes.length; i += CHUNK) bin += String.fromCharCode(...bytes.subarray(i, i + CHUNK));
  return btoa(bin);
}

// Fetches an image and turns it into a data URL, only when the answer is an
// allowed image type of at most IMAGE_MAX_BYTES; anything else is null.
export async function fetchImageDataUrl(url: string, init?: RequestInit): Promise<string | null> {
  const res = await fetch(url, { credentials: "omit", ...init });
  if (!res.ok) return null;
  const type = (res.headers.get("content-type") ?? "").split(";")[0].trim().toLowerCase();
  if (!IMAGE_TYPES.includes(type)) return null;
  const declared = Number(res.headers.get("content-length"));
  if (Number.isFinite(declared) && declared > IMAGE_MAX_BYTES) return null;
  const bytes = new Uint8Array(await res.arrayBuffer());
  if (bytes.length > IMAGE_MAX_BYTES) return null;
  return `data:${type};base64,${base64Of(bytes)}`;
}

// A data URL image passes the same rule as a fetched one: an allowed image
// type and at most IMAGE_MAX_BYTES once decoded.
export function isAcceptableImageDataUrl(value: unknown): value is string {
  if (typeof value !== "string") return false;
  const m = /^data:([^;,]+);base64,([A-Za-z0-9+/=\s]*)$/i.exec(value.trim());
  if (!m || !IMAGE_TYPES.includes(m[1].toLowerCase())) return false;
  const b64 = m[2].replace(/\s+/g, "");
  const bytes = Math.floor((b64.length * 3) / 4) - (b64.endsWith("==") ? 2 : b64.endsWith("=") ? 1 : 0);
  return bytes > 0 && bytes <= IMAGE_MAX_BYTES;
}

const fontCache = new Map<string, Promise<string | null>>();

function fetchFontDataUrl(url: string): Promise<string | null> {
  let p = fontCache.get(url);
  if (!p) {
    p = fetch(url, { credentials: "omit" })
      .then(async (res) => (res.ok ? "data:font/woff2;base64," + base64Of(new Uint8Array(await res.arrayBuffer())) : null))
      .catch(() => null);
    // Kept for the life of the page, failures too: a missing font file is
    // not asked for again on every receipt.
    fontCache.set(url, p);
  }
  return p;
}

const FONT_FACE_RE = /@font-face\s*\{[^}]*\}/g;

function insertBeforeHeadEnd(html: string, css: string): string {
  const style = `<style>${css}</style>`;
  const at = html.search(/<\/head>/i);
  return at >= 0 ? html.slice(0, at) + style + html.slice(at) : style + html;
}

export async function withInlinedFonts(html: string): Promise<string> {
  const faces = html.match(FONT_FACE_RE);
  if (!faces) return html;
  const work = Promise.all(
    faces
      .filter((rule) => !/latin-ext/.test(rule))
      .map(async (rule) => {
        const m = rule.match(/url\(\s*['"]?([^'")]+)['"]?\s*\)/);
        if (!m) return null;
        const data = await fetchFontDataUrl(m[1]);
        return data ? rule.replace(m[0], `url(${data})`) : null;
      }),
  ).then((rules) => rules.filter((r): r is string => r !== null));
  const inlined = await withTimeout(work, FONT_INLINE_WAIT_MS, [] as string[]);
  const stripped = html.replace(FONT_FACE_RE, "");
  return inlined.length ? insertBeforeHeadEnd(stripped, inlined.join("\n")) : stripped;
}

const IMG_SRC_RE = /(<img\b[^>]*?\bsrc\s*=\s*)(["'])(.*?)\2/gi;

function needsInlining(src: string): boolean {
  return /^https?:\/\//i.test(src) || src.startsWith("//") || (src.startsWith("/") && !src.startsWith("//"));
}

function decodeAttr(v: string): string {
  return v.replace(/&amp;/g, "&").replace(/&quot;/g, '"').replace(/&#39;/g, "'").replace(/&lt;/g, "<").replace(/&gt;/g, ">");
}

export async function withInlinedImages(html: string): Promise<string> {
  const found = new Map<string, Promise<string | null>>();
  for (const m of html.matchAll(IMG_SRC_RE)) {
    const src = decodeAttr(m[3]);
    if (needsInlining(src) && !found.has(src)) {
      found.set(src, withTimeout(fetchImageDataUrl(new URL(src, location.href).href), IMAGE_INLINE_WAIT_MS, null));
    }
  }
  if (found.size === 0) return html;
  const results = new Map<string, string | null>();
  await Promise.all([...found].map(async ([src, p]) => results.set(src, await p)));
  return html.replace(IMG_SRC_RE, (all, head: string, q: string, raw: string) => {
    const src = decodeAttr(raw);
    if (!results.has(src)) return all;
    return `${head}${q}${results.get(src) ?? ""}${q}`;
  });
}

export async function selfContained(html: string): Promise<string> {
  return withInlinedImages(await withInlinedFonts(html));
}

export function resetFontCache(): void {
  fontCache.clear();
}
