/*
 * Encrypts and decrypts short texts with AES-256-GCM, computes HMAC-SHA256, encodes base64 and
 * turns user ids into sealed printable text, all through OpenSSL. The general pair carries key, IV
 * and tag inside RtcCryptoParam: encryption draws fresh random ones and decryption reads them back
 * from the struct. The user-id path instead uses one process-wide key, copied under a mutex, and
 * chains sealing, base64 and string joining. The public functions check arguments and own the
 * OpenSSL contexts, while the helpers in the unnamed namespace do the cipher work on zeroed heap
 * buffers. Zero means success throughout; failures are non-zero.
 */
#include "support/rtc_crypto.h"

#include <cstring>
#include <mutex>

#include <openssl/bio.h>
#include <openssl/buffer.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include "support/kavo_mem.h"
#include "support/rtc_log.h"
#include "support/rtc_rand.h"
#include "support/securec.h"

namespace {

/* Helpers log under the name of the public function they work for. */
#define LOG_AS(fn, ...) \
    RtcLogGetLogFunc()("rtc", RTC_LOG_ERROR, (fn), __FILE__, (uint32_t)__LINE__, __VA_ARGS__)

/* Work buffers hold the produced bytes plus room for what finalisation may
 * add. */
constexpr uint32_t kWorkSlack = 64;
// The result buffer is larger than the digest: the 32 digest bytes are followed by 32 zero bytes,
// and the reported length is 32, not 64.
constexpr uint32_t kHmacResultLen = 64;
constexpr uint32_t kSha256Len = 32;

/* The user-id key shared with the readers of tracking records. Its text
 * bytes are the AES-256 key. Replaceable at run time. */
std::mutex g_userIdKeyMutex;
// Read and written only with g_userIdKeyMutex held. The extra byte keeps the terminating zero,
// which the getter copies out with the key.
char g_userIdKey[RTC_CRYPTO_USERID_KEY_LEN + 1] = "5E8B0A93D47C16F2B08E9D3A6C1F5724";

// Takes a snapshot, so that encryption runs without holding the mutex and a key replaced meanwhile
// cannot be seen half old, half new. The caller has to cleanse its copy.
void CopyUserIdKey(uint8_t key[RTC_CRYPTO_USERID_KEY_LEN])
{
    std::lock_guard<std::mutex> lock(g_userIdKeyMutex);
    /* Fixed, equal sizes: the copy cannot fail. */
    (void)memcpy_s(key, RTC_CRYPTO_USERID_KEY_LEN, g_userIdKey, RTC_CRYPTO_USERID_KEY_LEN);
}

/* A cipher context set up for AES-256-GCM in the given direction (1
 * encrypt, 0 decrypt), key and IV still to come; null on failure. */
EVP_CIPHER_CTX *NewGcmContext(int encrypt)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    if (ctx == nullptr) {
        return nullptr;
    }
    // Only the cipher is chosen here. GcmKeyAndUpdate must still set the IV length before it hands
    // over the IV, so key and IV stay null in this call.
    if (EVP_CipherInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt) != 1) {
        EVP_CIPHER_CTX_free(ctx);
        return nullptr;
    }
    return ctx;
}

/* Clears and releases a work buffer that may hold secret bytes. */
void ReleaseWork(uint8_t *work, uint32_t len)
{
    if (work != nullptr) {
        // OPENSSL_cleanse is used because a plain memset just before a free may be optimised away.
        // len must be the size the buffer was allocated with.
        OPENSSL_cleanse(work, len);
        KAVO_FREE(work);
    }
}

/* Sets IV length, key and IV on a fresh GCM context and runs the update
 * over len bytes of in. Logs and returns 1 on failure. */
int GcmKeyAndUpdate(const char *fn, EVP_CIPHER_CTX *ctx, const uint8_t *key, const uint8_t *iv,
                    int encrypt, const uint8_t *in, int len, uint8_t *out, int *outLen)
{
    // The length has to be set before the IV itself, because the next call reads as many IV bytes
    // as the context expects at that moment.
    if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, RTC_CRYPTO_IV_LEN, nullptr) != 1) {
        LOG_AS(fn, "EVP_CIPHER_CTX_ctrl fail");
        return 1;
    }
    // A null cipher keeps the one NewGcmContext selected; passing it again could reset the IV
    // length just set.
    if (EVP_CipherInit_ex(ctx, nullptr, nullptr, key, iv, encrypt) != 1) {
        LOG_AS(fn, "EVP_CipherInit_ex fail");
        return 1;
    }
    *outLen = 0;
    /* A negative length, or bytes promised behind a null pointer, cannot
     * be processed; nothing at all needs no update call. */
    if (len < 0 || (in == nullptr && len > 0) ||
        (len > 0 && EVP_CipherUpdate(ctx, out, outLen, in, len) != 1)) {
        LOG_AS(fn, "EVP_CipherUpdate fail");
        return 1;
    }
    return 0;
}

// Encrypts into a work buffer, copies the result into cryptoParam, then finalises and fetches the
// tag. The cipher text is stored before finalisation, so after a failure cryptoParam may be partly
// filled and must not be used.
int EnCryptWithContext(const char *fn, EVP_CIPHER_CTX *ctx, const uint8_t *key, const uint8_t *iv,
                       const char *plainText, int plainLen, RtcCryptoParam *cryptoParam)
{
    // A negative length counts as 0 here so that the unsigned sum cannot wrap: -5 gives 64 bytes,
    // and GcmKeyAndUpdate then refuses the length. A length of 100 gives 164.
    const uint32_t workLen = static_cast<uint32_t>(plainLen > 0 ? plainLen : 0) + kWorkSlack;
    auto *work = static_cast<uint8_t *>(KAVO_MALLOC_ZERO(workLen));
    if (work == nullptr) {
        LOG_AS(fn, "KAVO_MemMallocSetNull fail");
        return 1;
    }
    int produced = 0;
    if (GcmKeyAndUpdate(fn, ctx, key, iv, 1, reinterpret_cast<const uint8_t *>(plainText), plainLen,
                        work, &produced) != 0) {
        ReleaseWork(work, workLen);
        return 1;
    }
    // This copy also enforces the size limit: a text whose cipher text does not fit the array in
    // cryptoParam is refused, not cut.
    if (memcpy_s(cryptoParam->cipherText, sizeof(cryptoParam->cipherText), work,
                 static_cast<size_t>(produced)) != 0) {
        LOG_AS(fn, "memcpy_s fail");
        ReleaseWork(work, workLen);
        return 1;
    }
    uint32_t total = static_cast<uint32_t>(produced);
    OPENSSL_cleanse(work, workLen);

    /* The tag only exists once the cipher is finalised, so a failed
     * finalisation is an error. */
    int finalLen = 0;
    if (EVP_CipherFinal_ex(ctx, work, &finalLen) != 1) {
        LOG_AS(fn, "EVP_CipherFinal_ex fail");
        ReleaseWork(work, workLen);
        return 1;
    }
    // GCM works as a stream mode and normally has no bytes left at finalisation, so total usually
    // stays equal to the plain text length.
    if (finalLen > 0) {
        if (memcpy_s(cryptoParam->cipherText + total, sizeof(cryptoParam->cipherText) - total, work,
                     static_cast<size_t>(finalLen)) != 0) {
            LOG_AS(fn, "EVP_CipherFinal_ex memcpy_s fail");
            ReleaseWork(work, workLen);
            return 1;
        }
        total += static_cast<uint32_t>(finalLen);
    }
    ReleaseWork(work, workLen);

    uint8_t tag[RTC_CRYPTO_TAG_LEN] = {0};
    if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, RTC_CRYPTO_TAG_LEN, tag) != 1) {
        LOG_AS(fn, "EVP_CIPHER_CTX_ctrl get tag fail");
        return 1;
    }
    cryptoParam->cipherTextLen = total;
    // The random key exists nowhere else once RtcCryptoEnCrypt has cleansed its own copy.
    // Decryption needs key, IV and tag from this struct, so leaving one out would make the text
    // unrecoverable.
    if (memcpy_s(cryptoParam->iv, sizeof(cryptoParam->iv), iv, RTC_CRYPTO_IV_LEN) != 0 ||
        memcpy_s(cryptoParam->key, sizeof(cryptoParam->key), key, RTC_CRYPTO_KEY_LEN) != 0 ||
        memcpy_s(cryptoParam->tag, sizeof(cryptoParam->tag), tag, RTC_CRYPTO_TAG_LEN) != 0) {
        LOG_AS(fn, "memcpy_s fail");
        return 1;
    }
    return 0;
}

// Mirrors EnCryptWithContext, but keeps the plain text in the work buffer until finalisation has
// accepted the tag. Each exit after the allocation goes through ReleaseWork, since that buffer
// holds the decrypted bytes.
int DeCryptWithContext(const char *fn, EVP_CIPHER_CTX *ctx, const RtcCryptoParam *cryptoParam,
                       char *out, uint32_t outLen)
{
    const uint32_t storedLen = cryptoParam->cipherTextLen;
    // The length comes from the caller's struct and decides how many bytes are read from the fixed
    // array, so it is bounded first. The bound also keeps the sum below and the later cast to int
    // in range.
    if (storedLen > sizeof(cryptoParam->cipherText)) {
        LOG_AS(fn, "cipher text length %u invalid", storedLen);
        return 1;
    }
    const uint32_t workLen = storedLen + kWorkSlack;
    auto *work = static_cast<uint8_t *>(KAVO_MALLOC_ZERO(workLen));
    if (work == nullptr) {
        LOG_AS(fn, "KAVO_MemMallocSetNull fail");
        return 1;
    }
    int produced = 0;
    if (GcmKeyAndUpdate(fn, ctx, cryptoParam->key, cryptoParam->iv, 0, cryptoParam->cipherText,
                        static_cast<int>(storedLen), work, &produced) != 0) {
        ReleaseWork(work, workLen);
        return 1;
    }
    // OpenSSL takes the tag through a non-const pointer while cryptoParam is const, hence the
    // local copy.
    uint8_t tag[RTC_CRYPTO_TAG_LEN];
    (void)memcpy_s(tag, sizeof(tag), cryptoParam->tag, sizeof(cryptoParam->tag));
    // The expected tag must be in the context before finalisation, which is the step that compares
    // it.
    if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, RTC_CRYPTO_TAG_LEN, tag) != 1) {
        LOG_AS(fn, "EVP_CIPHER_CTX_ctrl set tag fail");
        ReleaseWork(work, workLen);
        return 1;
    }
    /* Nothing reaches the caller before the tag has been verified. */
    int finalLen = 0;
    // Fails when the key, IV, tag or a single cipher text byte differs from what encryption
    // produced.
    if (EVP_CipherFinal_ex(ctx, work + produced, &finalLen) != 1) {
        LOG_AS(fn, "EVP_CipherFinal_ex fail: authentication failed, cipher text rejected");
        ReleaseWork(work, workLen);
        return 1;
    }
    // An output buffer that is too small is an error. No terminating zero is added; GCM keeps the
    // length, so the plain text has cipherTextLen bytes.
    if (memcpy_s(out, outLen, work, static_cast<size_t>(produced)) != 0) {
        LOG_AS(fn, "memcpy_s fail");
        ReleaseWork(work, workLen);
        return 1;
    }
    if (finalLen > 0 && memcpy_s(out + produced, outLen - static_cast<uint32_t>(produced),
                                 work + produced, static_cast<size_t>(finalLen)) != 0) {
        LOG_AS(fn, "EVP_CipherFinal_ex memcpy_s fail");
        ReleaseWork(work, workLen);
        return 1;
    }
    ReleaseWork(work, workLen);
    return 0;
}

/* Seals the user id into a new 513-byte buffer: cipher text then tag.
 * *sealedLen receives the number of bytes used. */
int SealUserId(const char *fn, EVP_CIPHER_CTX *ctx, const uint8_t *key, const uint8_t *iv,
               const char *userId, int userIdLen, uint8_t **sealed, uint32_t *sealedLen)
{
    // Cipher, key and IV go in together because no IV length is set here: GCM's default of 12
    // bytes applies. This failure returns -1, the later ones 1, and RtcUserIdGcmEncrypt passes
    // either on, so test for non-zero.
    if (EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, iv) != 1) {
        LOG_AS(fn, "EVP_EncryptInit_ex error.");
        return -1;
    }
    // RtcUserIdGcmEncrypt has already refused lengths of 0 or less, so the cast is exact.
    const uint32_t workLen = static_cast<uint32_t>(userIdLen) + kWorkSlack;
    auto *work = static_cast<uint8_t *>(KAVO_MALLOC_ZERO(workLen));
    if (work == nullptr) {
        LOG_AS(fn, "KAVO_MemMallocSetNull fail");
        return 1;
    }
    int produced = 0;
    if (EVP_EncryptUpdate(ctx, work, &produced, reinterpret_cast<const uint8_t *>(userId),
                          userIdLen) != 1) {
        LOG_AS(fn, "EVP_CipherUpdate fail");
        ReleaseWork(work, workLen);
        return 1;
    }
    // The buffer has a fixed size and must take cipher text and tag together. A 513-byte id would
    // still pass the first copy but leave no room for the tag, and fail at the last one. On
    // success the buffer passes to the caller.
    auto *buf = static_cast<uint8_t *>(KAVO_MALLOC_ZERO(RTC_CRYPTO_TEXT_MAX));
    if (buf == nullptr) {
        LOG_AS(fn, "KAVO_MemMallocSetNull fail");
        ReleaseWork(work, workLen);
        return 1;
    }
    int rc = memcpy_s(buf, RTC_CRYPTO_TEXT_MAX, work, static_cast<size_t>(produced));
    ReleaseWork(work, workLen);
    if (rc != 0) {
        LOG_AS(fn, "memcpy_s fail:%d", rc);
        KAVO_FREE(buf);
        return 1;
    }
    uint32_t total = static_cast<uint32_t>(produced);

    uint8_t tail[EVP_MAX_BLOCK_LENGTH];
    int tailLen = 0;
    if (EVP_EncryptFinal_ex(ctx, tail, &tailLen) != 1) {
        LOG_AS(fn, "EVP_EncryptFinal_ex error.");
        KAVO_FREE(buf);
        return 1;
    }
    uint8_t tag[RTC_CRYPTO_TAG_LEN];
    if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, RTC_CRYPTO_TAG_LEN, tag) != 1) {
        LOG_AS(fn, "EVP_CIPHER_CTX_ctrl error");
        KAVO_FREE(buf);
        return 1;
    }
    if (tailLen > 0) {
        if (memcpy_s(buf + total, RTC_CRYPTO_TEXT_MAX - total, tail,
                     static_cast<size_t>(tailLen)) != 0) {
            LOG_AS(fn, "memcpy_s error");
            KAVO_FREE(buf);
            return 1;
        }
        total += static_cast<uint32_t>(tailLen);
    }
    // The tag follows the cipher text without a separator, so a reader must split off the last
    // RTC_CRYPTO_TAG_LEN bytes.
    if (memcpy_s(buf + total, RTC_CRYPTO_TEXT_MAX - total, tag, sizeof(tag)) != 0) {
        LOG_AS(fn, "memcpy_s error");
        KAVO_FREE(buf);
        return 1;
    }
    *sealed = buf;
    *sealedLen = total + static_cast<uint32_t>(sizeof(tag));
    return 0;
}

/* HMAC-SHA256 of data under key into digest (32 bytes). 0 on success. */
int ComputeHmacSha256(EVP_MAC_CTX *ctx, const uint8_t *key, int keyLen, const uint8_t *data,
                      int dataLen, uint8_t digest[EVP_MAX_MD_SIZE])
{
    // Negative lengths are refused before the casts to size_t, which would turn them into huge
    // sizes.
    if (keyLen < 0 || dataLen < 0 || (key == nullptr && keyLen > 0) ||
        (data == nullptr && dataLen > 0)) {
        return 1;
    }
    /* An empty key or message is valid; hand the library a real pointer. */
    static const uint8_t kEmpty = 0;
    // A writable array because the parameter constructor takes a non-const pointer. The parameter
    // list refers to this array without copying it, so it must live until EVP_MAC_init returns.
    char digestName[] = "SHA256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
        OSSL_PARAM_construct_end()};
    const uint8_t *keyBytes = (key != nullptr) ? key : &kEmpty;
    const uint8_t *dataBytes = (data != nullptr) ? data : &kEmpty;
    if (EVP_MAC_init(ctx, keyBytes, static_cast<size_t>(keyLen), params) != 1 ||
        EVP_MAC_update(ctx, dataBytes, static_cast<size_t>(dataLen)) != 1) {
        return 1;
    }
    size_t digestLen = 0;
    // The caller copies exactly 32 bytes out of the digest, so another length is treated as a
    // failure.
    if (EVP_MAC_final(ctx, digest, &digestLen, EVP_MAX_MD_SIZE) != 1 || digestLen != kSha256Len) {
        return 1;
    }
    return 0;
}

}  // namespace

extern "C" {

// Each call draws its own key and IV, so equal texts encrypt differently and a key and IV pair is
// not reused, which GCM depends on.
int RtcCryptoEnCrypt(const char *plainText, int plainLen, RtcCryptoParam *cryptoParam)
{
    if (cryptoParam == nullptr) {
        RTC_LOG_ERR("cryptoParam is null");
        return 1;
    }
    uint8_t iv[RTC_CRYPTO_IV_LEN];
    if (RtcGenRandNumber(iv, sizeof(iv)) != 0) {
        RTC_LOG_ERR("RtcGenRandNumber IV fail");
        return 1;
    }
    uint8_t key[RTC_CRYPTO_KEY_LEN];
    if (RtcGenRandNumber(key, sizeof(key)) != 0) {
        RTC_LOG_ERR("RtcGenRandNumber key fail");
        OPENSSL_cleanse(key, sizeof(key));
        return 1;
    }
    int ret = 1;
    EVP_CIPHER_CTX *ctx = NewGcmContext(1);
    if (ctx != nullptr) {
        ret = EnCryptWithContext(__func__, ctx, key, iv, plainText, plainLen, cryptoParam);
        EVP_CIPHER_CTX_free(ctx);
    }
    OPENSSL_cleanse(key, sizeof(key));
    return ret;
}

int RtcCryptoDeCrypt(const RtcCryptoParam *cryptoParam, char *out, uint32_t outLen)
{
    if (cryptoParam == nullptr) {
        RTC_LOG_ERR("cryptoParam is null");
        return 1;
    }
    EVP_CIPHER_CTX *ctx = NewGcmContext(0);
    if (ctx == nullptr) {
        return 1;
    }
    int ret = DeCryptWithContext(__func__, ctx, cryptoParam, out, outLen);
    EVP_CIPHER_CTX_free(ctx);
    return ret;
}

// On success *out is a new heap buffer that belongs to the caller.
int RtcHmacSHA256(const uint8_t *key, int keyLen, const uint8_t *data, int dataLen, uint8_t **out,
                  int *outLen)
{
    EVP_MAC *mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX *ctx = (mac != nullptr) ? EVP_MAC_CTX_new(mac) : nullptr;
    if (ctx == nullptr) {
        RTC_LOG_ERR("call HMAC_CTX_new failed");
        EVP_MAC_free(mac);
        return 1;
    }
    uint8_t digest[EVP_MAX_MD_SIZE];
    // The pointer checks come first in the chain, so the writes through out and outLen below are
    // reached only when both are non-null.
    const bool ok = out != nullptr && outLen != nullptr &&
                    ComputeHmacSha256(ctx, key, keyLen, data, dataLen, digest) == 0;
    // The context and the fetched algorithm are separate references, and each is released on
    // success and failure alike.
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(mac);
    if (!ok) {
        RTC_LOG_ERR("HMAC-SHA256 computation failed");
        OPENSSL_cleanse(digest, sizeof(digest));
        return 1;
    }
    *out = static_cast<uint8_t *>(KAVO_MALLOC_ZERO(kHmacResultLen));
    *outLen = static_cast<int>(kSha256Len);
    if (memcpy_s(*out, kHmacResultLen, digest, kSha256Len) != 0) {
        RTC_LOG_ERR("memcpy_s fail");
        KAVO_FREE_SET_NULL(out);
        OPENSSL_cleanse(digest, sizeof(digest));
        return 1;
    }
    OPENSSL_cleanse(digest, sizeof(digest));
    return 0;
}

int RtcBase64Encode(const uint8_t *data, int dataLen, char **out, uint32_t *outLen)
{
    if (out == nullptr || outLen == nullptr) {
        return 1;
    }
    BIO *b64 = BIO_new(BIO_f_base64());
    BIO *mem = BIO_new(BIO_s_mem());
    if (b64 == nullptr || mem == nullptr) {
        BIO_free(b64);
        BIO_free(mem);
        return 1;
    }
    // Without this flag the encoder would insert line breaks into longer output; the user-id text
    // needs one unbroken line.
    BIO_set_flags(b64, BIO_FLAGS_BASE64_NO_NL);
    // From here the two BIOs form one chain, and BIO_free_all on it releases both.
    BIO *chain = BIO_push(b64, mem);
    // The flush writes the last incomplete group with its padding. Four input bytes give 8
    // characters ending in "=="; without the flush the fourth byte would be missing.
    if (dataLen < 0 || (data == nullptr && dataLen > 0) ||
        (dataLen > 0 && BIO_write(chain, data, dataLen) != dataLen) || BIO_flush(chain) != 1) {
        RTC_LOG_ERR("BIO_write fail");
        BIO_free_all(chain);
        return 1;
    }
    BUF_MEM *encoded = nullptr;
    // The memory still belongs to the BIO, so the text has to be copied before the chain is freed.
    // It carries no terminator; the extra zeroed byte in the copy supplies it, and outLen does not
    // count it.
    BIO_get_mem_ptr(mem, &encoded);
    const size_t encodedLen = (encoded != nullptr) ? encoded->length : 0;
    *out = static_cast<char *>(KAVO_MALLOC_ZERO(encodedLen + 1));
    *outLen = static_cast<uint32_t>(encodedLen);
    if (encoded == nullptr || memcpy_s(*out, encodedLen, encoded->data, encodedLen) != 0) {
        RTC_LOG_ERR("memcpy_s fail");
        KAVO_FREE_SET_NULL(out);
        BIO_free_all(chain);
        return 1;
    }
    BIO_free_all(chain);
    return 0;
}

// Produces base64(IV), a colon, then base64(cipher text and tag). The colon is not a base64
// character, so a reader can split the text there without ambiguity.
int RtcUserIdGcmEncrypt(const char *userId, int userIdLen, char **out)
{
    if (userIdLen <= 0 || userId == nullptr || out == nullptr) {
        return 1;
    }
    uint8_t iv[RTC_CRYPTO_IV_LEN];
    if (RtcGenRandNumber(iv, sizeof(iv)) != 0) {
        RTC_LOG_ERR("RtcGenRandNumber IV fail");
        return 1;
    }
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    if (ctx == nullptr) {
        RTC_LOG_ERR("EVP_CIPHER_CTX_new fail");
        return 1;
    }
    uint8_t key[RTC_CRYPTO_USERID_KEY_LEN];
    CopyUserIdKey(key);
    uint8_t *sealed = nullptr;
    uint32_t sealedLen = 0;
    int ret = SealUserId(__func__, ctx, key, iv, userId, userIdLen, &sealed, &sealedLen);
    // Cleansed before the result is looked at, so that the key copy is gone on the failure path
    // too.
    OPENSSL_cleanse(key, sizeof(key));
    EVP_CIPHER_CTX_free(ctx);
    if (ret != 0) {
        return ret;
    }

    char *sealedText = nullptr;
    uint32_t sealedTextLen = 0;
    char *ivText = nullptr;
    uint32_t ivTextLen = 0;
    ret = RtcBase64Encode(sealed, static_cast<int>(sealedLen), &sealedText, &sealedTextLen);
    KAVO_FREE(sealed);
    if (ret != 0) {
        return 1;
    }
    if (RtcBase64Encode(iv, sizeof(iv), &ivText, &ivTextLen) != 0) {
        KAVO_FREE(sealedText);
        return 1;
    }
    // The 2 covers the colon and the terminating zero: 16 IV characters and 40 sealed characters
    // need 58 bytes.
    const uint32_t cap = ivTextLen + sealedTextLen + 2;
    char *text = static_cast<char *>(KAVO_MALLOC_ZERO(cap));
    if (text == nullptr) {
        RTC_LOG_ERR("KAVO_MemMallocSetNull fail");
        KAVO_FREE(sealedText);
        KAVO_FREE(ivText);
        return 1;
    }
    /* The text belongs to the caller from here on, even if assembling it
     * fails. */
    *out = text;
    ret = 0;
    // Appending works from the first call because the buffer was allocated zeroed and so starts as
    // an empty string.
    if (strcat_s(text, cap, ivText) != 0 || strcat_s(text, cap, ":") != 0 ||
        strcat_s(text, cap, sealedText) != 0) {
        RTC_LOG_ERR("memcat_s error");
        ret = 1;
    }
    KAVO_FREE(sealedText);
    KAVO_FREE(ivText);
    return ret;
}

// Replaces the key for later user-id encryptions; one that has already taken its snapshot finishes
// with the old key. A refused key leaves the current one in place.
int RtcCryptoSetUserIdKey(const char *key32)
{
    if (key32 == nullptr ||
        strnlen(key32, RTC_CRYPTO_USERID_KEY_LEN + 1) != RTC_CRYPTO_USERID_KEY_LEN) {
        RTC_LOG_ERR("user id key refused: it must be exactly %d bytes", RTC_CRYPTO_USERID_KEY_LEN);
        return 1;
    }
    std::lock_guard<std::mutex> lock(g_userIdKeyMutex);
    if (memcpy_s(g_userIdKey, sizeof(g_userIdKey), key32, RTC_CRYPTO_USERID_KEY_LEN + 1) != 0) {
        RTC_LOG_ERR("memcpy_s fail");
        return 1;
    }
    return 0;
}

// The buffer needs room for the 32 key bytes and the terminator, 33 in all; a smaller one is
// refused and left untouched.
int RtcCryptoGetUserIdKey(char *buf, uint32_t bufLen)
{
    if (buf == nullptr || bufLen < RTC_CRYPTO_USERID_KEY_LEN + 1) {
        return 1;
    }
    std::lock_guard<std::mutex> lock(g_userIdKeyMutex);
    return memcpy_s(buf, bufLen, g_userIdKey, RTC_CRYPTO_USERID_KEY_LEN + 1) == 0 ? 0 : 1;
}

}  // extern "C"
