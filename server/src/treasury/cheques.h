#pragma once
// Post-dated cheques received (and, below, issued): receipt against a customer's invoices, then
// deposit, clearing, bounce, undo of a deposit, presenting again and cancel.
// Each state change posts its entry through the ledger in the same
// transaction as the change, and each write is idempotent on its request id.
//
//   receive    Dr 1170 cheques under collection / Cr 1130 customer
//   clear      Dr bank (the deposit account)   / Cr 1170
//   return     Dr 1130 customer                / Cr 1170 (a `bank_charge`: Dr 5500 / Cr the bank, same entry)
//   represent  Dr 1170                          / Cr 1130 customer
//   cancel     (in hand) Dr 1130 customer       / Cr 1170
// Deposit and undo-deposit move no money: the bank balance changes on clearing.
// A change that takes a cash box or bank account below zero is refused (409
// `confirm_negative`) until it is sent again with `confirm_negative` true.

#include <optional>
#include <string>

#include "app/services.h"
#include "auth/roles.h"
#include "core/json.h"
#include "http/problem.h"

namespace kestrim::server {

struct TreasuryActor {
  std::string user_id;
  Membership member;
};

namespace cheque_perm {
inline constexpr const char* kView = "cheques.view";
inline constexpr const char* kReceive = "payments.create";  // a cheque received is a customer payment
inline constexpr const char* kAct = "cheques.edit";         // deposit, clear, return, represent, cancel
inline constexpr const char* kIssue = "supplier_payments.create";  // a cheque issued is a supplier payment
}  // namespace cheque_perm

// The pure state machine: the state an action leads to from a state, or none
// when the action is not offered there.
std::optional<std::string> cheque_next_state(const std::string& status, const std::string& action);

// The same for a cheque we issued (direction "out").
std::optional<std::string> cheque_next_state(const std::string& direction, const std::string& status, const std::string& action);

Result receive_cheque(Services& s, const std::string& company_id, const TreasuryActor& who, const Json& body);
Result cheque_action(Services& s, const std::string& company_id, const TreasuryActor& who, const std::string& id,
                     const std::string& action, const Json& body);
// A cheque issued to a supplier from one of our bank accounts: Dr 2110 supplier / Cr 2130.
Result issue_cheque(Services& s, const std::string& company_id, const TreasuryActor& who, const Json& body);
// clear (Dr 2130 / Cr our bank), return (Dr 2130 / Cr 2110), represent (Dr 2110 / Cr 2130),
// cancel (Dr 2130 / Cr 2110 when still issued; nothing when already bounced).
Result issued_cheque_action(Services& s, const std::string& company_id, const TreasuryActor& who, const std::string& id,
                            const std::string& action, const Json& body);
// A schedule of instalment cheques in one request, saved whole or not at all (`cheques`: number, amount, due date).
// Received: each in hand against the invoice (capped at what is open, the rest an advance) or on account.
Result receive_cheque_batch(Services& s, const std::string& company_id, const TreasuryActor& who, const Json& body);
// Issued: each to the same supplier from `our_account_id`.
Result issue_cheque_batch(Services& s, const std::string& company_id, const TreasuryActor& who, const Json& body);
// Outstanding cheques due from `from` to `to`, grouped by due date with each group's count and amount.
Result cheque_schedule(Services& s, const std::string& company_id, const std::string& direction, const std::string& from,
                       const std::string& to);
Result read_cheque(Services& s, const std::string& company_id, const std::string& id);
struct ChequeListQuery {
  std::string direction = "in", status, q, due_from, due_to;
  int page = 1, page_size = 20;
};
Result list_cheques(Services& s, const std::string& company_id, const ChequeListQuery& q);
// Outstanding cheques falling due within `days` from today, and those past due.
Result cheque_due_summary(Services& s, const std::string& company_id, const std::string& direction, int days);
// One receipt part of a customer payment in cash, by transfer or CliQ: Dr the
// cash or bank account / Cr 1130 customer; an invoice_id settles that invoice
// (never below zero: more than is open is refused), none is an advance.
Result record_receipt(Services& s, const std::string& company_id, const TreasuryActor& who, const Json& body);

// Cancels an active receipt with a reason: its entry is reversed and its invoice opened again.
Result cancel_receipt(Services& s, const std::string& company_id, const TreasuryActor& who, const std::string& id, const Json& body);
// Changes the given fields of an active receipt not paid by cheque. A new amount, date, account or
// invoice reverses its entry on the old date and posts the new one; the invoices follow, never below zero.
Result update_receipt(Services& s, const std::string& company_id, const TreasuryActor& who, const std::string& id, const Json& body);
Result read_receipt(Services& s, const std::string& company_id, const std::string& id);
struct ReceiptListQuery {
  std::string method;      // "" for every method
  bool cancelled = false;  // the cancelled view, else the active receipts
  std::string q;           // receipt number (RV-12 or 12), reference or customer name
  std::string from, to;    // payment dates, inclusive; "" for open
  int page = 1, page_size = 20;
};
Result list_receipts(Services& s, const std::string& company_id, const ReceiptListQuery& q);

// Each cash box and bank account (active, not a header, under 1110 or 1120) with its balance from the ledger
// and `unposted_open_sessions`: till sales of sessions still open that will post to it, not yet in the books.
Result treasury_balances(Services& s, const std::string& company_id);
// Null when the (cleaned) IBAN is a Jordanian one with valid ISO 13616 check digits, else the message.
const char* iban_problem(const std::string& cleaned);
// POST treasury-accounts: a new cash box or bank account as a ledger sub-account of 1110 / 1120.
Result create_treasury_account(Services& s, const std::string& company_id, const TreasuryActor& who, const Json& body);
// POST treasury-accounts/adopt: a hand-made ledger account "1110-…" / "1120-…" registered as a cash box or
// bank account (with its bank details); an account already registered is refused (409).
Result adopt_treasury_account(Services& s, const std::string& company_id, const TreasuryActor& who, const Json& body);
// PATCH treasury-accounts/{id}: name, bank details, made the default, deactivated (at a zero balance) or reactivated.
Result update_treasury_account(Services& s, const std::string& company_id, const TreasuryActor& who, const std::string& id,
                               const Json& body);

// A transfer between two treasury accounts: Dr to (amount), Dr 5500 (`fee`) / Cr from (both); the same account on
// both sides is refused.
Result treasury_transfer(Services& s, const std::string& company_id, const TreasuryActor& who, const Json& body);
// The transfers, newest first: reference, date, from, to, amount, status (posted or cancelled).
Result list_transfers(Services& s, const std::string& company_id, int page, int page_size);
// Cancels a transfer with a reason: its entry is reversed (`treasury_transfer_reversal`); a second cancel is refused.
Result cancel_treasury_transfer(Services& s, const std::string& company_id, const TreasuryActor& who, const std::string& id,
                                const Json& body);

}  // namespace kestrim::server
