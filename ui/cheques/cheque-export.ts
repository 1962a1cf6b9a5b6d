// The cheque list of the current filter as a spreadsheet.
import type { Sheet } from "../accounting/xlsx";
import { formatDate } from "../lib/dates";
import type { Cheque } from "../treasury/treasury-api";
import { stateText, type Direction } from "./cheque-state";

export const chequeSheetName = (direction: Direction) => (direction === "out" ? "الشيكات الصادرة" : "الشيكات الواردة");

/**
 * One row per cheque. An incoming cheque's drawer is who signed it (the
 * customer when not given) and its bank the one it is drawn on; an outgoing
 * one goes to its supplier from our bank account, named through `accountName`.
 */
export function chequeSheet(direction: Direction, rows: readonly Cheque[], accountName: (id: string) => string | undefined = () => undefined): Sheet {
  const out = direction === "out";
  const head = ["رقم الشيك", out ? "المستفيد" : "الساحب", "البنك", "الإصدار", "الاستحقاق", "الحالة", "المبلغ"];
  const body = rows.map((c) => [
    c.cheque_number,
    (out ? c.party_name : (c.drawer_name ?? c.party_name)) ?? "",
    (out ? (c.our_account_id ? (accountName(c.our_account_id) ?? "") : "") : c.drawee_bank) ?? "",
    c.issue_date ? formatDate(c.issue_date) : "",
    formatDate(c.due_date),
    stateText(direction, c.status),
    c.amount,
  ]);
  return { name: chequeSheetName(direction), rows: [head, ...body], moneyCols: [6], widths: [14, 28, 22, 12, 12, 22, 14] };
}
