// Every data text and attribute value that goes into a printed page passes
// through here, so a product or customer name can never add markup.
const ENTITIES: Record<string, string> = {
  "&": "&amp;",
  "<": "&lt;",
  ">": "&gt;",
  '"': "&quot;",
  "'": "&#39;",
};

export function esc(value: unknown): string {
  if (value === null || value === undefined) return "";
  return String(value).replace(/[&<>"']/g, (c) => ENTITIES[c]);
}

// Only data: image URLs and plain http(s) addresses may become an image
// source; anything else (javascript:, data:text/html, …) is dropped.
export function safeImageSrc(value: unknown): string {
  if (typeof value !== "string") return "";
  const v = value.trim();
  if (/^data:image\/(png|jpe?g|gif|webp|svg\+xml);base64,[A-Za-z0-9+/=\s]+$/i.test(v)) return v;
  if (/^https?:\/\//i.test(v)) return v;
  return "";
}
