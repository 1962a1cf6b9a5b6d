// Reads and writes of till sessions, transactions and refunds.
import { apiGet, apiSend } from "../../api/client";
import { companyPath } from "../../api/query-string";
import type { CloseAnswer, PosSession, SessionLedger } from "./session-model";

/** Cache keys a session write changes. */
export const SESSION_WRITE_INVALIDATES = ["pos", "journal", "treasury", "reports", "fiscal", "accounts"];
export const REFUND_INVALIDATES = ["pos", "products", "stock", "reports"];

const sessionPath = (id: string, rest = "") => "pos/sessions/" + encodeURIComponent(id) + rest;

export function openSession(companyId: string, body: { id: string; opening_balance: number; terminal_name: string; warehouse_id?: string }) {
  return apiSend<PosSession>("POST", companyPath(companyId, "pos/sessions"), body);
}

export function closeSession(companyId: string, id: string, body: { actual_balance: number; notes: string; close_id: string }) {
  return apiSend<CloseAnswer>("POST", companyPath(companyId, sessionPath(id, "/close")), body);
}

export type PostPendingAnswer = {
  entries: { kind: string; business_day: string; entry_number: number; journal_entry_id: string }[];
  failed: { business_day: string; reason: string; code: string }[];
  pending_days: { business_day: string; pending: number }[];
  already_saved: boolean;
};

export function postPending(companyId: string, id: string, body: { request_id: string; through?: string; post_on?: string }) {
  return apiSend<PostPendingAnswer>("POST", companyPath(companyId, sessionPath(id, "/post-pending")), body);
}

export type RecountAnswer = {
  actual_closing_balance: number;
  difference: number;
  previous_difference: number;
  entry: { journal_entry_id: string; entry_number: number } | null;
  pending: boolean;
  already_saved: boolean;
};

export function recountSession(companyId: string, id: string, body: { request_id: string; actual_balance: number; reason: string }) {
  return apiSend<RecountAnswer>("POST", companyPath(companyId, sessionPath(id, "/recount")), body);
}

export function getSession(companyId: string, id: string, signal?: AbortSignal) {
  return apiGet<PosSession>(companyPath(companyId, sessionPath(id)), { signal });
}

export function getLedger(companyId: string, id: string, signal?: AbortSignal) {
  return apiGet<SessionLedger>(companyPath(companyId, sessionPath(id, "/ledger")), { signal });
}

export type ClosePreview = { mode: string; opening_balance: number; expected_cash: number; cash_sales: number; cash_refunds: number; total_refunds: number };

export function getClosePreview(companyId: string, id: string) {
  return apiGet<ClosePreview>(companyPath(companyId, sessionPath(id, "/close-preview")));
}

export type TxnItem = {
  id: string;
  product_id: string;
  product_name: string;
  product_code: string;
  quantity: number;
  unit_price: number;
  unit_price_gross?: number | null;
  discount: number;
  tax_rate: number;
  tax_amount: number;
  line_total: number;
  refunded_quantity: number;
};

export type PosTxn = {
  id: string;
  receipt_number: string;
  created_at: string;
  business_date?: string;
  transaction_type: "sale" | "refund";
  original_txn_id: string | null;
  session: { session_number: number | string; cashier_name: string; terminal_name: string; posting_mode?: string; kind?: string };
  session_id: string;
  customer_name: string;
  customer_tax_no: string;
  payment_method: string;
  subtotal: number;
  discount_amount: number;
  tax_amount: number;
  total: number;
  cash_received: number;
  change_given: number;
  card_amount: number;
  cliq_amount: number;
  notes: string;
  journal_entry_id?: string | null;
  posting?: { kind: string; journal_entry_id: string; entry_number: number } | null;
  refunds?: { id: string; receipt_number: string; total: number }[];
  jofotara_status: string;
  jofotara_uuid: string | null;
  jofotara_qr: string | null;
  jofotara_unknown?: boolean;
  items?: TxnItem[];
};

export function getTransaction(companyId: string, id: string, signal?: AbortSignal) {
  return apiGet<PosTxn>(companyPath(companyId, "pos/transactions/" + encodeURIComponent(id)), { signal });
}

export type TxnPage = { data?: PosTxn[]; rows?: PosTxn[]; next_cursor?: string | null };

export function listTransactions(companyId: string, query: Record<string, string | number | undefined>, signal?: AbortSignal) {
  return apiGet<TxnPage>(companyPath(companyId, "pos/transactions"), { query, signal });
}

export function refundTransaction(companyId: string, id: string, body: { id: string; items?: { product_id: string; quantity: number }[]; notes: string }) {
  return apiSend<{ id: string; receipt_number: string; jofotara?: unknown }>(
    "POST",
    companyPath(companyId, "pos/transactions/" + encodeURIComponent(id) + "/refund"),
    body,
  );
}

export const PAYMENT_LABELS: Record<string, string> = {
  cash: "نقداً",
  card: "بطاقة",
  cliq: "CliQ",
  mixed: "مختلط",
  credit_card: "بطاقة",
  bank_transfer: "تحويل بنكي",
};

export type SessionPage = { data?: PosSession[]; rows?: PosSession[]; total?: number };

export function getCurrentSession(companyId: string, signal?: AbortSignal) {
  return apiGet<{ session: PosSession | null }>(companyPath(companyId, "pos/sessions/current"), { signal });
}

export type BatchItem = { product_id: string; quantity: number; unit_price?: number; discount?: number };
export type BatchBody = { id: string; issue_date: string; payment_method: "cash" | "card" | "cliq"; items: BatchItem[] };
export type BatchAnswer = { id: string; receipt_number: string; total: number; jofotara?: { state?: string; error_ar?: string | null } };

export function sendBatchSale(companyId: string, body: BatchBody) {
  return apiSend<BatchAnswer>("POST", companyPath(companyId, "pos/batch-sales"), body);
}

export const BATCH_INVALIDATES = ["pos", "products", "stock", "reports", "journal"];

/** Refunds give money back; batch receipts are new sales documents. */
export const REFUND_PERMISSION = "pos.refund";
export const BATCH_PERMISSION = "pos.create";
