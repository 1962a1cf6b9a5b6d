// Inventory: counts posted by their difference against the book quantity the
// counter saw (retries and sales in between included), the journal entry of a
// count, transfers moving stock once, warehouse quantities, internal barcodes.

#include <gtest/gtest.h>

#include "core/crypto.h"
#include "inventory/inventory.h"
#include "sales/invoices.h"
#include "test_support.h"

namespace kestrim::server {
namespace {

using testing::kDemoCompany;
using testing::TestServer;

// Each test gets a new server, calls the inventory services directly as the demo owner and reads
// the result back by SQL or warehouse_quantity. The expected figures rest on the seeded stock: 40
// of P-006 and 3 of P-007.
class Inventory : public ::testing::Test {
 protected:
  // gtest builds a new fixture object for each test, so checks such as COUNT(*) over a whole table
  // start from a database no earlier test has written to.
  void SetUp() override { server_ = std::make_unique<TestServer>(); }
  Services& sv() { return server_->services(); }
  Db& db() { return server_->db(); }

  InventoryActor owner() {
    auto id = db().row("SELECT id FROM users WHERE email = 'demo@kestrim.local'");
    return InventoryActor{(*id)["id"], Membership{kDemoCompany, "owner", std::nullopt}};
  }
  std::string product(const std::string& code) {
    return (*db().row("SELECT id FROM products WHERE company_id = ? AND code = ?", {kDemoCompany, code}))["id"];
  }
  // The product's total over its warehouses, not the quantity of one place; a transfer leaves it
  // unchanged. level() gives the quantity of a single warehouse.
  double stock(const std::string& code) {
    return (*db().row("SELECT stock_qty FROM products WHERE id = ?", {product(code)}))["stock_qty"];
  }
  // The id comes from the caller so that a test can post the same count twice. An empty warehouse
  // leaves the key out of the body instead of sending an empty string.
  Result count(const std::string& id, Json lines, const std::string& warehouse = "") {
    Json b{{"id", id}, {"lines", std::move(lines)}};
    if (!warehouse.empty()) b["warehouse_id"] = warehouse;
    return post_stock_count(sv(), kDemoCompany, owner(), b);
  }
  // Without a book quantity the key is absent, and the difference is then taken against the stock
  // at the time of posting.
  Json line(const std::string& code, double counted, std::optional<double> book = std::nullopt) {
    Json l{{"product_id", product(code)}, {"counted", counted}};
    if (book) l["book_qty"] = *book;
    return l;
  }
  void set_cost(const std::string& code, double cost) {
    // A fatal assertion leaves only this helper; the test that called it is marked as failed but
    // runs on.
    ASSERT_TRUE(update_product(sv(), kDemoCompany, owner(), product(code), Json{{"cost_price", cost}}));
  }
  // Debit minus credit of an account over the count entries.
  std::int64_t net(const char* code) {
    // COALESCE turns the NULL sum of no matching lines into 0. A credit balance comes out
    // negative, so goods leaving an inventory account read as a minus.
    return db().scalar_int("SELECT COALESCE(SUM(l.debit_fils - l.credit_fils), 0) FROM journal_lines l JOIN journal_entries e "
                           "ON e.id = l.entry_id WHERE e.company_id = ? AND e.source_type = 'inventory_adjustment' "
                           "AND l.account_id IN (SELECT id FROM accounts WHERE company_id = ? AND code = ?)",
                           {kDemoCompany, kDemoCompany, std::string(code)})
        .value();
  }
  std::string warehouse(const std::string& name) {
    auto r = create_warehouse(sv(), kDemoCompany, owner(), Json{{"id", uuid_v4()}, {"name", name}});
    // ASSERT_TRUE works only in functions returning void, so a refusal is recorded here and an
    // empty id goes back to the caller.
    EXPECT_TRUE(r.has_value());
    return r ? r->body["id"].get<std::string>() : "";
  }
  double level(const std::string& warehouse_id, const std::string& code) {
    return warehouse_quantity(sv(), kDemoCompany, warehouse_id, product(code));
  }

  std::unique_ptr<TestServer> server_;
};

TEST(InventoryEan, CheckDigits) {
  // Weights 3 and 1 alternate from the rightmost digit, which lets one rule serve both the 7-digit
  // and the 12-digit inputs. For 9638507: 21 + 0 + 15 + 8 + 9 + 6 + 27 = 86, and 4 more reach 90.
  constexpr std::pair<const char*, int> cases[] = {{"400638133393", 1}, {"9638507", 4}, {"200000000001", 5}, {"629100000003", 7}};
  for (const auto& [digits, check] : cases) {
    SCOPED_TRACE(digits);
    EXPECT_EQ(ean_check_digit(digits), check);
  }
}

TEST_F(Inventory, CountPostsTheDifferenceToStockAndTheBooks) {
  // The cost has to be in place before the count, because the journal entry values the missing
  // units at it.
  set_cost("P-006", 1.2);
  // P-006 differs by 37.5 - 40 = -2.5 and P-007 by 3 - 3 = 0, so just one of the two lines counts
  // as adjusted.
  auto r = count(uuid_v4(), Json::array({line("P-006", 37.5, 40.0), line("P-007", 3, 3.0)}));
  ASSERT_TRUE(r.has_value()) << r.error().detail_ar;
  EXPECT_EQ(r->body["adjusted_lines"], 1);
  EXPECT_DOUBLE_EQ(stock("P-006"), 37.5);
  EXPECT_DOUBLE_EQ(stock("P-007"), 3);
  // 2.5 short at 1.200: 3.000 to stock differences, out of inventory.
  EXPECT_EQ(net("5200"), 3000);
  EXPECT_EQ(net("1140"), -3000);
  // The matching line is stored too, hence two rows. Ascending order puts the -2.5 of P-006 ahead
  // of the 0 of P-007.
  auto lines = db().rows("SELECT book_qty, counted, difference FROM stock_count_lines ORDER BY difference");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_DOUBLE_EQ(lines[0]["difference"].get<double>(), -2.5);
  EXPECT_DOUBLE_EQ(lines[0]["book_qty"].get<double>(), 40);
}

TEST_F(Inventory, ACountRetriedAfterMoreSalesChangesNothing) {
  const std::string id = uuid_v4();
  const Json lines = Json::array({line("P-006", 38, 40.0)});
  ASSERT_TRUE(count(id, lines));
  EXPECT_DOUBLE_EQ(stock("P-006"), 38);
  db().run("UPDATE products SET stock_qty = stock_qty - 5 WHERE id = ?", {product("P-006")});  // a sale since
  // Applying the difference of -2 a second time would leave 31, and setting the stock to the
  // counted figure would bring back 38. The retry must leave 33, while still answering with the
  // one adjusted line of the first post.
  auto again = count(id, lines);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->body["adjusted_lines"], 1);
  EXPECT_DOUBLE_EQ(stock("P-006"), 33);
  EXPECT_EQ(db().scalar_int("SELECT COUNT(*) FROM stock_counts").value(), 1);
  // The same id with other lines is refused and writes nothing.
  EXPECT_FALSE(count(id, Json::array({line("P-006", 1, 40.0)})).has_value());
  EXPECT_DOUBLE_EQ(stock("P-006"), 33);
}

TEST_F(Inventory, ALateCountKeepsTheSalesMadeSinceTheCount) {
  // Counted 38 of the 40 the sheet showed; 5 sold before the count was posted.
  db().run("UPDATE products SET stock_qty = stock_qty - 5 WHERE id = ?", {product("P-006")});
  // Stock is 40 - 5 = 35 when the count arrives. The counter found 38 - 40 = -2 against the sheet,
  // so the result is 33; writing 38 would undo the sale.
  ASSERT_TRUE(count(uuid_v4(), Json::array({line("P-006", 38, 40.0)})));
  EXPECT_DOUBLE_EQ(stock("P-006"), 33);
  // Without the book quantity the count compares with stock as it is now.
  ASSERT_TRUE(count(uuid_v4(), Json::array({line("P-006", 30)})));
  // Here the difference is 30 - 33 = -3, which lands exactly on the counted figure.
  EXPECT_DOUBLE_EQ(stock("P-006"), 30);
}

TEST_F(Inventory, AMatchingCountAdjustsNothingAndPostsNoEntry) {
  auto r = count(uuid_v4(), Json::array({line("P-007", 3, 3.0)}));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->body["adjusted_lines"], 0);
  // A count with no difference still succeeds, so a caller has to expect a null entry id in a good
  // answer.
  EXPECT_TRUE(r->body["entry_id"].is_null());
  EXPECT_EQ(db().scalar_int("SELECT COUNT(*) FROM journal_entries WHERE source_type = 'inventory_adjustment'").value(), 0);
}

TEST_F(Inventory, CountRefusals) {
  struct Case {
    const char* what;
    Json lines;
  } cases[] = {
      {"untracked product", Json::array({line("P-001", 1)})},
      {"negative count", Json::array({line("P-006", -1)})},
      {"same product twice", Json::array({line("P-006", 1), line("P-006", 2)})},
      {"no lines", Json::array()},
  };
  // The cases share one server, so the checks after the loop prove that none of the refusals left
  // a count behind or touched the stock. A new id per case keeps one from being taken for a retry
  // of another.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(count(uuid_v4(), c.lines).has_value());
  }
  EXPECT_DOUBLE_EQ(stock("P-006"), 40);
  EXPECT_EQ(db().scalar_int("SELECT COUNT(*) FROM stock_counts").value(), 0);
}

TEST_F(Inventory, TransferMovesStockOnceBetweenWarehouses) {
  // All 40 units of P-006 start in the default warehouse, so it can serve as the source without
  // any preparation.
  const std::string main = default_warehouse(sv(), kDemoCompany);
  const std::string shop = warehouse("معرض الشميساني");
  const std::string id = uuid_v4();
  const Json body{{"id", id}, {"from_warehouse_id", main}, {"to_warehouse_id", shop},
                  {"lines", Json::array({Json{{"product_id", product("P-006")}, {"quantity", 10}}})}};
  ASSERT_TRUE(post_stock_transfer(sv(), kDemoCompany, owner(), body));
  // The body carries the same id, so the second post is accepted but not applied. Had it been, the
  // levels would read 20 and 20 instead of 30 and 10.
  ASSERT_TRUE(post_stock_transfer(sv(), kDemoCompany, owner(), body));  // a retry
  EXPECT_DOUBLE_EQ(level(main, "P-006"), 30);
  EXPECT_DOUBLE_EQ(level(shop, "P-006"), 10);
  EXPECT_DOUBLE_EQ(stock("P-006"), 40);  // a transfer changes no value and no total
  // The editor's stock read names the warehouse and gets its own quantity.
  auto shown = stock_levels(sv(), kDemoCompany, shop);
  ASSERT_TRUE(shown.has_value());
  // -1 cannot be mistaken for a real quantity, so a missing row fails differently from a row that
  // shows 0.
  double in_shop = -1;
  for (const Json& l : shown->body["rows"])
    if (l["product_id"] == product("P-006")) in_shop = l["quantity"].get<double>();
  EXPECT_DOUBLE_EQ(in_shop, 10);
  // One line moved once leaves two movement rows; a retry that was applied would leave four.
  EXPECT_EQ(db().scalar_int("SELECT COUNT(*) FROM stock_movements WHERE kind = 'transfer'").value(), 2);

  // A sale that names no warehouse draws on the default one.
  db().run("UPDATE products SET stock_qty = stock_qty - 4 WHERE id = ?", {product("P-006")});
  // Only the product total was written, yet the default warehouse shows the sale: 36 in all less
  // the 10 in the shop is 26.
  EXPECT_DOUBLE_EQ(level(main, "P-006"), 26);
  EXPECT_DOUBLE_EQ(level(shop, "P-006"), 10);

  // Counting the shop moves only the shop and the total.
  ASSERT_TRUE(count(uuid_v4(), Json::array({line("P-006", 8, 10.0)}), shop));
  // The difference of 8 - 10 = -2 is taken from the shop and from the total, 36 - 2 = 34, while
  // the default warehouse keeps its 26.
  EXPECT_DOUBLE_EQ(level(shop, "P-006"), 8);
  EXPECT_DOUBLE_EQ(level(main, "P-006"), 26);
  EXPECT_DOUBLE_EQ(stock("P-006"), 34);
}

TEST_F(Inventory, TransferRefusals) {
  const std::string main = default_warehouse(sv(), kDemoCompany);
  const std::string shop = warehouse("فرع");
  // A new id on each call, so no attempt can be answered as the repeat of an earlier one.
  auto transfer = [&](const std::string& from, const std::string& to, double qty) {
    return post_stock_transfer(sv(), kDemoCompany, owner(),
                               Json{{"id", uuid_v4()}, {"from_warehouse_id", from}, {"to_warehouse_id", to},
                                    {"lines", Json::array({Json{{"product_id", product("P-007")}, {"quantity", qty}}})}});
  };
  struct Case {
    const char* what;
    std::string from, to;
    double qty;
    const char* code;
  } cases[] = {
      {"more than the source holds", main, shop, 4, "insufficient_stock"},
      {"the same warehouse", main, main, 1, "validation_failed"},
      {"a quantity of 0", main, shop, 0, "validation_failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = transfer(c.from, c.to, c.qty);
    ASSERT_FALSE(r.has_value());
    // The code is compared only where it is something other than validation_failed; for the other
    // two cases the refusal itself is what is checked.
    if (std::string(c.code) != "validation_failed") EXPECT_EQ(r.error().code, c.code);
  }
  // A warehouse that never held the product reads as 0, not as an error.
  EXPECT_DOUBLE_EQ(level(shop, "P-007"), 0);
  EXPECT_EQ(db().scalar_int("SELECT COUNT(*) FROM stock_transfers").value(), 0);
}

TEST_F(Inventory, InternalBarcodesAreValidEan13AndStable) {
  const std::string id = product("P-010");
  auto r = make_product_barcode(sv(), kDemoCompany, owner(), id);
  ASSERT_TRUE(r.has_value());
  const std::string code = r->body["barcode"];
  // The length must hold before code[12] is read below, which is why this one is an ASSERT.
  ASSERT_EQ(code.size(), 13u);
  EXPECT_EQ(code.substr(0, 2), "20");
  // The 13th character is the check digit computed from the first twelve; subtracting '0' turns
  // the character into its number.
  EXPECT_EQ(code[12] - '0', ean_check_digit(code.substr(0, 12)));
  // A second request returns the barcode already given, so labels printed earlier stay valid.
  EXPECT_EQ(make_product_barcode(sv(), kDemoCompany, owner(), id)->body["barcode"], code);
}

TEST_F(Inventory, ProductWithABarcodeIsCreatedOnceAndListedWithItsStock) {
  const std::string id = uuid_v4();
  // The barcode is 400638133393 from the check digit table followed by its check digit 1.
  const Json body{{"id", id}, {"name", "Green tea"}, {"name_ar", "شاي أخضر"}, {"barcode", "4006381333931"}, {"price", 2.5},
                  {"tax_rate", 16}, {"cost_price", 1.75}, {"track_stock", true}, {"stock_qty", 12}, {"unit", "علبة"}};
  auto r = create_product(sv(), kDemoCompany, owner(), body);
  ASSERT_TRUE(r.has_value()) << r.error().detail_ar;
  EXPECT_EQ(r->status, 201);
  // The same id and body count as a retry, which succeeds without a second row. The same barcode
  // under a new id, further down, is a conflict.
  ASSERT_TRUE(create_product(sv(), kDemoCompany, owner(), body));
  EXPECT_EQ(db().scalar_int("SELECT COUNT(*) FROM products WHERE barcode = '4006381333931'").value(), 1);
  auto taken = create_product(sv(), kDemoCompany, owner(), Json{{"id", uuid_v4()}, {"name", "x"}, {"price", 1}, {"barcode", "4006381333931"}});
  ASSERT_FALSE(taken.has_value());
  EXPECT_EQ(taken.error().code, "barcode_taken");
  auto read = read_product(sv(), kDemoCompany, id);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->body["cost_price"], 1.75);
  EXPECT_EQ(read->body["unit"], "علبة");
  // A partial update keeps what it does not name.
  ASSERT_TRUE(update_product(sv(), kDemoCompany, owner(), id, Json{{"price", 2.75}}));
  EXPECT_EQ(read_product(sv(), kDemoCompany, id)->body["cost_price"], 1.75);
  auto levels = warehouse_stock_levels(sv(), kDemoCompany, std::nullopt);
  bool found = false;
  // found stays false both when the product is not listed and when it is listed with a quantity
  // other than 12.
  for (const Json& l : levels->body["data"])
    if (l["product_id"] == id) found = l["quantity"] == 12.0;
  EXPECT_TRUE(found);
}

// Invoices of a company that uses warehouses in sales move their goods.
class InvoiceStock : public Inventory {
 protected:
  static constexpr const char* kCustomer = "5d0c0a1e-4b1d-4c3a-9a10-0000000000c1";
  // The base SetUp comes first because it creates the server that the other steps use. Each test
  // then starts with 30 of P-006 in main_, 10 in shop_ and 40 in total.
  void SetUp() override {
    Inventory::SetUp();
    use_warehouses(true);
    main_ = default_warehouse(sv(), kDemoCompany);
    shop_ = warehouse("معرض");
    ASSERT_TRUE(post_stock_transfer(sv(), kDemoCompany, owner(),
                                    Json{{"id", uuid_v4()}, {"from_warehouse_id", main_}, {"to_warehouse_id", shop_},
                                         {"lines", Json::array({Json{{"product_id", product("P-006")}, {"quantity", 10}}})}}));
  }
  // The upsert replaces the whole 'tax' value, so after a call the setting holds this single key
  // and nothing else.
  void use_warehouses(bool on) {
    db().run("INSERT INTO company_settings (company_id, key, value) VALUES (?, 'tax', ?) "
             "ON CONFLICT (company_id, key) DO UPDATE SET value = excluded.value",
             {std::string(kDemoCompany), Json{{"use_warehouse_in_sales", on}}.dump()});
  }
  SalesActor seller() { return SalesActor{owner().user_id, owner().member}; }
  Json sale_line(const std::string& code, double qty) {
    return Json{{"product_id", product(code)}, {"description", code}, {"quantity", qty}, {"unit_price", 7}, {"tax_rate", 4}};
  }
  // Always a draft on credit under a new id. A missing warehouse is sent as an explicit null, not
  // left out.
  Json body(Json lines, const std::optional<std::string>& warehouse) {
    return Json{{"id", uuid_v4()}, {"type", "standard"}, {"payment_type", "credit"}, {"customer_id", kCustomer},
                {"issue_date", "2026-03-10"}, {"due_date", "2099-01-01"}, {"is_draft", true},
                {"warehouse_id", warehouse ? Json(*warehouse) : Json(nullptr)}, {"lines", std::move(lines)}};
  }
  // A credit sale issued; its id.
  std::string sell(Json lines, const std::optional<std::string>& warehouse) {
    // The invoice is stored as a draft first and issued in a second call, so the levels a test
    // reads afterwards are those of an issued document.
    auto made = create_invoice(sv(), kDemoCompany, seller(), body(std::move(lines), warehouse));
    EXPECT_TRUE(made.has_value()) << (made ? "" : made.error().detail_ar);
    const std::string id = made->body["id"];
    EXPECT_TRUE(issue_invoice(sv(), kDemoCompany, seller(), id, Json{{"request_id", uuid_v4()}}).has_value());
    return id;
  }
  Result credit(const std::string& original, double qty, bool restock) {
    // The credit note must name the stored id of the line it returns. It takes the first line of
    // the original, so a test that uses this has to put its goods line first; the price and tax
    // rate repeat those of sale_line.
    auto rec = read_invoice(sv(), kDemoCompany, seller(), original, InvoiceIncludes{});
    return create_credit_note(sv(), kDemoCompany, seller(), original,
                              Json{{"id", uuid_v4()}, {"is_draft", false}, {"issue_date", "2026-03-12"}, {"restock_items", restock},
                                   {"lines", Json::array({Json{{"original_item_id", rec->body["lines"][0]["id"]},
                                                               {"description", "مرتجع"}, {"quantity", qty},
                                                               {"unit_price", 7}, {"tax_rate", 4}}})}});
  }
  Result cancel(const std::string& id) {
    return cancel_invoice(sv(), kDemoCompany, seller(), id, Json{{"reason", "خطأ"}});
  }

  std::string main_, shop_;
};

TEST_F(InvoiceStock, IssueTakesGoodsFromTheNamedWarehouseAndACreditNoteReturnsThemThere) {
  // Goods from the shop; a service and a manual line move nothing.
  Json manual{{"description", "توصيل"}, {"quantity", 1}, {"unit_price", 2}, {"tax_rate", 4}};
  // The goods come first because credit() refers to the first line. Only these 4 units leave the
  // shop, 10 - 4 = 6.
  const std::string inv = sell(Json::array({sale_line("P-006", 4), sale_line("P-001", 2), manual}), shop_);
  EXPECT_DOUBLE_EQ(level(shop_, "P-006"), 6);
  EXPECT_DOUBLE_EQ(level(main_, "P-006"), 30);
  EXPECT_DOUBLE_EQ(stock("P-006"), 36);
  EXPECT_DOUBLE_EQ(stock("P-001"), 0);

  auto room = credit_note_room(sv(), kDemoCompany, inv)->body;
  EXPECT_TRUE(room["original_stock_applies"].get<bool>());
  EXPECT_EQ(room["original_warehouse_id"], shop_);

  // The restocked unit goes to the warehouse the invoice drew on, 6 + 1 = 7, without the credit
  // note naming it.
  ASSERT_TRUE(credit(inv, 1, true).has_value());   // returned to the shop
  EXPECT_DOUBLE_EQ(level(shop_, "P-006"), 7);
  ASSERT_TRUE(credit(inv, 1, false).has_value());  // a price correction moves nothing
  EXPECT_DOUBLE_EQ(level(shop_, "P-006"), 7);
  EXPECT_DOUBLE_EQ(stock("P-006"), 37);

  // A sale naming no warehouse draws on the default one.
  sell(Json::array({sale_line("P-006", 5)}), std::nullopt);
  EXPECT_DOUBLE_EQ(level(main_, "P-006"), 25);
  EXPECT_DOUBLE_EQ(level(shop_, "P-006"), 7);
}

TEST_F(InvoiceStock, EditAndCancelReturnExactlyWhatTheDocumentMoved) {
  const std::string inv = sell(Json::array({sale_line("P-006", 4)}), shop_);
  // The issued invoice changed to 2 units from the main warehouse: the shop gets its 4 back.
  Json change = body(Json::array({sale_line("P-006", 2)}), main_);
  for (const char* k : {"id", "type", "is_draft"}) change.erase(k);
  auto edited = update_invoice(sv(), kDemoCompany, seller(), inv, change);
  ASSERT_TRUE(edited.has_value()) << edited.error().detail_ar;
  // The edit first undoes the old movement, 6 + 4 = 10 in the shop, and then takes the new
  // quantity from the other warehouse, 30 - 2 = 28.
  EXPECT_DOUBLE_EQ(level(shop_, "P-006"), 10);
  EXPECT_DOUBLE_EQ(level(main_, "P-006"), 28);

  ASSERT_TRUE(cancel(inv).has_value());
  ASSERT_TRUE(cancel(inv).has_value());  // a repeated cancel moves nothing again
  // The cancel returns the 2 units of the edited version to main_, not the 4 of the first version
  // to the shop.
  EXPECT_DOUBLE_EQ(level(shop_, "P-006"), 10);
  EXPECT_DOUBLE_EQ(level(main_, "P-006"), 30);
  EXPECT_DOUBLE_EQ(stock("P-006"), 40);

  // A cancelled restocking credit note takes its returned goods out again.
  const std::string other = sell(Json::array({sale_line("P-006", 3)}), shop_);
  auto note = credit(other, 2, true);
  ASSERT_TRUE(note.has_value());
  EXPECT_DOUBLE_EQ(level(shop_, "P-006"), 9);
  ASSERT_TRUE(cancel(note->body["id"]).has_value());
  // 10 - 3 sold + 2 returned = 9, and cancelling the note leads back to 7. The invoice itself
  // still stands, so its 3 units stay out.
  EXPECT_DOUBLE_EQ(level(shop_, "P-006"), 7);
}

TEST_F(InvoiceStock, WithoutWarehousesInSalesNothingMovesAndNothingIsRestocked) {
  // The setting goes off after the fixture's transfer, so the goods are already spread over two
  // warehouses and only the sales stop moving them.
  use_warehouses(false);
  const std::string inv = sell(Json::array({sale_line("P-006", 4)}), std::nullopt);
  EXPECT_DOUBLE_EQ(stock("P-006"), 40);
  EXPECT_FALSE(credit_note_room(sv(), kDemoCompany, inv)->body["original_stock_applies"].get<bool>());
  // The note asks for restocking, but its invoice took nothing out; adding the unit would give 41.
  ASSERT_TRUE(credit(inv, 1, true).has_value());
  EXPECT_DOUBLE_EQ(stock("P-006"), 40);
}

TEST_F(InvoiceStock, AWarehouseNotOfTheCompanyIsRefusedAndNothingStored) {
  // Compared with the number before the call, not with 0, so the test does not depend on how many
  // invoices are seeded.
  const auto before = db().scalar_int("SELECT COUNT(*) FROM invoices").value();
  auto r = create_invoice(sv(), kDemoCompany, seller(), body(Json::array({sale_line("P-006", 1)}), uuid_v4()));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().status, 422);
  // The error points at the field, so a form can mark the warehouse and not just show a general
  // refusal.
  EXPECT_EQ(r.error().fields[0]["path"], "warehouse_id");
  EXPECT_EQ(db().scalar_int("SELECT COUNT(*) FROM invoices").value(), before);
}

}  // namespace
}  // namespace kestrim::server
