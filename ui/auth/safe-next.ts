// The address a sign-in may send the user on to: only a path of this app, never
// one that a crafted `next` could turn into another site.

function isBlank(cp: number): boolean {
  return (
    cp <= 32 ||
    (cp >= 127 && cp <= 160) ||
    cp === 92 ||
    cp === 5760 ||
    cp === 6158 ||
    (cp >= 8192 && cp <= 8207) ||
    (cp >= 8232 && cp <= 8239) ||
    (cp >= 8287 && cp <= 8292) ||
    cp === 12288 ||
    cp === 65279
  );
}

function hasBlank(s: string): boolean {
  for (const ch of s) if (isBlank(ch.codePointAt(0)!)) return true;
  return false;
}

function hasControlOrBackslash(s: string): boolean {
  for (const ch of s) {
    const cp = ch.codePointAt(0)!;
    if (cp <= 31 || (cp >= 127 && cp <= 159) || cp === 92) return true;
  }
  return false;
}

function pathDecodesSafely(value: string): boolean {
  let path = value.split(/[?#]/, 1)[0];
  for (let round = 0; round < 8; round++) {
    let next: string;
    try {
      next = decodeURIComponent(path);
    } catch {
      return false;
    }
    if (hasControlOrBackslash(next) || next.startsWith("//")) return false;
    if (next === path) return true;
    path = next;
  }
  return true;
}

function passes(value: string): boolean {
  return !hasBlank(value) && pathDecodesSafely(value);
}

export function safeNext(value: unknown, origin: string = window.location.origin): string {
  if (typeof value !== "string" || value === "" || !value.startsWith("/") || value.startsWith("//")) return "/";
  if (!passes(value)) return "/";
  let u: URL;
  try {
    u = new URL(value, origin);
  } catch {
    return "/";
  }
  if (u.origin !== new URL(origin).origin) return "/";
  const target = u.pathname + u.search + u.hash;
  return passes(target) ? target : "/";
}
