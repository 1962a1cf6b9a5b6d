#pragma once
// Refunds of till sales: what is left to refund is kept per sold line across
// every session, so a sale can never be refunded beyond what was sold.

#include <string>
#include <utility>
#include <vector>

#include "http/problem.h"
#include "store/db.h"

namespace kestrim::server::pos {

struct RefundRequest {
  std::string id;
  std::vector<std::pair<std::string, double>> items;  // product, quantity; empty: everything left
  std::string notes;
};

// Runs inside the caller's transaction: records the refund in the user's open
// session, returns stock and updates the session (and its entry in receipt
// mode). 409 `refund_exceeds_sold` when a quantity is above what is left.
Result record_refund(Db& db, const std::string& company_id, const std::string& user_id,
                     const std::string& sale_id, const RefundRequest& r, std::int64_t now);

// "POS-000123"
std::string receipt_number_for(std::int64_t seq);

}  // namespace kestrim::server::pos
