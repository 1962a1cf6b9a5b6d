/*
 * Decides whether an XML text is an acceptable invoice or note and pulls out its key facts.
 * check_ubl works in stages: libxml2 parses the text, the shared schema validates it, then Query
 * reads single values by XPath for the business rules. The first two stages return at once on
 * failure, while the later rules gather their findings in one list so that the caller sees several
 * problems together. Amounts are compared as whole fils from parse_fils; quantities, prices and
 * rates go through parse_number and round_fils.
 */
#include "einvoicing/ubl_check.h"

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

#ifndef KESTRIM_UBL_SOURCE_DIR
// The build can define this to name a schema folder; ubl_schema_dir falls back to it last.
#define KESTRIM_UBL_SOURCE_DIR ""
#endif

namespace kestrim::server::einvoicing {
namespace {

namespace fs = std::filesystem;

struct DocFree { void operator()(xmlDoc* d) const { xmlFreeDoc(d); } };
struct CtxFree { void operator()(xmlXPathContext* c) const { xmlXPathFreeContext(c); } };
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

// The schema is parsed once; validation contexts are made per document.
xmlSchema* schema() {
  static std::once_flag once;
  static xmlSchema* parsed = nullptr;
  // An early return still counts as done for call_once, so a schema that failed to load stays null
  // until the process restarts, and check_ubl answers with an XSD error.
  std::call_once(once, [] {
    const std::string path = ubl_schema_dir() + "/maindoc/UBL-Invoice-2.1.xsd";
    xmlSchemaParserCtxt* pc = xmlSchemaNewParserCtxt(path.c_str());
    if (!pc) return;
    xmlSchemaSetParserErrors(pc, nullptr, nullptr, nullptr);
    parsed = xmlSchemaParse(pc);
    xmlSchemaFreeParserCtxt(pc);
  });
  return parsed;
}

// libxml2 calls this for each schema finding; ctx is the errors vector that check_ubl registered.
void collect_error(void* ctx, const xmlError* e) {
  auto* out = static_cast<std::vector<CheckError>*>(ctx);
  // Dropping findings after the tenth cannot let a document through, because the verdict comes
  // from the return value of xmlSchemaValidateDoc.
  if (out->size() >= 10) return;
  std::string msg = e && e->message ? e->message : "";
  while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
  out->push_back({"XSD", "المستند لا يطابق مخطط UBL 2.1 (السطر " + std::to_string(e ? e->line : 0) + "): " + msg});
}

// One XPath context bound to a document it does not own. The document has to outlive the Query and
// the node pointers that nodes() hands out.
class Query {
 public:
  explicit Query(xmlDoc* doc) : ctx_(xmlXPathNewContext(doc)) {
    // In XPath 1.0 a name without a prefix matches no namespace, so even the document's default
    // namespace needs a prefix here. The paths use these prefixes whatever prefixes the document
    // chose.
    xmlXPathRegisterNs(ctx_.get(), BAD_CAST "i", BAD_CAST "urn:oasis:names:specification:ubl:schema:xsd:Invoice-2");
    xmlXPathRegisterNs(ctx_.get(), BAD_CAST "cac",
                       BAD_CAST "urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2");
    xmlXPathRegisterNs(ctx_.get(), BAD_CAST "cbc",
                       BAD_CAST "urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2");
  }
  std::vector<xmlNode*> nodes(const std::string& path, xmlNode* from = nullptr) {
    std::vector<xmlNode*> out;
    // Set on each call because the context is reused; otherwise a relative path would start from
    // the node of the call before.
    ctx_->node = from ? from : xmlDocGetRootElement(ctx_->doc);
    xmlXPathObject* r = xmlXPathEvalExpression(BAD_CAST path.c_str(), ctx_.get());
    if (r && r->nodesetval)
      for (int i = 0; i < r->nodesetval->nodeNr; ++i) out.push_back(r->nodesetval->nodeTab[i]);
    // Frees the result set but not the nodes, which belong to the document.
    xmlXPathFreeObject(r);
    return out;
  }
  // Reads the first match. A missing node gives nullopt and an empty one gives "", so callers can
  // tell an absent optional element from an empty one.
  std::optional<std::string> text(const std::string& path, xmlNode* from = nullptr) {
    auto n = nodes(path, from);
    if (n.empty()) return std::nullopt;
    xmlChar* c = xmlNodeGetContent(n[0]);
    std::string s = c ? reinterpret_cast<const char*>(c) : "";
    xmlFree(c);
    return s;
  }

 private:
  std::unique_ptr<xmlXPathContext, CtxFree> ctx_;
};

std::optional<double> parse_number(const std::string& s) {
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // strtod stops at the first character it cannot use, so "12a" ends after 2 of 3 characters and
  // is refused. isfinite turns away "inf" and "nan", which strtod accepts.
  if (end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::int64_t round_fils(double dinars_times_1000) {
  // Half away from zero, with a guard for binary noise just below the half.
  const double a = std::fabs(dinars_times_1000);
  // 2.5 gives floor(3.000000001) = 3, and 2.4999999999 also reaches 3 thanks to the guard. Working
  // on the absolute value makes -2.5 give -3.
  const auto r = static_cast<std::int64_t>(std::floor(a + 0.5 + 1e-9));
  return dinars_times_1000 < 0 ? -r : r;
}

}  // namespace

std::string ubl_schema_dir() {
  // An empty variable counts as unset. A set one is returned as it is, without a look at whether
  // the folder exists.
  if (const char* env = std::getenv("KESTRIM_UBL_SCHEMAS"); env && *env) return env;
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    // For a program at /usr/bin/x the two parent steps give /usr, and so
    // /usr/share/kestrim/ubl-2.1/xsd.
    const fs::path installed = self.parent_path().parent_path() / "share" / "kestrim" / "ubl-2.1" / "xsd";
    if (fs::exists(installed / "maindoc", ec)) return installed.string();
  }
  return std::string(KESTRIM_UBL_SOURCE_DIR);
}

// Uses integers throughout, so no binary rounding creeps in: "-1.5" gives whole 1 and frac 5,
// padded to 500, hence -1500. A leading plus, a missing digit on either side of the point or
// trailing text is refused.
std::optional<std::int64_t> parse_fils(const std::string& text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && text[i] == '-') { negative = true; ++i; }
  std::int64_t whole = 0;
  std::size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    // Bounds the value before it grows: at most 9×10^14 becomes 9×10^15 + 9, and times 1000 plus
    // 999 that still fits in an int64.
    if (whole > 900'000'000'000'000) return std::nullopt;
    whole = whole * 10 + (text[i] - '0');
  }
  if (digits == 0) return std::nullopt;
  std::int64_t frac = 0;
  int places = 0;
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      // A fourth decimal is refused even when it is zero, rather than rounded.
      if (++places > 3) return std::nullopt;
      frac = frac * 10 + (text[i] - '0');
    }
    if (places == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  for (; places < 3; ++places) frac *= 10;
  const std::int64_t v = whole * 1000 + frac;
  return negative ? -v : v;
}

std::expected<CheckedDocument, std::vector<CheckError>> check_ubl(const std::string& xml) {
  std::vector<CheckError> errors;
  // No network, no external entities, no DTD loading: outside input stays inert.
  DocPtr doc(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "invoice.xml", "UTF-8",
                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!doc) return std::unexpected(std::vector<CheckError>{{"XML", "المستند ليس XML سليماً."}});

  xmlSchema* s = schema();
  // Without a schema the document is refused, not passed on unchecked.
  if (!s) return std::unexpected(std::vector<CheckError>{{"XSD", "تعذّر تحميل مخطط UBL 2.1 في نظام الفوترة."}});
  xmlSchemaValidCtxt* vc = xmlSchemaNewValidCtxt(s);
  xmlSchemaSetValidStructuredErrors(vc, [](void* ctx, xmlError* e) { collect_error(ctx, e); }, &errors);
  const int valid = xmlSchemaValidateDoc(vc, doc.get());
  xmlSchemaFreeValidCtxt(vc);
  // A positive result means invalid, a negative one an internal error. The latter may leave no
  // finding behind, so a general entry makes sure the caller gets a reason.
  if (valid != 0) {
    if (errors.empty()) errors.push_back({"XSD", "المستند لا يطابق مخطط UBL 2.1."});
    return std::unexpected(errors);
  }

  // Declared after doc and therefore destroyed before it, as the XPath context points into the
  // document.
  Query q(doc.get());
  CheckedDocument d;
  // Records a missing or empty element and returns "" so that the remaining checks still run.
  auto need = [&](const std::string& path, const std::string& what) -> std::string {
    auto v = q.text(path);
    if (!v || v->empty()) errors.push_back({"REQUIRED", "ينقص المستند: " + what});
    return v.value_or("");
  };
  d.number = need("/i:Invoice/cbc:ID", "رقم الفاتورة");
  d.uuid = need("/i:Invoice/cbc:UUID", "المعرّف UUID");
  d.issue_date = need("/i:Invoice/cbc:IssueDate", "تاريخ الإصدار");
  d.type_code = need("/i:Invoice/cbc:InvoiceTypeCode", "نوع المستند");
  d.type_name = q.text("/i:Invoice/cbc:InvoiceTypeCode/@name").value_or("");
  d.seller_tax_number = need("/i:Invoice/cac:AccountingSupplierParty/cac:Party/cac:PartyTaxScheme/cbc:CompanyID",
                             "الرقم الضريبي للبائع");
  d.seller_name = need("/i:Invoice/cac:AccountingSupplierParty/cac:Party/cac:PartyLegalEntity/cbc:RegistrationName",
                       "اسم البائع");
  const std::string icv = need("/i:Invoice/cac:AdditionalDocumentReference[cbc:ID='ICV']/cbc:UUID", "عدّاد الفواتير ICV");
  need("/i:Invoice/cac:SellerSupplierParty/cac:Party/cac:PartyIdentification/cbc:ID", "تسلسل مصدر الدخل");
  // An empty counter was already reported by need(), so it is not reported twice.
  if (!icv.empty() && (icv.find_first_not_of("0123456789") != std::string::npos || icv == "0"))
    errors.push_back({"ICV", "عدّاد الفواتير ICV يجب أن يكون رقماً موجباً."});
  if (d.type_code != "388" && d.type_code != "381" && d.type_code != "383")
    errors.push_back({"TYPE", "نوع المستند غير مقبول: " + d.type_code});
  const std::string& tn = d.type_name;
  // The size test comes first and short-circuits, which keeps the index reads in range. "012"
  // passes; "112" and "212" differ from it in scope alone.
  if (tn.size() != 3 || (tn[0] < '0' || tn[0] > '2') || (tn[1] != '1' && tn[1] != '2') || (tn[2] < '1' || tn[2] > '3'))
    errors.push_back({"TYPE", "سمة نوع الفاتورة (name) غير صحيحة: " + tn});
  // A bad name was recorded without stopping, so the size has to be tested again before the index.
  const bool income_only = tn.size() == 3 && tn[2] == '1';

  const auto billing = q.text("/i:Invoice/cac:BillingReference/cac:InvoiceDocumentReference/cbc:UUID");
  if (d.type_code == "388" && billing) errors.push_back({"TYPE", "الفاتورة لا تحمل مرجع فاتورة أصلية."});
  // Any code other than 388, even an unknown one, goes through the checks for notes.
  if (d.type_code != "388") {
    if (!billing || billing->empty()) {
      errors.push_back({"TYPE", "الإشعار يجب أن يشير إلى فاتورته الأصلية (الرقم والمعرّف والقيمة)."});
    } else {
      d.original_uuid = *billing;
      auto ot = q.text("/i:Invoice/cac:BillingReference/cac:InvoiceDocumentReference/cbc:DocumentDescription");
      auto of = ot ? parse_fils(*ot) : std::nullopt;
      if (!of) errors.push_back({"TYPE", "قيمة الفاتورة الأصلية في المرجع غير مقروءة."});
      else d.original_total = *of;
      if (!q.text("/i:Invoice/cac:BillingReference/cac:InvoiceDocumentReference/cbc:ID"))
        errors.push_back({"TYPE", "رقم الفاتورة الأصلية ينقص المرجع."});
    }
  }

  // An unreadable amount is recorded and counted as 0, so the sums below may add follow-on TOTALS
  // errors to the list.
  auto amount = [&](const std::string& path, xmlNode* from, const std::string& what) -> std::int64_t {
    auto v = q.text(path, from);
    auto f = v ? parse_fils(*v) : std::nullopt;
    if (!f) {
      errors.push_back({"AMOUNT", "مبلغ غير مقروء: " + what});
      return 0;
    }
    return *f;
  };
  std::int64_t sum_net = 0, sum_tax = 0, sum_discount = 0;
  const auto lines = q.nodes("/i:Invoice/cac:InvoiceLine");
  if (lines.empty()) errors.push_back({"REQUIRED", "المستند بلا بنود."});
  int n = 0;
  for (xmlNode* line : lines) {
    ++n;
    const std::string which = "البند " + std::to_string(n);
    const auto qty = parse_number(q.text("cbc:InvoicedQuantity", line).value_or(""));
    const auto price = parse_number(q.text("cac:Price/cbc:PriceAmount", line).value_or(""));
    const std::int64_t net = amount("cbc:LineExtensionAmount", line, which);
    // An absent discount counts as 0, but one that is present has to parse.
    const std::int64_t discount =
        q.text("cac:Price/cac:AllowanceCharge/cbc:Amount", line) ? amount("cac:Price/cac:AllowanceCharge/cbc:Amount", line, which) : 0;
    if (!qty || *qty <= 0) errors.push_back({"LINE", which + ": الكمية يجب أن تكون أكبر من صفر."});
    if (!price || *price < 0) errors.push_back({"LINE", which + ": السعر غير مقروء."});
    // Quantity 2 at price 5.000 gives 10000 fils; less a discount of 1000 the net has to be 9000.
    // Skipped when either factor is unreadable, which has its own error.
    if (qty && price && net != round_fils(*qty * *price * 1000) - discount)
      errors.push_back({"TOTALS", which + ": قيمة البند لا تساوي الكمية × السعر − الخصم."});
    if (!income_only) {
      const std::int64_t tax = amount("cac:TaxTotal/cbc:TaxAmount", line, which);
      const auto rate = parse_number(q.text("cac:TaxTotal/cac:TaxSubtotal/cac:TaxCategory/cbc:Percent", line).value_or(""));
      if (!rate || *rate < 0 || *rate > 100) errors.push_back({"TAX", which + ": نسبة الضريبة غير صحيحة."});
      else if (tax != round_fils(static_cast<double>(net) * *rate / 100.0))
        errors.push_back({"TAX", which + ": ضريبة البند لا تساوي النسبة من قيمته."});
      if (q.text("cac:TaxTotal/cbc:RoundingAmount", line) && amount("cac:TaxTotal/cbc:RoundingAmount", line, which) != net + tax)
        errors.push_back({"TOTALS", which + ": المبلغ شامل الضريبة لا يساوي القيمة + الضريبة."});
      sum_tax += tax;
    }
    sum_net += net;
    sum_discount += discount;
  }
  const std::string mt = "/i:Invoice/cac:LegalMonetaryTotal/";
  const std::int64_t exclusive = amount(mt + "cbc:TaxExclusiveAmount", nullptr, "المجموع قبل الضريبة");
  const std::int64_t inclusive = amount(mt + "cbc:TaxInclusiveAmount", nullptr, "المجموع شامل الضريبة");
  const std::int64_t allowance =
      q.text(mt + "cbc:AllowanceTotalAmount") ? amount(mt + "cbc:AllowanceTotalAmount", nullptr, "مجموع الخصم") : 0;
  const std::int64_t payable = amount(mt + "cbc:PayableAmount", nullptr, "المبلغ المستحق");
  // -1 marks an absent total, so it differs from a stated tax of 0 and is reported below.
  const std::int64_t tax_total =
      income_only ? 0 : (q.text("/i:Invoice/cac:TaxTotal/cbc:TaxAmount") ? amount("/i:Invoice/cac:TaxTotal/cbc:TaxAmount", nullptr, "مجموع الضريبة") : -1);
  if (!income_only && tax_total < 0) errors.push_back({"REQUIRED", "ينقص المستند مجموع الضريبة."});
  if (allowance != sum_discount) errors.push_back({"TOTALS", "مجموع الخصم لا يساوي خصومات البنود."});
  // The exclusive amount is the sum before the discount: 10000 - 1000 has to match line nets of
  // 9000.
  if (exclusive - allowance != sum_net) errors.push_back({"TOTALS", "المجموع قبل الضريبة ناقص الخصم لا يساوي مجموع البنود."});
  if (!income_only && tax_total != sum_tax) errors.push_back({"TOTALS", "مجموع الضريبة لا يساوي ضرائب البنود."});
  if (inclusive != exclusive - allowance + (income_only ? 0 : tax_total))
    errors.push_back({"TOTALS", "المجموع شامل الضريبة لا يساوي المجموع ناقص الخصم زائد الضريبة."});
  if (payable != inclusive) errors.push_back({"TOTALS", "المبلغ المستحق لا يساوي المجموع شامل الضريبة."});
  // The limit is the total stated in the document's own reference. A credit note for the full
  // amount passes, and debit notes are not limited.
  if (d.original_uuid && inclusive > d.original_total && d.type_code == "381")
    errors.push_back({"TOTALS", "قيمة الإشعار الدائن أكبر من قيمة الفاتورة الأصلية."});
  d.total = inclusive;
  d.tax = income_only ? 0 : tax_total;
  // d may hold placeholder values such as 0 or -1 by now; each of them came with an error, so they
  // do not leave through the success path.
  if (!errors.empty()) return std::unexpected(errors);
  return d;
}

}  // namespace kestrim::server::einvoicing
