// Received and issued cheques through their states with the entry each change posts,
// settlement of the invoices they pay, idempotent and stale actions,
// transfers between treasury accounts, and a property run keeping each
// treasury balance equal to its ledger lines and receivables equal to the open
// invoice balances.

#include <gtest/gtest.h>

#include <random>

#include "core/crypto.h"
#include "core/clock.h"
#include "core/money.h"
#include "ledger/accounts.h"
#include "ledger/ledger.h"
#include "sales/invoices.h"
#include "test_support.h"
#include "treasury/cheques.h"

namespace kestrim::server {
namespace {

using testing::kDemoCompany;
using testing::TestServer;

constexpr const char* kCustomer = "5d0c0a1e-4b1d-4c3a-9a10-0000000000c1";

// One server is started for the whole suite and shared by its tests, so invoices, cheques and
// balances left by one test are still there in the next. Tests therefore read the balances first
// and compare the change, and a new test should do the same instead of expecting absolute amounts.
// GoogleTest builds a new fixture object for each test, so only the static server carries over.
class Treasury : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new TestServer(); }
  static void TearDownTestSuite() { delete server_; }
  TestServer& s() { return *server_; }
  Services& sv() { return s().services(); }

  // Only the role varies between callers: the tests swap "owner" for "viewer", "sales" or
  // "accountant" to reach the permission refusals, while the user stays the same.
  Membership member(const std::string& role = "owner") { return Membership{kDemoCompany, role, std::nullopt}; }
  // The id is looked up by email on each call, and the row is dereferenced directly, so the seeded
  // demo user must exist.
  std::string user() { return (*s().db().row("SELECT id FROM users WHERE email = 'demo@kestrim.local'"))["id"]; }
  TreasuryActor owner() { return TreasuryActor{user(), member()}; }
  SalesActor seller() { return SalesActor{user(), member()}; }

  // An issued credit invoice of `price` + 16 %.
  Json invoice(double price) {
    const auto product = (*s().db().row("SELECT id FROM products WHERE company_id = ? AND code = 'P-001'", {kDemoCompany}))["id"];
    // The one line has quantity 1 and a 16 % rate, so a price of 100 gives an invoice of 116.000
    // and a price of 50 gives 58.000. It is created as a draft because issuing is a separate call,
    // made next. Credit payment is what makes the amount count as a receivable that cheques and
    // receipts can settle later.
    Json b{{"id", uuid_v4()}, {"type", "standard"}, {"payment_type", "credit"}, {"invoice_locale", "local"},
           {"issue_date", "2026-03-10"}, {"due_date", "2099-01-01"}, {"customer_id", kCustomer}, {"is_draft", true},
           {"invoice_discount", nullptr},
           {"lines", {{{"product_id", product}, {"description", "بند"}, {"quantity", 1}, {"unit_price", price}, {"tax_rate", 16}}}}};
    auto made = create_invoice(sv(), kDemoCompany, seller(), b);
    EXPECT_TRUE(made.has_value());
    // Issuing carries a request id of its own, apart from the invoice id. The body returned here
    // is the issued invoice, so callers use its id straight away in allocations.
    auto issued = issue_invoice(sv(), kDemoCompany, seller(), made->body["id"], Json{{"request_id", uuid_v4()}});
    EXPECT_TRUE(issued.has_value());
    return issued->body;
  }
  Json inv(const std::string& id) { return read_invoice(sv(), kDemoCompany, seller(), id, InvoiceIncludes{})->body; }

  // The default request id is evaluated anew on each call, so two plain calls are two separate
  // cheques; pass an id to test a repeated request. Amounts go in as decimals while the ledger
  // helpers answer in fils, so 116 here shows up as 116000 in a balance.
  Result receive(double amount, Json allocations, const std::string& request = uuid_v4()) {
    return receive_cheque(sv(), kDemoCompany, owner(),
                          Json{{"request_id", request}, {"customer_id", kCustomer}, {"payment_date", ledger::today()},
                               {"amount", amount}, {"allocations", std::move(allocations)},
                               {"cheque", {{"cheque_number", "100" + std::to_string(++number_)}, {"due_date", "2027-02-01"}}}});
  }
  // Fills in only what the test left out, so a body that names a request id, a date or a reason
  // keeps its own. The body is taken by value, so these additions never reach the caller's object.
  // The result is returned unchecked because several tests want the refusal.
  Result act(const std::string& id, const std::string& action, Json body = Json::object()) {
    if (!body.contains("request_id")) body["request_id"] = uuid_v4();
    // undo-deposit is the one received-cheque action sent without a date by default.
    if (!body.contains("date") && action != "undo-deposit") body["date"] = ledger::today();
    if ((action == "return" || action == "cancel") && !body.contains("reason")) body["reason"] = "عدم كفاية الرصيد";
    if (action == "represent" && !body.contains("due_date")) body["due_date"] = "2027-03-01";
    return cheque_action(sv(), kDemoCompany, owner(), id, action, body);
  }
  Result issue(double amount, const std::string& supplier = "مؤسسة النور للتوريدات", const std::string& request = uuid_v4()) {
    // The supplier is given by name, with no purchase invoice. The cheque number is padded with
    // spaces on purpose: the first one in a test goes out as " 51 ", and the state test checks
    // that it comes back without them. The cheque is drawn on 1120, the bank account whose balance
    // the tests watch.
    return issue_cheque(sv(), kDemoCompany, owner(),
                        Json{{"request_id", request}, {"payment_date", ledger::today()},
                             {"source", {{"type", "supplier"}, {"supplier_name", supplier}, {"purchase_invoice_id", nullptr}, {"amount", amount}}},
                             {"cheque", {{"cheque_number", " 5" + std::to_string(++number_) + " "}, {"due_date", "2027-02-01"},
                                         {"issue_date", ledger::today()}, {"our_account_id", "1120"}}}});
  }
  // The counterpart of act for issued cheques, calling the separate issued-cheque service. It
  // fills the same gaps but adds the date for every action, since undo-deposit is not among the
  // actions tried on issued cheques.
  Result act_out(const std::string& id, const std::string& action, Json body = Json::object()) {
    if (!body.contains("request_id")) body["request_id"] = uuid_v4();
    if (!body.contains("date")) body["date"] = ledger::today();
    if ((action == "return" || action == "cancel") && !body.contains("reason")) body["reason"] = "إيقاف صرف من الساحب";
    if (action == "represent" && !body.contains("due_date")) body["due_date"] = "2027-03-01";
    return issued_cheque_action(sv(), kDemoCompany, owner(), id, action, body);
  }
  // Returns fils with debits positive, so an account that normally holds credits reads negative:
  // an issued cheque of 250.500 moves 2130 by -250500. Callers pass a code such as "1120" or an
  // account id such as the one a new treasury account was created with.
  std::int64_t balance(const std::string& code) {
    return ledger::account_balance(s().db(), kDemoCompany, code);
  }
  std::int64_t open_balances() {
    // What customers still owe on credit invoices: the total less credit notes and payments.
    // Drafts fall out through the status list and credit notes through the type. For a 58.000
    // invoice with 20.000 paid the sum gets 38000. COALESCE turns the NULL of an empty sum into 0.
    return s().db().scalar_int("SELECT COALESCE(SUM(total_fils - credited_fils - paid_fils), 0) FROM invoices WHERE company_id = ? "
                               "AND type <> 'credit_note' AND payment_type = 'credit' "
                               "AND status IN ('issued', 'sent', 'partially_paid', 'paid', 'credited')",
                               {kDemoCompany}).value();
  }
  std::int64_t entries_of(const std::string& cheque) {
    // Counts the journal entries whose source is this cheque, for received and issued cheques
    // alike. It tells whether a step posted something or only changed the state, which equal
    // balances alone would not show.
    return s().db().scalar_int("SELECT COUNT(*) FROM journal_entries WHERE company_id = ? AND source_type = 'cheque' AND source_id = ?",
                               {kDemoCompany, cheque}).value();
  }

  static TestServer* server_;
  // Starts at 0 for each test, since every test has its own fixture object, and is shared by
  // receive and issue, so numbers within one test differ: the first received cheque is 1001.
  int number_ = 0;
};

TestServer* Treasury::server_ = nullptr;

TEST(ChequeStates, OfferedActionsAndWhereTheyLead) {
  // An empty third value means the action is not offered in that state. The rows include the
  // refusals that matter most: a cheque cannot clear before it is deposited, cannot be cancelled
  // while it is at the bank, and has no way on from cleared or cancelled in the pairs tried here.
  const std::vector<std::tuple<std::string, std::string, std::optional<std::string>>> table = {
      {"in_hand", "deposit", "deposited"},   {"in_hand", "cancel", "cancelled"},   {"in_hand", "clear", std::nullopt},
      {"deposited", "clear", "cleared"},     {"deposited", "return", "returned"},  {"deposited", "undo-deposit", "in_hand"},
      {"deposited", "cancel", std::nullopt}, {"returned", "represent", "in_hand"}, {"returned", "cancel", "cancelled"},
      {"cleared", "return", std::nullopt},   {"cleared", "clear", std::nullopt},   {"cancelled", "represent", std::nullopt},
  };
  // The call without a direction answers for received cheques; issued ones pass "out" as a first
  // argument.
  for (const auto& [from, action, to] : table) EXPECT_EQ(cheque_next_state(from, action), to) << from << " " << action;
}

TEST_F(Treasury, AChequeThroughItsStatesPostsEachEntryOnce) {
  const auto a = invoice(100);  // 116.000
  // Balances before the cheque exists. Every later check is a difference from these, because the
  // seed data and earlier tests have already moved the same accounts.
  const std::int64_t bank0 = balance("1120"), cheques0 = balance("1170"), recv0 = balance("1130");
  auto c = receive(116, {{{"invoice_id", a["id"]}, {"amount", 116}}});
  ASSERT_TRUE(c.has_value()) << c.error().detail_ar;
  const std::string id = c->body["id"];
  // Receiving takes 116.000 off the customer's debt and puts it in 1170, cheques under collection.
  // The invoice reads as paid at once, and paid_by_cheque marks that the money has not reached the
  // bank.
  EXPECT_EQ(balance("1170") - cheques0, 116000);
  EXPECT_EQ(balance("1130") - recv0, -116000);
  auto paid = inv(a["id"]);
  EXPECT_EQ(paid["status"], "paid");
  EXPECT_EQ(paid["paid_by_cheque"], true);  // "مسددة بشيك — بانتظار الصرف"

  ASSERT_TRUE(act(id, "deposit", {{"account_id", "1120"}}).has_value());
  EXPECT_EQ(balance("1120"), bank0);  // no money moves on deposit
  // The bounce undoes the receipt's effect on receivables, and since this cheque was the invoice's
  // only payment the status falls back from paid to issued.
  ASSERT_TRUE(act(id, "return").has_value());
  EXPECT_EQ(balance("1130"), recv0 + 0);  // the debt is back on the customer
  EXPECT_EQ(inv(a["id"])["status"], "issued");
  ASSERT_TRUE(act(id, "represent").has_value());
  EXPECT_EQ(inv(a["id"])["paid_by_cheque"], true);
  // No account is named this time, yet the clear below still lands in 1120, the account of the
  // first deposit.
  ASSERT_TRUE(act(id, "deposit").has_value());

  // Kept in a variable so that the same id can be sent twice: the second send has to count as the
  // same request and not as a second clearing.
  const std::string request = uuid_v4();
  ASSERT_TRUE(act(id, "clear", {{"request_id", request}}).has_value());
  EXPECT_EQ(balance("1120") - bank0, 116000);
  EXPECT_EQ(balance("1170"), cheques0);
  const auto done = inv(a["id"]);
  EXPECT_EQ(done["status"], "paid");
  EXPECT_EQ(done["paid_by_cheque"], false);
  // The same press again replays; a second window's clear is refused and posts nothing.
  EXPECT_TRUE(act(id, "clear", {{"request_id", request}}).has_value());
  // act makes a fresh request id here, so this is a new request against a cheque that is already
  // cleared. It is answered with a conflict, and the bank balance checked next still shows a
  // single 116.000.
  auto second = act(id, "clear");
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().status, 409);
  EXPECT_EQ(balance("1120") - bank0, 116000);
  EXPECT_EQ(entries_of(id), 4);  // receive, return, represent, clear
  // Six events against four entries: receive, deposit, return, represent, deposit and clear. The
  // two deposits are recorded in the history but post nothing.
  EXPECT_EQ(read_cheque(sv(), kDemoCompany, id)->body["events"].size(), 6u);
}

TEST(ChequeStates, IssuedChequeActionsAndWhereTheyLead) {
  // Issued cheques have no deposit step, so clearing leads straight from issued to cleared. A
  // bounce can be followed by representing, back to issued, or by cancelling. The in_hand row
  // checks that a state belonging to received cheques is not accepted for this direction.
  const std::vector<std::tuple<std::string, std::string, std::optional<std::string>>> table = {
      {"issued", "clear", "cleared"},         {"issued", "return", "returned"},     {"issued", "cancel", "cancelled"},
      {"issued", "deposit", std::nullopt},    {"issued", "represent", std::nullopt}, {"returned", "represent", "issued"},
      {"returned", "cancel", "cancelled"},    {"returned", "clear", std::nullopt},  {"cleared", "return", std::nullopt},
      {"cancelled", "represent", std::nullopt}, {"in_hand", "clear", std::nullopt},
  };
  for (const auto& [from, action, to] : table) EXPECT_EQ(cheque_next_state("out", from, action), to) << from << " " << action;
}

TEST_F(Treasury, AnIssuedChequeThroughItsStatesPostsEachEntryOnce) {
  // 2130 holds cheques issued but not yet paid by the bank and 2110 what is owed to suppliers.
  // Both are credit accounts, so a growing liability makes their figures smaller.
  const std::int64_t bank0 = balance("1120"), issued0 = balance("2130"), payables0 = balance("2110");
  auto c = issue(250.5);
  ASSERT_TRUE(c.has_value()) << c.error().detail_ar;
  const std::string id = c->body["id"];
  EXPECT_EQ(c->body["direction"], "out");
  EXPECT_EQ(c->body["status"], "issued");
  EXPECT_EQ(c->body["counter_account_code"], "2130");
  EXPECT_EQ(c->body["cheque_number"].get<std::string>().front(), '5');  // trimmed
  // Issuing moves the debt from the supplier to the cheque: 2110 rises by 250500, meaning less is
  // owed, and 2130 falls by the same amount.
  EXPECT_EQ(balance("2130") - issued0, -250500);
  EXPECT_EQ(balance("2110") - payables0, 250500);
  EXPECT_EQ(balance("1120"), bank0);  // the bank pays it on clearing, not before

  ASSERT_TRUE(act_out(id, "return").has_value());
  EXPECT_EQ(balance("2130"), issued0);
  EXPECT_EQ(balance("2110"), payables0);  // owed to the supplier again
  auto back = read_cheque(sv(), kDemoCompany, id)->body;
  EXPECT_EQ(back["return_count"], 1);
  EXPECT_EQ(back["last_return_reason"], "إيقاف صرف من الساحب");
  ASSERT_TRUE(act_out(id, "represent").has_value());
  EXPECT_EQ(balance("2130") - issued0, -250500);
  // Representing also gives the cheque a new due date, here the one act_out supplies by default.
  EXPECT_EQ(read_cheque(sv(), kDemoCompany, id)->body["due_date"], "2027-03-01");

  const std::string request = uuid_v4();
  ASSERT_TRUE(act_out(id, "clear", {{"request_id", request}}).has_value());
  // Clearing pays the bank's money against 2130, which returns to its starting figure. 2110 keeps
  // its 250500, because the supplier was settled when the cheque was issued and stays settled.
  EXPECT_EQ(balance("1120") - bank0, -250500);
  EXPECT_EQ(balance("2130"), issued0);
  EXPECT_EQ(balance("2110") - payables0, 250500);
  EXPECT_TRUE(act_out(id, "clear", {{"request_id", request}}).has_value());  // the same press replays
  auto second = act_out(id, "clear");
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().status, 409);
  EXPECT_EQ(balance("1120") - bank0, -250500);
  EXPECT_EQ(entries_of(id), 4);  // issue, return, represent, clear
  auto events = read_cheque(sv(), kDemoCompany, id)->body["events"];
  ASSERT_EQ(events.size(), 4u);
  // The history comes back newest first, so the issue is the last of the four. A return is
  // recorded under the action name "bounce", not under the name used in the request.
  EXPECT_EQ(events[0]["action"], "clear");
  EXPECT_EQ(events[2]["action"], "bounce");
  EXPECT_EQ(events[3]["action"], "issue");
  // A received cheque's path does not take an issued one, nor the other way round.
  EXPECT_EQ(act(id, "deposit").error().status, 404);

  // Cancelled while issued: the amount leaves 2130 and is owed again; cancelled after a bounce posts nothing more.
  const std::string other = issue(40)->body["id"];
  ASSERT_TRUE(act_out(other, "cancel").has_value());
  const std::string bounced = issue(15)->body["id"];
  ASSERT_TRUE(act_out(bounced, "return").has_value());
  ASSERT_TRUE(act_out(bounced, "cancel").has_value());
  // The first cheque has an entry for issuing and one for cancelling. The second has one for
  // issuing and one for the bounce, which already put the debt back on the supplier, so its cancel
  // has nothing left to undo. Both end with no effect on 2130 or 2110.
  EXPECT_EQ(entries_of(other), 2);
  EXPECT_EQ(entries_of(bounced), 2);
  EXPECT_EQ(balance("2130"), issued0);
  EXPECT_EQ(balance("2110") - payables0, 250500);
}

TEST_F(Treasury, IssuingRefusalsStoreNothing) {
  // Taken before any attempt. Only the direction out is counted, so received cheques from other
  // tests play no part.
  const std::int64_t before = s().db().scalar_int("SELECT COUNT(*) FROM cheques WHERE direction = 'out'").value();
  auto body = [&](Json source, Json cheque) {
    Json b{{"request_id", uuid_v4()}, {"payment_date", ledger::today()},
           {"source", {{"type", "supplier"}, {"supplier_name", "مورد"}, {"amount", 10}}},
           {"cheque", {{"cheque_number", "77"}, {"due_date", "2027-02-01"}, {"our_account_id", "1120"}}}};
    // update overwrites only the keys given, so each case starts from a complete request and
    // spoils one thing. With an amount of 0, for instance, the supplier type and name stay as they
    // were, and the refusal can be traced to the amount.
    b["source"].update(source);
    b["cheque"].update(cheque);
    return b;
  };
  // Each body is paired with the field path its refusal has to name. A blank supplier name is
  // reported under supplier_id, and an issue date later than the due date is reported on the due
  // date. The spaces used as a name and as a number check that trimming comes before the test for
  // emptiness.
  const std::vector<std::tuple<Json, std::string>> cases = {
      {body({{"supplier_name", "  "}}, Json::object()), "source.supplier_id"},
      {body({{"amount", 0}}, Json::object()), "source.amount"},
      {body(Json::object(), {{"cheque_number", " "}}), "cheque.cheque_number"},
      {body(Json::object(), {{"our_account_id", "1110"}}), "cheque.our_account_id"},  // a cash box draws no cheques
      {body(Json::object(), {{"issue_date", "2099-01-01"}}), "cheque.issue_date"},
      {body(Json::object(), {{"issue_date", "2026-01-10"}, {"due_date", "2026-01-09"}}), "cheque.due_date"},
  };
  for (const auto& [b, field] : cases) {
    auto r = issue_cheque(sv(), kDemoCompany, owner(), b);
    ASSERT_FALSE(r.has_value()) << field;
    EXPECT_EQ(r.error().status, 422) << field;
    // Searches the dumped text of the reported fields, so the check does not depend on where in
    // the list the path stands.
    EXPECT_NE(r.error().fields.dump().find(field), std::string::npos) << field << " " << r.error().fields.dump();
  }
  // Issuing is a supplier payment, clearing a cheque action: each refused 403 without its permission.
  auto viewer = issue_cheque(sv(), kDemoCompany, TreasuryActor{user(), member("sales")}, body(Json::object(), Json::object()));
  EXPECT_EQ(viewer.error().status, 403);
  // Issued by the owner, so that the accountant has a real cheque to be refused on. It stays
  // issued afterwards.
  const std::string id = issue(12)->body["id"];
  auto clerk = issued_cheque_action(sv(), kDemoCompany, TreasuryActor{user(), member("accountant")}, id, "clear",
                                    Json{{"request_id", uuid_v4()}, {"date", ledger::today()}});
  EXPECT_EQ(clerk.error().status, 403);
  // One more than at the start: the cheque of 12 the owner issued. The six invalid requests and
  // the one from the sales role left no row behind.
  EXPECT_EQ(s().db().scalar_int("SELECT COUNT(*) FROM cheques WHERE direction = 'out'").value(), before + 1);
  // The same supplier named again keeps its id, so its payable lines stay together.
  EXPECT_EQ(issue(1, "مورد ثابت")->body["supplier_id"], issue(2, "مورد ثابت")->body["supplier_id"]);
}

TEST_F(Treasury, AScheduleOfChequesIsSavedWholeOnceOrNotAtAll) {
  // 862.069 plus 16 % is 1000.00004, which rounds to 1000.000, so three cheques can cover the
  // invoice to the last fils.
  const auto a = invoice(862.069);  // 1000.000 with tax
  const std::int64_t cheques0 = balance("1170");
  const auto count_in = [&] { return s().db().scalar_int("SELECT COUNT(*) FROM cheques WHERE direction = 'in'").value(); };
  const std::int64_t n0 = count_in();
  auto body = [&](Json rows) {
    return Json{{"request_id", uuid_v4()}, {"customer_id", kCustomer}, {"invoice_id", a["id"]}, {"payment_date", ledger::today()},
                {"notes", ""}, {"drawer_name", "سامر"}, {"cheques", std::move(rows)}};
  };
  // 333.333 + 333.333 + 333.334 makes exactly 1000.000, so the last row carries the odd fils. Each
  // refusal below starts from a copy of these rows and changes one thing.
  const Json three = {{{"cheque_number", "A-0098"}, {"amount", 333.333}, {"due_date", "2027-01-31"}},
                      {{"cheque_number", "A-0099"}, {"amount", 333.333}, {"due_date", "2027-02-28"}},
                      {{"cheque_number", "A-0100"}, {"amount", 333.334}, {"due_date", "2027-03-31"}}};
  // Above what is left, a repeated number, a row without its amount: refused, nothing stored.
  Json over = three;
  // Brings the sum to 1000.001, a single fils above the invoice.
  over[2]["amount"] = 333.335;
  Json repeated = three;
  // The spaces around the number make it differ as text from the first row, so the repeat is found
  // only if numbers are trimmed before they are compared.
  repeated[2]["cheque_number"] = " A-0098 ";
  Json empty_row = three;
  empty_row[1].erase("amount");
  for (const auto& [rows, message] : std::vector<std::pair<Json, std::string>>{
           {over, "المجموع أكبر من المتبقي"}, {repeated, "أرقام مكررة"}, {empty_row, "رقم ومبلغ واستحقاق كل شيك"}, {Json::array(), "الشيكات"}}) {
    auto r = receive_cheque_batch(sv(), kDemoCompany, owner(), body(rows));
    ASSERT_FALSE(r.has_value()) << message;
    EXPECT_EQ(r.error().detail_ar, message);
  }
  // One count after all the refusals is enough. Had a bad row been skipped while its neighbours
  // were saved, the number would have grown.
  EXPECT_EQ(count_in(), n0);

  // Built once and sent twice, because the request id inside it is what marks the second send as a
  // repeat. Calling body again would make a new id and so a new batch.
  const Json good = body(three);
  auto made = receive_cheque_batch(sv(), kDemoCompany, owner(), good);
  ASSERT_TRUE(made.has_value()) << made.error().detail_ar;
  EXPECT_EQ(made->body["count"], 3);
  EXPECT_EQ(balance("1170") - cheques0, 1000000);
  EXPECT_EQ(inv(a["id"])["status"], "paid");
  EXPECT_EQ(inv(a["id"])["paid_by_cheque"], true);
  // Pressed again after an uncertain answer: the same cheques, none added.
  auto again = receive_cheque_batch(sv(), kDemoCompany, owner(), good);
  ASSERT_TRUE(again.has_value());
  // The repeat answers with the stored cheques, shown by the equal id, and not only with a success
  // status.
  EXPECT_EQ(again->body["cheques"][0]["id"], made->body["cheques"][0]["id"]);
  EXPECT_EQ(count_in(), n0 + 3);
  EXPECT_EQ(balance("1170") - cheques0, 1000000);

  // Issued to one supplier: each cheque in 2130 and all under the same supplier.
  const std::int64_t issued0 = balance("2130");
  auto out = issue_cheque_batch(sv(), kDemoCompany, owner(),
                                Json{{"request_id", uuid_v4()}, {"supplier_name", "مورد الأقساط"}, {"purchase_invoice_id", nullptr},
                                     {"payment_date", ledger::today()}, {"notes", ""}, {"our_account_id", "1120"},
                                     {"cheques", {{{"cheque_number", "900"}, {"amount", 100}, {"due_date", "2027-01-10"}},
                                                  {{"cheque_number", "901"}, {"amount", 50.5}, {"due_date", "2027-02-10"}}}}});
  ASSERT_TRUE(out.has_value()) << out.error().detail_ar;
  // 100 + 50.5 is 150.500, credited to 2130. The supplier is named once for the batch, and the
  // next check confirms that both cheques carry the same supplier id.
  EXPECT_EQ(balance("2130") - issued0, -150500);
  EXPECT_EQ(out->body["cheques"][0]["supplier_id"], out->body["cheques"][1]["supplier_id"]);

  // The due schedule: outstanding cheques by due date, each group with its count and amount.
  auto plan = cheque_schedule(sv(), kDemoCompany, "in", "2027-01-31", "2027-02-28");
  ASSERT_TRUE(plan.has_value());
  std::int64_t in_range = 0;
  for (const auto& g : plan->body["groups"]) {
    EXPECT_EQ(g["count"].get<std::size_t>(), g["cheques"].size());
    // Each decimal is converted to whole fils before adding, so the comparison with the total is
    // exact and free of floating-point drift.
    in_range += fils(g["amount"].get<double>());
    for (const auto& c : g["cheques"]) EXPECT_EQ(c["due_date"], g["due_date"]);
  }
  EXPECT_EQ(fils(plan->body["amount"].get<double>()), in_range);
  ASSERT_TRUE(act(made->body["cheques"][0]["id"], "cancel").has_value());  // cancelled: out of the schedule
  auto after = cheque_schedule(sv(), kDemoCompany, "in", "2027-01-31", "2027-02-28");
  // The cancelled cheque was due on the first day of the range, so losing exactly its 333333 also
  // shows that the first day is included.
  EXPECT_EQ(fils(after->body["amount"].get<double>()), in_range - 333333);
  // A range whose end lies before its start is refused instead of giving an empty schedule.
  EXPECT_FALSE(cheque_schedule(sv(), kDemoCompany, "in", "2027-03-01", "2027-02-01").has_value());
}

TEST_F(Treasury, MoreThanIsOpenStaysUnallocatedAndRefusalsStoreNothing) {
  const auto a = invoice(10);  // 11.600
  // The cheque is larger than the invoice. It is accepted whole, but the allocation is cut to the
  // 11.600 that is open, and the other 8.400 stays on the cheque as an advance. A receipt treats
  // the same situation differently and refuses the excess.
  auto c = receive(20, {{{"invoice_id", a["id"]}, {"amount", 20}}});
  ASSERT_TRUE(c.has_value());
  EXPECT_DOUBLE_EQ(c->body["allocations"][0]["amount"].get<double>(), 11.6);
  EXPECT_DOUBLE_EQ(inv(a["id"])["remaining"].get<double>(), 0);

  const auto before = s().db().scalar_int("SELECT COUNT(*) FROM cheques").value();
  // Each body breaks one rule: a zero amount, a payment date in the future, and a number of spaces
  // only. The first value of the pair is the path that the refusal has to mention.
  const std::vector<std::pair<std::string, Json>> bad = {
      {"amount", Json{{"request_id", uuid_v4()}, {"customer_id", kCustomer}, {"payment_date", ledger::today()}, {"amount", 0},
                      {"cheque", {{"cheque_number", "9"}, {"due_date", "2027-01-01"}}}}},
      {"payment_date", Json{{"request_id", uuid_v4()}, {"customer_id", kCustomer}, {"payment_date", "2099-01-01"}, {"amount", 5},
                            {"cheque", {{"cheque_number", "9"}, {"due_date", "2027-01-01"}}}}},
      {"cheque.cheque_number", Json{{"request_id", uuid_v4()}, {"customer_id", kCustomer}, {"payment_date", ledger::today()},
                                    {"amount", 5}, {"cheque", {{"cheque_number", " "}, {"due_date", "2027-01-01"}}}}},
  };
  for (const auto& [field, body] : bad) {
    auto r = receive_cheque(sv(), kDemoCompany, owner(), body);
    ASSERT_FALSE(r.has_value()) << field;
    EXPECT_NE(r.error().fields.dump().find(field), std::string::npos) << r.error().fields.dump();
  }
  EXPECT_EQ(s().db().scalar_int("SELECT COUNT(*) FROM cheques").value(), before);
  // A role without the write permission gets 403.
  auto viewer = cheque_action(sv(), kDemoCompany, TreasuryActor{user(), member("viewer")}, c->body["id"], "deposit",
                              Json{{"request_id", uuid_v4()}, {"date", ledger::today()}});
  ASSERT_FALSE(viewer.has_value());
  EXPECT_EQ(viewer.error().status, 403);
}

TEST_F(Treasury, DueSummaryAndListFiltersCountOutstandingChequesOnly) {
  // Earlier tests may have left cheques due within the week, so the check below is on the
  // difference.
  const auto before = cheque_due_summary(sv(), kDemoCompany, "in", 7)->body;
  // Three days ahead in seconds, turned into a calendar date in Amman time. It lies well inside
  // the window of 7 days, so the cheque counts as due soon.
  const std::string soon = amman_date(now_seconds() + 3 * 86400);
  auto c = receive_cheque(sv(), kDemoCompany, owner(),
                          Json{{"request_id", uuid_v4()}, {"customer_id", kCustomer}, {"payment_date", ledger::today()}, {"amount", 7},
                               {"cheque", {{"cheque_number", "DUE-77"}, {"due_date", soon}}}});
  ASSERT_TRUE(c.has_value());
  auto after = cheque_due_summary(sv(), kDemoCompany, "in", 7)->body;
  EXPECT_EQ(after["soon_count"].get<int>() - before["soon_count"].get<int>(), 1);
  ChequeListQuery q;
  // Only part of the number DUE-77, so the search has to match fragments. The upper end of the
  // range is the cheque's own due date, so finding it also shows that the last day is included.
  q.q = "DUE-7";
  q.due_from = ledger::today();
  q.due_to = soon;
  EXPECT_EQ(list_cheques(sv(), kDemoCompany, q)->body["rows"].size(), 1u);
  ASSERT_TRUE(act(c->body["id"], "cancel").has_value());
  // A cancelled cheque is no longer awaited, so the count goes back to what it was before this
  // test.
  EXPECT_EQ(cheque_due_summary(sv(), kDemoCompany, "in", 7)->body["soon_count"], before["soon_count"]);
}

TEST(TreasuryIban, JordanianLayoutAndCheckDigits) {
  // A null result means the number is valid; otherwise the function returns something that
  // describes the problem. The three lines after it each change one thing in this valid number, so
  // the checksum, the length and the letters of the bank code are tested one at a time.
  EXPECT_EQ(iban_problem("JO94CBJO0010000000000131000302"), nullptr);
  EXPECT_NE(iban_problem("JO95CBJO0010000000000131000302"), nullptr);  // check digits
  EXPECT_NE(iban_problem("JO94CBJO001000000000013100030"), nullptr);   // 29 characters
  EXPECT_NE(iban_problem("JO94CB1O0010000000000131000302"), nullptr);  // a digit in the bank code
}

TEST_F(Treasury, AccountsAreSubAccountsWithDefaultsAndStopOnlyAtZero) {
  const std::string id = uuid_v4();
  // Differs from the accepted request by its IBAN check digits. The same id is then used again and
  // succeeds, which shows that the refused attempt did not take it.
  auto bad = create_treasury_account(sv(), kDemoCompany, owner(),
                                     Json{{"id", id}, {"kind", "bank"}, {"name", "البنك العربي · جاري"}, {"iban", "JO95CBJO0010000000000131000302"}});
  ASSERT_FALSE(bad.has_value());
  auto made = create_treasury_account(sv(), kDemoCompany, owner(),
                                      Json{{"id", id}, {"kind", "bank"}, {"name", "البنك العربي · جاري"}, {"is_default", true},
                                           {"iban", "jo94 cbjo 0010 0000 0000 0131 0003 02"}});
  ASSERT_TRUE(made.has_value()) << made.error().detail_ar << made.error().fields.dump();
  EXPECT_TRUE(made->body["code"].get<std::string>().starts_with("1120-"));
  EXPECT_EQ(made->body["iban"], "JO94CBJO0010000000000131000302");
  EXPECT_EQ(made->body["is_default"], true);
  // Starts as true so that the check also fails if 1120 is missing from the list. Making the new
  // bank account the default must take the mark from the old one.
  bool old_default = true;
  const auto listed = treasury_balances(sv(), kDemoCompany);
  for (const auto& a : listed->body["data"])
    if (a["code"] == "1120") old_default = a["is_default"];
  EXPECT_FALSE(old_default);
  // Puts 3.000 into the new account for the sole purpose of making its balance different from
  // zero, which is what blocks stopping it. The reverse transfer further down brings it back to
  // zero, and the same request is then accepted.
  ASSERT_TRUE(treasury_transfer(sv(), kDemoCompany, owner(),
                                Json{{"id", uuid_v4()}, {"date", ledger::today()}, {"from_account_id", "1110"}, {"to_account_id", id}, {"amount", 3}})
                  .has_value());
  auto stop = update_treasury_account(sv(), kDemoCompany, owner(), id, Json{{"is_active", false}});
  ASSERT_FALSE(stop.has_value());
  EXPECT_NE(stop.error().fields.dump().find("is_active"), std::string::npos);
  ASSERT_TRUE(treasury_transfer(sv(), kDemoCompany, owner(),
                                Json{{"id", uuid_v4()}, {"date", ledger::today()}, {"from_account_id", id}, {"to_account_id", "1110"}, {"amount", 3}})
                  .has_value());
  auto stopped = update_treasury_account(sv(), kDemoCompany, owner(), id, Json{{"is_active", false}});
  ASSERT_TRUE(stopped.has_value()) << stopped.error().detail_ar;
  EXPECT_EQ(stopped->body["is_active"], false);
  // Stopping an account also takes away its default mark, so a stopped account is not left as the
  // default.
  EXPECT_EQ(stopped->body["is_default"], false);
}

TEST_F(Treasury, AHandMadeSubAccountIsAdoptedOnceWithItsBankDetails) {
  ledger::AccountInput in;
  in.code = "1120-77";
  in.name = "حساب أنشئ يدوياً";
  in.account_type = "asset";
  // The new account gets the same parent as 1120 itself, so in this input its code is what ties it
  // to the bank account. Adoption later reports the kind as bank although the request names none.
  in.parent_id = ledger::account_by_code(s().db(), kDemoCompany, "1120")->parent_id;
  auto account = ledger::create_account(s().db(), kDemoCompany, uuid_v4(), in);
  ASSERT_TRUE(account.has_value());
  const std::string id = (*account)["id"];
  // Reads the mark from the treasury list. An account that is not listed gives true, so the first
  // check, which expects false, also proves that a ledger account made by hand appears there
  // before it is adopted.
  const auto registered = [&] {
    const auto all = treasury_balances(sv(), kDemoCompany);
    for (const auto& a : all->body["data"])
      if (a["id"] == id) return a["registered"].get<bool>();
    return true;
  };
  EXPECT_FALSE(registered());  // offered for adoption
  // The first request names the receivables account and the second the right account with a bad
  // IBAN. Neither may register anything, or the successful adoption below would be answered with a
  // conflict.
  const std::vector<std::pair<Json, std::string>> refused = {
      {{{"account_id", "1130"}}, "account_id"},                                  // not a treasury sub-account
      {{{"account_id", id}, {"iban", "JO95CBJO0010000000000131000302"}}, "iban"},  // wrong check digits
  };
  for (const auto& [body, field] : refused) {
    auto r = adopt_treasury_account(sv(), kDemoCompany, owner(), body);
    ASSERT_FALSE(r.has_value()) << field;
    EXPECT_EQ(r.error().fields[0]["path"], field);
  }
  auto made = adopt_treasury_account(sv(), kDemoCompany, owner(),
                                     Json{{"account_id", id}, {"bank_name", "بنك الإسكان"}, {"iban", "jo94 cbjo 0010 0000 0000 0131 0003 02"}});
  ASSERT_TRUE(made.has_value()) << made.error().detail_ar;
  EXPECT_EQ(made->body["kind"], "bank");
  EXPECT_EQ(made->body["iban"], "JO94CBJO0010000000000131000302");
  EXPECT_TRUE(registered());
  // Adopting the same account a second time is a conflict. The line after it sends the same body
  // as an accountant and expects 403 and not 409, so the permission is checked before the state of
  // the account.
  EXPECT_EQ(adopt_treasury_account(sv(), kDemoCompany, owner(), Json{{"account_id", id}}).error().status, 409);
  EXPECT_EQ(adopt_treasury_account(sv(), kDemoCompany, TreasuryActor{user(), member("accountant")}, Json{{"account_id", id}}).error().status, 403);
}

TEST_F(Treasury, TransfersMoveMoneyAndRefuseTheSameAccount) {
  const std::int64_t cash = balance("1110"), bank = balance("1120");
  // A transfer has no separate request id: its own id marks a repeat. The same body is therefore
  // sent twice below, and the balances must move by 12.500 and not by 25.000.
  const Json body{{"id", uuid_v4()}, {"date", ledger::today()}, {"from_account_id", "1110"}, {"to_account_id", "1120"}, {"amount", 12.5}};
  ASSERT_TRUE(treasury_transfer(sv(), kDemoCompany, owner(), body).has_value());
  ASSERT_TRUE(treasury_transfer(sv(), kDemoCompany, owner(), body).has_value());  // replayed, not doubled
  EXPECT_EQ(balance("1110") - cash, -12500);
  EXPECT_EQ(balance("1120") - bank, 12500);
  // Cancelling puts both accounts back where they started. The transfer stays in the list with the
  // status cancelled, so the record of it is kept.
  auto cancelled = cancel_treasury_transfer(sv(), kDemoCompany, owner(), body["id"], Json{{"reason", "سُجّل بالخطأ"}});
  ASSERT_TRUE(cancelled.has_value()) << cancelled.error().detail_ar;
  EXPECT_EQ(balance("1110"), cash);
  EXPECT_EQ(balance("1120"), bank);
  // Stays false unless the loop finds this very transfer, so a transfer missing from the list
  // fails the test too.
  bool listed_cancelled = false;
  const auto listed = list_transfers(sv(), kDemoCompany, 1, 50);
  for (const auto& t : listed->body["rows"])
    if (t["id"] == body["id"]) listed_cancelled = t["status"] == "cancelled" && t["from_account_id"] == "1110";
  EXPECT_TRUE(listed_cancelled);
  auto twice = cancel_treasury_transfer(sv(), kDemoCompany, owner(), body["id"], Json{{"reason", "مرة أخرى"}});
  ASSERT_FALSE(twice.has_value());
  EXPECT_EQ(twice.error().status, 409);
  auto same = treasury_transfer(sv(), kDemoCompany, owner(),
                                Json{{"id", uuid_v4()}, {"date", ledger::today()}, {"from_account_id", "1110"}, {"to_account_id", "1110"}, {"amount", 1}});
  ASSERT_FALSE(same.has_value());
  EXPECT_EQ(same.error().status, 422);
  const Json answer = treasury_balances(sv(), kDemoCompany)->body;
  // The answer gives decimals and the ledger fils, so the answer is converted before comparing.
  // Every account in the list is checked, including ones that earlier tests created.
  for (const auto& a : answer["data"])
    EXPECT_EQ(fils(a["balance"].get<double>()), balance(a["id"])) << a["code"];
}

TEST_F(Treasury, FeesAndBounceChargesPostAsBankChargesAndCancelWithTheTransfer) {
  const std::int64_t cash = balance("1110"), bank = balance("1120"), charges = balance("5500");
  const Json body{{"id", uuid_v4()}, {"date", ledger::today()}, {"from_account_id", "1120"}, {"to_account_id", "1110"},
                  {"amount", 40}, {"fee", 1.25}, {"notes", "سحب"}};
  auto made = treasury_transfer(sv(), kDemoCompany, owner(), body);
  ASSERT_TRUE(made.has_value()) << made.error().detail_ar;
  // The sender pays the amount and the fee, 40 + 1.25 = 41.250, while the receiver gets 40.000 and
  // 5500 takes 1.250 as an expense. The three changes add up to zero, as a balanced entry must.
  EXPECT_EQ(balance("1120") - bank, -41250);
  EXPECT_EQ(balance("1110") - cash, 40000);
  EXPECT_EQ(balance("5500") - charges, 1250);
  bool listed = false;
  const auto transfers = list_transfers(sv(), kDemoCompany, 1, 50);
  for (const auto& t : transfers->body["rows"])
    if (t["id"] == body["id"]) listed = t["amount"] == 40.0 && t["fee"] == 1.25 && t["notes"] == "سحب" && t["from_account_id"] == "1120" && t["to_account_id"] == "1110";
  EXPECT_TRUE(listed);
  // One cancel has to undo all three lines. If the fee stayed behind, the bank would end 1.250
  // short and 5500 that much too high.
  ASSERT_TRUE(cancel_treasury_transfer(sv(), kDemoCompany, owner(), body["id"], Json{{"reason", "سُجّل بالخطأ"}}).has_value());
  EXPECT_EQ(balance("1120"), bank);
  EXPECT_EQ(balance("1110"), cash);
  EXPECT_EQ(balance("5500"), charges);

  // A bounced cheque's charge: an expense from the account it was deposited in, in the bounce's entry.
  const auto a = invoice(10);
  auto c = receive(11.6, {{{"invoice_id", a["id"]}, {"amount", 11.6}}});
  ASSERT_TRUE(c.has_value());
  const std::string id = c->body["id"];
  ASSERT_TRUE(act(id, "deposit", {{"account_id", "1120"}}).has_value());
  // A charge below zero, a charge of half a fils, and a charge taken from 1130, which is not a
  // treasury account. The cheque has to remain deposited after each refusal, or the valid return
  // below would not be accepted.
  for (const Json& bad : {Json{{"bank_charge", -1}}, Json{{"bank_charge", 0.0005}}, Json{{"bank_charge", 2}, {"account_id", "1130"}}})
    EXPECT_EQ(act(id, "return", bad).error().status, 422) << bad.dump();
  ASSERT_TRUE(act(id, "return", {{"bank_charge", 3.5}}).has_value());
  // Only the 3.500 charge has left the bank. The 11.600 of the cheque was never there, since a
  // deposit posts nothing before the cheque clears.
  EXPECT_EQ(balance("1120"), bank - 3500);
  EXPECT_EQ(balance("5500"), charges + 3500);
  EXPECT_EQ(entries_of(id), 2);  // received, bounced with its charge
  EXPECT_EQ(inv(a["id"])["status"], "issued");
}

TEST_F(Treasury, TakingAnAccountBelowZeroWaitsForTheConfirmedResend) {
  // A new cash box and bank account of their own, at zero.
  auto account = [&](const char* kind, const char* name) {
    // The id is made here and returned, so the test can name the account in transfers and read its
    // balance by id.
    const std::string id = uuid_v4();
    EXPECT_TRUE(create_treasury_account(sv(), kDemoCompany, owner(), Json{{"id", id}, {"kind", kind}, {"name", name}}).has_value());
    return id;
  };
  const std::string box = account("cash", "صندوق فارغ"), bank = account("bank", "بنك فارغ");
  const std::int64_t bank0 = balance("1120");
  // The box holds nothing, so sending 10 would leave it at -10.000. The body is kept in a variable
  // because the same transfer is sent three times, with the confirmation added and then removed.
  Json body{{"id", uuid_v4()}, {"date", ledger::today()}, {"from_account_id", box}, {"to_account_id", "1120"}, {"amount", 10}};
  auto refused = treasury_transfer(sv(), kDemoCompany, owner(), body);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().status, 409);
  EXPECT_EQ(refused.error().code, "confirm_negative");
  // The message names the account that would go below zero, so the person asked to confirm knows
  // which one it is.
  EXPECT_NE(refused.error().detail_ar.find("صندوق فارغ"), std::string::npos);
  EXPECT_EQ(balance(box), 0);  // nothing posted
  // The id does not change between the refused and the confirmed send, so asking for confirmation
  // must not store the transfer or use up its id.
  body["confirm_negative"] = true;
  ASSERT_TRUE(treasury_transfer(sv(), kDemoCompany, owner(), body).has_value());
  // Without the flag this would be refused if it were treated as new. As the transfer is already
  // recorded, the repeat is recognised first and answered as before, and the balance stays at
  // -10.000 and does not drop to -20.000.
  body.erase("confirm_negative");
  ASSERT_TRUE(treasury_transfer(sv(), kDemoCompany, owner(), body).has_value());  // a replay of the same transfer
  EXPECT_EQ(balance(box), -10000);
  // Money into the overdrawn box is not asked about, though it stays below zero.
  Json back{{"id", uuid_v4()}, {"date", ledger::today()}, {"from_account_id", "1120"}, {"to_account_id", box}, {"amount", 4}};
  ASSERT_TRUE(treasury_transfer(sv(), kDemoCompany, owner(), back).has_value());
  // A new id makes this a second transfer. The first brought the box from -10.000 to -6.000 and
  // this one adds the missing 6.000, so 1120 is back at its first figure too.
  back["id"] = uuid_v4();
  back["amount"] = 6;
  ASSERT_TRUE(treasury_transfer(sv(), kDemoCompany, owner(), back).has_value());
  EXPECT_EQ(balance(box), 0);
  EXPECT_EQ(balance("1120"), bank0);
  // The fee counts: 0 + 0 − 0.5 is below zero as well.
  Json fee_only{{"id", uuid_v4()}, {"date", ledger::today()}, {"from_account_id", box}, {"to_account_id", bank}, {"amount", 0.001}, {"fee", 0.5}};
  EXPECT_EQ(treasury_transfer(sv(), kDemoCompany, owner(), fee_only).error().code, "confirm_negative");

  // Paying an issued cheque from a bank without the money.
  auto c = issue_cheque(sv(), kDemoCompany, owner(),
                        Json{{"request_id", uuid_v4()}, {"payment_date", ledger::today()},
                             {"source", {{"type", "supplier"}, {"supplier_name", "مورد"}, {"amount", 5}}},
                             {"cheque", {{"cheque_number", "N-1"}, {"due_date", ledger::today()}, {"our_account_id", bank}}}});
  // Issuing needs no confirmation although the bank account is empty, because the money leaves it
  // only when the cheque clears.
  ASSERT_TRUE(c.has_value()) << c.error().detail_ar;
  const std::string id = c->body["id"], request = uuid_v4();
  // The same request id serves the refused and the confirmed attempt. The refusal therefore must
  // not be remembered as the answer to that request, or the confirmed send would only get it back.
  auto asked = act_out(id, "clear", {{"request_id", request}});
  ASSERT_FALSE(asked.has_value());
  EXPECT_EQ(asked.error().code, "confirm_negative");
  EXPECT_EQ(read_cheque(sv(), kDemoCompany, id)->body["status"], "issued");
  // Still only the entry from issuing: the unconfirmed clear changed neither the status nor the
  // books.
  EXPECT_EQ(entries_of(id), 1);
  ASSERT_TRUE(act_out(id, "clear", {{"request_id", request}, {"confirm_negative", true}}).has_value());
  EXPECT_EQ(balance(bank), -5000);
}

TEST_F(Treasury, TillSalesOfAnOpenSessionShowAsNotYetPostedOnTheirAccounts) {
  // The sale is made over HTTP and needs a token, unlike the treasury calls, which reach the
  // services directly with an actor.
  const std::string token = s().token_of("demo@kestrim.local");
  // The row is dereferenced without a check, so the fixture has to provide an open session for the
  // demo user.
  const std::string session = (*s().db().row("SELECT id FROM pos_sessions WHERE company_id = ? AND user_id = ? AND status = 'open'",
                                             {kDemoCompany, user()}))["id"];
  const std::string product = (*s().db().row("SELECT id FROM products WHERE company_id = ? AND code = 'P-002'", {kDemoCompany}))["id"];
  // Looks up the open-session amount of one treasury account. An account that is not in the list
  // gives -1, which stands apart from a real 0. The lookup compares ids, and the built-in accounts
  // are found under their codes.
  auto unposted = [&](const std::string& id) {
    const auto answer = treasury_balances(sv(), kDemoCompany);
    for (const auto& a : answer->body["data"])
      if (a["id"] == id) return fils(a["unposted_open_sessions"].get<double>());
    return std::int64_t{-1};
  };
  // The session may already hold sales from the seed data, so the amounts before the sale are kept
  // and only the increase is checked.
  const std::int64_t cash = unposted("1110"), bank = unposted("1120"), booked = balance("1110");
  // 2 × 1.750: half by card, half in cash.
  const Json sale{{"id", uuid_v4()}, {"session_id", session}, {"method", "mixed"}, {"cash_received", 1.75}, {"card_amount", 1.75},
                  {"cliq_amount", 0}, {"lines", Json::array({Json{{"product_id", product}, {"quantity", 2}}})}};
  const auto r = s().request("POST", testing::company_path(kDemoCompany, "pos/sales"), sale, token);
  ASSERT_EQ(r.status, 201) << r.body.dump();
  // The cash half is shown on the cash account and the card half on the bank account, 1750 fils
  // each, which together make the sale of 3.500.
  EXPECT_EQ(unposted("1110") - cash, 1750);
  EXPECT_EQ(unposted("1120") - bank, 1750);
  EXPECT_EQ(balance("1110"), booked);  // not in the balance until the session posts
  // Changes the status directly in the database, so no closing entry is posted. The amount must
  // still go to 0, since only sessions with the status open count towards it.
  s().db().run("UPDATE pos_sessions SET status = 'closed' WHERE id = ?", {session});
  EXPECT_EQ(unposted("1110"), 0);
}

TEST_F(Treasury, ReceiptPartsSettleTheirInvoiceOnceAndNeverBelowZero) {
  const auto a = invoice(50);  // 58.000
  const std::int64_t cash = balance("1110"), recv = balance("1130");
  // As with transfers, the receipt's own id marks a repeat: sending this object twice books 20.000
  // once.
  const Json part{{"id", uuid_v4()}, {"customer_id", kCustomer}, {"invoice_id", a["id"]}, {"amount", 20},
                  {"payment_date", ledger::today()}, {"method", "cash"}, {"cash_account_id", "1110"}};
  ASSERT_TRUE(record_receipt(sv(), kDemoCompany, owner(), part).has_value());
  ASSERT_TRUE(record_receipt(sv(), kDemoCompany, owner(), part).has_value());  // a retry of the same part
  EXPECT_EQ(balance("1110") - cash, 20000);
  EXPECT_EQ(balance("1130") - recv, -20000);
  EXPECT_EQ(inv(a["id"])["status"], "partially_paid");
  Json more = part;
  more["id"] = uuid_v4();
  // 58.000 less the first part leaves 38.000 open, so this is one fils too many. The receipt is
  // refused as a whole, with nothing booked, and the next attempt uses the same id with the exact
  // rest.
  more["amount"] = 38.001;
  auto over = record_receipt(sv(), kDemoCompany, owner(), more);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(balance("1110") - cash, 20000);
  more["amount"] = 38;
  ASSERT_TRUE(record_receipt(sv(), kDemoCompany, owner(), more).has_value());
  EXPECT_EQ(inv(a["id"])["status"], "paid");
  // Names no invoice, so the 5.000 is an advance on the customer's account. It lowers receivables
  // all the same: 20 + 38 + 5 = 63.000.
  Json advance{{"id", uuid_v4()}, {"customer_id", kCustomer}, {"amount", 5}, {"payment_date", ledger::today()},
               {"method", "bank_transfer"}, {"cash_account_id", "1120"}};
  ASSERT_TRUE(record_receipt(sv(), kDemoCompany, owner(), advance).has_value());
  EXPECT_EQ(balance("1130") - recv, -63000);

  // Cancelling a part reverses its entry and opens its invoice again; a second cancel is refused.
  auto cancelled = cancel_receipt(sv(), kDemoCompany, owner(), more["id"], Json{{"reason", "سُجّل بالخطأ"}});
  ASSERT_TRUE(cancelled.has_value()) << cancelled.error().detail_ar;
  EXPECT_EQ(cancelled->body["status"], "cancelled");
  EXPECT_EQ(inv(a["id"])["status"], "partially_paid");
  EXPECT_EQ(balance("1110") - cash, 20000);
  // Of the 63.000 only the cancelled 38.000 comes back, which leaves the first part and the
  // advance: 20 + 5 = 25.000. The invoice keeps its first part and so returns to partially paid,
  // not to issued.
  EXPECT_EQ(balance("1130") - recv, -25000);
  EXPECT_FALSE(cancel_receipt(sv(), kDemoCompany, owner(), more["id"], Json{{"reason", "مرة أخرى"}}).has_value());
  ReceiptListQuery cancelled_view;
  cancelled_view.cancelled = true;
  // Counts the cancelled receipts of the whole company, so it relies on no earlier test leaving
  // one behind.
  EXPECT_EQ(list_receipts(sv(), kDemoCompany, cancelled_view)->body["rows"].size(), 1u);
  // Search by number (with or without its prefix), reference or customer, and by period.
  const std::string number = cancelled->body["receipt_number"];
  const std::string customer_name = cancelled->body["customer_name"];
  // Each row is a search text, a period and the number of receipts expected. Dropping the first
  // three characters of the receipt number removes its prefix. For the name, substr counts bytes,
  // so 6 has to end on a whole character, as it does after three Arabic letters of two bytes each.
  // An empty text or date sets no limit.
  const std::vector<std::tuple<std::string, std::string, std::string, std::size_t>> searches = {
      {number, "", "", 1}, {number.substr(3), "", "", 1}, {customer_name.substr(0, 6), "", "", 1},
      {"لا أحد", "", "", 0}, {"", ledger::today(), ledger::today(), 1}, {"", "2000-01-01", "2000-12-31", 0},
  };
  for (const auto& [text, from, to, want] : searches) {
    // Copies the view that is already limited to cancelled receipts, so every search starts from
    // the single one cancelled above.
    ReceiptListQuery q = cancelled_view;
    q.q = text;
    q.from = from;
    q.to = to;
    EXPECT_EQ(list_receipts(sv(), kDemoCompany, q)->body["rows"].size(), want) << text << " " << from;
  }
}

TEST_F(Treasury, AnEditedReceiptIsRebookedOnceAndItsInvoicesFollow) {
  const auto a = invoice(50), b = invoice(50);  // 58.000 each
  const std::int64_t cash = balance("1110"), recv = balance("1130"), open = open_balances();
  const std::string id = uuid_v4();
  ASSERT_TRUE(record_receipt(sv(), kDemoCompany, owner(),
                             Json{{"id", id}, {"customer_id", kCustomer}, {"invoice_id", a["id"]}, {"amount", 20},
                                  {"payment_date", ledger::today()}, {"method", "cash"}, {"cash_account_id", "1110"}})
                  .has_value());
  auto entries = [&](bool live_only) {
    // Without the filter this counts every entry the receipt ever made, reversals included. With
    // it only an entry that still stands is counted: one that is posted and is not itself a
    // reversal.
    return s().db().scalar_int(std::string("SELECT COUNT(*) FROM journal_entries WHERE company_id = ? AND source_type = 'receipt' "
                                           "AND source_id = ?") + (live_only ? " AND status = 'posted' AND reversal_of IS NULL" : ""),
                               {kDemoCompany, id}).value();
  };
  auto books_hold = [&](std::int64_t paid) {
    // The debits and credits of the whole company must cancel out, so an edit that reversed or
    // rebooked only half an entry would show here.
    EXPECT_EQ(s().db().scalar_int("SELECT COALESCE(SUM(debit_fils - credit_fils), 0) FROM journal_lines WHERE company_id = ?",
                                  {kDemoCompany}).value(), 0);
    EXPECT_EQ(balance("1110") - cash, paid);
    // Receivables move with the open balances, less the receipt while it is an advance.
    const std::int64_t advance = s().db().scalar_int("SELECT CASE WHEN invoice_id IS NULL THEN amount_fils ELSE 0 END FROM receipts WHERE id = ?",
                                                     {id}).value();
    // A part that pays an invoice lowers the open balances, and receivables go down with them. An
    // advance pays none: at 60.000 the open balances are back at their start, so the expected
    // change is 0 - 60000.
    EXPECT_EQ(balance("1130") - recv, open_balances() - open - advance);
    EXPECT_EQ(entries(true), 1);
  };
  auto edit = [&](Json body) { return update_receipt(sv(), kDemoCompany, owner(), id, body); };

  // Each change of the books: the old entry reversed once, one new entry; what it settles follows.
  const std::vector<std::tuple<Json, std::int64_t, std::string, std::string, std::int64_t>> changes = {
      {{{"amount", 30}}, 30000, "partially_paid", "issued", 3},
      {{{"invoice_id", b["id"]}, {"amount", 58}}, 58000, "issued", "paid", 5},
      {{{"invoice_id", nullptr}, {"amount", 60}}, 60000, "issued", "issued", 7},  // an advance
      {{{"reference_number", "TR-9"}, {"notes", "تصحيح"}}, 60000, "issued", "issued", 7},  // no entry for these
  };
  // The last figure of each row is the number of entries ever made. A change to the books adds
  // two, the reversal and the new entry, so it goes from 1 to 3, 5 and 7, while changing only the
  // reference and notes leaves it at 7. Moving the receipt from the first invoice to the second
  // must also reopen the first and settle the second in the same edit.
  for (const auto& [body, paid, status_a, status_b, total] : changes) {
    auto done = edit(body);
    ASSERT_TRUE(done.has_value()) << body.dump() << " " << done.error().detail_ar;
    books_hold(paid);
    EXPECT_EQ(inv(a["id"])["status"], status_a) << body.dump();
    EXPECT_EQ(inv(b["id"])["status"], status_b) << body.dump();
    EXPECT_EQ(entries(false), total) << body.dump();
  }
  // The value is sent as reference_number and read back under the name reference.
  EXPECT_EQ(read_receipt(sv(), kDemoCompany, id)->body["reference"], "TR-9");

  // More than is open on the invoice is refused and changes nothing.
  auto over = edit({{"invoice_id", a["id"]}, {"amount", 58.001}});
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().fields[0]["path"], "amount");
  books_hold(60000);
  EXPECT_EQ(inv(a["id"])["status"], "issued");

  // A locked old or new date refuses a rebooking, not a change of the notes.
  const auto locked_before = ledger::closed_through(s().db(), kDemoCompany);
  auto lock_through = [&](const std::optional<std::string>& day) {
    // An upsert, because the company may or may not have a settings row yet.
    s().db().run("INSERT INTO fiscal_settings (company_id, closed_through) VALUES (?, ?) "
                 "ON CONFLICT (company_id) DO UPDATE SET closed_through = excluded.closed_through",
                 {kDemoCompany, db_opt(day)});
  };
  // Moves the receipt into the period that is locked on the next line. It has to happen while that
  // period is still open.
  ASSERT_TRUE(edit({{"payment_date", "2026-03-15"}}).has_value());
  lock_through("2026-06-30");
  // The first body leaves the date alone and the second moves it out of the locked period. Both
  // are refused, because each has to reverse an entry that lies inside the period.
  for (const Json& body : {Json{{"amount", 61}}, Json{{"payment_date", ledger::today()}}}) {
    auto locked = edit(body);
    ASSERT_FALSE(locked.has_value()) << body.dump();
    EXPECT_EQ(locked.error().code, "period_locked");
  }
  EXPECT_TRUE(edit({{"notes", "بعد الإقفال"}}).has_value());
  books_hold(60000);
  lock_through(locked_before);
  // With the lock lifted the same move to today is accepted, so the refusals above came from the
  // lock alone.
  ASSERT_TRUE(edit({{"payment_date", ledger::today()}}).has_value());
  // Tries the opposite move, from an open day into the locked period. The lambda runs at once and
  // restores the lock before anything is asserted, so a failing check cannot leave the books
  // closed for the tests that follow.
  auto into_lock = [&] {
    lock_through("2026-06-30");
    auto r = edit({{"payment_date", "2026-03-16"}});
    lock_through(locked_before);
    return r;
  }();
  ASSERT_FALSE(into_lock.has_value());
  EXPECT_EQ(into_lock.error().code, "period_locked");
  books_hold(60000);

  // Who may edit, and which receipts.
  auto viewer = update_receipt(sv(), kDemoCompany, TreasuryActor{user(), member("viewer")}, id, Json{{"amount", 1}});
  ASSERT_FALSE(viewer.has_value());
  EXPECT_EQ(viewer.error().status, 403);
  // Set directly in the database to get a receipt paid by cheque without going through the cheque
  // service. Even a change of the notes is refused for it. The method is put back afterwards so
  // that the cancel below treats it as a cash receipt again.
  s().db().run("UPDATE receipts SET method = 'cheque' WHERE id = ?", {id});
  auto by_cheque = edit({{"notes", "x"}});
  ASSERT_FALSE(by_cheque.has_value());
  EXPECT_EQ(by_cheque.error().code, "receipt_by_cheque");
  s().db().run("UPDATE receipts SET method = 'cash' WHERE id = ?", {id});
  ASSERT_TRUE(cancel_receipt(sv(), kDemoCompany, owner(), id, Json{{"reason", "سُجّل مرتين"}}).has_value());
  auto cancelled = edit({{"amount", 1}});
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_EQ(cancelled.error().code, "receipt_not_active");
  // After several rebookings the receipt has a chain of reversed entries behind it. Reversing one
  // of those again would move cash away from its starting figure.
  EXPECT_EQ(balance("1110"), cash);  // the cancel reversed only the live entry
  // The receipt no longer stands, so the term for advances used in books_hold drops out and
  // receivables follow the open balances alone.
  EXPECT_EQ(balance("1130") - recv, open_balances() - open);
}

TEST_F(Treasury, RandomChequesAndTransfersKeepBalancesEqualToTheLedger) {
  // A fixed seed makes the generator give the same numbers on each run, so a failure at some step
  // can be reproduced.
  std::mt19937 rng(20261231);
  std::vector<std::string> cheques;
  // Advances paid in cash by earlier tests stand apart: the run keeps the relation it starts from.
  auto advances_of = [&] {
    // For every received cheque that still stands, the part not allocated to an invoice. A cheque
    // of 20.000 on an invoice of 11.600 adds 8400. Returned and cancelled cheques are left out,
    // because their amounts are back on the customer.
    return s().db().scalar_int("SELECT COALESCE(SUM(c.amount_fils - (SELECT COALESCE(SUM(a.amount_fils), 0) FROM cheque_allocations a "
                               "WHERE a.cheque_id = c.id)), 0) FROM cheques c WHERE c.company_id = ? AND c.direction = 'in' "
                               "AND c.status IN ('in_hand', 'deposited', 'cleared')",
                               {kDemoCompany}).value();
  };
  // Receivables should equal the open balances less the advances on cheques. Receipts without an
  // invoice from other tests lower receivables as well but are not in that sum, so the difference
  // at the start is kept and must not change during the run.
  const std::int64_t offset = balance("1130") - (open_balances() - advances_of());
  const std::vector<std::string> actions = {"deposit", "clear", "return", "undo-deposit", "represent", "cancel"};
  std::vector<std::string> issued;
  // Payables carry what earlier tests left: the run checks the change since it started.
  auto paid_out = [&] {
    // What the supplier account has been debited for: cheques that are issued or already cleared.
    // A bounce or a cancel takes the cheque out of this sum, just as it puts the debt back in
    // 2110.
    return s().db().scalar_int("SELECT COALESCE(SUM(amount_fils), 0) FROM cheques WHERE company_id = ? AND direction = 'out' "
                               "AND status IN ('issued', 'cleared')", {kDemoCompany}).value();
  };
  const std::int64_t payables_offset = balance("2110") - paid_out();
  // The checks at the end of the body run after every step, so the step number in a failure points
  // to the operation that broke the rule. Those on 2130, 1170 and the pending cheque amounts use
  // no starting difference: they compare with all cheques or allocations of the company, including
  // those from earlier tests.
  for (int step = 0; step < 160; ++step) {
    // One value in six does nothing, and the two that act on an existing cheque also do nothing
    // while their list is empty. The relations must hold after such a step as well.
    const int what = static_cast<int>(rng() % 6);
    if (what == 4) {
      // Gives amounts from 0.500 to 9.499 in steps of one fils, so a cheque is never zero.
      auto c = issue(static_cast<double>(rng() % 9000) / 1000 + 0.5);
      ASSERT_TRUE(c.has_value()) << c.error().detail_ar;
      issued.push_back(c->body["id"]);
    } else if (what == 5 && !issued.empty()) {
      // Action and cheque are picked without regard to the state, so many attempts are refused,
      // such as representing a cleared cheque. A clear that would overdraw the bank may be refused
      // too, since no confirmation is sent. The result is ignored, because the checks below must
      // hold either way.
      static const std::vector<std::string> out_actions = {"clear", "return", "represent", "cancel"};
      (void)act_out(issued[rng() % issued.size()], out_actions[rng() % out_actions.size()]);
    }
    if (what == 0) {
      const auto a = invoice(1 + static_cast<double>(rng() % 5000) / 100);
      // The cheque is from 0.500 to 9.499 and the invoice from 1.160 upwards, tax included, so the
      // run meets part payments as well as cheques larger than their invoice, which leave an
      // advance.
      const double part = static_cast<double>(rng() % 9000) / 1000 + 0.5;
      auto c = receive(part, {{{"invoice_id", a["id"]}, {"amount", part}}});
      ASSERT_TRUE(c.has_value()) << c.error().detail_ar;
      cheques.push_back(c->body["id"]);
    } else if (what == 1 && !cheques.empty()) {
      const std::string id = cheques[rng() % cheques.size()];
      (void)act(id, actions[rng() % actions.size()]);  // refused when not offered: must change nothing
    } else if (what == 2) {
      // Picks the direction between cash and bank, with amounts from 0.01 to 20.00. No
      // confirmation is sent, so a transfer that would take the sender below zero is refused and
      // must leave both balances alone.
      const bool to_bank = rng() % 2 == 0;
      (void)treasury_transfer(sv(), kDemoCompany, owner(),
                              Json{{"id", uuid_v4()}, {"date", ledger::today()}, {"from_account_id", to_bank ? "1110" : "1120"},
                                   {"to_account_id", to_bank ? "1120" : "1110"}, {"amount", static_cast<double>(rng() % 2000) / 100 + 0.01}});
    }
    // Receivables = open invoice balances less the unallocated rest of the cheques that stand (advances).
    ASSERT_EQ(balance("1130") - offset, open_balances() - advances_of()) << "step " << step;
    // Issued cheques payable = the issued cheques not yet paid; the supplier is debited while a cheque stands or is paid.
    ASSERT_EQ(-balance("2130"), s().db().scalar_int("SELECT COALESCE(SUM(amount_fils), 0) FROM cheques WHERE company_id = ? "
                                                    "AND direction = 'out' AND status = 'issued'", {kDemoCompany}).value())
        << "step " << step;
    // Compared as a change since the start, because suppliers' balances from the seed data and
    // earlier tests are not covered by the cheques alone.
    ASSERT_EQ(balance("2110") - payables_offset, paid_out()) << "step " << step;
    // Cheques under collection = the outstanding cheques (in hand or deposited).
    ASSERT_EQ(balance("1170"),
              s().db().scalar_int("SELECT COALESCE(SUM(amount_fils), 0) FROM cheques WHERE company_id = ? AND direction = 'in' "
                                  "AND status IN ('in_hand', 'deposited')",
                                  {kDemoCompany}).value())
        << "step " << step;
    // Paid by cheque = allocations of the outstanding cheques.
    ASSERT_EQ(s().db().scalar_int("SELECT COALESCE(SUM(pending_cheque_fils), 0) FROM invoices WHERE company_id = ?", {kDemoCompany}).value(),
              s().db().scalar_int("SELECT COALESCE(SUM(a.amount_fils), 0) FROM cheque_allocations a JOIN cheques c ON c.id = a.cheque_id "
                                  "WHERE c.company_id = ? AND c.status IN ('in_hand', 'deposited')",
                                  {kDemoCompany}).value())
        << "step " << step;
  }
  const auto end = treasury_balances(sv(), kDemoCompany);
  // The list the user sees and the ledger have to agree for every treasury account after the whole
  // run, including the accounts that only earlier tests used.
  for (const auto& a : end->body["data"]) EXPECT_EQ(fils(a["balance"].get<double>()), balance(a["id"]));
}

}  // namespace
}  // namespace kestrim::server
