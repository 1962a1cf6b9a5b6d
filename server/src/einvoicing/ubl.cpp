/*
 * Turns a UblDocument into the XML text of an invoice or note. build_ubl first takes the sums from
 * totals_of, then sends elements one after another through a Writer, which appends to a single
 * string and escapes element text on the way. Money stays in whole fils until fils_text prints it;
 * quantities, prices and tax rates are doubles printed by number_text. Elements follow the
 * sequence order of the UBL schema and check_ubl recomputes the same sums, so a change to order,
 * rounding or totals has to be made in step with the checker.
 */
#include "einvoicing/ubl.h"

#include <cstdio>
#include <cstdlib>

namespace kestrim::server::einvoicing {
namespace {

// Works byte by byte. UTF-8 sequences pass unchanged because their bytes are 0x80 or above;
// without the cast to unsigned char they could count as negative and be dropped as control
// characters.
std::string escape(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // Control characters other than tab and line breaks are not allowed in XML 1.0.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
        out += c;
    }
  }
  return out;
}

std::string number_text(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

// Keeps no stack of open tags, so each open() needs a close() with the same tag, innermost first.
// attrs is pasted right after the tag name and has to bring its own leading space.
class Writer {
 public:
  void open(const std::string& tag, const std::string& attrs = "") { out_ += "<" + tag + attrs + ">"; }
  void close(const std::string& tag) { out_ += "</" + tag + ">"; }
  void leaf(const std::string& tag, const std::string& text, const std::string& attrs = "") {
    out_ += "<" + tag + attrs + ">" + escape(text) + "</" + tag + ">";
  }
  void amount(const std::string& tag, std::int64_t fils, const std::string& currency) {
    leaf(tag, fils_text(fils), " currencyID=\"" + escape(currency) + "\"");
  }
  std::string& text() { return out_; }

 private:
  std::string out_;
};

void tax_scheme(Writer& w) {
  w.open("cac:TaxScheme");
  w.leaf("cbc:ID", "VAT", " schemeAgencyID=\"6\" schemeID=\"UN/ECE 5153\"");
  w.close("cac:TaxScheme");
}

void tax_category(Writer& w, double rate) {
  w.open("cac:TaxCategory");
  // A rate of 16 gives "S" with 16.000 percent, a rate of 0 gives "Z" with 0.000.
  w.leaf("cbc:ID", rate > 0 ? "S" : "Z", " schemeAgencyID=\"6\" schemeID=\"UN/ECE 5305\"");
  w.leaf("cbc:Percent", number_text(rate));
  tax_scheme(w);
  w.close("cac:TaxCategory");
}

}  // namespace

std::string fils_text(std::int64_t fils) {
  const bool negative = fils < 0;
  // Negating the lowest int64 directly would overflow, so one is added before the negation and
  // given back in unsigned arithmetic: -1234 becomes 1233, then 1234, printed as "-1.234".
  const std::uint64_t a = negative ? static_cast<std::uint64_t>(-(fils + 1)) + 1 : static_cast<std::uint64_t>(fils);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%s%llu.%03llu", negative ? "-" : "", static_cast<unsigned long long>(a / 1000),
                static_cast<unsigned long long>(a % 1000));
  return buf;
}

std::string type_code_of(DocKind k) {
  switch (k) {
    case DocKind::CreditNote: return "381";
    case DocKind::DebitNote: return "383";
    default: return "388";
  }
}

std::string type_name_of(const UblDocument& d) {
  // Starting from a std::string makes + append characters; adding the chars themselves would sum
  // their codes. The defaults '0', cash and '2' give "012".
  return std::string{d.scope} + (d.cash ? '1' : '2') + d.taxpayer;
}

// tax_exclusive is the sum before the discount. One line with gross 10000, discount 1000 and tax
// 1440 gives an inclusive total of 10000 - 1000 + 1440 = 10440 fils.
UblTotals totals_of(const UblDocument& d) {
  UblTotals t;
  for (const auto& l : d.lines) {
    t.tax_exclusive += l.gross;
    t.allowance += l.discount;
    t.tax += l.tax;
  }
  // Has to run before the inclusive sum, or the line taxes would end up in the payable amount.
  if (d.taxpayer == '1') t.tax = 0;  // income-tax-only taxpayers charge no sales tax
  t.tax_inclusive = t.tax_exclusive - t.allowance + t.tax;
  return t;
}

// The reference and reason blocks depend on d.original, not on d.kind. check_ubl refuses a 388
// with a reference and a 381 or 383 without one, so the caller has to set both fields
// consistently.
std::string build_ubl(const UblDocument& d) {
  const bool taxed = d.taxpayer != '1';
  const std::string& cur = d.currency;
  const UblTotals t = totals_of(d);
  Writer w;
  // This assignment replaces the whole buffer, so it must come before the first open().
  w.text() = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  w.open("Invoice",
         " xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\""
         " xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2\""
         " xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\""
         " xmlns:ext=\"urn:oasis:names:specification:ubl:schema:xsd:CommonExtensionComponents-2\"");
  w.leaf("cbc:ProfileID", "reporting:1.0");
  w.leaf("cbc:ID", d.number);
  w.leaf("cbc:UUID", d.uuid);
  w.leaf("cbc:IssueDate", d.issue_date);
  w.leaf("cbc:InvoiceTypeCode", type_code_of(d.kind), " name=\"" + type_name_of(d) + "\"");
  if (!d.note.empty()) w.leaf("cbc:Note", d.note);
  w.leaf("cbc:DocumentCurrencyCode", cur);
  w.leaf("cbc:TaxCurrencyCode", cur);
  if (d.original) {
    w.open("cac:BillingReference");
    w.open("cac:InvoiceDocumentReference");
    w.leaf("cbc:ID", d.original->number);
    w.leaf("cbc:UUID", d.original->uuid);
    // The original's total travels as decimal text in the description; check_ubl parses it back to
    // cap a credit note.
    w.leaf("cbc:DocumentDescription", fils_text(d.original->total));
    w.close("cac:InvoiceDocumentReference");
    w.close("cac:BillingReference");
  }
  w.open("cac:AdditionalDocumentReference");
  w.leaf("cbc:ID", "ICV");
  // check_ubl refuses a counter of 0, which is the field's default, so the caller has to set it.
  w.leaf("cbc:UUID", std::to_string(d.icv));
  w.close("cac:AdditionalDocumentReference");

  w.open("cac:AccountingSupplierParty");
  w.open("cac:Party");
  w.open("cac:PostalAddress");
  w.open("cac:Country");
  w.leaf("cbc:IdentificationCode", "JO");
  w.close("cac:Country");
  w.close("cac:PostalAddress");
  w.open("cac:PartyTaxScheme");
  w.leaf("cbc:CompanyID", d.seller.tax_number);
  tax_scheme(w);
  w.close("cac:PartyTaxScheme");
  w.open("cac:PartyLegalEntity");
  w.leaf("cbc:RegistrationName", d.seller.name);
  w.close("cac:PartyLegalEntity");
  w.close("cac:Party");
  w.close("cac:AccountingSupplierParty");

  w.open("cac:AccountingCustomerParty");
  w.open("cac:Party");
  if (!d.buyer.tax_number.empty()) {
    w.open("cac:PartyIdentification");
    w.leaf("cbc:ID", d.buyer.tax_number, " schemeID=\"" + d.buyer.id_scheme + "\"");
    w.close("cac:PartyIdentification");
  }
  w.open("cac:PostalAddress");
  if (!d.buyer.postal_zone.empty()) w.leaf("cbc:PostalZone", d.buyer.postal_zone);
  w.leaf("cbc:CountrySubentityCode", d.buyer.subentity);
  w.open("cac:Country");
  w.leaf("cbc:IdentificationCode", "JO");
  w.close("cac:Country");
  w.close("cac:PostalAddress");
  w.open("cac:PartyTaxScheme");
  if (!d.buyer.tax_number.empty()) w.leaf("cbc:CompanyID", d.buyer.tax_number);
  tax_scheme(w);
  w.close("cac:PartyTaxScheme");
  w.open("cac:PartyLegalEntity");
  // A buyer without a name is written as "cash customer" in Arabic, so the element is not left
  // empty.
  w.leaf("cbc:RegistrationName", d.buyer.name.empty() ? "عميل نقدي" : d.buyer.name);
  w.close("cac:PartyLegalEntity");
  w.close("cac:Party");
  if (!d.buyer.phone.empty()) {
    w.open("cac:AccountingContact");
    w.leaf("cbc:Telephone", d.buyer.phone);
    w.close("cac:AccountingContact");
  }
  w.close("cac:AccountingCustomerParty");

  w.open("cac:SellerSupplierParty");
  w.open("cac:Party");
  w.open("cac:PartyIdentification");
  // check_ubl treats an empty element here as missing, hence the "0".
  w.leaf("cbc:ID", d.income_source_sequence.empty() ? "0" : d.income_source_sequence);
  w.close("cac:PartyIdentification");
  w.close("cac:Party");
  w.close("cac:SellerSupplierParty");

  if (d.original) {
    w.open("cac:PaymentMeans");
    w.leaf("cbc:PaymentMeansCode", "10", " listID=\"UN/ECE 4461\"");
    w.leaf("cbc:InstructionNote", d.reason.empty() ? "-" : d.reason);
    w.close("cac:PaymentMeans");
  }

  w.open("cac:AllowanceCharge");
  w.leaf("cbc:ChargeIndicator", "false");
  w.leaf("cbc:AllowanceChargeReason", "discount");
  w.amount("cbc:Amount", t.allowance, cur);
  w.close("cac:AllowanceCharge");

  // For taxpayer '1' this total and the tax block of each line are left out, in keeping with the
  // zero tax from totals_of.
  if (taxed) {
    w.open("cac:TaxTotal");
    w.amount("cbc:TaxAmount", t.tax, cur);
    w.close("cac:TaxTotal");
  }

  w.open("cac:LegalMonetaryTotal");
  w.amount("cbc:TaxExclusiveAmount", t.tax_exclusive, cur);
  w.amount("cbc:TaxInclusiveAmount", t.tax_inclusive, cur);
  w.amount("cbc:AllowanceTotalAmount", t.allowance, cur);
  w.amount("cbc:PayableAmount", t.tax_inclusive, cur);
  w.close("cac:LegalMonetaryTotal");

  int n = 0;
  for (const auto& l : d.lines) {
    w.open("cac:InvoiceLine");
    w.leaf("cbc:ID", std::to_string(++n));
    // check_ubl recomputes the line from quantity and price as printed, to three decimals: 2.000 ×
    // 5.000 less a discount of 1.000 has to equal a net of 9.000.
    w.leaf("cbc:InvoicedQuantity", number_text(l.quantity), " unitCode=\"PCE\"");
    w.amount("cbc:LineExtensionAmount", l.net, cur);
    if (taxed) {
      w.open("cac:TaxTotal");
      w.amount("cbc:TaxAmount", l.tax, cur);
      // Despite its name this element carries the line including tax: 9000 + 1440 fils is written
      // as 10.440.
      w.amount("cbc:RoundingAmount", l.net + l.tax, cur);
      w.open("cac:TaxSubtotal");
      w.amount("cbc:TaxableAmount", l.net, cur);
      w.amount("cbc:TaxAmount", l.tax, cur);
      tax_category(w, l.tax_rate);
      w.close("cac:TaxSubtotal");
      w.close("cac:TaxTotal");
    }
    w.open("cac:Item");
    w.leaf("cbc:Name", l.description);
    w.close("cac:Item");
    w.open("cac:Price");
    w.leaf("cbc:PriceAmount", number_text(l.unit_price), " currencyID=\"" + escape(cur) + "\"");
    w.open("cac:AllowanceCharge");
    w.leaf("cbc:ChargeIndicator", "false");
    w.leaf("cbc:AllowanceChargeReason", "DISCOUNT");
    w.amount("cbc:Amount", l.discount, cur);
    w.close("cac:AllowanceCharge");
    w.close("cac:Price");
    w.close("cac:InvoiceLine");
  }
  w.close("Invoice");
  w.text() += "\n";
  // text() returns a reference to a member, so without the move the whole document would be
  // copied.
  return std::move(w.text());
}

}  // namespace kestrim::server::einvoicing
