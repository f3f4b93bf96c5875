// Report sealing: AES-128-CBC under a fresh content key and vector, the key
// (as 32 lower-case hex characters) encrypted with RSA-OAEP (SHA-1, MGF1
// SHA-1, empty label) under the collector's public key read from a PEM
// "PUBLIC KEY" file. Failures set crypto_failure (2) in the error code
// passed by reference and give an empty result; nothing is thrown.
#ifndef DODADA_ANALYTICS_SDK_CRYPTO_H
#define DODADA_ANALYTICS_SDK_CRYPTO_H

#include <openssl/evp.h>

#include <cstddef>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "analytics/sdk/compression.h"
#include "analytics/sdk/secure_bytes.h"

namespace keenstat::detail {

struct BioDeleter {
    void operator()(BIO *bio) const;
};
struct PkeyDeleter {
    void operator()(EVP_PKEY *key) const;
};
using UniqueBio = std::unique_ptr<BIO, BioDeleter>;
using UniquePkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;

// count bytes of RAND_priv_bytes; count 0 or a set ec: "param error", empty.
Bytes random_bytes(size_t count, std::error_code &ec);

// A file BIO; null (ec clear) when the file is not readable.
UniqueBio make_unique_bio(const std::string &path, const std::string &mode, std::error_code &ec);

// A SubjectPublicKeyInfo PEM key; null with crypto_failure otherwise.
UniquePkey read_pubkey(const std::string &path, std::error_code &ec);

// Steps of envelope_seal: prepares ctx for encryption under a fresh key and
// vector and encrypts the key's hex text with each public key.
std::vector<Bytes> envelope_seal_setup(EVP_CIPHER_CTX *ctx, const EVP_CIPHER *cipher,
                                       const std::vector<EVP_PKEY *> &pubkeys, Bytes &iv, std::error_code &ec);
Bytes pubkey_encrypt_key(EVP_PKEY *pubkey, const SecureBytes &keyText, std::error_code &ec);

// (encrypted keys in the order of pubkeys, vector + ciphertext).
std::pair<std::vector<Bytes>, Bytes> envelope_seal(const std::vector<EVP_PKEY *> &pubkeys, const Bytes &plaintext,
                                                   std::error_code &ec);
std::pair<Bytes, Bytes> envelope_seal(EVP_PKEY *pubkey, const Bytes &plaintext, std::error_code &ec);

// Drains this thread's OpenSSL error queue into one "OpenSSL:" log line
// (carrying the last queued error).
void log_openssl_error();
// ERR_print_errors_cb callback: u is a std::string to fill.
int print_errors_string_adapter(const char *line, size_t len, void *u);

}  // namespace keenstat::detail

#endif
