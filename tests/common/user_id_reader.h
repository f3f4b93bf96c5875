// The reader's side of the encrypted user id of the tracking records, for
// tests that check a record names its user.
#ifndef DODADA_TESTS_COMMON_USER_ID_READER_H
#define DODADA_TESTS_COMMON_USER_ID_READER_H

#include <openssl/evp.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/rtc_crypto.h"

namespace dodada_test {

// EVP_DecodeBlock writes 3 bytes for each 4 characters and counts '=' padding as zero bytes, so
// the padding is counted here and cut off the end. "QUI=" decodes to 3 bytes, less 1 for the pad,
// which leaves "AB". Malformed text gives an empty vector.
inline std::vector<uint8_t> Base64Decode(const std::string &text)
{
    std::vector<uint8_t> out(text.size());
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char *>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0) {
        return {};
    }
    size_t pad = 0;
    for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) {
        ++pad;
    }
    out.resize(static_cast<size_t>(n) - pad);
    return out;
}

// The reader's side of the user id: base64(IV) ":" base64(cipher text and
// 16-byte tag) under AES-256-GCM with the shared key.
inline std::string DecryptUserId(const std::string &text)
{
    // Failures come back as a text in angle brackets, so a test that compares the result with the
    // expected id shows which step failed.
    const size_t colon = text.find(':');
    if (colon == std::string::npos) {
        return "<no colon>";
    }
    const std::vector<uint8_t> iv = Base64Decode(text.substr(0, colon));
    std::vector<uint8_t> sealed = Base64Decode(text.substr(colon + 1));
    if (iv.size() != 12 || sealed.size() < 16) {
        return "<bad sizes>";
    }
    char key[RTC_CRYPTO_USERID_KEY_LEN + 1] = {0};
    if (RtcCryptoGetUserIdKey(key, sizeof(key)) != 0) {
        return "<no key>";
    }
    // The tag is the last 16 bytes of the sealed part: 26 bytes split into 10 of cipher text and
    // 16 of tag.
    std::vector<uint8_t> tag(sealed.end() - 16, sealed.end());
    sealed.resize(sealed.size() - 16);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    std::vector<uint8_t> plain(sealed.size() + 16);
    int len = 0;
    int total = 0;
    // The order matters: cipher first, then the IV length, then key and IV, then the data. The &&
    // chain stops at the first step that fails.
    bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) == 1 &&
              EVP_DecryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char *>(key), iv.data()) == 1 &&
              EVP_DecryptUpdate(ctx, plain.data(), &len, sealed.data(), static_cast<int>(sealed.size())) == 1;
    total = len;
    // The tag has to be set before the final call, which is where GCM checks it; until that
    // succeeds the bytes in plain are unverified and are not returned.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag.data()) == 1 &&
         EVP_DecryptFinal_ex(ctx, plain.data() + total, &len) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) {
        return "<not authentic>";
    }
    return std::string(reinterpret_cast<const char *>(plain.data()), static_cast<size_t>(total + len));
}

}  // namespace dodada_test

#endif
