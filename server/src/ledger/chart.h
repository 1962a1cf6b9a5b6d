#pragma once
// The chart of accounts: the default chart every company starts with.

#include <string>

#include "store/db.h"

namespace kestrim::server::ledger {

// Inserts the accounts of the default chart that the company does not have
// yet (matched by code); returns how many were added. Inside the caller's transaction.
int insert_default_chart(Db& db, const std::string& company_id);

}  // namespace kestrim::server::ledger
