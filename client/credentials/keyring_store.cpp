// The desktop secret store (freedesktop Secret Service) through libsecret.
#include <libsecret/secret.h>

#include "client/credentials/credential_store.h"

namespace client::credentials {

namespace {

// Static because the returned pointer must stay valid for every libsecret call. DONT_MATCH_NAME
// makes lookups compare the service and account attributes but not the schema name, and the entry
// with a null name ends the attribute list.
const SecretSchema* schema() {
  static const SecretSchema s = {"com.zorvyvemu.client.Session",
                                 SECRET_SCHEMA_DONT_MATCH_NAME,
                                 {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

// Takes ownership: the message is copied before the error is freed, so callers must not touch err
// afterwards.
std::string take_message(GError* err) {
  std::string m = err && err->message ? err->message : "secret store error";
  if (err) g_error_free(err);
  return m;
}

}  // namespace

std::optional<StoredCredential> KeyringStore::load() const {
  GError* err = nullptr;
  // Blocks until the secret service answers. The attributes are variadic name and value pairs, and
  // the closing nullptr is what ends them.
  gchar* secret = secret_password_lookup_sync(schema(), nullptr, &err, "service", service_.c_str(), "account",
                                              account_.c_str(), nullptr);
  if (err) {
    g_error_free(err);
    return std::nullopt;
  }
  if (!secret) return std::nullopt;  // not found
  // Copied first, since libsecret's buffer has to go back through secret_password_free.
  std::string text(secret);
  secret_password_free(secret);
  return parse_credential(text);
}

CredentialResult KeyringStore::store(const StoredCredential& c) {
  GError* err = nullptr;
  std::string label = service_ + " " + account_;
  // An item with the same attributes is replaced, so each service and account pair keeps one
  // session. The label is only for display.
  gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), credential_json(c).c_str(),
                                           nullptr, &err, "service", service_.c_str(), "account", account_.c_str(),
                                           nullptr);
  if (err) return shared::fail(take_message(err));
  if (!ok) return shared::fail("no keyring entry");
  return shared::Ok{};
}

CredentialResult KeyringStore::clear() {
  GError* err = nullptr;
  // False without an error means there was nothing to remove.
  (void)secret_password_clear_sync(schema(), nullptr, &err, "service", service_.c_str(), "account", account_.c_str(),
                                   nullptr);
  // The error decides the outcome here, not the returned flag.
  if (err) return shared::fail(take_message(err));
  return shared::Ok{};
}

}  // namespace client::credentials
