// AES-128-CBC sealing with an RSA-OAEP wrapped content key.
#include "analytics/sdk/crypto.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <unistd.h>

#include <climits>

#include "analytics/framework/fw_algorithm.h"
#include "analytics/sdk/keenstat.h"
#include "analytics/sdk/ks_log.h"

namespace keenstat::detail {
namespace {

void SetCryptoFailure(std::error_code &ec)
{
    ec = make_error_code(KsErrc::crypto_failure);
}

// Call this straight after the OpenSSL call that failed. The log line comes from the thread's
// error queue, which later OpenSSL calls can add to.
void FailWithOpenSsl(std::error_code &ec)
{
    log_openssl_error();
    SetCryptoFailure(ec);
}

struct CipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct PkeyCtxDeleter {
    void operator()(EVP_PKEY_CTX *ctx) const { EVP_PKEY_CTX_free(ctx); }
};

// Lower-case hex of the key, kept in wiped memory (the text is as secret as
// the key).
SecureBytes KeyHexText(const SecureBytes &key)
{
    // Two characters per byte with no room for a terminator: a 16-byte key gives 32 characters.
    SecureBytes text(key.size() * 2);
    framework::HexEncodeBytes(key.data(), key.size(), reinterpret_cast<char *>(text.data()));
    return text;
}

// A PEM "PUBLIC KEY" (SubjectPublicKeyInfo) block only. OpenSSL 3's
// PEM_read_bio_PUBKEY also takes a bare PKCS#1 "RSA PUBLIC KEY" block; the
// key file's format stays the one the collector hands out.
EVP_PKEY *ReadSubjectPublicKeyInfo(BIO *bio)
{
    unsigned char *der = nullptr;
    long derLen = 0;
    if (PEM_bytes_read_bio(&der, &derLen, nullptr, PEM_STRING_PUBLIC, bio, nullptr, nullptr) != 1) {
        return nullptr;
    }
    // d2i_PUBKEY moves the pointer it is given past the parsed bytes, so a copy is passed and der
    // still points at the allocation to free.
    const unsigned char *p = der;
    EVP_PKEY *key = d2i_PUBKEY(nullptr, &p, derLen);
    OPENSSL_free(der);
    return key;
}

}  // namespace

void BioDeleter::operator()(BIO *bio) const
{
    BIO_free_all(bio);
}

void PkeyDeleter::operator()(EVP_PKEY *key) const
{
    EVP_PKEY_free(key);
}

// A zero count or an already set ec leaves ec as it was, while an oversized count or a failed
// generator sets crypto_failure.
Bytes random_bytes(size_t count, std::error_code &ec)
{
    if (count == 0 || ec) {
        KS_LOG(framework::LOG_ERR) << "param error";
        return {};
    }
    // RAND_priv_bytes takes an int length, so a larger count would not survive the cast below.
    if (count > static_cast<size_t>(INT_MAX)) {
        KS_LOG(framework::LOG_ERR) << "param error";
        SetCryptoFailure(ec);
        return {};
    }
    Bytes out(count);
    if (RAND_priv_bytes(out.data(), static_cast<int>(count)) != 1) {
        FailWithOpenSsl(ec);
        return {};
    }
    return out;
}

UniqueBio make_unique_bio(const std::string &path, const std::string &mode, std::error_code &ec)
{
    if (path.empty() || mode.empty() || ec) {
        KS_LOG(framework::LOG_ERR) << "param error";
        return nullptr;
    }
    // Read access is tested whatever the mode, so even a writing mode needs an existing readable
    // file. This exit leaves ec clear, unlike a failed open below, so callers must test the
    // pointer as well as ec.
    if (access(path.c_str(), R_OK) != 0) {
        KS_LOG(framework::LOG_ERR) << "Can't canonicalize filepath:" << path << "ms:" << ec.message();
        return nullptr;
    }
    UniqueBio bio(BIO_new_file(path.c_str(), mode.c_str()));
    if (!bio) {
        FailWithOpenSsl(ec);
    }
    return bio;
}

UniquePkey read_pubkey(const std::string &path, std::error_code &ec)
{
    if (ec) {
        KS_LOG(framework::LOG_ERR) << "param error";
        return nullptr;
    }
    UniqueBio bio = make_unique_bio(path, "r", ec);
    if (ec) {
        return nullptr;
    }
    // Null with a clear ec means an empty or unreadable path; it becomes crypto_failure here so
    // that a null key always comes with an error.
    if (!bio) {
        SetCryptoFailure(ec);
        return nullptr;
    }
    UniquePkey key(ReadSubjectPublicKeyInfo(bio.get()));
    if (!key) {
        SetCryptoFailure(ec);
        log_openssl_error();
        return nullptr;
    }
    return key;
}

// OAEP with SHA-1 takes at most the modulus size less 42 bytes: 214 for a 2048-bit key, ample for
// the 32-character key text. A longer text makes the encryption fail.
Bytes pubkey_encrypt_key(EVP_PKEY *pubkey, const SecureBytes &keyText, std::error_code &ec)
{
    if (pubkey == nullptr || keyText.empty() || ec) {
        KS_LOG(framework::LOG_ERR) << "param error";
        return {};
    }
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxDeleter> ctx(EVP_PKEY_CTX_new(pubkey, nullptr));
    // The padding can be set only after the init call. These calls report failure as zero or a
    // negative value, hence the tests against <= 0.
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) <= 0) {
        FailWithOpenSsl(ec);
        return {};
    }
    const int size = EVP_PKEY_get_size(pubkey);
    if (size <= 0) {
        FailWithOpenSsl(ec);
        return {};
    }
    Bytes out(static_cast<size_t>(size), 0);
    // Passed in as the buffer's capacity and set by the call to the length written.
    size_t outLen = out.size();
    if (EVP_PKEY_encrypt(ctx.get(), out.data(), &outLen, keyText.data(), keyText.size()) <= 0) {
        FailWithOpenSsl(ec);
        return {};
    }
    out.resize(outLen);
    return out;
}

std::vector<Bytes> envelope_seal_setup(EVP_CIPHER_CTX *ctx, const EVP_CIPHER *cipher,
                                       const std::vector<EVP_PKEY *> &pubkeys, Bytes &iv, std::error_code &ec)
{
    if (pubkeys.empty() || ec) {
        KS_LOG(framework::LOG_ERR) << "param error";
        return {};
    }
    // All keys are checked before any secret is generated. This exit leaves ec clear, and
    // envelope_seal recognises it by the empty list.
    for (EVP_PKEY *key : pubkeys) {
        if (key == nullptr) {
            KS_LOG(framework::LOG_ERR) << "param error";
            return {};
        }
    }
    // The first init names only the cipher, so that its key and vector lengths can be asked for;
    // both are 16 for AES-128-CBC. The second init below loads the values.
    if (EVP_CIPHER_CTX_reset(ctx) != 1 || EVP_EncryptInit_ex(ctx, cipher, nullptr, nullptr, nullptr) == 0) {
        FailWithOpenSsl(ec);
        return {};
    }
    SecureBytes key(static_cast<size_t>(EVP_CIPHER_CTX_get_key_length(ctx)));
    if (EVP_CIPHER_CTX_rand_key(ctx, key.data()) == 0) {
        FailWithOpenSsl(ec);
        return {};
    }
    iv = random_bytes(static_cast<size_t>(EVP_CIPHER_CTX_get_iv_length(ctx)), ec);
    if (ec) {
        return {};
    }
    if (EVP_EncryptInit_ex(ctx, cipher, nullptr, key.data(), iv.data()) == 0) {
        FailWithOpenSsl(ec);
        return {};
    }
    // Receivers recover hex text, not raw key bytes, and must decode it before decrypting.
    const SecureBytes keyText = KeyHexText(key);
    std::vector<Bytes> encryptedKeys;
    for (EVP_PKEY *pubkey : pubkeys) {
        encryptedKeys.push_back(pubkey_encrypt_key(pubkey, keyText, ec));
        // One failing public key fails the whole seal; keys already encrypted are dropped.
        if (ec) {
            return {};
        }
    }
    return encryptedKeys;
}

std::pair<std::vector<Bytes>, Bytes> envelope_seal(const std::vector<EVP_PKEY *> &pubkeys, const Bytes &plaintext,
                                                   std::error_code &ec)
{
    if (ec) {
        KS_LOG(framework::LOG_ERR) << "param error";
        return {};
    }
    // The 32 bytes leave room for the 16-byte vector and up to 16 bytes of padding, so the sealed
    // size still fits in an int.
    if (plaintext.size() > static_cast<size_t>(INT_MAX) - 32) {
        KS_LOG(framework::LOG_ERR) << "param error";
        SetCryptoFailure(ec);
        return {};
    }
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) {
        FailWithOpenSsl(ec);
        return {};
    }
    Bytes iv;
    std::vector<Bytes> encryptedKeys = envelope_seal_setup(ctx.get(), EVP_aes_128_cbc(), pubkeys, iv, ec);
    if (ec) {
        return {};
    }
    // An empty key list or a null key arrives here with ec clear.
    if (encryptedKeys.empty()) {
        // The context was never set up for encryption.
        SetCryptoFailure(ec);
        return {};
    }
    Bytes sealed(iv);
    // Sized for the worst case and trimmed after encryption. For 20 bytes of plaintext: 16 + 20 +
    // 16 = 52 reserved, the update writes 16, the final block 16, and 48 remain.
    sealed.resize(iv.size() + plaintext.size() + 16);
    int updateLen = 0;
    int finalLen = 0;
    // The update must run first, since its length places the final block; the || guarantees that
    // order.
    if (EVP_EncryptUpdate(ctx.get(), sealed.data() + iv.size(), &updateLen, plaintext.data(),
                          static_cast<int>(plaintext.size())) != 1 ||
        EVP_SealFinal(ctx.get(), sealed.data() + iv.size() + updateLen, &finalLen) != 1) {
        FailWithOpenSsl(ec);
        return {};
    }
    sealed.resize(iv.size() + static_cast<size_t>(updateLen) + static_cast<size_t>(finalLen));
    return {std::move(encryptedKeys), std::move(sealed)};
}

std::pair<Bytes, Bytes> envelope_seal(EVP_PKEY *pubkey, const Bytes &plaintext, std::error_code &ec)
{
    auto [keys, sealed] = envelope_seal(std::vector<EVP_PKEY *> {pubkey}, plaintext, ec);
    if (ec) {
        return {};
    }
    // Keeps front() from being called on an empty list.
    if (keys.size() != 1) {
        KS_LOG(framework::LOG_ERR) << "param error";
        return {};
    }
    return {std::move(keys.front()), std::move(sealed)};
}

int print_errors_string_adapter(const char *line, size_t len, void *u)
{
    auto *text = static_cast<std::string *>(u);
    if (line == nullptr || len == 0 || text == nullptr) {
        KS_LOG(framework::LOG_ERR) << "param error";
        return -1;
    }
    // Each call overwrites the text, which is why the last error is the one kept. Returning 1 lets
    // the walk through the queue go on; a value of zero or less stops it.
    text->assign(line, len);
    return 1;
}

// With an empty queue the callback never runs and the line carries no text after the prefix.
void log_openssl_error()
{
    std::string text;
    ERR_print_errors_cb(print_errors_string_adapter, &text);
    KS_LOG(framework::LOG_ERR) << "OpenSSL:" << text;
}

}  // namespace keenstat::detail
