// Test page for the document layouts and PDF export: the modules under test
// are exposed on window so that a browser test can drive them.
import { htmlOf } from "../../printing/document";
import { selfContained } from "../../printing/self-contained";
import { lastPdfMetrics, pdfBlobOf } from "../../printing/pdf/pdf";
import { downloadPublicPdf } from "../../printing/pdf/public-pdf";
import { DEFAULT_LABEL_SETTINGS, expandLabels, labelsHtml } from "../../inventory/labels";
import { invoiceSample, reportSample, thermalSample } from "./samples";

async function pdfBase64(doc: Parameters<typeof pdfBlobOf>[0], title: string): Promise<{ base64: string; ms: number; bytes: number }> {
  const t0 = performance.now();
  const blob = await pdfBlobOf(doc, title).catch((e: Error) => {
    // The cause says what went wrong where the message only says that it did.
    const cause = (e as { cause?: unknown }).cause;
    throw new Error(`${e.message} [${(e as { code?: string }).code}] ${cause instanceof Error ? cause.stack : String(cause)}`);
  });
  const ms = performance.now() - t0;
  const bytes = new Uint8Array(await blob.arrayBuffer());
  let bin = "";
  for (let i = 0; i < bytes.length; i += 0x8000) bin += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return { base64: btoa(bin), ms, bytes: bytes.length };
}

Object.assign(window, {
  __docs: { htmlOf, selfContained, pdfBase64, downloadPublicPdf, DEFAULT_LABEL_SETTINGS, expandLabels, labelsHtml, lastPdfMetrics, invoiceSample, reportSample, thermalSample, ready: true },
});
