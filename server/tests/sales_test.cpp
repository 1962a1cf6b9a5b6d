// Sales documents: server pricing, gap-free numbering at issue, the journal
// entries of invoices and credit notes, credit-note room, idempotent creates
// and issues, stale saves, refusals that store nothing, and a property run
// keeping receivables equal to the open balances.

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "core/crypto.h"
#include "ledger/ledger.h"
#include "sales/invoices.h"
#include "sales/pricing.h"
#include "sales/quotes.h"
#include "sales/customers.h"
#include "sales/subscriptions.h"
#include "inventory/inventory.h"
#include "test_support.h"

namespace kestrim::server {
namespace {

using testing::company_path;
using testing::kDemoCompany;
using testing::TestServer;

// A customer that the demo company must already have. Invoices on credit and the customer tests
// below refer to it by this id.
constexpr const char* kCustomer = "5d0c0a1e-4b1d-4c3a-9a10-0000000000c1";

TEST(SalesPricing, LargestRemainderSharesAddUpWithTiesToTheEarlierLine) {
  // Each share is rounded down first, then the leftover units go to the largest remainders. For 10
  // over three equal bases the shares are 3, 3, 3 with 1 left, and the tie goes to the first line:
  // 4, 3, 3. For 5 over 1000 and 3000 they are 1.25 and 3.75, giving 1 and 4.
  struct Case {
    std::int64_t total;
    // Bases that are all zero must give zero shares and no division by zero, even with a total of
    // 7. In the last case total times base is near 10 to the power 24, far beyond 64 bits, so a
    // plain product in std::int64_t would overflow.
    std::vector<std::int64_t> bases, want;
  } cases[] = {
      {10, {1000, 1000, 1000}, {4, 3, 3}},
      {5, {1000, 3000}, {1, 4}},
      {0, {1000}, {0}},
      {7, {0, 0}, {0, 0}},
      {1'000'000'000'000, {999'999'999'999, 1}, {999'999'999'999, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.total);
    EXPECT_EQ(allocate_largest_remainder(c.total, c.bases), c.want);
  }
}

TEST(SalesPricing, DocumentDiscountIsSpreadAndTaxRoundedPerLine) {
  // Three lines of 1.000 at 16 %, a document discount of 0.010.
  std::vector<PriceLineIn> lines(3, PriceLineIn{1, 1, 16, std::nullopt});
  // The 10 fils are shared as 4, 3 and 3, so the nets are 996, 997 and 997, together 2990. Tax is
  // rounded on each line, 159 + 160 + 160 = 479, while 16 % of the whole subtotal would round to
  // 478. Moving the rounding to the document would therefore change the total.
  const auto doc = price_document(lines, Discount{DiscountKind::Amount, 0.010});
  EXPECT_EQ(doc.lines[0].share, 4);
  EXPECT_EQ(doc.lines[1].net, 997);
  EXPECT_EQ(doc.lines[0].tax, 159);  // 0.996 × 16 % = 0.15936
  EXPECT_EQ(doc.lines[1].tax, 160);  // 0.997 × 16 % = 0.15952
  EXPECT_EQ(doc.subtotal, 2990);
  EXPECT_EQ(doc.total, doc.subtotal + doc.tax);
}

TEST(SalesPricing, DiscountsAboveTheLineOrOverAHundredPercentAreRefused) {
  // The line is worth 3.000. The limit itself is allowed for both kinds of discount, and one fils
  // above the line or more than 100 % is a problem.
  struct Case {
    double value;
    DiscountKind kind;
    bool refused;
  } cases[] = {
      {3.000, DiscountKind::Amount, false},  // equal to the line: net 0
      {3.001, DiscountKind::Amount, true},
      {100, DiscountKind::Percent, false},
      {150, DiscountKind::Percent, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    std::vector<PriceLineIn> lines{{3, 1, 16, Discount{c.kind, c.value}}};
    EXPECT_EQ(discount_problem(lines, std::nullopt).has_value(), c.refused);
  }
}

// These tests share one server and also one company, unlike a suite with a fresh company for each
// test. Records left by earlier tests stay, so the tests compare counts before and after, take
// differences, or use a year that no other test uses.
class Sales : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new TestServer();
    token_ = new std::string(server_->token_of("demo@kestrim.local"));
  }
  static void TearDownTestSuite() {
    delete server_;
    delete token_;
  }
  TestServer& s() { return *server_; }
  // Gives the tests the services to call the sales functions directly. Such calls bypass HTTP and
  // the token, and the actor passed in stands for the user.
  Services& sv() { return s().services(); }

  // Builds the acting user by hand: the demo user's id with the role of owner in the demo company.
  // Permission tests go through HTTP with another user's token instead.
  SalesActor owner() {
    auto id = s().db().row("SELECT id FROM users WHERE email = 'demo@kestrim.local'");
    return SalesActor{(*id)["id"], Membership{kDemoCompany, "owner", std::nullopt}};
  }
  // Finds a product by its code in the demo company. The code must exist, because the row is
  // dereferenced without a check.
  std::string product(const std::string& code) {
    return (*s().db().row("SELECT id FROM products WHERE company_id = ? AND code = ?", {kDemoCompany, code}))["id"];
  }
  // The discount key is added when one is given and otherwise left out of the line altogether, so
  // both shapes of input get used.
  Json line(const std::string& code, double qty, double price, double rate = 16, Json discount = nullptr) {
    Json l{{"product_id", product(code)}, {"description", "بند " + code}, {"quantity", qty}, {"unit_price", price},
           {"tax_rate", rate}};
    if (!discount.is_null()) l["discount"] = discount;
    return l;
  }
  // Builds the body of a valid draft. A credit sale needs a customer and a due date, a cash sale
  // needs the account that takes the money and has no customer. Each call draws a new id, so two
  // calls make two invoices, while sending one body twice is a repeat.
  Json invoice(Json lines, const std::string& date = "2026-03-10", const std::string& payment = "credit") {
    Json b{{"id", uuid_v4()}, {"type", "standard"}, {"payment_type", payment}, {"invoice_locale", "local"},
           {"issue_date", date}, {"lines", std::move(lines)}, {"is_draft", true}, {"invoice_discount", nullptr}};
    if (payment == "credit") {
      b["customer_id"] = kCustomer;
      // Far enough ahead to come after each issue date used in these tests, so the due date does
      // not get in the way unless a test changes it.
      b["due_date"] = "2099-01-01";
    } else {
      b["cash_account_id"] = "1110";
      b["customer_id"] = nullptr;
    }
    return b;
  }
  // Records a failure with the server's message and hands back an empty Json, so the test goes on
  // after a refusal.
  Json create(const Json& body) {
    auto r = create_invoice(sv(), kDemoCompany, owner(), body);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().detail_ar + " " + r.error().fields.dump());
    return r ? r->body : Json();
  }
  // Each call without a second argument gets a new request id and counts as a new attempt. To play
  // a retry, the test passes the same id twice.
  Json issue(const std::string& id, const std::string& request = uuid_v4()) {
    auto r = issue_invoice(sv(), kDemoCompany, owner(), id, Json{{"request_id", request}});
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().code + " " + r.error().detail_ar);
    return r ? r->body : Json();
  }
  // Asks for the journal and the related documents too, which entry() and the checks on linked
  // notes read. The invoice must exist, since the result is used without a check.
  Json read(const std::string& id) {
    InvoiceIncludes inc;
    inc.journal = inc.related = true;
    return read_invoice(sv(), kDemoCompany, owner(), id, inc)->body;
  }
  // The note is dated 2026-03-12 whatever the date of the original, and it is issued at once
  // unless draft is set.
  Json credit(const std::string& original, Json lines, bool draft = false) {
    auto r = create_credit_note(sv(), kDemoCompany, owner(), original,
                                Json{{"id", uuid_v4()}, {"is_draft", draft}, {"issue_date", "2026-03-12"},
                                     {"invoice_discount", nullptr}, {"lines", std::move(lines)}});
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().detail_ar);
    return r ? r->body : Json();
  }
  // The ledger's side of the property test: debits less credits on 1130 in fils, over all
  // customers of the company. COALESCE turns the null sum of an empty table into 0.
  std::int64_t receivables() {
    return s().db().scalar_int("SELECT COALESCE(SUM(debit_fils - credit_fils), 0) FROM journal_lines "
                               "WHERE company_id = ? AND account_id = '1130'",
                               {kDemoCompany}).value();
  }
  // The documents' side of the same figure: what is still open on credit invoices. Drafts and
  // cancelled invoices are left out by their status, and credit notes by their type, because a
  // note's amount is already in credited_fils of its original.
  std::int64_t open_balances() {
    return s().db().scalar_int(
        "SELECT COALESCE(SUM(total_fils - credited_fils - paid_fils), 0) FROM invoices WHERE company_id = ? "
        "AND type <> 'credit_note' AND payment_type = 'credit' AND status IN ('issued', 'sent', 'partially_paid', 'credited')",
        {kDemoCompany}).value();
  }
  // Counts the rows of all companies. The table name is joined into the text because SQL does not
  // take a table name as a bound value, so callers pass fixed names.
  std::int64_t count(const std::string& table) {
    return s().db().scalar_int("SELECT COUNT(*) FROM " + table).value();
  }
  // The entry of a document as "code:debit:credit" texts in line order.
  std::vector<std::string> entry(const Json& record) {
    // Fixed three-decimal texts make the amounts comparable without floating-point tolerance, and
    // a failed comparison prints a readable entry.
    std::vector<std::string> out;
    for (const auto& e : record["journal"])
      for (const auto& l : e["lines"]) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s:%.3f:%.3f", l["account_code"].get<std::string>().c_str(),
                      l["debit"].get<double>(), l["credit"].get<double>());
        out.push_back(buf);
      }
    return out;
  }

  static TestServer* server_;
  static std::string* token_;
};

TestServer* Sales::server_ = nullptr;
std::string* Sales::token_ = nullptr;

TEST_F(Sales, NumbersAreGapFreePerTypeAndYearAndTakenOnlyAtIssue) {
  // A draft has no reference yet. The dates in 2027 and 2028 are used by no other invoice here, so
  // the counters of those years start at 1.
  const auto a = create(invoice({line("P-001", 1, 10)}, "2027-01-05"));
  EXPECT_TRUE(a["invoice_reference"].is_null());
  const auto deleted = create(invoice({line("P-001", 1, 10)}, "2027-01-05"));
  // A deleted draft must leave no hole in the sequence, which holds because it had not taken a
  // number.
  ASSERT_TRUE(delete_invoice_draft(sv(), kDemoCompany, owner(), deleted["id"]).has_value());
  // Created after a but issued before it, so b gets number 1 and a gets number 2. The order of
  // issuing decides, not the order of creation or of dates.
  const auto b = create(invoice({line("P-002", 2, 5)}, "2027-02-01"));
  EXPECT_EQ(issue(b["id"])["invoice_reference"], "INV-2027-000001");
  EXPECT_EQ(issue(a["id"])["invoice_reference"], "INV-2027-000002");
  // The counter starts again at 1 for a new year, and the year is that of the invoice's date.
  const auto next_year = create(invoice({line("P-001", 1, 10)}, "2028-01-01"));
  EXPECT_EQ(issue(next_year["id"])["invoice_reference"], "INV-2028-000001");
  const auto note = credit(b["id"], {{{"original_item_id", read(b["id"])["lines"][0]["id"]}, {"description", "مرتجع"},
                                      {"quantity", 1}, {"unit_price", 5}, {"tax_rate", 16}}});
  // The original is from 2027 but the note is dated 2026, so the note's own date sets the year.
  // The running number is not compared, because other tests issue notes in 2026 as well.
  EXPECT_EQ(note["invoice_reference"].get<std::string>().substr(0, 8), "CN-2026-");
}

TEST_F(Sales, IssuePostsTheEntryOfEachKindOfDocument) {
  // A credit sale of three lines with a line discount: 2 × 10 (−2), 1 × 4.5 at 0 %, 3 × 1.25.
  const auto inv = create(invoice({line("P-001", 2, 10, 16, {{"type", "amount"}, {"value", 2}}), line("P-004", 1, 4.5, 0),
                                   line("P-002", 3, 1.25)}));
  // Net amounts are 20 − 2 = 18, 4.5 and 3.75, together 26.25.
  EXPECT_DOUBLE_EQ(inv["subtotal"].get<double>(), 26.25);
  EXPECT_DOUBLE_EQ(inv["tax_amount"].get<double>(), 3.48);  // 18 × 16 % = 2.88, 3.75 × 16 % = 0.60
  issue(inv["id"]);
  const auto rec = read(inv["id"]);
  // The customer owes 26.25 + 3.48 = 29.73. Revenue is posted net of the line discount, with no
  // separate discount line, and the three lines come in this order.
  EXPECT_EQ(entry(rec), (std::vector<std::string>{"1130:29.730:0.000", "4100:0.000:26.250", "2120:0.000:3.480"}));
  EXPECT_EQ(rec["status"], "issued");

  const auto cash = create(invoice({line("P-001", 1, 10)}, "2026-03-10", "cash"));
  // A cash sale debits the chosen cash account, here 1110, instead of the receivable account.
  // Nothing stays open, so issuing takes it straight to paid.
  issue(cash["id"]);
  const auto cash_rec = read(cash["id"]);
  EXPECT_EQ(entry(cash_rec), (std::vector<std::string>{"1110:11.600:0.000", "4100:0.000:10.000", "2120:0.000:1.600"}));
  EXPECT_EQ(cash_rec["status"], "paid");

  // A partial credit note on the first line: one unit of two, its share of the discount taken along.
  const auto note = credit(inv["id"], {{{"original_item_id", rec["lines"][0]["id"]}, {"description", "مرتجع"},
                                        {"quantity", 1}, {"unit_price", 10}, {"tax_rate", 16},
                                        {"discount", {{"type", "amount"}, {"value", 1}}}}});
  // The sale's entry turned round: 10 − 1 = 9 of revenue and 1.44 of tax are debited, and the
  // customer is credited with 10.44.
  EXPECT_EQ(entry(read(note["id"])), (std::vector<std::string>{"4100:9.000:0.000", "2120:1.440:0.000", "1130:0.000:10.440"}));
  const auto after = read(inv["id"]);
  EXPECT_DOUBLE_EQ(after["credited_amount"].get<double>(), 10.44);
  // 29.73 − 10.44 = 19.29. The original keeps its total, and the note lowers what remains through
  // the credited amount.
  EXPECT_DOUBLE_EQ(after["remaining"].get<double>(), 19.29);
  EXPECT_EQ(after["related"][0]["kind"], "credit_note");
}

TEST_F(Sales, CreditNoteRoomShrinksPerLineAndRefusesMoreThanIsLeft) {
  const auto inv = create(invoice({line("P-001", 3, 10), line("P-002", 1, 5)}));
  issue(inv["id"]);
  const std::string first = read(inv["id"])["lines"][0]["id"];
  auto room = credit_note_room(sv(), kDemoCompany, inv["id"])->body;
  // 3 × 10 + 5 = 35, with 16 % tax 40.6.
  EXPECT_DOUBLE_EQ(room["remaining"].get<double>(), 40.6);
  EXPECT_DOUBLE_EQ(room["lines"][0]["remaining_quantity"].get<double>(), 3);
  // Two units take 20 × 1.16 = 23.2 out of the room, which leaves 17.4 in money and one unit on
  // the first line.
  credit(inv["id"], {{{"original_item_id", first}, {"description", "مرتجع"}, {"quantity", 2}, {"unit_price", 10}, {"tax_rate", 16}}});
  room = credit_note_room(sv(), kDemoCompany, inv["id"])->body;
  EXPECT_DOUBLE_EQ(room["remaining"].get<double>(), 17.4);
  EXPECT_DOUBLE_EQ(room["lines"][0]["remaining_quantity"].get<double>(), 1);
  // Both lines can still be returned: one unit of the first and the untouched second.
  EXPECT_EQ(room["returnable"].size(), 2u);

  // Credit notes are stored in the invoices table too, so an unchanged count proves that the
  // refused note was not saved.
  const auto notes = count("invoices");
  // Asks for two units where one is left. The money would not cover it either: 23.2 against 17.4.
  auto over = create_credit_note(sv(), kDemoCompany, owner(), inv["id"],
                                 Json{{"id", uuid_v4()}, {"is_draft", false}, {"issue_date", "2026-03-12"},
                                      {"lines", {{{"original_item_id", first}, {"description", "مرتجع"}, {"quantity", 2},
                                                  {"unit_price", 10}, {"tax_rate", 16}}}}});
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().status, 422);
  EXPECT_EQ(count("invoices"), notes);
}

TEST_F(Sales, RepeatedCreateAndIssueGiveOneInvoiceOneNumberOneEntry) {
  // One body is sent twice, with the same id, as a client would after losing the first answer. The
  // second call must return the stored invoice and not fail on the duplicate id.
  const Json body = invoice({line("P-001", 1, 10)});
  const auto first = create(body);
  const auto again = create(body);
  EXPECT_EQ(first["id"], again["id"]);
  const std::string request = uuid_v4();
  const auto entries = count("journal_entries");
  const auto issued = issue(first["id"], request);
  // The same request id marks this as a retry, so it returns the first result, takes no second
  // number and posts no second entry.
  const auto retried = issue(first["id"], request);
  EXPECT_EQ(issued["invoice_reference"], retried["invoice_reference"]);
  EXPECT_EQ(count("journal_entries"), entries + 1);
  // A new request id is a new wish to issue, and the invoice is no longer a draft. This one must
  // be refused, where the retry above was answered with success.
  auto other = issue_invoice(sv(), kDemoCompany, owner(), first["id"], Json{{"request_id", uuid_v4()}});
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(other.error().code, "invoice_not_draft");
  EXPECT_EQ(count("journal_entries"), entries + 1);
}

TEST_F(Sales, StaleDraftSaveIsAConflictNotAnOverwrite) {
  const auto d = create(invoice({line("P-001", 1, 10)}));
  Json change = invoice({line("P-001", 2, 10)});
  // A save takes the body of a create without these three keys and with the version that the
  // editor last read.
  for (const char* k : {"id", "type", "is_draft"}) change.erase(k);
  change["version"] = d["version"];
  // This save succeeds and moves the stored version on. The copy in change still holds the old
  // number, which makes the next save stale.
  auto first = update_invoice(sv(), kDemoCompany, owner(), d["id"], change);
  ASSERT_TRUE(first.has_value());
  change["lines"] = Json::array({line("P-001", 5, 10)});
  auto stale = update_invoice(sv(), kDemoCompany, owner(), d["id"], change);
  ASSERT_FALSE(stale.has_value());
  EXPECT_EQ(stale.error().status, 409);
  // The quantity of the first save must stand, and the 5 of the stale one must not have been
  // written.
  EXPECT_DOUBLE_EQ(read(d["id"])["lines"][0]["quantity"].get<double>(), 2);
}

TEST_F(Sales, BadInputIsRefusedAndStoresNothing) {
  // The locked date case needs a closed period. The company may already have a settings row from
  // before, so the statement updates it where a plain insert would break on the key.
  s().db().run("INSERT INTO fiscal_settings (company_id, start_month, closed_through) VALUES (?, 1, '2025-12-31') "
               "ON CONFLICT (company_id) DO UPDATE SET closed_through = excluded.closed_through",
               {kDemoCompany});
  // Each case spoils one thing in a valid body, and field is the path that the first reported
  // error must name. Numbers as text, other digits and the typographic minus have to be refused
  // rather than read as something close.
  struct Case {
    const char* what;
    std::function<void(Json&)> spoil;
    const char* field;
  } cases[] = {
      {"letters", [](Json& b) { b["lines"][0]["quantity"] = "2a"; }, "lines[0].quantity"},
      {"arabic-indic digits", [](Json& b) { b["lines"][0]["unit_price"] = "\u0661\u0662"; }, "lines[0].unit_price"},
      {"u+2212 minus", [](Json& b) { b["lines"][0]["unit_price"] = "\u22125"; }, "lines[0].unit_price"},
      {"four decimals", [](Json& b) { b["lines"][0]["unit_price"] = 1.2345; }, "lines[0].unit_price"},
      {"discount above line", [](Json& b) { b["lines"][0]["discount"] = {{"type", "amount"}, {"value", 10.001}}; }, "lines[0].discount"},
      {"due before issue", [](Json& b) { b["due_date"] = "2026-03-01"; }, "due_date"},
      {"locked date", [](Json& b) { b["issue_date"] = "2025-12-30"; b["due_date"] = "2026-01-30"; }, "issue_date"},
      {"no customer on credit", [](Json& b) { b["customer_id"] = nullptr; }, "customer_id"},
      {"no lines", [](Json& b) { b["lines"] = Json::array(); }, "lines"},
  };
  const auto before = count("invoices");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new valid body for each case, so that one spoiled field cannot leak into the next. The
    // line is worth 10.000, which makes the discount of 10.001 exactly one fils too much.
    Json b = invoice({line("P-001", 1, 10)});
    c.spoil(b);
    auto r = create_invoice(sv(), kDemoCompany, owner(), b);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().status, 422);
    ASSERT_FALSE(r.error().fields.empty());
    EXPECT_EQ(r.error().fields[0]["path"], c.field);
  }
  // None of the refusals may leave a row behind, not even a draft.
  EXPECT_EQ(count("invoices"), before);
  // The later tests share this company, so the lock is lifted again.
  s().db().run("UPDATE fiscal_settings SET closed_through = NULL WHERE company_id = ?", {kDemoCompany});
}

TEST_F(Sales, ReceivablesEqualOpenBalancesThroughRandomCreditsAndCancellations) {
  std::mt19937 rng(20261231);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  const char* codes[] = {"P-001", "P-002", "P-004", "P-010"};
  // Earlier tests leave debts behind, and the ledger and the documents need not start out equal.
  // So the test compares how far each side has moved, not the two totals.
  const auto start = receivables();
  const auto open_before = open_balances();
  for (int round = 0; round < 25; ++round) {
    Json lines = Json::array();
    // One to three lines of one to five units, at prices from 0.007 to 140.000, taxed at 16 % or
    // not at all. Odd prices are wanted, since rounding is where the two sides could drift apart.
    for (int k = 0, n = 1 + pick(3); k < n; ++k)
      lines.push_back(line(codes[pick(4)], 1 + pick(5), (1 + pick(20000)) / 1000.0 * 7, pick(2) ? 16 : 0));
    Json body = invoice(lines);
    // About one invoice in three also gets a document discount of 1 to 30 %, which has to be
    // spread over the lines and taken into account again when they are credited.
    if (pick(3) == 0) body["invoice_discount"] = {{"type", "percent"}, {"value", 1 + pick(30)}};
    const auto inv = create(body);
    issue(inv["id"]);
    // 0 cancels the invoice, 1 tries two credit notes on it, and 2 leaves it open.
    const int action = pick(3);
    if (action == 0) {
      ASSERT_TRUE(cancel_invoice(sv(), kDemoCompany, owner(), inv["id"], Json{{"reason", "خطأ"}}).has_value());
    } else if (action == 1) {
      // The room is read once for both attempts. If the second picks a line whose one unit has
      // just been credited, it still believes a unit is left, and the server has to refuse it.
      const auto room = credit_note_room(sv(), kDemoCompany, inv["id"])->body;
      for (int k = 0; k < 2; ++k) {
        const auto& l = room["lines"][pick(static_cast<int>(room["lines"].size()))];
        const double qty = std::min(1.0, l["remaining_quantity"].get<double>());
        if (qty <= 0) continue;
        auto r = create_credit_note(sv(), kDemoCompany, owner(), inv["id"],
                                    Json{{"id", uuid_v4()}, {"is_draft", false}, {"issue_date", "2026-03-12"},
                                         {"lines", {{{"original_item_id", l["id"]}, {"description", "مرتجع"},
                                                     {"quantity", qty}, {"unit_price", l["unit_price"]},
                                                     {"tax_rate", l["tax_rate"]}}}}});
        if (!r) EXPECT_EQ(r.error().status, 422);  // beyond what is left of the line: refused
      }
      const auto after = credit_note_room(sv(), kDemoCompany, inv["id"])->body;
      // What remains may not drop below zero. The margin of half a fils allows for the inexact
      // double and is too small to hide a real fils.
      EXPECT_GE(after["remaining"].get<double>(), -0.0005);
    }
  }
  // A cancelled invoice has to net to zero in the ledger and drop out of the open balances, and a
  // note has to lower both sides equally. One fils of difference fails the test.
  EXPECT_EQ(receivables() - start, open_balances() - open_before);
  // Makes sure that some invoices stayed open, as the equality above would also hold if nothing
  // had been posted.
  EXPECT_GT(open_balances(), open_before);
}

TEST_F(Sales, HttpPathsCheckPermissionsAndListCountsTheViews) {
  const std::string viewer = s().token_of("viewer@kestrim.local");
  const Json body = invoice({line("P-001", 1, 10)});
  EXPECT_EQ(s().request("POST", company_path(kDemoCompany, "invoices"), body, viewer).status, 403);
  // The body that the viewer was refused is sent again by the owner. Status 201 shows that the
  // refusal had not stored it.
  auto made = s().request("POST", company_path(kDemoCompany, "invoices"), body, *token_);
  ASSERT_EQ(made.status, 201);
  const std::string id = made.body["id"];
  EXPECT_EQ(s().request("POST", company_path(kDemoCompany, "invoices/" + id + "/issue"), Json{{"request_id", uuid_v4()}}, viewer).status, 403);
  // A viewer may read the list though not write to it. Other tests leave drafts as well, so the
  // draft count is checked as at least one.
  auto list = s().request("GET", company_path(kDemoCompany, "invoices?view=draft&include=attention,tab_counts,flags"),
                          std::nullopt, viewer);
  ASSERT_EQ(list.status, 200);
  EXPECT_GE(list.body["tab_counts"]["draft"].get<int>(), 1);
  EXPECT_TRUE(list.body["summary"].contains("remaining"));
  for (const auto& row : list.body["rows"]) EXPECT_EQ(row["status"], "draft");
  // The search text is a barcode that belongs to one product, so the answer also names that
  // product as the exact match.
  auto exact = s().request("GET", company_path(kDemoCompany, "products?q=6291000000013&active=true&limit=50"), std::nullopt, viewer);
  EXPECT_EQ(exact.body["exact_match"]["code"], "P-001");
  auto shared = s().request("GET", company_path(kDemoCompany, "products?q=6291000000990&limit=50"), std::nullopt, viewer);
  EXPECT_EQ(shared.body["rows"].size(), 2u);
  EXPECT_TRUE(shared.body["exact_match"].is_null());  // two products share the barcode: no pick
  // Deletes are sent with a plain HTTP client carrying the bearer token. The viewer is refused
  // first, so the later 204 also shows that the draft had survived that attempt.
  httplib::Client client("127.0.0.1", s().port());
  auto del = client.Delete(company_path(kDemoCompany, "invoices/" + id), {{"Authorization", "Bearer " + viewer}});
  EXPECT_EQ(del->status, 403);
  del = client.Delete(company_path(kDemoCompany, "invoices/" + id), {{"Authorization", "Bearer " + *token_}});
  EXPECT_EQ(del->status, 204);
  EXPECT_EQ(s().request("GET", company_path(kDemoCompany, "invoices/" + id), std::nullopt, *token_).status, 404);
}

TEST_F(Sales, TaxSettingsAreSavedPerCompanyAfterEachFieldIsChecked) {
  // Works on the second company, because the demo company's tax settings are what the other tests
  // reckon with.
  const std::string path = company_path(testing::kSecondCompany, "settings/tax");
  testing::Reply saved = s().request("PATCH", path,
                            Json{{"default_tax_rate", 8}, {"vat_period_group", "even"}, {"use_warehouse_in_sales", true},
                                 {"allow_negative_stock", true}, {"input_vat_recoverable", false},
                                 {"block_negative_balance", true}},
                            *token_);
  ASSERT_EQ(saved.status, 200) << saved.body.dump();
  EXPECT_EQ(saved.body["default_tax_rate"], 8);
  EXPECT_EQ(saved.body["vat_period_group"], "even");
  EXPECT_EQ(saved.body["use_warehouse_in_sales"], true);
  EXPECT_EQ(saved.body["input_vat_recoverable"], false);
  // The types are strict: "16" is no number, and neither 1 nor "yes" is a boolean. Rates outside 0
  // to 100 or with four decimals are refused, and so are fields that this path does not set.
  const struct {
    Json body;
    const char* field;
  } refused[] = {
      {{{"default_tax_rate", 101}}, "default_tax_rate"},
      {{{"default_tax_rate", -1}}, "default_tax_rate"},
      {{{"default_tax_rate", "16"}}, "default_tax_rate"},
      {{{"default_tax_rate", 16.0005}}, "default_tax_rate"},
      {{{"vat_period_group", "monthly"}}, "vat_period_group"},
      {{{"vat_period_group", 1}}, "vat_period_group"},
      {{{"use_warehouse_in_sales", "yes"}}, "use_warehouse_in_sales"},
      {{{"is_sales_tax_registered", 0}}, "is_sales_tax_registered"},
      {{{"allow_negative_stock", 1}}, "allow_negative_stock"},
      {{{"input_vat_recoverable", "false"}}, "input_vat_recoverable"},
      {{{"block_negative_balance", "true"}}, "block_negative_balance"},
      {{{"tax_number", "123"}}, "tax_number"},  // shown on the page, set with the company
      {{{"fiscal_year_start_month", 4}}, "fiscal_year_start_month"},
      {{{"is_sales_tax_registered", false}, {"default_tax_rate", 16}}, "default_tax_rate"},  // no rate outside the tax
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.body.dump());
    testing::Reply bad = s().request("PATCH", path, c.body, *token_);
    EXPECT_EQ(bad.status, 422);
    EXPECT_EQ(bad.body["fields"][0]["path"], c.field);
  }
  // After all the refusals the settings must equal the first saved answer, so no part of a refused
  // change was written.
  EXPECT_EQ(s().request("GET", path, std::nullopt, *token_).body, saved.body);
  // Leaving the tax drops the default rate to 0; the other company keeps its own.
  testing::Reply off = s().request("PATCH", path, Json{{"is_sales_tax_registered", false}}, *token_);
  EXPECT_EQ(off.body["is_sales_tax_registered"], false);
  EXPECT_EQ(off.body["default_tax_rate"], 0);
  // The invoice editor's screen has to show the same registration state, read through another
  // path.
  EXPECT_EQ(s().request("GET", company_path(testing::kSecondCompany, "screens/invoice-form"), std::nullopt, *token_)
                .body["company"]["is_sales_tax_registered"],
            false);
  testing::Reply demo = s().request("GET", company_path(kDemoCompany, "settings/tax"), std::nullopt, *token_);
  EXPECT_EQ(demo.body["use_warehouse_in_sales"], false);
  EXPECT_EQ(demo.body["vat_period_group"], "odd");
  // Puts registration and rate back in one request. Sent while the company was outside the tax,
  // the rate alone would be refused, as the last case of the table shows for the two together.
  s().request("PATCH", path, Json{{"is_sales_tax_registered", true}, {"default_tax_rate", 16}}, *token_);
  // Saving needs the settings permission.
  const std::string viewer = s().token_of("viewer@kestrim.local");
  // The viewer belongs to the company but may not save settings, and the read that follows
  // confirms that the rate is still 16.
  EXPECT_EQ(s().request("PATCH", company_path(kDemoCompany, "settings/tax"), Json{{"default_tax_rate", 0}}, viewer).status, 403);
  EXPECT_EQ(s().request("GET", company_path(kDemoCompany, "settings/tax"), std::nullopt, *token_).body["default_tax_rate"], 16);
}

TEST_F(Sales, ExportReadsTheWholeFilteredListByCursorWithoutRepeats) {
  // Five invoices in a year that no other test uses, so the date filter selects exactly these.
  for (int i = 0; i < 5; ++i) create(invoice({line("P-001", 1, 10)}, "2031-05-0" + std::to_string(i + 1)));
  std::set<std::string> seen;
  std::string cursor;
  int windows = 0;
  do {
    auto r = s().request("GET", company_path(kDemoCompany, "invoices?from=2031-01-01&to=2031-12-31&limit=2" +
                                                               (cursor.empty() ? "" : "&cursor=" + cursor)),
                         std::nullopt, *token_);
    ASSERT_EQ(r.status, 200);
    ASSERT_LE(r.body["data"].size(), 2u);
    // insert reports false for an id that is already in the set, so a row returned by two windows
    // fails here.
    for (const auto& row : r.body["data"]) EXPECT_TRUE(seen.insert(row["id"].get<std::string>()).second);
    // A null cursor ends the reading. The cap of ten windows in the loop condition keeps the test
    // from running forever if the cursor never ends.
    cursor = r.body["next_cursor"].is_string() ? r.body["next_cursor"].get<std::string>() : "";
    ++windows;
  } while (!cursor.empty() && windows < 10);
  EXPECT_EQ(seen.size(), 5u);
  // Five rows in windows of two come as 2, 2 and 1. A fourth, empty window would mean that the
  // third had still handed out a cursor.
  EXPECT_EQ(windows, 3);
}

}  // namespace
}  // namespace kestrim::server

namespace kestrim::server {
namespace {

TEST(QuoteStates, OfferedActionsAndWhereTheyLead) {
  // Current state, action and resulting state, where nullopt means the action is not offered. An
  // expired quote can still be rejected but no longer accepted, and a draft has to be sent and
  // accepted before it can be converted.
  const std::vector<std::tuple<std::string, std::string, std::optional<std::string>>> table = {
      {"draft", "send", "sent"},         {"sent", "accept", "accepted"},   {"sent", "reject", "rejected"},
      {"expired", "reject", "rejected"}, {"rejected", "reopen", "draft"},  {"accepted", "convert", "converted"},
      {"draft", "convert", std::nullopt}, {"expired", "accept", std::nullopt}, {"converted", "reopen", std::nullopt},
  };
  for (const auto& [from, action, to] : table) EXPECT_EQ(quote_next_state(from, action), to) << from << " " << action;
}

TEST_F(Sales, QuotesAreNumberedOnSavingAndConvertIntoOneDraftInvoice) {
  // Issued today and running to 2099, so the quote cannot expire while the test walks it through
  // its states.
  const Json body{{"id", uuid_v4()}, {"customer_id", kCustomer}, {"issue_date", ledger::today()}, {"expiry_date", "2099-01-01"},
                  {"notes", nullptr}, {"terms_conditions", "الأسعار سارية 30 يوماً"}, {"invoice_discount", nullptr},
                  {"lines", {line("P-001", 2, 10), line("P-004", 1, 4.5, 0)}}};
  auto q = create_quote(sv(), kDemoCompany, owner(), body);
  ASSERT_TRUE(q.has_value()) << q.error().detail_ar << q.error().fields.dump();
  EXPECT_DOUBLE_EQ(q->body["total"].get<double>(), 27.7);  // 20 × 1.16 + 4.5
  EXPECT_TRUE(q->body["quote_reference"].get<std::string>().starts_with("QT-"));
  // The same body with the same id counts as a repeat and succeeds.
  EXPECT_TRUE(create_quote(sv(), kDemoCompany, owner(), body).has_value());  // replayed, not a second quote
  const std::string id = q->body["id"];
  const auto entries = count("journal_entries");
  EXPECT_FALSE(convert_quote(sv(), kDemoCompany, owner(), id).has_value());  // not accepted yet
  ASSERT_TRUE(quote_action(sv(), kDemoCompany, owner(), id, "send").has_value());
  ASSERT_TRUE(quote_action(sv(), kDemoCompany, owner(), id, "accept").has_value());
  auto first = convert_quote(sv(), kDemoCompany, owner(), id);
  ASSERT_TRUE(first.has_value()) << first.error().detail_ar;
  // Converting a second time succeeds and returns the invoice of the first conversion, so a double
  // press cannot make two invoices.
  auto again = convert_quote(sv(), kDemoCompany, owner(), id);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->body["invoice_id"], first->body["invoice_id"]);
  // The invoice comes out as a draft with the quote's total. It gets its number and its entry when
  // it is issued, like any other draft.
  const auto invoice = read(first->body["invoice_id"]);
  EXPECT_EQ(invoice["status"], "draft");
  EXPECT_DOUBLE_EQ(invoice["total"].get<double>(), 27.7);
  EXPECT_EQ(count("journal_entries"), entries);  // a quote and its draft post nothing
  // The id travels as an argument, so it is taken out of the body. The rest is valid, so the
  // refusal can only come from the quote's state.
  Json patch = body;
  patch.erase("id");
  auto edit = update_quote(sv(), kDemoCompany, owner(), id, patch);
  ASSERT_FALSE(edit.has_value());
  EXPECT_EQ(edit.error().code, "quote_converted");
  // Gets a new id, otherwise it would pass as a repeat of the stored quote and the lacking
  // customer would not be looked at.
  Json no_customer = body;
  no_customer["id"] = uuid_v4();
  no_customer.erase("customer_id");
  EXPECT_FALSE(create_quote(sv(), kDemoCompany, owner(), no_customer).has_value());
}

}  // namespace
}  // namespace kestrim::server

namespace kestrim::server {
namespace {

TEST(CustomerChecks, EmailTaxNumberAndPhone) {
  // The checks return nullptr for a good value and something else for a problem. An address needs
  // a domain with a dot and no spaces.
  EXPECT_EQ(customer_email_problem("a@b.jo"), nullptr);
  EXPECT_NE(customer_email_problem("a b@c.jo"), nullptr);
  EXPECT_NE(customer_email_problem("a@b"), nullptr);
  // Six digits pass, while five digits or a letter do not.
  EXPECT_EQ(customer_tax_number_problem("123456"), nullptr);
  EXPECT_NE(customer_tax_number_problem("12345"), nullptr);
  EXPECT_NE(customer_tax_number_problem("12345a"), nullptr);
  // Spaces and dashes are allowed and a plus is accepted in front, but not in the middle. Six
  // digits are too few for a phone number.
  EXPECT_EQ(customer_phone_problem("+962 79-123-4567"), nullptr);
  EXPECT_NE(customer_phone_problem("079+1234567"), nullptr);
  EXPECT_NE(customer_phone_problem("123456"), nullptr);
}

TEST_F(Sales, CustomerChangesOnlyWhatIsSentAndRefusesBadTexts) {
  // Just the phone is sent, and the name checked below must come through unchanged.
  auto ok = update_customer(sv(), kDemoCompany, owner(), kCustomer, Json{{"phone", "+962 79 000 1111"}});
  ASSERT_TRUE(ok.has_value()) << ok.error().detail_ar;
  EXPECT_EQ(ok->body["phone"], "+962 79 000 1111");
  EXPECT_EQ(ok->body["name"], "مؤسسة الريان للتجارة");
  // Both faulty fields have to be reported together, not the first one alone, and the stored phone
  // must be untouched.
  auto bad = update_customer(sv(), kDemoCompany, owner(), kCustomer, Json{{"tax_number", "12a"}, {"name", " "}});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().fields.size(), 2u);
  EXPECT_EQ((*s().db().row("SELECT phone FROM customers WHERE id = ?", {kCustomer}))["phone"], "+962 79 000 1111");
}

TEST(ServiceSubscriptions, MonthsKeepTheDayOrTheMonthsLastDay) {
  // A day that the target month lacks becomes that month's last day: 31 January plus one month is
  // 28 February in 2026 and 29 February in 2024. Zero months gives the same date, and November
  // plus three runs into the next year.
  constexpr std::tuple<const char*, int, const char*> cases[] = {
      {"2026-03-10", 12, "2027-03-10"}, {"2026-01-31", 1, "2026-02-28"}, {"2024-01-31", 1, "2024-02-29"},
      {"2026-11-15", 3, "2027-02-15"},  {"2026-05-05", 0, "2026-05-05"}};
  for (const auto& [from, months, to] : cases) {
    SCOPED_TRACE(from);
    EXPECT_EQ(add_months(from, months), to);
  }
}

TEST_F(Sales, ServicePeriodsAreOfferedAndANewInvoiceOpensOneSubscriptionPerProduct) {
  const std::string product_id = uuid_v4();
  InventoryActor maker{owner().user_id, owner().member};
  // The product has one active and one inactive period, and an option that adds 10 to the price.
  // The active period at 120 with the option gives the 130 used on the invoice line further down.
  const Json service{{"id", product_id}, {"name", "Hosting"}, {"name_ar", "استضافة"}, {"type", "service"}, {"price", 50},
                     {"service_periods", {{{"name", "سنوي"}, {"duration_months", 12}, {"price", 120}},
                                          {{"name", "قديم"}, {"duration_months", 1}, {"price", 9}, {"is_active", false}}}},
                     {"options", {{{"name", "الدعم"}, {"values", {{{"value", "هاتفي"}, {"price_adjustment", 10}}}}}}}};
  // A period without a name is refused and nothing is stored.
  Json bad = service;
  // A new id keeps this refusal apart from the product created next. If the faulty one had been
  // stored under the same id, the create below would no longer be a first create.
  bad["id"] = uuid_v4();
  bad["service_periods"][0].erase("name");
  ASSERT_FALSE(create_product(sv(), kDemoCompany, maker, bad).has_value());
  auto made = create_product(sv(), kDemoCompany, maker, service);
  ASSERT_TRUE(made.has_value()) << made.error().detail_ar;
  ASSERT_EQ(made->body["service_periods"].size(), 1u);  // only the active one is offered
  const std::string period = made->body["service_periods"][0]["id"];
  EXPECT_EQ(made->body["options"][0]["values"][0]["value"], "هاتفي");

  // The editor's screen offers them with the product.
  bool offered = false;
  const auto screen = invoice_form_screen(sv(), kDemoCompany, 200);
  // Looks for the product on the invoice form and checks that the period offered there has the id
  // the create returned, so the editor can send it back as it is.
  for (const Json& p : screen->body["products"]["data"])
    if (p["id"] == product_id) offered = p["service_periods"][0]["id"] == period && p["options"].size() == 1;
  EXPECT_TRUE(offered);

  Json svc{{"product_id", product_id}, {"description", "استضافة - سنوي - (هاتفي)"}, {"quantity", 1}, {"unit_price", 130}, {"tax_rate", 16}};
  // The service stands on two lines and is also asked for twice in the request. One subscription
  // must come out of it, because they are counted per product on the invoice.
  const auto inv = create(invoice({svc, svc, line("P-001", 1, 3)}));
  const Json both{{"lines", {{{"product_id", product_id}, {"period_id", period}}, {{"product_id", product_id}, {"period_id", period}}}}};
  auto subs = create_service_subscriptions(sv(), kDemoCompany, owner(), inv["id"], both);
  ASSERT_TRUE(subs.has_value()) << subs.error().detail_ar;
  ASSERT_EQ(subs->body["data"].size(), 1u);
  // The subscription starts on the invoice's issue date, not today, and runs for the period's
  // twelve months. The customer is taken from the invoice as well.
  EXPECT_EQ(subs->body["data"][0]["start_date"], "2026-03-10");
  EXPECT_EQ(subs->body["data"][0]["end_date"], "2027-03-10");
  EXPECT_EQ(subs->body["data"][0]["customer_id"], kCustomer);
  ASSERT_TRUE(create_service_subscriptions(sv(), kDemoCompany, owner(), inv["id"], both).has_value());  // a retry
  EXPECT_EQ(s().db().scalar_int("SELECT COUNT(*) FROM service_subscriptions WHERE invoice_id = ?", {inv["id"].get<std::string>()}).value(), 1);

  // A product that is not on the invoice, or a period of another product, is refused whole.
  const auto other = create(invoice({line("P-001", 1, 3)}));
  // In the first case the service is not on this invoice. In the second the product is, but the
  // period belongs to the service. The path names the field at fault, so the two mistakes can be
  // told apart.
  struct Case {
    const char* what;
    Json lines;
    const char* path;
  } cases[] = {
      {"product not on the invoice", Json::array({Json{{"product_id", product_id}, {"period_id", period}}}), "lines[0].product_id"},
      {"period of another product", Json::array({Json{{"product_id", product("P-001")}, {"period_id", period}}}), "lines[0].period_id"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = create_service_subscriptions(sv(), kDemoCompany, owner(), other["id"], Json{{"lines", c.lines}});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().fields[0]["path"], c.path);
  }
  EXPECT_EQ(s().db().scalar_int("SELECT COUNT(*) FROM service_subscriptions WHERE invoice_id = ?", {other["id"].get<std::string>()}).value(), 0);
}

TEST_F(Sales, SubscriptionsAreAddedOnceCheckedChangedAndKeptToTheirCompany) {
  const std::string viewer = s().token_of("viewer@kestrim.local");
  const std::string path = company_path(kDemoCompany, "customer-subscriptions");
  const std::string id = uuid_v4();
  // Quarterly from 30 November is chosen because three months later there is no 30 February, so
  // the end date has to be cut.
  const Json body{{"id", id}, {"customer_id", kCustomer}, {"product_id", product("P-001")}, {"billing_cycle", "quarterly"},
                  {"start_date", "2026-11-30"}, {"price", 45.5}, {"notes", "صيانة"}};
  EXPECT_EQ(s().request("POST", path, body, viewer).status, 403);
  auto made = s().request("POST", path, body, *token_);
  ASSERT_EQ(made.status, 201) << made.body.dump();
  EXPECT_EQ(made.body["status"], "active");
  EXPECT_EQ(made.body["end_date"], "2027-02-28");  // three months on, cut to the month's end
  EXPECT_EQ(made.body["duration_months"], 3);
  // A repeat with the same id answers 200 where the first gave 201, with the same record in the
  // body and no second row.
  auto again = s().request("POST", path, body, *token_);
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body, made.body);
  EXPECT_EQ(s().db().scalar_int("SELECT COUNT(*) FROM service_subscriptions WHERE id = ?", {id}).value(), 1);

  struct Bad {
    const char* what;
    Json change;
    const char* path;
  } bad[] = {
      {"price zero", {{"price", 0}}, "price"},
      {"end before start", {{"end_date", "2026-11-29"}}, "end_date"},
      {"unknown cycle", {{"billing_cycle", "weekly"}}, "billing_cycle"},
      {"no customer", {{"customer_id", nullptr}}, "customer_id"},
      {"customer of no one", {{"customer_id", uuid_v4()}}, "customer_id"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.what);
    Json b = body;
    // A new id for each case, or the request would be answered as a repeat of the stored
    // subscription before the fault could matter.
    b["id"] = uuid_v4();
    // Lays the faulty fields over the valid body, replacing those of the same name.
    b.update(c.change);
    auto r = s().request("POST", path, b, *token_);
    EXPECT_EQ(r.status, 422);
    EXPECT_EQ(r.body["fields"][0]["path"], c.path) << r.body.dump();
    EXPECT_EQ(s().db().scalar_int("SELECT COUNT(*) FROM service_subscriptions WHERE id = ?", {b["id"].get<std::string>()}).value(), 0);
  }

  const std::string one = path + "/" + id;
  EXPECT_EQ(s().request("PATCH", one, Json{{"status", "cancelled"}}, viewer).status, 403);
  // The owner's token is accepted for the second company too, so the 404 comes from the
  // subscription belonging to another company.
  EXPECT_EQ(s().request("PATCH", company_path(testing::kSecondCompany, "customer-subscriptions/" + id), Json{{"status", "cancelled"}},
                        *token_).status, 404);
  // The steps run in this order on one subscription and build on each other. After a refused step,
  // want holds the value that the earlier steps left, which shows that nothing was written.
  struct Step {
    Json change;
    int status;
    const char* field;
    Json want;
  } steps[] = {
      {{{"status", "cancelled"}}, 200, "status", "cancelled"},
      {{{"status", "active"}}, 200, "status", "active"},  // a cancelled one can be activated again
      {{{"status", "renewed"}}, 422, "status", "active"},
      {{{"end_date", "2026-11-01"}}, 422, "end_date", "2027-02-28"},  // before the stored start
      {{{"start_date", "2026-12-01"}, {"end_date", "2027-12-01"}}, 200, "end_date", "2027-12-01"},
      {{{"notes", nullptr}}, 200, "notes", nullptr},
  };
  for (const auto& st : steps) {
    SCOPED_TRACE(st.change.dump());
    auto r = s().request("PATCH", one, st.change, *token_);
    EXPECT_EQ(r.status, st.status) << r.body.dump();
    // Reads the record back through the list and not from the reply, so what is checked is the
    // stored state.
    const Json now = s().request("GET", path + "?status=&q=", std::nullopt, *token_).body;
    for (const Json& row : now["data"])
      if (row["id"] == id) EXPECT_EQ(row[st.field], st.want);
  }

  // The renewal view: active ones ending by a date; the other company sees none of them.
  auto soon = s().request("GET", path + "?status=active&ends_before=2027-12-01", std::nullopt, viewer);
  ASSERT_EQ(soon.status, 200);
  bool listed = false;
  // Collects over all rows, because the shared company can hold other subscriptions and the
  // position of this one is not fixed.
  for (const Json& row : soon.body["data"]) listed |= row["id"] == id;
  EXPECT_TRUE(listed);
  EXPECT_EQ(soon.body["total"], soon.body["data"].size());
  auto earlier = s().request("GET", path + "?status=active&ends_before=2027-11-30", std::nullopt, viewer).body;
  for (const Json& row : earlier["data"]) EXPECT_NE(row["id"], id);
  // Search by the customer's or the service's name.
  const std::string customer_name = (*s().db().row("SELECT name FROM customers WHERE id = ?", {kCustomer}))["name"];
  const std::string service_name = (*s().db().row("SELECT name FROM products WHERE id = ?", {product("P-001")}))["name"];
  // The text may match the customer's name or the service's name. The third text occurs in neither
  // and must not find the subscription.
  for (const auto& [q, found] : {std::pair{customer_name, true}, std::pair{service_name, true}, std::pair{std::string("لا-يوجد"), false}}) {
    SCOPED_TRACE(q);
    bool hit = false;
    const auto listed_by = list_customer_subscriptions(sv(), kDemoCompany, SubscriptionQuery{q, "", ""});
    ASSERT_TRUE(listed_by.has_value());
    for (const Json& row : listed_by->body["data"]) hit |= row["id"] == id;
    EXPECT_EQ(hit, found);
  }
  // It was cancelled for a while and then activated again, so it must no longer appear under the
  // cancelled ones.
  auto cancelled = s().request("GET", path + "?status=cancelled", std::nullopt, viewer).body;
  for (const Json& row : cancelled["data"]) EXPECT_NE(row["id"], id);
  EXPECT_EQ(s().request("GET", company_path(testing::kSecondCompany, "customer-subscriptions"), std::nullopt, *token_)
                .body["total"], 0);
}

}  // namespace
}  // namespace kestrim::server
