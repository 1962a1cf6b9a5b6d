/*
 * Maps the three KeyStore operations onto blocking libsecret calls that address an item by its
 * service and account attributes. Each call reports trouble through a GError, which take_message
 * turns into text and frees. Secret bytes cross the boundary as a reference-counted SecretValue,
 * held by a unique_ptr for the length of the call.
 */
#include "secure/secret_service_key_store.h"

#include <libsecret/secret.h>

#include <memory>

namespace kestrim {
namespace {

// Items are found by service and account alone, whatever schema name made them.
const SecretSchema* key_schema() {
  // Static because libsecret is handed a pointer to it; the entry with a null name ends the
  // attribute list.
  static const SecretSchema schema = {
      "com.norvex.kestrim.desktop.Key",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
  };
  return &schema;
}

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct ValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};

// Takes ownership of the error. Null is allowed and gives the fallback text, which write relies on
// when a store fails without setting an error.
std::string take_message(GError* raw) {
  std::unique_ptr<GError, ErrorFree> error(raw);
  return error && error->message ? error->message : "unknown Secret Service failure";
}

}  // namespace

SecretServiceKeyStore::SecretServiceKeyStore(std::string service, std::string account)
    : service_(std::move(service)), account_(std::move(account)) {}

std::expected<std::optional<SecretBytes>, std::string> SecretServiceKeyStore::read() {
  GError* error = nullptr;
  std::unique_ptr<SecretValue, ValueUnref> value(secret_password_lookup_binary_sync(
      key_schema(), nullptr, &error, "service", service_.c_str(), "account", account_.c_str(), nullptr));
  // The error is tested first because a null value alone cannot tell a failed lookup from a
  // missing item.
  if (error) return std::unexpected(take_message(error));
  if (!value) return std::optional<SecretBytes>();
  gsize length = 0;
  const auto* data = reinterpret_cast<const unsigned char*>(secret_value_get(value.get(), &length));
  // Copied out because data points into the SecretValue, which is released on return.
  return SecretBytes(data, data + length);
}

std::expected<void, std::string> SecretServiceKeyStore::write(std::span<const unsigned char> secret) {
  // The explicit length lets the secret contain zero bytes; a negative one would make libsecret
  // look for a terminator.
  std::unique_ptr<SecretValue, ValueUnref> value(secret_value_new(
      reinterpret_cast<const gchar*>(secret.data()), static_cast<gssize>(secret.size()), "application/octet-stream"));
  GError* error = nullptr;
  // The label is only for people browsing their keyring; lookups go by the attributes.
  const std::string label = "Kestrim (" + account_ + ")";
  const gboolean stored =
      secret_password_store_binary_sync(key_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(), nullptr,
                                        &error, "service", service_.c_str(), "account", account_.c_str(), nullptr);
  if (error || !stored) return std::unexpected(take_message(error));
  return {};
}

std::expected<void, std::string> SecretServiceKeyStore::remove() {
  GError* error = nullptr;
  // FALSE without an error only means there was nothing to remove.
  secret_password_clear_sync(key_schema(), nullptr, &error, "service", service_.c_str(), "account", account_.c_str(),
                             nullptr);
  if (error) return std::unexpected(take_message(error));
  return {};
}

}  // namespace kestrim
