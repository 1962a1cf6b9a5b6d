// The printable documents of a till session: the shift-close report on the
// receipt roll ("z_report") and the A4 session report.
import { templateFor, type PrintContext } from "../../printing/pos-receipt-doc";
import type { PrintDocument } from "../../printing/document";
import type { ZReportData } from "../../printing/z-report";
import type { SessionReportData } from "../../printing/session-report";
import type { PosSession } from "./session-model";

function figures(s: PosSession): ZReportData {
  return {
    session_number: s.session_number,
    cashier_name: s.cashier_name,
    terminal_name: s.terminal_name,
    opened_at: s.opened_at,
    closed_at: s.closed_at ?? undefined,
    opening_balance: s.opening_balance,
    total_sales: s.total_sales,
    total_cash_in: s.total_cash_in,
    total_card_in: s.total_card_in,
    total_cliq_in: s.total_cliq_in,
    total_tax: s.total_tax,
    transaction_count: s.transaction_count,
    total_refunds: s.total_refunds,
    cash_refunds: s.cash_refunds,
    expected_closing_balance: s.expected_closing_balance,
    actual_closing_balance: s.actual_closing_balance ?? undefined,
    difference: s.difference ?? undefined,
  };
}

export function zReportDoc(s: PosSession, context: PrintContext | null | undefined): PrintDocument<ZReportData> {
  return { type: "z_report", data: figures(s), config: { ...templateFor("z_report", context), paper_size: "thermal80" } };
}

export function sessionReportDoc(s: PosSession, context: PrintContext | null | undefined): PrintDocument<SessionReportData> {
  return { type: "session_report", data: { ...figures(s), status: s.status }, config: { ...templateFor("session_report", context), paper_size: "a4" } };
}
