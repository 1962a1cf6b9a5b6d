// Every printable thing is a document: a renderer key, its data and its
// template settings. htmlOf turns one into one complete HTML page.
import { printFontCss } from "./fonts";
import { posReceiptHtml, type PosReceiptData, type ReceiptTemplate } from "./receipt-print";
import { zReportHtml, type ZReportData } from "./z-report";
import { sessionReportHtml, type SessionReportData } from "./session-report";
import { journalVoucherHtml, type JournalVoucherData } from "./journal-voucher";
import { resolveReceiptPaper } from "./paper";
import { mmToPx } from "./paper";
import { DEFAULT_TEMPLATE as BASE_TEMPLATE } from "./template";
import {
  invoiceA4Html,
  invoiceThermalHtml,
  quoteA4Html,
  quoteThermalHtml,
  receiptA4Html,
  receiptThermalHtml,
} from "./sales-docs";
import { accountStatementHtml, reportHtml, statementHtml, trialBalanceHtml } from "./report-docs";

export type PrintConfig = ReceiptTemplate & {
  paper_size?: "a4" | "thermal80";
  receipt_paper?: string;
  receipt_width_mm?: number;
  receipt_offset_mm?: number;
  receipt_font_scale?: number;
  receipt_auto_close?: boolean;
  letterhead?: boolean;
};

export type PrintDocument<D = Record<string, unknown>> = { type: string; data: D; config: PrintConfig };

export const DEFAULT_TEMPLATE: PrintConfig = { ...BASE_TEMPLATE };

export type HtmlOptions = { guides?: boolean };

export type Renderer = {
  render: (doc: PrintDocument<any>, origin: string, options: HtmlOptions) => string;
  letterhead: boolean;
};

const renderers = new Map<string, Renderer>();

// The A4 layouts of the other document kinds register themselves here.
export function registerRenderer(type: string, renderer: Renderer): void {
  renderers.set(type, renderer);
}

registerRenderer("pos_receipt", {
  letterhead: false,
  render: (doc, origin) =>
    posReceiptHtml(doc as PrintDocument<PosReceiptData>, printFontCss(doc.config.font_family, origin)),
});
registerRenderer("z_report", {
  letterhead: false,
  render: (doc, origin) => zReportHtml(doc as PrintDocument<ZReportData>, printFontCss(doc.config.font_family, origin)),
});

registerRenderer("session_report", {
  letterhead: false,
  render: (doc) => sessionReportHtml(doc as PrintDocument<SessionReportData>),
});

// Sales documents: the A4 form unless the template prints on the 80 mm roll.
function salesRenderer(a4: (doc: any, origin: string, o: HtmlOptions) => string, thermal: (doc: any, origin: string) => string): Renderer {
  return {
    letterhead: true,
    render: (doc, origin, options) => (doc.config.paper_size === "thermal80" ? thermal(doc, origin) : a4(doc, origin, options)),
  };
}
registerRenderer("invoice", salesRenderer(invoiceA4Html, invoiceThermalHtml));
registerRenderer("quote", salesRenderer(quoteA4Html, quoteThermalHtml));
registerRenderer("receipt", salesRenderer(receiptA4Html, receiptThermalHtml));
registerRenderer("report", { letterhead: false, render: (doc, origin, o) => reportHtml(doc, origin, o) });
registerRenderer("statement", { letterhead: true, render: (doc, origin, o) => statementHtml(doc, origin, o) });
registerRenderer("account_statement", { letterhead: true, render: (doc, origin, o) => accountStatementHtml(doc, origin, o) });
registerRenderer("trial_balance_detail", { letterhead: false, render: (doc, origin, o) => trialBalanceHtml(doc, origin, o) });

registerRenderer("journal_voucher", {
  letterhead: false,
  render: (doc, origin) => journalVoucherHtml(doc as PrintDocument<JournalVoucherData>, origin),
});

function pageOrigin(): string {
  return typeof location !== "undefined" ? location.origin : "";
}

export function htmlOf(doc: PrintDocument<any>, origin: string = pageOrigin(), options: HtmlOptions = {}): string {
  const renderer = renderers.get(doc.type);
  if (!renderer) throw new Error(`no layout for document type "${doc.type}"`);
  const config = renderer.letterhead ? doc.config : { ...doc.config, letterhead: false };
  return renderer.render({ ...doc, config }, origin, options);
}

export function isThermalDoc(doc: { type: string; config?: { paper_size?: string } }): boolean {
  return doc.config?.paper_size === "thermal80" || doc.type === "pos_receipt" || doc.type === "z_report";
}

export function thermalPaperMm(doc: PrintDocument<any>): number {
  if (doc.type === "pos_receipt" || doc.type === "z_report") return resolveReceiptPaper(doc.config).paperMm;
  return 80;
}

export function thermalWidthPx(doc: PrintDocument<any>): number {
  return mmToPx(thermalPaperMm(doc));
}

export function safeFileName(text: string): string {
  return text.replace(/[\\/:*?"<>|]+/g, "-").trim();
}
