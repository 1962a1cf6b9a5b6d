#pragma once
// Checks a UBL document the way the national system does before accepting it:
// well-formed, valid against the UBL 2.1 Invoice schema, the elements the
// system requires, totals that add up to the fil, and the type-code rules.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace kestrim::server::einvoicing {

struct CheckError {
  std::string code;     // e.g. "XSD", "TOTALS", "TYPE"
  std::string message;  // Arabic
};

// What a valid document says about itself, for the simulator's store.
struct CheckedDocument {
  std::string number, uuid, type_code, type_name, seller_tax_number, seller_name, issue_date;
  std::int64_t total = 0, tax = 0;  // fils
  std::optional<std::string> original_uuid;
  std::int64_t original_total = 0;
};

// The folder of the UBL 2.1 schemas ("…/xsd"): KESTRIM_UBL_SCHEMAS, the
// installed share folder beside the program, else the source tree's copy.
std::string ubl_schema_dir();

// Errors found, or the document's facts. An unreadable or schema-invalid
// document stops at the first stage that fails.
std::expected<CheckedDocument, std::vector<CheckError>> check_ubl(const std::string& xml);

// Parses "12.345" (up to three decimals, optional minus) into fils.
std::optional<std::int64_t> parse_fils(const std::string& text);

}  // namespace kestrim::server::einvoicing
