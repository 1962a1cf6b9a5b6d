/*
 * Decides what a member may do from a role name and an optional personal permission list.
 * has_permission uses the list when there is one and otherwise asks role_has_permission, which
 * matches "resource.action" names against fixed tables. manages puts owners and admins ahead of
 * that check. Nothing here changes at run time.
 */
#include "auth/roles.h"

#include <algorithm>
#include <array>

namespace kestrim::server {

namespace {

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

// "resource.action" against lists of resources for .view and for .create.
template <std::size_t V, std::size_t C>
bool grants(const std::array<std::string_view, V>& view, const std::array<std::string_view, C>& create,
            std::string_view permission) {
  // "supplier_payments.create" splits into "supplier_payments" and "create". Actions other than
  // view and create are refused, as is a name without a dot.
  const auto dot = permission.rfind('.');
  if (dot == std::string_view::npos) return false;
  const auto resource = permission.substr(0, dot);
  const auto action = permission.substr(dot + 1);
  if (action == "view") return contains(view, resource);
  if (action == "create") return contains(create, resource);
  return false;
}

// These tables hold bare resource names, without the action. The size must match the entries: one
// too large leaves empty names at the end, which would match an empty resource.
constexpr std::array<std::string_view, 16> kAccountantView = {
    "invoices", "customers", "products", "quotes", "payments", "purchases", "suppliers", "supplier_payments",
    "expenses", "inventory", "reports", "accounting", "cheques", "pos", "projects", "settings"};
constexpr std::array<std::string_view, 8> kAccountantCreate = {
    "invoices", "customers", "quotes", "payments", "purchases", "suppliers", "supplier_payments", "expenses"};
constexpr std::array<std::string_view, 7> kSalesView = {"invoices", "customers", "products", "quotes",
                                                        "payments", "pos", "cheques"};
constexpr std::array<std::string_view, 4> kSalesCreate = {"invoices", "customers", "quotes", "payments"};
constexpr std::array<std::string_view, 3> kCashierView = {"pos", "products", "customers"};
constexpr std::array<std::string_view, 3> kStorekeeperView = {"products", "inventory", "purchases"};
constexpr std::array<std::string_view, 6> kViewerView = {"invoices", "customers", "products",
                                                         "quotes", "payments", "reports"};
constexpr std::array<std::string_view, 12> kAuditorView = {
    "invoices", "customers", "products", "quotes", "payments", "purchases", "suppliers", "expenses",
    "inventory", "reports", "accounting", "cheques"};
constexpr std::array<std::string_view, 0> kNone = {};
// Unlike the tables above, this one holds full permission names, because admin is checked against
// the whole string.
constexpr std::array<std::string_view, 3> kAdminDenied = {"subscriptions.manage", "team.remove",
                                                          "team.change_roles"};
constexpr std::array<std::string_view, 10> kRoles = {"owner",   "admin",       "super_admin", "accountant",
                                                     "sales",   "cashier",     "storekeeper", "viewer",
                                                     "auditor", "custom"};

}  // namespace

bool is_known_role(std::string_view role) { return contains(kRoles, role); }

// Owners get everything and admins everything not denied, so a new permission name is open to them
// at once. The other roles gain it only through their tables.
bool role_has_permission(std::string_view role, std::string_view p) {
  if (role == "owner" || role == "super_admin") return true;
  if (role == "admin") return !contains(kAdminDenied, p);
  if (role == "accountant") return grants(kAccountantView, kAccountantCreate, p);
  if (role == "sales") return grants(kSalesView, kSalesCreate, p);
  if (role == "cashier") return grants(kCashierView, kNone, p);
  if (role == "storekeeper") return grants(kStorekeeperView, kNone, p);
  if (role == "auditor") return grants(kAuditorView, kNone, p);
  // viewer, custom without a list, and any unknown role
  return grants(kViewerView, kNone, p);
}

bool is_owner_role(std::string_view role) { return role == "owner" || role == "super_admin"; }

// An owner or admin passes even when a personal list leaves the permission out; has_permission
// alone would refuse them.
bool manages(const Membership& m, std::string_view permission) {
  return is_owner_role(m.role) || m.role == "admin" || has_permission(m, permission);
}

bool has_permission(const Membership& m, std::string_view p) {
  // The list replaces the role's rights instead of adding to them, so a list that is present but
  // empty grants nothing. Entries must match the full name exactly.
  if (m.permissions) return std::find(m.permissions->begin(), m.permissions->end(), p) != m.permissions->end();
  return role_has_permission(m.role, p);
}

}  // namespace kestrim::server
