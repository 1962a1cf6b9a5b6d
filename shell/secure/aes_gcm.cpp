/*
 * Encrypts and decrypts whole buffers with AES-256-GCM in a single pass through an OpenSSL cipher
 * context. Sealing returns ciphertext and tag in one string, while opening takes them as separate
 * views, so the caller does the splitting. Key, nonce and associated data must be the same on both
 * sides. Each call makes its own context and shares no state with others except OpenSSL's
 * per-thread error queue, which is emptied after a failed cipher step.
 */
#include "secure/aes_gcm.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>

namespace kestrim {
namespace {

struct ContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextFree>;

const unsigned char* bytes_of(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// Reports the oldest queued error, or the default text when the queue is empty, then clears the
// rest so that a later failure is not blamed on this one.
std::string openssl_error() {
  char text[256] = "AES-GCM failed";
  if (unsigned long code = ERR_get_error()) ERR_error_string_n(code, text, sizeof text);
  ERR_clear_error();
  return text;
}

}  // namespace

std::expected<std::string, std::string> aes_gcm_seal(AesKey key, GcmNonce nonce, std::string_view plaintext,
                                                     std::string_view associated_data) {
  Context context(EVP_CIPHER_CTX_new());
  // Room for the tag is reserved up front: 100 bytes of plaintext give 116, with the tag at offset
  // 100. Empty plaintext gives the tag alone.
  std::string sealed(plaintext.size() + kGcmTagBytes, '\0');
  auto* out = reinterpret_cast<unsigned char*>(sealed.data());
  int length = 0;
  // The order is fixed: choose the cipher, set the nonce length, then load key and nonce.
  // Associated data goes in before the text, marked by a null output pointer. The second update
  // overwrites length, so the final call points just past the ciphertext; the tag exists only
  // after it.
  const bool ok =
      context && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kGcmNonceBytes, nullptr) == 1 &&
      EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key.data(), nonce.data()) == 1 &&
      EVP_EncryptUpdate(context.get(), nullptr, &length, bytes_of(associated_data),
                        static_cast<int>(associated_data.size())) == 1 &&
      EVP_EncryptUpdate(context.get(), out, &length, bytes_of(plaintext), static_cast<int>(plaintext.size())) == 1 &&
      EVP_EncryptFinal_ex(context.get(), out + length, &length) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kGcmTagBytes, out + plaintext.size()) == 1;
  if (!ok) return std::unexpected(openssl_error());
  return sealed;
}

std::optional<std::string> aes_gcm_open(AesKey key, GcmNonce nonce, std::string_view ciphertext,
                                        std::string_view tag, std::string_view associated_data) {
  // Also protects the copy below, which fills an array of exactly this size.
  if (tag.size() != kGcmTagBytes) return std::nullopt;
  Context context(EVP_CIPHER_CTX_new());
  std::string plain(ciphertext.size(), '\0');
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  // SET_TAG wants a writable pointer but only copies the bytes.
  unsigned char expected_tag[kGcmTagBytes];
  std::copy(tag.begin(), tag.end(), expected_tag);
  int length = 0;
  const bool ok =
      context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kGcmNonceBytes, nullptr) == 1 &&
      EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.data(), nonce.data()) == 1 &&
      EVP_DecryptUpdate(context.get(), nullptr, &length, bytes_of(associated_data),
                        static_cast<int>(associated_data.size())) == 1 &&
      EVP_DecryptUpdate(context.get(), out, &length, bytes_of(ciphertext), static_cast<int>(ciphertext.size())) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kGcmTagBytes, expected_tag) == 1 &&
      EVP_DecryptFinal_ex(context.get(), out + length, &length) == 1;
  // The update has already written decrypted bytes before the final call checks the tag, so they
  // are wiped rather than left in freed memory.
  if (!ok) {
    OPENSSL_cleanse(plain.data(), plain.size());
    ERR_clear_error();
    return std::nullopt;
  }
  return plain;
}

}  // namespace kestrim
