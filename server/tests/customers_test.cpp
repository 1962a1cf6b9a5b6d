// The customer record over HTTP: the form's fields stored and read back, the
// form's checks refusing with the field named, the opening balance posted
// once, an edit changing only what it sends, and the page's figures and
// aging read from the customer's invoices, receipts and ledger.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "core/crypto.h"
#include "ledger/ledger.h"
#include "sales/customers.h"
#include "sales/invoices.h"
#include "sales/subscriptions.h"
#include "treasury/cheques.h"
#include "test_support.h"

namespace kestrim::server {
namespace {

using testing::company_path;
using testing::kDemoCompany;
using testing::Reply;
using testing::TestServer;

// Checks the customer record from its form to its summary page against a real test server. One
// server is started for the whole suite and shared, so rows written by one test are still there
// for the next; the tests keep apart by giving each customer a fresh UUID. The first test goes
// through HTTP and looks at the journal for opening balances. The second builds invoices,
// subscriptions, receipts and a cheque mostly by calling the domain functions directly, then
// compares `customer_summary` at chosen dates with figures worked out by hand.
class Customers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new TestServer(); }
  static void TearDownTestSuite() { delete server_; }
  TestServer& s() { return *server_; }
  std::string token() { return s().token_of("demo@kestrim.local"); }
  static TestServer* server_;
};

TestServer* Customers::server_ = nullptr;

// Adds days to a YYYY-MM-DD date by way of a day count, so month and year ends roll over:
// 2026-01-31 plus 45 gives 2026-03-17. The fields are cut at fixed positions, so the input must be
// zero-padded.
std::string days_after(const std::string& ymd, int days) {
  using namespace std::chrono;
  const sys_days d = sys_days{year_month_day{year{std::stoi(ymd.substr(0, 4))}, month{static_cast<unsigned>(std::stoi(ymd.substr(5, 2)))},
                                             day{static_cast<unsigned>(std::stoi(ymd.substr(8, 2)))}}} + std::chrono::days{days};
  const year_month_day out{d};
  // Ten characters of date and the closing zero byte.
  char buf[11];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(out.year()), static_cast<unsigned>(out.month()), static_cast<unsigned>(out.day()));
  return buf;
}

TEST_F(Customers, TheFormsFieldsAreStoredCheckedAndChangedOneByOne) {
  const std::string t = token(), list = company_path(kDemoCompany, "customers");
  const std::string id = uuid_v4();
  // The input is untidy on purpose: spaces around the name, null notes, no country code and a
  // second contact with nothing in it. The reads below show what each becomes.
  const Json body{{"id", id}, {"name", " شركة الريان "}, {"is_company", true}, {"tax_number", "123456789"}, {"phone", "+962 6 555-0100"},
                  {"email", "info@rayyan.jo"}, {"contact_person", "سامي"}, {"address", "شارع المدينة"}, {"city", "عمّان"},
                  {"payment_terms", 45}, {"credit_limit", 2500.5}, {"website", "rayyan.jo"}, {"notes", nullptr},
                  {"contacts", Json::array({Json{{"name", "ليلى"}, {"role", "محاسبة"}, {"phone", nullptr}, {"email", "l@rayyan.jo"}},
                                            Json{{"name", ""}, {"role", nullptr}}})}};
  ASSERT_EQ(s().request("POST", list, body, t).status, 201);
  Json c = s().request("GET", list + "/" + id, std::nullopt, t).body;
  EXPECT_EQ(c["name"], "شركة الريان");
  EXPECT_EQ(c["email"], "info@rayyan.jo");
  EXPECT_EQ(c["payment_terms"], 45);
  EXPECT_EQ(c["credit_limit"], 2500.5);
  // Not sent in the body, so this is the default.
  EXPECT_EQ(c["country_code"], "JO");
  EXPECT_EQ(c["notes"], "");
  ASSERT_EQ(c["contacts"].size(), 1u);  // the empty contact is dropped
  EXPECT_EQ(c["contacts"][0]["email"], "l@rayyan.jo");

  // A customer added by the till with a name only takes the defaults.
  const std::string plain = uuid_v4();
  ASSERT_EQ(s().request("POST", list, Json{{"id", plain}, {"name", "عميل"}}, t).status, 201);
  Json p = s().request("GET", list + "/" + plain, std::nullopt, t).body;
  EXPECT_EQ(p["payment_terms"], 30);
  EXPECT_EQ(p["credit_limit"], 0.0);
  EXPECT_EQ(p["contacts"], Json::array());

  // Each row holds one bad value and the path the error must name. The two `payment_terms` rows
  // separate out of range from not whole, and a `credit_limit` of 1.0005 is finer than one fils.
  const std::vector<std::pair<Json, std::string>> refused = {
      {Json{{"email", "a@b"}}, "email"},
      {Json{{"phone", "12"}}, "phone"},
      {Json{{"tax_number", "12a456"}}, "tax_number"},
      {Json{{"payment_terms", 4000}}, "payment_terms"},
      {Json{{"payment_terms", 1.5}}, "payment_terms"},
      {Json{{"credit_limit", -1}}, "credit_limit"},
      {Json{{"credit_limit", 1.0005}}, "credit_limit"},
      {Json{{"country_code", "jo"}}, "country_code"},
      {Json{{"contacts", Json::array({Json{{"email", "x"}}})}}, "contacts[0].email"},
      {Json{{"name", "  "}}, "name"},
  };
  for (const auto& [change, field] : refused) {
    Json made = change;
    // Creating needs a name, so one is filled in to leave the row's own field as the only fault.
    // The blank-name row keeps its blank.
    if (!made.contains("name")) made["name"] = "x";
    // A fresh id makes each attempt a new customer and not a replay of an earlier request.
    made["id"] = uuid_v4();
    const Reply r = s().request("POST", list, made, t);
    EXPECT_EQ(r.status, 422) << change.dump();
    EXPECT_EQ(r.body["fields"][0]["path"], field) << change.dump();
    // The same change must be refused as an edit too, here sent as it stands, without the added
    // name or id.
    EXPECT_EQ(s().request("PATCH", list + "/" + id, change, t).status, 422) << change.dump();
  }

  // An opening balance posts once with the customer on receivables; more than three decimals posts nothing.
  auto owed = [&](const std::string& cid) {
    // Debits less credits in fils: above zero the customer owes us, below zero we owe them.
    // COALESCE turns a customer with no lines into 0.
    return s().db().scalar_int("SELECT COALESCE(SUM(debit_fils - credit_fils), 0) FROM journal_lines WHERE customer_id = ?", {cid}).value();
  };
  const Json opening{{"id", uuid_v4()}, {"name", "عميل قديم"}, {"opening_balance", 150.25}};
  ASSERT_EQ(s().request("POST", list, opening, t).status, 201);
  ASSERT_EQ(s().request("POST", list, opening, t).status, 201);  // replayed
  // 150.25 is 150250 fils; had the replay posted again, this would read 300500.
  EXPECT_EQ(owed(opening["id"]), 150250);
  const Json credit{{"id", uuid_v4()}, {"name", "دفعة مقدّمة"}, {"opening_balance", -20}};
  ASSERT_EQ(s().request("POST", list, credit, t).status, 201);
  EXPECT_EQ(owed(credit["id"]), -20000);
  const std::string odd = uuid_v4();
  EXPECT_EQ(s().request("POST", list, Json{{"id", odd}, {"name", "x"}, {"opening_balance", 0.0001}}, t).status, 422);
  // The refused opening balance must leave no customer behind either, so the id is not found.
  EXPECT_EQ(s().request("GET", list + "/" + odd, std::nullopt, t).status, 404);

  // An edit changes what it sends; a null clears a text.
  ASSERT_EQ(s().request("PATCH", list + "/" + id, Json{{"city", nullptr}, {"credit_limit", 0}}, t).status, 200);
  c = s().request("GET", list + "/" + id, std::nullopt, t).body;
  EXPECT_EQ(c["city"], "");
  EXPECT_EQ(c["credit_limit"], 0.0);
  // Fields left out of the PATCH keep the values from the first create.
  EXPECT_EQ(c["email"], "info@rayyan.jo");
  EXPECT_EQ(c["payment_terms"], 45);
}

TEST_F(Customers, ThePagesFiguresAndAgingComeFromOpenInvoicesReceiptsAndTheLedger) {
  const std::string t = token(), list = company_path(kDemoCompany, "customers");
  Services& sv = s().services();
  const std::string user = (*s().db().row("SELECT id FROM users WHERE email = 'demo@kestrim.local'"))["id"];
  // The domain functions are called without a login here, so the membership they are given is made
  // by hand as an owner.
  const Membership owner{kDemoCompany, "owner", std::nullopt};
  const std::string id = uuid_v4();
  ASSERT_EQ(s().request("POST", list, Json{{"id", id}, {"name", "مؤسسة الفجر"}}, t).status, 201);
  const auto product = (*s().db().row("SELECT id FROM products WHERE company_id = ? AND code = 'P-001'", {kDemoCompany}))["id"];
  // An issued credit invoice of 100 + 16 % due on `due`.
  auto invoice = [&](const std::string& due) {
    // Saved as a draft and then issued under its own request id. The total is 100 + 16 = 116, and
    // the issue date stays fixed at 10 March, from which the subscriptions below run.
    Json b{{"id", uuid_v4()}, {"type", "standard"}, {"payment_type", "credit"}, {"invoice_locale", "local"},
           {"issue_date", "2026-03-10"}, {"due_date", due}, {"customer_id", id}, {"is_draft", true}, {"invoice_discount", nullptr},
           {"lines", {{{"product_id", product}, {"description", "بند"}, {"quantity", 1}, {"unit_price", 100}, {"tax_rate", 16}}}}};
    auto made = create_invoice(sv, kDemoCompany, SalesActor{user, owner}, b);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda has to return
    // the invoice id.
    EXPECT_TRUE(made.has_value());
    EXPECT_TRUE(issue_invoice(sv, kDemoCompany, SalesActor{user, owner}, made->body["id"], Json{{"request_id", uuid_v4()}}).has_value());
    return made->body["id"].get<std::string>();
  };
  const std::string current = invoice("2099-01-01");
  const std::string late = invoice("2026-05-01");  // 60 days past due on 30 June
  // A yearly and a monthly service period of the invoices' product, each opening a subscription from 10 March.
  for (const auto& [inv, months] : {std::pair{current, 12}, std::pair{late, 1}}) {
    const std::string period = uuid_v4();
    // The period is written straight to its table, as the product already exists and only a length
    // in months is needed.
    s().db().run("INSERT INTO product_service_periods (id, company_id, product_id, position, name, duration_months, price) VALUES (?, ?, ?, 0, 'p', ?, 1)",
                 {period, kDemoCompany, product.get<std::string>(), std::int64_t{months}});
    ASSERT_TRUE(create_service_subscriptions(sv, kDemoCompany, SalesActor{user, owner}, inv,
                                             Json{{"lines", {{{"product_id", product}, {"period_id", period}}}}})
                    .has_value());
  }
  auto pay = [&](Json part) {
    // Adds the fields common to both payments to the caller's amount and optional invoice, with a
    // new id each time so that the second is not taken as a replay.
    part.update(Json{{"id", uuid_v4()}, {"customer_id", id}, {"payment_date", ledger::today()}, {"method", "cash"}, {"cash_account_id", "1110"}});
    ASSERT_TRUE(record_receipt(sv, kDemoCompany, TreasuryActor{user, owner}, part).has_value());
  };
  // Leaves 116 - 20 = 96 open on the late invoice.
  pay(Json{{"invoice_id", late}, {"amount", 20}});
  pay(Json{{"amount", 5}});  // an advance
  // A cheque on account counts as received once it clears, not while it waits.
  const TreasuryActor teller{user, owner};
  // The empty allocations put the whole 10 on account, tied to no invoice.
  auto cheque = receive_cheque(sv, kDemoCompany, teller,
                               Json{{"request_id", uuid_v4()}, {"customer_id", id}, {"payment_date", ledger::today()}, {"amount", 10},
                                    {"allocations", Json::array()}, {"cheque", {{"cheque_number", "4411"}, {"due_date", "2027-02-01"}}}});
  ASSERT_TRUE(cheque.has_value()) << cheque.error().detail_ar;
  const std::string cheque_id = cheque->body["id"];
  // 20 + 5 from the cash receipts; the cheque's 10 is still in hand and not counted.
  EXPECT_EQ(customer_summary(sv, kDemoCompany, id, "2026-06-30")->body["received"], 25.0);
  // The order matters: a cheque is cleared from the deposited state, into the account named at
  // deposit. That is why only the deposit sends `account_id`.
  for (const char* action : {"deposit", "clear"}) {
    Json b{{"request_id", uuid_v4()}, {"date", ledger::today()}};
    if (std::string(action) == "deposit") b["account_id"] = "1120";
    ASSERT_TRUE(cheque_action(sv, kDemoCompany, teller, cheque_id, action, b).has_value()) << action;
  }

  // A fixed reading date keeps the overdue and aging figures the same whatever day the test runs.
  auto read = [&](const std::string& cid) { return customer_summary(sv, kDemoCompany, cid, "2026-06-30")->body; };
  const Json f = read(id);
  // 232 invoiced less 20, 5 and 10 received.
  EXPECT_EQ(f["balance"], 197.0);
  EXPECT_EQ(f["overdue_amount"], 96.0);
  EXPECT_EQ(f["total_sales"], 232.0);
  EXPECT_EQ(f["received"], 35.0);
  // The 15 paid on account has already lowered the balance, and as the customer still owes 197 no
  // credit is left to show.
  EXPECT_EQ(f["unapplied_credit"], 0.0);
  EXPECT_EQ(f["open_invoices_count"], 2);
  // The buckets hold what is open on invoices: 116 + 96 = 212. That is 15 more than the balance,
  // because the money on account is not set against a bucket. An age of exactly 60 days still
  // belongs to `days60`.
  const std::vector<std::tuple<std::string, double, int>> aging = {
      {"current", 116, 1}, {"days30", 0, 0}, {"days60", 96, 1}, {"days90", 0, 0}, {"over90", 0, 0}};
  // Stops the test on a wrong count, so the loop below cannot index past the end.
  ASSERT_EQ(f["aging"].size(), aging.size());
  for (std::size_t i = 0; i < aging.size(); ++i) {
    SCOPED_TRACE(std::get<0>(aging[i]));
    EXPECT_EQ(f["aging"][i]["key"], std::get<0>(aging[i]));
    EXPECT_EQ(f["aging"][i]["amount"], std::get<1>(aging[i]));
    EXPECT_EQ(f["aging"][i]["count"], std::get<2>(aging[i]));
  }
  EXPECT_EQ(f["invoices"].size(), 2u);
  // The two cash payments; the cleared cheque counts in `received` but is not listed as a receipt.
  EXPECT_EQ(f["receipts"].size(), 2u);
  ASSERT_EQ(f["subscriptions"].size(), 2u);  // the later end first
  // Twelve months from 10 March 2026. The monthly one ended on 10 April 2026, before the reading
  // date.
  EXPECT_EQ(f["subscriptions"][0]["end_date"], "2027-03-10");
  EXPECT_EQ(f["subscriptions"][0]["status"], "inactive");  // opened from an invoice, not yet activated
  // Activated, the one whose end has passed reads as run out; a cancelled one keeps its status.
  s().db().run("UPDATE service_subscriptions SET status = 'active' WHERE company_id = ? AND customer_id = ?", {kDemoCompany, id});
  Json g = read(id);
  EXPECT_EQ(g["subscriptions"][0]["status"], "active");
  // The row itself says active; the expired status is worked out on reading, from the end date and
  // the date asked for.
  EXPECT_EQ(g["subscriptions"][1]["status"], "expired");
  s().db().run("UPDATE service_subscriptions SET status = 'cancelled' WHERE id = ?", {g["subscriptions"][0]["id"].get<std::string>()});
  EXPECT_EQ(read(id)["subscriptions"][0]["status"], "cancelled");
  // The same day late in the next bucket.
  EXPECT_EQ(customer_summary(sv, kDemoCompany, id, "2026-07-01")->body["aging"][3]["amount"], 96.0);

  // Owed from before, with no invoice: aged from the day it was posted.
  const std::string old_debt = uuid_v4();
  ASSERT_EQ(s().request("POST", list, Json{{"id", old_debt}, {"name", "عميل قديم"}, {"opening_balance", 150.25}}, t).status, 201);
  // The opening balance is posted on the day the test runs, so the reading date is counted from
  // today. At 45 days old the debt falls in the third bucket, `days60`.
  const Json o = customer_summary(sv, kDemoCompany, old_debt, days_after(ledger::today(), 45))->body;
  EXPECT_EQ(o["aging"][2]["amount"], 150.25);
  // With no due date to wait for, the whole opening debt counts as overdue.
  EXPECT_EQ(o["overdue_amount"], 150.25);
  EXPECT_EQ(o["open_invoices_count"], 0);

  // Owed to the customer: a credit balance and nothing to age.
  const std::string ahead = uuid_v4();
  ASSERT_EQ(s().request("POST", list, Json{{"id", ahead}, {"name", "دفعة"}, {"opening_balance", -20}}, t).status, 201);
  const Json c = read(ahead);
  EXPECT_EQ(c["balance"], -20.0);
  // The credit is shown as a positive amount while the balance stays negative.
  EXPECT_EQ(c["unapplied_credit"], 20.0);
  EXPECT_EQ(c["open_invoices_count"], 0);

  // The request names no reading date, so only the balance is compared; aging would move with the
  // day of the run.
  EXPECT_EQ(s().request("GET", list + "/" + id + "/summary", std::nullopt, t).body["balance"], 197.0);
  EXPECT_EQ(s().request("GET", list + "/" + uuid_v4() + "/summary", std::nullopt, t).status, 404);
}

}  // namespace
}  // namespace kestrim::server
