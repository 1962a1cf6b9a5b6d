import { accessSync, constants } from "node:fs";
import { delimiter, join } from "node:path";

/** Debian's Chromium from PATH (or KESTRIM_CHROMIUM); null when there is none. */
export function chromiumPath(): string | null {
  const candidates = process.env.KESTRIM_CHROMIUM
    ? [process.env.KESTRIM_CHROMIUM]
    : (process.env.PATH ?? "/usr/bin")
        .split(delimiter)
        .flatMap((dir) => ["chromium", "chromium-browser"].map((name) => join(dir, name)));
  for (const c of candidates) {
    try {
      accessSync(c, constants.X_OK);
      return c;
    } catch {
      // try the next one
    }
  }
  return null;
}
