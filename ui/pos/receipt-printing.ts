// Printing a sale's receipt: the stored sale is read back, built as a
// "pos_receipt" document and printed; one print at a time, per sale.
import { config } from "../boot/config";
import { posReceiptDoc, type CompanyRecord, type PrintContext } from "../printing/pos-receipt-doc";
import { printBuilt } from "../printing/print-html";
import { createReceiptQueue } from "./receipt-queue";
import { fetchTransaction, type PosSettings } from "./pos-api";

type Job = {
  companyId: string;
  transactionId: string;
  context: PrintContext | null | undefined;
  company?: CompanyRecord | null;
  settings: PosSettings | undefined;
};

const jobs = new Map<string, Job>();

const queue = createReceiptQueue(async (saleId) => {
  const job = jobs.get(saleId);
  if (!job) return;
  try {
    const txn = await fetchTransaction(job.companyId, job.transactionId);
    const doc = await posReceiptDoc(txn, {
      context: job.context,
      company: job.company,
      apiBase: config.apiUrl,
      header: job.settings?.receipt_header ?? undefined,
      footer: job.settings?.receipt_footer ?? undefined,
    });
    await printBuilt(doc);
  } finally {
    jobs.delete(saleId);
  }
});

export function printSaleReceipt(saleId: string, job: Job): Promise<void> {
  if (!jobs.has(saleId)) jobs.set(saleId, job);
  return queue.request(saleId);
}

export const RECEIPT_PRINT_FAILED_AR = "تعذّرت طباعة الإيصال — اضغط «طباعة الإيصال» مرة أخرى، أو اطبعه من صفحة الإيصال.";
