// Companies: creation (sign-up and extra companies), invitations, the switch
// state between the older system and this one, and the company profile.

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "http/body.h"
#include "core/clock.h"
#include "companies/company_store.h"
#include "companies/invitations.h"
#include "auth/limits.h"
#include "core/crypto.h"
#include "http/http_app.h"
#include "http/routes.h"

namespace kestrim::server {

namespace {

// The size test must come first: std::equal with three iterators reads as many characters from b
// as a holds, and would run past the end of a shorter b.
bool equal_ignoring_case(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

// One answer serves an unknown proof, an expired one and one spent by somebody else, so the caller
// can't tell these cases apart.
Problem proof_invalid() {
  return make_problem(422, "signup_proof_invalid", "Phone proof is invalid or expired",
                      "انتهت صلاحية توثيق الهاتف. وثّق رقمك من جديد.");
}

// Starts from an empty invalid-body problem and adds the one field, so a name refused after the
// reader has finished still arrives in the same shape as the other field errors.
Problem bad_name() {
  Problem p = invalid_body(Json::array());
  p.field("company_name", "يرجى إدخال اسم الشركة أو النشاط (2 إلى 120 حرفاً)");
  return p;
}

// What take_proof hands to its callers. When earlier is set, the caller returns that answer at
// once and writes nothing; otherwise it does its work and ends with spend_proof.
struct Proof {
  std::string hash;
  std::string phone;
  std::optional<Json> earlier;  // the answer of a request that already used it
};

// Inside a transaction: a proof that is still valid, or one this user already
// spent on a request whose answer is returned again.
std::expected<Proof, Problem> take_proof(Services& s, const std::string& proof, const std::string& user_id) {
  // phone_proofs is keyed by the SHA-256 hex digest, so the presented text is hashed before the
  // lookup and the digest is carried along for spend_proof.
  const std::string hash = sha256_hex(proof);
  auto row = s.db->row("SELECT phone, expires_at, used_by, result FROM phone_proofs WHERE proof_hash = ?", {hash});
  if (!row) return std::unexpected(proof_invalid());
  // Use is tested before expiry, so a client that retries after the proof has run out still gets
  // the answer of its first request.
  if ((*row)["used_by"].is_string()) {
    // A spent proof is good only for the user who spent it, and only when an answer was stored
    // with it.
    if ((*row)["used_by"] != user_id || !(*row)["result"].is_string()) return std::unexpected(proof_invalid());
    return Proof{hash, (*row)["phone"], Json::parse((*row)["result"].get<std::string>())};
  }
  // The bound itself counts as expired: with expires_at 1000 the proof works at 999 and is refused
  // at 1000.
  if ((*row)["expires_at"].get<std::int64_t>() <= now_seconds()) return std::unexpected(proof_invalid());
  return Proof{hash, (*row)["phone"], std::nullopt};
}

// Call it in the same transaction as take_proof and the work it pays for. The UPDATE has no
// condition on used_by, so it relies on take_proof having found the proof unspent. The dumped
// result is the text take_proof parses for a repeat.
void spend_proof(Services& s, const Proof& p, const std::string& user_id, const Json& result) {
  s.db->run("UPDATE phone_proofs SET used_by = ?, used_at = ?, result = ? WHERE proof_hash = ?",
            {user_id, now_seconds(), result.dump(), p.hash});
}

// Overwrites both values, whatever was there before. Callers pass the phone held by the proof, not
// one from the request body, so the stored number is the one the proof was issued for.
void set_profile(Services& s, const std::string& user_id, const std::string& full_name, const std::string& phone) {
  s.db->run("UPDATE users SET full_name = ?, phone = ?, updated_at = ? WHERE id = ?",
            {full_name, phone, iso_now(), user_id});
}

// The join goes through memberships, so the answer is JSON null unless this user has a membership
// row in the company. create_company therefore calls it only after insert_company.
Json company_of(Services& s, const std::string& company_id, const std::string& user_id) {
  auto row = s.db->row("SELECT c.id, c.name, c.name_ar, c.name_en, c.modules, c.logo_url, c.city, c.v2_enabled, "
                       "c.v2_can_switch, c.v2_enabled_via, m.role, m.permissions FROM memberships m "
                       "JOIN companies c ON c.id = m.company_id WHERE m.company_id = ? AND m.user_id = ?",
                       {company_id, user_id});
  return row ? company_entry(*row) : Json(nullptr);
}

Result create_company(Ctx& c) {
  BodyReader r(c.body);
  auto id = r.text("id", true, 36);
  // This limit applies to the raw text. The 2 to 120 character rule is checked further down, on
  // the text with its white space collapsed.
  auto name_ar = r.text("name_ar", true, 600);
  auto name_en = r.text("name_en", false, 600);
  auto city = r.text("city", false, 100);
  if (id && !is_uuid(*id)) r.error("id", kInvalidAr);
  if (auto bad = r.finish()) return fail(*bad);
  // From here on required fields are dereferenced without a test, which relies on finish() having
  // ended the request when one was missing or wrong. Keep new uses of them below that check.
  const std::string name = collapse_spaces(*name_ar);
  if (!valid_company_name(name)) return fail(bad_name());
  // The client's own id is the request key, kept apart for each user by the prefix, and the body
  // is handed over with it.
  return idempotent(c.s, "companies:" + c.me().user_id, *id, c.body, [&]() -> Result {
    // The lookup is not limited to this user's companies: an id taken by anyone's company is
    // refused before the insert.
    if (c.s.db->row("SELECT 1 FROM companies WHERE id = ?", {*id}))
      return fail(id_in_use());
    insert_company(c.s, NewCompany{*id, name, collapse_spaces(name_en.value_or("")), city.value_or("")}, c.me().user_id);
    return created(company_of(c.s, *id, c.me().user_id));
  });
}

Result signup_company(Ctx& c) {
  BodyReader r(c.body);
  auto proof = r.text("proof", true, 200);
  auto full_name = r.text("full_name", true, 200);
  auto company_name = r.text("company_name", true, 600);
  // The value is read and dropped; nothing below stores it.
  r.object("attribution", false);
  // The setup may also give the tax details the books and the till start with.
  auto tax_number = r.text("tax_number", false, 20);
  // Both flags stay optional values, so "not sent" can be told from "false": an absent flag leaves
  // the column alone, while false is written.
  auto sales_tax = r.boolean("is_sales_tax_registered", false);
  auto gross = r.boolean("gross_pricing", false);
  // Only the ASCII digits 0 to 9 pass, so "123" is accepted and "١٢٣" is refused. Empty text skips
  // the check and is later stored as it is.
  if (tax_number && !tax_number->empty() &&
      !std::all_of(tax_number->begin(), tax_number->end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
    r.error("tax_number", "الرقم الضريبي أرقام فقط");
  if (auto bad = r.finish()) return fail(*bad);
  const std::string name = collapse_spaces(*company_name);
  if (!valid_company_name(name)) return fail(bad_name());
  // The proof is the request's key: a repeat after an uncertain failure gets
  // the first company back instead of making a second.
  return c.s.db->transaction([&]() -> Result {
    // Runs inside the transaction, so that checking the proof, making the company and spending the
    // proof stand or fall together.
    auto p = take_proof(c.s, *proof, c.me().user_id);
    if (!p) return fail(p.error());
    // A repeat gets the stored company_id through ok(), while the first request answers through
    // created(). Returning here is what prevents a second company.
    if (p->earlier) return ok(*p->earlier);
    // The server picks the id here, unlike in create_company, because the proof already identifies
    // the request.
    const std::string id = uuid_v4();
    // Only id and name are given, so the other members keep the NewCompany defaults, among them
    // v2_enabled = true.
    insert_company(c.s, NewCompany{id, name}, c.me().user_id);
    // These updates need the company row, so they follow the insert. A field that was not sent
    // leaves the value the insert gave.
    if (tax_number) c.s.db->run("UPDATE companies SET tax_number = ? WHERE id = ?", {*tax_number, id});
    if (sales_tax) c.s.db->run("UPDATE companies SET is_sales_tax_registered = ? WHERE id = ?", {db_bool(*sales_tax), id});
    if (gross) c.s.db->run("UPDATE companies SET gross_pricing = ? WHERE id = ?", {db_bool(*gross), id});
    set_profile(c.s, c.me().user_id, collapse_spaces(*full_name), p->phone);
    // The fixed true mirrors the NewCompany default used above; change the two together.
    const Json answer = {{"company_id", id}, {"v2_enabled", true}};
    // Comes last, when the answer is complete, since this exact JSON is what a repeat receives.
    spend_proof(c.s, *p, c.me().user_id, answer);
    return created(answer);
  });
}

Result accept_invitation(Ctx& c) {
  BodyReader r(c.body);
  auto token = r.text("token", true, 200);
  auto proof = r.text("proof", true, 200);
  auto full_name = r.text("full_name", true, 200);
  if (auto bad = r.finish()) return fail(*bad);
  return c.s.db->transaction([&]() -> Result {
    // The invitation is found by the hash of its token; the join also brings the company's switch
    // state, which the answer reports.
    auto inv = c.s.db->row("SELECT i.company_id, i.email, i.role, i.status, i.expires_at, c.v2_enabled FROM invitations i "
                           "JOIN companies c ON c.id = i.company_id WHERE i.token_hash = ?",
                           {sha256_hex(*token)});
    if (!inv) return fail(not_found());
    // The proof is looked at before the invitation's status. After a successful accept the
    // invitation is no longer pending, so with the order reversed a retry would get 409 instead of
    // its earlier answer.
    auto p = take_proof(c.s, *proof, c.me().user_id);
    if (!p) return fail(p.error());
    if (p->earlier) return ok(*p->earlier);
    // A null expires_at becomes an empty optional, which status_at treats as having no end.
    const auto expires = (*inv)["expires_at"].is_null() ? std::nullopt
                                                        : std::optional((*inv)["expires_at"].get<std::int64_t>());
    // next() serves only as a test here. The time-aware status goes in first: a row stored as
    // pending with expires_at 1000 reads as "expired" at 1000, next() gives nothing, and the
    // request ends in 409.
    if (!invitations::next(invitations::status_at((*inv)["status"], expires, now_seconds()), invitations::Event::Accept))
      return fail(make_problem(409, "invitation_unavailable", "Invitation is not pending",
                               "انتهت صلاحية هذه الدعوة أو أُلغيت. اطلب من مسؤول الشركة دعوة جديدة."));
    // The address is read from the users table and compared without regard to letter case, so
    // holding the token alone is not enough to join.
    auto email = c.s.db->row("SELECT email FROM users WHERE id = ?", {c.me().user_id});
    if (!email || !equal_ignoring_case((*email)["email"], (*inv)["email"]))
      return fail(make_problem(403, "invitation_other_email", "Invitation is for another address",
                               "هذه الدعوة لبريد إلكتروني آخر."));
    const std::string company_id = (*inv)["company_id"];
    // Somebody who is already a member keeps the present role; the invitation is still marked
    // accepted and the proof is still spent.
    if (!c.s.db->row("SELECT 1 FROM memberships WHERE company_id = ? AND user_id = ?", {company_id, c.me().user_id}))
      insert_membership(c.s, company_id, c.me().user_id, (*inv)["role"]);
    c.s.db->run("UPDATE invitations SET status = 'accepted' WHERE token_hash = ?", {sha256_hex(*token)});
    set_profile(c.s, c.me().user_id, collapse_spaces(*full_name), p->phone);
    // Comparing with 1 turns both 0 and null, the unknown state, into false.
    const Json answer = {{"company_id", company_id}, {"v2_enabled", (*inv)["v2_enabled"] == 1}};
    spend_proof(c.s, *p, c.me().user_id, answer);
    return ok(answer);
  });
}

// --- invitations (the team page) ----------------------------------------

constexpr std::array<const char*, 8> kInvitableRoles = {"admin", "accountant", "sales", "cashier",
                                                        "storekeeper", "viewer", "auditor", "custom"};

// Builds the public form of a stored row. The status is computed for the present moment, and the
// members are picked by hand because callers pass whole rows: token_hash and invited_by stay out
// of the answer.
Json invitation_entry(const Json& r) {
  const auto expires = r["expires_at"].is_null() ? std::nullopt : std::optional(r["expires_at"].get<std::int64_t>());
  return Json{{"id", r["id"]},
              {"email", r["email"]},
              {"role", r["role"]},
              {"status", invitations::status_at(r["status"], expires, now_seconds())},
              {"created_at", r["created_at"]},
              {"expires_at", expires ? Json(iso_from_seconds(*expires)) : Json(nullptr)}};
}

Result create_invitation(Ctx& c) {
  BodyReader r(c.body);
  auto id = r.text("id", true, 36);
  auto email = r.text("email", true, 320);
  auto role = r.text("role", true, 40);
  if (id && !is_uuid(*id)) r.error("id", kInvalidAr);
  // The normalised form is the one checked, stored and compared below, so a retry or a member
  // lookup is matched on that form and not on what was typed.
  const std::string address = email ? normalise_email(*email) : "";
  // A light check only: there must be an @ and no space or tab. A missing address is left to the
  // reader's own error.
  if (email && (address.find('@') == std::string::npos || address.find_first_of(" \t") != std::string::npos))
    r.error("email", "البريد الإلكتروني غير صالح");
  if (role && std::find(kInvitableRoles.begin(), kInvitableRoles.end(), *role) == kInvitableRoles.end())
    r.error("role", kInvalidAr);
  if (auto bad = r.finish()) return fail(*bad);
  // Only the owner may hand out the admin role.
  if (*role == "admin" && !is_owner_role(c.member->role)) return fail(forbidden());
  // revoke_invitation passes its id through canonical_id too, so its lookup matches the id stored
  // here. The token is computed from the same form.
  const std::string invite_id = canonical_id(*id);
  // The token is a MAC of the invitation's id: a retried create gives the same
  // link back, and the table keeps only its hash.
  const std::string token =
      base64url_encode(hmac_sha256(hmac_sha256(c.s.jwt_key, "kestrim invitations"), c.company_id + ":" + invite_id));
  return c.s.db->transaction([&]() -> Result {
    // Looked up by id alone, then compared: a retry must name the same company, address and role.
    // Sending one id first with "viewer" and then with "sales" is a conflict, not a change of
    // role.
    if (auto prior = c.s.db->row("SELECT * FROM invitations WHERE id = ?", {invite_id})) {
      if ((*prior)["company_id"] != c.company_id || (*prior)["email"] != address || (*prior)["role"] != *role)
        return fail(idempotency_conflict());
      // The entry shows the status as it is now, so a retry may report "accepted", "revoked" or
      // "expired". This branch runs before the membership check, so a retry after acceptance is
      // not turned into already_member.
      Json out = invitation_entry(*prior);
      out["token"] = token;
      out["path"] = "/invite?token=" + token;
      return created(out);
    }
    // Members are matched by the address on their user row, within this company only; belonging to
    // another company is no obstacle.
    if (c.s.db->row("SELECT 1 FROM memberships m JOIN users u ON u.id = m.user_id WHERE m.company_id = ? AND u.email = ?",
                    {c.company_id, address})) {
      Problem p = make_problem(409, "already_member", "Already a member", "هذا البريد عضو في الشركة بالفعل.");
      p.field("email", "عضو في الشركة بالفعل");
      return fail(p);
    }
    // A new invitation replaces an older pending one to the same address.
    c.s.db->run("UPDATE invitations SET status = 'revoked' WHERE company_id = ? AND email = ? AND status = 'pending'",
                {c.company_id, address});
    // The insert must follow the revoking update, which matches every pending row for this address
    // and would otherwise revoke the new one as well. The lifetime adds 604800 seconds: made at
    // 1000000, it expires at 1604800.
    c.s.db->run("INSERT INTO invitations (token_hash, company_id, email, role, status, created_at, id, expires_at, invited_by) "
                "VALUES (?, ?, ?, ?, 'pending', ?, ?, ?, ?)",
                {sha256_hex(token), c.company_id, address, *role, iso_now(), invite_id,
                 now_seconds() + invitations::kLifetimeSeconds, c.me().user_id});
    // Read back from the table so that a first answer and a retried one are built the same way.
    Json out = invitation_entry(*c.s.db->row("SELECT * FROM invitations WHERE id = ?", {invite_id}));
    out["token"] = token;
    out["path"] = "/invite?token=" + token;
    return created(out);
  });
}

Result list_invitations(Ctx& c) {
  Json rows = Json::array();
  // Rows without an id are left out, as revoke_invitation can find a row only by its id. The
  // newest 200 are returned, with no cursor for older ones.
  for (const Json& r : c.s.db->rows("SELECT * FROM invitations WHERE company_id = ? AND id IS NOT NULL "
                                    "ORDER BY created_at DESC LIMIT 200",
                                    {c.company_id}))
    rows.push_back(invitation_entry(r));
  return ok(Json{{"rows", rows}});
}

Result revoke_invitation(Ctx& c) {
  // The route pattern has two groups: the company is the first, the invitation the second.
  const std::string invite_id = canonical_id(c.param(2));
  return c.s.db->transaction([&]() -> Result {
    // The company is part of the condition, so another company's invitation answers not found. The
    // later statements can then use the id alone.
    auto row = c.s.db->row("SELECT * FROM invitations WHERE id = ? AND company_id = ?", {invite_id, c.company_id});
    if (!row) return fail(not_found());
    const auto expires = (*row)["expires_at"].is_null() ? std::nullopt
                                                        : std::optional((*row)["expires_at"].get<std::int64_t>());
    // An invitation past its lifetime is refused here although its row still says pending; the 409
    // carries "expired" so the screen can show the real state.
    const std::string now_status = invitations::status_at((*row)["status"], expires, now_seconds());
    auto next = invitations::next(now_status, invitations::Event::Revoke);
    if (!next)
      return fail(make_problem(409, "invitation_unavailable", "Invitation is not pending", "هذه الدعوة لم تعد قائمة.")
                      .with("status", now_status));
    c.s.db->run("UPDATE invitations SET status = ? WHERE id = ?", {*next, invite_id});
    return ok(invitation_entry(*c.s.db->row("SELECT * FROM invitations WHERE id = ?", {invite_id})));
  });
}

// Reasons that stop a company from switching now; an empty array means none. It asks only whether
// an open till session exists, so three open sessions still give one entry.
Json blockers_of(Services& s, const std::string& company_id) {
  Json out = Json::array();
  if (s.db->row("SELECT 1 FROM pos_sessions WHERE company_id = ? AND status = 'open'", {company_id}))
    out.push_back(Json{{"code", "pos_shift_open"},
                       {"message_ar", "توجد فترة كاشير مفتوحة على النظام الحالي. أغلقها قبل التحويل."}});
  return out;
}

Result v2_status(Ctx& c) {
  auto row = c.s.db->row("SELECT v2_enabled, v2_can_switch, v2_enabled_via, self_switch_open FROM companies WHERE id = ?",
                         {c.company_id});
  const bool enabled = (*row)["v2_enabled"] == 1;
  const bool owner = is_owner_role(c.member->role);
  const bool self_open = (*row)["self_switch_open"] == 1;
  // can_switch leaves the blockers out: an owner whose company is open for switching sees true
  // even while an open shift is listed. Once the company has switched, can_switch is false and no
  // blockers are looked up.
  return ok(Json{{"enabled", enabled},
                 {"can_switch", !enabled && owner && self_open && (*row)["v2_can_switch"] == 1},
                 {"self_switch_open", self_open},
                 {"viewer_role", c.member->role},
                 {"blockers", enabled ? Json::array() : blockers_of(c.s, c.company_id)},
                 {"enabled_via", (*row)["v2_enabled_via"]}});
}

Result v2_switch(Ctx& c) {
  BodyReader r(c.body);
  auto enabled = r.boolean("enabled", true);
  // The switch goes one way, so an explicit false is an error on the field and not a request to go
  // back.
  if (enabled && !*enabled) r.error("enabled", "التحويل لا رجوع منه");
  if (auto bad = r.finish()) return fail(*bad);
  if (!is_owner_role(c.member->role)) return fail(forbidden());
  return c.s.db->transaction([&]() -> Result {
    auto row = c.s.db->row("SELECT v2_enabled, v2_can_switch, self_switch_open FROM companies WHERE id = ?", {c.company_id});
    // A repeat is answered before the other conditions are tested, so it succeeds even if
    // switching has since been closed or a shift is open.
    if ((*row)["v2_enabled"] == 1) return ok(Json{{"enabled", true}, {"already", true}});
    if ((*row)["v2_can_switch"] != 1 || (*row)["self_switch_open"] != 1)
      return fail(make_problem(409, "v2_optin_unavailable", "Switching is not open for this company",
                               "التحويل الذاتي غير متاح لشركتك بعد. تواصل مع الدعم."));
    // Asked again inside the transaction, because a shift may have been opened since the client
    // read v2_status.
    Json blockers = blockers_of(c.s, c.company_id);
    if (!blockers.empty())
      return fail(make_problem(409, "switch_blocked", "Switch is blocked", "لا يمكن التحويل الآن.")
                      .with("reason", "blocked")
                      .with("blockers", blockers));
    c.s.db->run("UPDATE companies SET v2_enabled = 1, v2_enabled_via = 'v2' WHERE id = ?", {c.company_id});
    return ok(Json{{"enabled", true}, {"already", false}});
  });
}

// Shared by the read and the patch, so both answer alike. The two flags are stored as numbers and
// become JSON booleans; null reads as false.
Json company_settings(Services& s, const std::string& company_id) {
  auto row = s.db->row("SELECT id, name, name_ar, name_en, city, business_type, tax_number, logo_url, address, "
                       "address_ar, phone, email, is_sales_tax_registered, gross_pricing FROM companies WHERE id = ?",
                       {company_id});
  Json out = *row;
  out["is_sales_tax_registered"] = (*row)["is_sales_tax_registered"] == 1;
  out["gross_pricing"] = (*row)["gross_pricing"] == 1;
  return out;
}

Result get_company_settings(Ctx& c) { return ok(company_settings(c.s, c.company_id)); }

// Checks every field first and writes afterwards. Only fields that were sent are updated, and the
// answer is read back from the table.
Result patch_company_settings(Ctx& c) {
  if (!manages(*c.member, "settings.edit")) return fail(forbidden());
  BodyReader r(c.body);
  auto name_ar = r.text("name_ar", false, 600);
  auto name = r.text("name", false, 600);
  auto province = r.text("province", false, 100);
  auto business_type = r.text("business_type", false, 40);
  if (business_type) {
    static const std::vector<std::string> kinds = {"retail", "services", "restaurant", "contracting",
                                                   "industry", "freelance", "other"};
    if (std::find(kinds.begin(), kinds.end(), *business_type) == kinds.end()) r.error("business_type", kInvalidAr);
  }
  // The rule is tested on the collapsed name, and the same collapsed text is what gets stored
  // below.
  if (name_ar && !valid_company_name(collapse_spaces(*name_ar)))
    r.error("name_ar", "يرجى إدخال اسم الشركة أو النشاط (2 إلى 120 حرفاً)");
  if (name && !valid_company_name(collapse_spaces(*name))) r.error("name", "يرجى إدخال اسم الشركة أو النشاط (2 إلى 120 حرفاً)");
  // The contact lines printed under the letterhead name.
  std::vector<std::pair<const char*, std::string>> contact;
  // Fields that were not sent never enter the list, so their columns keep their values.
  for (const char* field : {"address", "address_ar", "phone", "email"})
    if (auto v = r.text(field, false, 300)) contact.emplace_back(field, *v);
  for (const auto& [field, v] : contact)
    if (std::string_view(field) == "email" && !v.empty() &&
        (v.find('@') == std::string::npos || v.find_first_of(" \t\r\n") != std::string::npos))
      r.error(field, "البريد الإلكتروني غير صالح");
  if (auto bad = r.finish()) return fail(*bad);
  // One transaction for all the updates, so a failure in one of them does not leave the profile
  // half changed.
  c.s.db->transaction([&] {
    // Column names come from the fixed list above, never from the request.
    for (const auto& [field, v] : contact)
      c.s.db->run(std::string("UPDATE companies SET ") + field + " = ? WHERE id = ?", {v, c.company_id});
    if (name_ar) c.s.db->run("UPDATE companies SET name_ar = ? WHERE id = ?", {collapse_spaces(*name_ar), c.company_id});
    if (name) c.s.db->run("UPDATE companies SET name = ? WHERE id = ?", {collapse_spaces(*name), c.company_id});
    // The request calls it province, but it is stored in the city column, and company_settings
    // returns it as city.
    if (province) c.s.db->run("UPDATE companies SET city = ? WHERE id = ?", {*province, c.company_id});
    if (business_type) c.s.db->run("UPDATE companies SET business_type = ? WHERE id = ?", {*business_type, c.company_id});
  });
  return ok(company_settings(c.s, c.company_id));
}

// A fixed empty page with no next cursor, in the shape of a list answer.
Result notifications(Ctx&) { return ok(Json{{"rows", Json::array()}, {"next_cursor", nullptr}}); }

}  // namespace

void register_company_routes(App& app) {
  const Route user{Access::User};
  // Its one group holds the company id, so a further group in a longer path becomes parameter 2.
  const std::string company = R"(/v1/companies/([^/]+))";
  app.post("/v1/companies", user, create_company);
  app.post("/v1/signup/company", user, signup_company);
  app.post("/v1/signup/invitations/accept", user, accept_invitation);
  app.get(company + "/v2-status", Route{Access::Company, "", false}, v2_status);
  app.post(company + "/v2-switch", Route{Access::Company, "", false}, v2_switch);
  app.get(company + "/settings/company", Route{Access::Company}, get_company_settings);
  app.patch(company + "/settings/company", Route{Access::Company}, patch_company_settings);
  app.get(company + "/notifications", Route{Access::Company}, notifications);
  app.post(company + "/team/invitations", Route{Access::Company, "team.invite"}, create_invitation);
  app.get(company + "/team/invitations", Route{Access::Company, "team.invite"}, list_invitations);
  app.post(company + R"(/team/invitations/([0-9a-fA-F\-]{36})/revoke)", Route{Access::Company, "team.invite"},
           revoke_invitation);
}

}  // namespace kestrim::server
