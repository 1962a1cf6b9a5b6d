// The company logo on printed documents, always as a data URL (or none).
import { fetchImageDataUrl, IMAGE_INLINE_WAIT_MS, isAcceptableImageDataUrl } from "./self-contained";
import { safeImageSrc } from "./escape";

// The older storage host whose logo addresses map to the public logo route.
export const LEGACY_LOGO_HOST = "storage.kestrim.jo";

const UUID = "[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}";
const LOGO_PATH_RE = new RegExp(`/public/logo/(${UUID})(?:[/?#]|$)`);

function publicLogoRoute(apiBase: string, url: string): string | null {
  const m = url.match(LOGO_PATH_RE);
  if (!m) return null;
  const v = url.match(/[?&]v=([0-9a-fA-F]{8})(?:&|#|$)/);
  return `${apiBase.replace(/\/+$/, "")}/v1/public/logo/${m[1]}${v ? "?v=" + v[1] : ""}`;
}

function isLegacyHost(url: string): boolean {
  try {
    return new URL(url).hostname === LEGACY_LOGO_HOST;
  } catch {
    return false;
  }
}

async function tryFetch(url: string): Promise<string | null> {
  try {
    return await Promise.race([
      fetchImageDataUrl(url),
      new Promise<null>((resolve) => setTimeout(() => resolve(null), IMAGE_INLINE_WAIT_MS)),
    ]);
  } catch {
    return null;
  }
}

// Each try goes through the same type and size rule as inlined images, so
// an oversized or non-image answer never reaches a printed page.
export async function loadLogoDataUrl(logo: unknown, apiBase: string): Promise<string | null> {
  if (typeof logo !== "string" || !logo.trim()) return null;
  const url = logo.trim();
  if (/^data:/i.test(url)) return isAcceptableImageDataUrl(url) ? url : null;
  const route = publicLogoRoute(apiBase, url);
  if (route) {
    const got = await tryFetch(route);
    if (got) return got;
  }
  if (/^(https?:)?\/\//i.test(url) || url.startsWith("/")) {
    const got = await tryFetch(new URL(url, location.href).href);
    if (got) return got;
  }
  if (isLegacyHost(url)) {
    const m = url.match(new RegExp(UUID));
    if (m) return tryFetch(`${apiBase.replace(/\/+$/, "")}/v1/public/logo/${m[0]}`);
  }
  return null;
}

// What a layout may put into a logo's src: an acceptable data URL, or an
// http(s) address that the self-contained step fetches under the same rule.
export function logoSrc(value: unknown): string {
  const v = safeImageSrc(value);
  if (!v) return "";
  if (/^data:/i.test(v)) return isAcceptableImageDataUrl(v) ? v : "";
  return v;
}
