// The A4 skeleton every sales, report and statement document shares: page,
// fonts, the three layouts, the header, party block, footer bar, powered
// line and the letterhead mode. Every data text and attribute goes through
// esc(); colours and fonts come from a sanitised template only.
import { esc } from "./escape";
import { logoSrc } from "./logo";
import { printFontCss, safeFontFamily } from "./fonts";
import { PRODUCT_NAME_AR, PRODUCT_NAME_EN, PRODUCT_WEB_ADDRESS } from "./receipt-print";
import { layoutOf, letterheadState, sanitizeTemplateConfig, type LetterheadState, type TemplateRecord } from "./template";
import { formatMoney, MINUS } from "../sales/money-format";

export type Lang = "ar" | "en";

export type Party = {
  name?: string | null;
  name_ar?: string | null;
  address?: string | null;
  address_ar?: string | null;
  phone?: string | null;
  email?: string | null;
  tax_number?: string | null;
  logo_url?: string | null;
};

export function langOf(config: TemplateRecord): Lang {
  return config.language === "en" ? "en" : "ar";
}

function text(x: unknown): string {
  return typeof x === "string" ? x.trim() : typeof x === "number" && Number.isFinite(x) ? String(x) : "";
}

// Arabic prefers the Arabic field, English the other, each falling back.
export function partyName(p: Party | null | undefined, lang: Lang): string {
  if (!p) return "";
  return lang === "ar" ? text(p.name_ar) || text(p.name) : text(p.name) || text(p.name_ar);
}

export function partyAddress(p: Party | null | undefined, lang: Lang): string {
  if (!p) return "";
  return lang === "ar" ? text(p.address_ar) || text(p.address) : text(p.address) || text(p.address_ar);
}

export function money(x: unknown): string {
  return formatMoney(x);
}

export function moneyCur(x: unknown, currency: string): string {
  return `<span class="num">${esc(formatMoney(x))} ${esc(currency)}</span>`;
}

export function num(textValue: unknown): string {
  return `<span class="num">${esc(textValue)}</span>`;
}

export type A4Context = {
  type: string;
  config: TemplateRecord;
  lang: Lang;
  layout: "classic" | "modern" | "minimal";
  letterhead: LetterheadState;
  dark: boolean;
};

// The template as it prints: unsafe values replaced, letterhead resolved,
// and the header forced light on letterhead paper.
export function a4Context(type: string, raw: TemplateRecord): A4Context {
  const config = sanitizeTemplateConfig(raw);
  const letterhead = letterheadState(type, config);
  const dark = !letterhead.on && config.header_style !== "light";
  return { type, config, lang: langOf(config), layout: layoutOf(config), letterhead, dark };
}

function layoutCss(ctx: A4Context): string {
  const P = ctx.config.primary_color as string;
  const S = ctx.config.secondary_color as string;
  const common = [
    `.hdr{display:flex;justify-content:space-between;align-items:flex-start;gap:24px;margin-bottom:24px}`,
    `.hdr .co{flex:1;min-width:0}`,
    `.hdr .doc{text-align:end;min-width:200px}`,
    `.hdr .logo{height:64px;max-width:220px;object-fit:contain;display:block;margin-bottom:8px}`,
    `.hdr .cn{font-size:20px;font-weight:700;overflow-wrap:anywhere}`,
    `.hdr .ca{white-space:pre-line;font-size:12px;overflow-wrap:anywhere}`,
    `.hdr .cl{font-size:12px}`,
    `.hdr .meta{font-size:12px;margin-top:4px}`,
    `.hdr .meta .lbl{color:${S}}`,
    `.hdr .qr{width:88px;height:88px;display:block;margin-top:8px;margin-inline-start:auto}`,
    `.tw{font-size:26px;font-weight:900;letter-spacing:2px;line-height:1.2}`,
    `.party{margin-bottom:20px;padding:14px 16px}`,
    `.party .lbl{font-size:11px;color:${S};margin-bottom:4px}`,
    `.party .pn{font-size:15px;font-weight:700;overflow-wrap:anywhere}`,
    `.party .pa{white-space:pre-line;font-size:12px;overflow-wrap:anywhere}`,
    `.party .pl{font-size:12px}`,
    `table.lines{width:100%;border-collapse:collapse;font-size:12px;margin-bottom:16px}`,
    `table.lines th{padding:9px 8px;text-align:start;font-weight:700}`,
    `table.lines td{padding:8px;border-bottom:1px solid #e5e7eb;vertical-align:top}`,
    `table.lines td.d{overflow-wrap:anywhere;word-break:break-word}`,
    `table.lines .n{text-align:end;white-space:nowrap}`,
    `table.lines.bd td,table.lines.bd th{font-size:11px}`,
    `.totals{width:300px;margin-inline-start:auto;padding:12px 16px;font-size:13px}`,
    `.totals .tr{display:flex;justify-content:space-between;gap:12px;padding:4px 0}`,
    `.totals .tr .v{white-space:nowrap}`,
    `.totals .grand{font-weight:800;font-size:15px}`,
    `.fbar{margin-top:24px;padding:10px 16px;border-radius:8px;display:flex;justify-content:space-between;gap:12px;font-size:12px}`,
  ];
  if (ctx.layout === "modern") {
    return [
      ...common,
      `.accent{height:6px;background:${P};border-radius:3px;margin-bottom:16px}`,
      `.tw{display:inline-block;background:${P};color:#fff;border-radius:999px;padding:4px 18px;font-size:20px}`,
      `.party{border-inline-start:4px solid ${P};box-shadow:0 1px 4px rgba(0,0,0,.08);border-radius:6px}`,
      `table.lines th{color:${P};border-bottom:3px solid ${P}}`,
      `table.lines tbody tr:nth-child(even) td{background:#f8fafc}`,
      `.totals .grand{background:${P};color:#fff;border-radius:8px;padding:8px 12px;margin-top:6px}`,
      `.fbar{background:#f4f4f5;color:#374151}`,
      `.powered{display:table;margin-inline:auto;background:#f4f4f5;border-radius:999px;padding:4px 14px}`,
    ].join("\n");
  }
  if (ctx.layout === "minimal") {
    return [
      ...common,
      `.hdr{padding-bottom:16px;border-bottom:1px solid #e5e7eb}`,
      `.tw{font-size:22px;font-weight:700;color:${P}}`,
      `.party{padding:0 0 14px;border-bottom:1px solid #e5e7eb}`,
      `.party .lbl,.hdr .meta .lbl{font-size:10px;color:#9ca3af}`,
      `table.lines th{border-bottom:2px solid #111827;font-size:11px;color:#374151}`,
      `.hdr .qr{width:80px;height:80px}`,
      `.totals{width:280px;padding:0}`,
      `.totals .grand{border-top:1px solid ${P};color:${P};margin-top:6px;padding-top:8px}`,
      `.fbar{padding:10px 0;border-top:1px solid #e5e7eb;border-radius:0}`,
      `.powered .dot{display:none}`,
    ].join("\n");
  }
  return [
    ...common,
    ctx.dark
      ? `.hdr{background:${P};color:#fff;padding:24px;border-radius:12px}.hdr .meta .lbl{color:rgba(255,255,255,.75)}.hdr .logo{filter:brightness(0) invert(1)}.tw{color:rgba(255,255,255,.35)}`
      : `.hdr{background:#f9fafb;color:#111827;padding:24px;border-radius:12px}.tw{color:${P};opacity:.35}`,
    `.party{background:#f3f4f6;border-radius:10px}`,
    `table.lines{border:1px solid #e5e7eb}`,
    `table.lines th{background:${P};color:#fff}`,
    `.totals{background:#f3f4f6;border-radius:10px}`,
    `.totals .grand{border-top:1px dashed #9ca3af;margin-top:6px;padding-top:8px;color:${P}}`,
    `.fbar{background:${P};color:#fff}`,
  ].join("\n");
}

function letterheadCss(ctx: A4Context): string {
  if (!ctx.letterhead.on) return "";
  const { topMm, bottomMm } = ctx.letterhead;
  return [
    `@media print{@page{size:A4;margin:${topMm}mm 15mm ${bottomMm}mm 15mm}.wrap{padding:3mm 0 0!important}}`,
    `thead{display:table-header-group}tfoot{display:table-footer-group}`,
    `tr,.party,.totals,.notes,.sigs,.qr,.einv,.keep{break-inside:avoid;page-break-inside:avoid}`,
    `table.lines th{background:#f4f4f5!important;color:#111827!important;border-bottom:1.5px solid #111827!important}`,
    `.hdr{background:none!important;color:#111827!important;padding:0!important}`,
    `.hdr .doc{display:flex;gap:12px;align-items:flex-start}.hdr .doc .qr{margin-top:0}`,
  ].join("\n");
}

export function a4Css(ctx: A4Context, opts: { landscape?: boolean; pageCss?: string } = {}): string {
  const S = ctx.config.secondary_color as string;
  const font = safeFontFamily(ctx.config.font_family);
  const page = opts.pageCss ?? `@page{size:A4${opts.landscape ? " landscape" : ""};margin:0}`;
  return [
    `*{box-sizing:border-box;margin:0;padding:0;-webkit-print-color-adjust:exact;print-color-adjust:exact}`,
    `html,body{background:#fff}`,
    `body{font-family:'${font}', 'Arial', sans-serif;color:#111827;font-size:13px;line-height:1.5}`,
    `.wrap{max-width:${opts.landscape ? 1130 : 800}px;margin:0 auto;padding:40px;min-height:${opts.landscape ? 790 : 1120}px;display:flex;flex-direction:column}`,
    `.content{flex:0 0 auto}`,
    page,
    `@media print{.wrap{padding:15mm;min-height:0;max-width:none}}`,
    `.num{direction:ltr;unicode-bidi:isolate}`,
    `.notes{margin-top:24px;padding:16px;border:1px solid #e5e7eb;border-radius:8px;white-space:pre-wrap;overflow-wrap:anywhere;font-size:12px}`,
    `.notes .nl{font-weight:700;margin-bottom:4px;white-space:normal}`,
    `.sigs{display:grid;grid-template-columns:1fr 1fr;gap:48px;margin-top:48px}`,
    `.sigs .sl{height:36px;border-bottom:1px solid #9ca3af}`,
    `.sigs .st{font-size:12px;color:${S};margin-top:6px;text-align:center}`,
    `.powered{text-align:center;font-size:11px;color:#6b7280;margin-top:16px}`,
    `.powered .dot{display:inline-block;width:5px;height:5px;border-radius:50%;background:#9ca3af;vertical-align:middle;margin:0 6px}`,
    `.powered.foot{margin-top:auto;padding-top:16px}`,
    `.einv{margin-top:auto;padding:16px 24px;border-top:2px solid #e5e7eb;text-align:center;font-size:12px;color:${S};background:#f9fafb}`,
    `.einv .ok{color:#16a34a;font-weight:800;margin-inline-end:6px}`,
    layoutCss(ctx),
    letterheadCss(ctx),
    ctx.lang === "ar" ? `*{letter-spacing:0!important}` : "",
  ]
    .filter(Boolean)
    .join("\n");
}

export function a4Page(
  ctx: A4Context,
  opts: { title: string; origin: string; content: string; after?: string; css?: string; landscape?: boolean; pageCss?: string; guides?: boolean },
): string {
  const dir = ctx.lang === "en" ? "ltr" : "rtl";
  const fonts = printFontCss(safeFontFamily(ctx.config.font_family), opts.origin);
  const accent = ctx.layout === "modern" ? `<div class="accent"></div>` : "";
  const guides = opts.guides && ctx.letterhead.on ? letterheadGuides(ctx.letterhead) : "";
  return (
    `<!DOCTYPE html><html dir="${dir}" lang="${ctx.lang}"><head><meta charset="utf-8"><title>${esc(opts.title)}</title>` +
    `<style>${fonts}\n${a4Css(ctx, { landscape: opts.landscape, pageCss: opts.pageCss })}${opts.css ? "\n" + opts.css : ""}</style></head>` +
    `<body${guides ? ' class="guided"' : ""}><div class="wrap">${accent}<div class="content">${opts.content}</div>${opts.after ?? ""}</div>${guides}</body></html>`
  );
}

// Screen-only bands that show where the pre-printed head and foot sit.
export function letterheadGuides(lh: LetterheadState): string {
  const band = (pos: "top" | "bottom", mm: number, label: string) =>
    `<div class="lh-guide" style="position:absolute;left:0;right:0;${pos === "top" ? "top:0" : `top:${297 - mm}mm`};height:${mm}mm;` +
    `border:1px dashed #9ca3af;background:rgba(156,163,175,.12);display:flex;align-items:center;justify-content:center;` +
    `font:12px sans-serif;color:#6b7280;pointer-events:none">${mm > 8 ? esc(label) : ""}</div>`;
  return (
    `<style>@media screen{body.guided{position:relative}body.guided .wrap{padding-top:calc(${lh.topMm}mm + 3mm)}}@media print{.lh-guide{display:none!important}}</style>` +
    band("top", lh.topMm, "رأس الورق المطبوع — " + lh.topMm + " مم") +
    band("bottom", lh.bottomMm, "ذيل الورق المطبوع — " + lh.bottomMm + " مم")
  );
}

export type HeaderInfo = {
  company?: Party | null;
  titleWord: string;
  refLabel: string;
  ref: string;
  dates: Array<{ label: string; value: string }>;
  qrBase64?: string | null;
};

export function qrSrc(qr: unknown): string {
  if (typeof qr !== "string" || !qr) return "";
  const bare = qr.replace(/^data:image\/png;base64,/, "").replace(/[^A-Za-z0-9+/=]/g, "");
  return bare ? "data:image/png;base64," + bare : "";
}

export function headerHtml(ctx: A4Context, h: HeaderInfo): string {
  const L = ctx.lang === "en" ? { tax: "Tax No.", phone: "Phone" } : { tax: "الرقم الضريبي", phone: "الهاتف" };
  const c = h.company ?? {};
  const co: string[] = [];
  if (!ctx.letterhead.on) {
    const logo = logoSrc(c.logo_url);
    if (ctx.config.show_logo !== false && logo) co.push(`<img class="logo" src="${esc(logo)}" alt="">`);
    const name = partyName(c, ctx.lang);
    if (name) co.push(`<div class="cn">${esc(name)}</div>`);
    const addr = partyAddress(c, ctx.lang);
    if (addr) co.push(`<div class="ca">${esc(addr)}</div>`);
  }
  if (ctx.config.show_tax_number !== false && text(c.tax_number)) co.push(`<div class="cl">${esc(L.tax)}: ${num(c.tax_number)}</div>`);
  if (!ctx.letterhead.on && text(c.phone)) co.push(`<div class="cl">${esc(L.phone)}: ${num(c.phone)}</div>`);
  const qr = qrSrc(h.qrBase64);
  const meta =
    `<div class="meta"><span class="lbl">${esc(h.refLabel)}</span> ${num(h.ref)}</div>` +
    h.dates.map((d) => `<div class="meta"><span class="lbl">${esc(d.label)}</span> ${num(d.value)}</div>`).join("");
  const doc = ctx.letterhead.on
    ? `<div class="doc"><div><div class="tw">${esc(h.titleWord)}</div>${meta}</div>${qr ? `<img class="qr" src="${esc(qr)}" alt="">` : ""}</div>`
    : `<div class="doc"><div class="tw">${esc(h.titleWord)}</div>${meta}${qr ? `<img class="qr" src="${esc(qr)}" alt="">` : ""}</div>`;
  return `<header class="hdr${ctx.dark ? " dark" : ""}"><div class="co">${co.join("")}</div>${doc}</header>`;
}

export function partyHtml(ctx: A4Context, label: string, party: Party | null | undefined): string {
  const L = ctx.lang === "en" ? { tax: "Tax No.", phone: "Phone", cash: "Cash customer" } : { tax: "الرقم الضريبي", phone: "الهاتف", cash: "عميل نقدي" };
  const out = [`<div class="lbl">${esc(label)}</div>`, `<div class="pn">${esc(partyName(party, ctx.lang) || L.cash)}</div>`];
  const addr = partyAddress(party, ctx.lang);
  if (addr) out.push(`<div class="pa">${esc(addr)}</div>`);
  if (ctx.config.show_tax_number !== false && text(party?.tax_number)) out.push(`<div class="pl">${esc(L.tax)}: ${num(party!.tax_number)}</div>`);
  if (text(party?.phone)) out.push(`<div class="pl">${esc(L.phone)}: ${num(party!.phone)}</div>`);
  return `<section class="party">${out.join("")}</section>`;
}

export function notesHtml(label: string, body: unknown): string {
  const t = text(body);
  return t ? `<div class="notes"><div class="nl">${esc(label)}</div>${esc(t)}</div>` : "";
}

export function signaturesHtml(ctx: A4Context, labels?: [string, string]): string {
  if (ctx.config.show_signatures !== true) return "";
  const [a, b] = labels ?? (ctx.lang === "en" ? ["Issuer signature", "Recipient signature"] : ["توقيع المُصدر", "توقيع المستلم"]);
  return `<div class="sigs"><div><div class="sl"></div><div class="st">${esc(a)}</div></div><div><div class="sl"></div><div class="st">${esc(b)}</div></div></div>`;
}

export function footerBarHtml(ctx: A4Context, company: Party | null | undefined): string {
  if (ctx.letterhead.on) return "";
  const note = text(ctx.config.footer_note);
  if (!note) return "";
  return `<div class="fbar"><span>${esc(partyName(company, ctx.lang))}</span><span>${esc(note)}</span></div>`;
}

export function poweredHtml(ctx: A4Context, atFoot: boolean): string {
  if (ctx.letterhead.on) return "";
  const lead = ctx.lang === "en" ? "Issued using" : "صدرت هذه الوثيقة باستخدام نظام";
  const name = ctx.lang === "en" ? PRODUCT_NAME_EN : PRODUCT_NAME_AR;
  return (
    `<div class="powered${atFoot ? " foot" : ""}"><span>${esc(lead)} <b>${esc(name)}</b></span><span class="dot"></span>` +
    `<span class="num">${esc(PRODUCT_WEB_ADDRESS)}</span></div>`
  );
}

export { MINUS };
