#pragma once
// The UBL 2.1 document the national e-invoicing system takes: an Invoice root
// for invoices (388), credit notes (381) and debit notes (383), amounts in
// whole fils written with three decimals, a running invoice counter (ICV) and
// a UUID, and for notes the billing reference to their original.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrim::server::einvoicing {

enum class DocKind { Invoice, CreditNote, DebitNote };

struct UblParty {
  std::string name;
  std::string tax_number;     // seller: its tax number; buyer: optional
  std::string id_scheme = "TN";  // buyer identification: TN (tax number), NIN, PN
  std::string phone;
  std::string postal_zone;
  std::string subentity = "JO-AM";  // governorate code
};

struct UblLine {
  std::string description;
  double quantity = 0;
  double unit_price = 0;       // before tax
  std::int64_t gross = 0;      // fils of quantity × price
  std::int64_t discount = 0;   // fils
  std::int64_t net = 0;        // gross − discount
  double tax_rate = 0;         // percent
  std::int64_t tax = 0;        // fils
};

struct UblReference {
  std::string number;
  std::string uuid;
  std::int64_t total = 0;  // fils
};

struct UblDocument {
  DocKind kind = DocKind::Invoice;
  std::string number;
  std::string uuid;
  std::string issue_date;  // YYYY-MM-DD
  std::int64_t icv = 0;
  std::string currency = "JOD";
  char scope = '0';        // 0 local, 1 export, 2 development zone
  bool cash = true;        // payment method: cash (1) or receivable (2)
  char taxpayer = '2';     // 1 income tax only, 2 general sales tax, 3 special sales tax
  std::string note;
  std::string income_source_sequence;
  UblParty seller, buyer;
  std::vector<UblLine> lines;
  std::optional<UblReference> original;  // notes
  std::string reason;                    // notes: why
};

// Totals of a document as written: before discount, discount, tax, payable.
struct UblTotals {
  std::int64_t tax_exclusive = 0, allowance = 0, tax = 0, tax_inclusive = 0;
};
UblTotals totals_of(const UblDocument& d);

// "388", "381" or "383", and the name attribute: scope, payment, taxpayer kind.
std::string type_code_of(DocKind k);
std::string type_name_of(const UblDocument& d);

std::string fils_text(std::int64_t fils);  // 1234 -> "1.234", -5 -> "-0.005"
std::string build_ubl(const UblDocument& d);

}  // namespace kestrim::server::einvoicing
