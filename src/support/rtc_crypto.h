/* Small crypto helpers over the crypto library: a secret kept encrypted in
 * memory (AES-256-GCM, authenticated), HMAC-SHA256, base64 text, and the
 * encrypted user id of tracking records.
 * Failures are logged with module "rtc" at error level. Buffers handed back
 * are zero-filled allocations released by the caller with KAVO_MemFree. */
#ifndef DODADA_SUPPORT_RTC_CRYPTO_H
#define DODADA_SUPPORT_RTC_CRYPTO_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

#define RTC_CRYPTO_TEXT_MAX 513 /* largest cipher (and plain) text kept */
#define RTC_CRYPTO_IV_LEN 12
#define RTC_CRYPTO_KEY_LEN 32
#define RTC_CRYPTO_TAG_LEN 16
/* Length of the user-id key text; its bytes are the AES-256 key. */
#define RTC_CRYPTO_USERID_KEY_LEN 32

/* A secret kept encrypted under its own random key and IV. A length of 0
 * means nothing is stored. Only RtcCryptoEnCrypt writes and only
 * RtcCryptoDeCrypt reads key, IV and tag. */
typedef struct {
    uint8_t cipherText[RTC_CRYPTO_TEXT_MAX];
    uint32_t cipherTextLen; /* valid bytes of cipherText */
    uint8_t iv[RTC_CRYPTO_IV_LEN];
    uint8_t key[RTC_CRYPTO_KEY_LEN];
    uint8_t tag[RTC_CRYPTO_TAG_LEN]; /* GCM authentication tag */
} RtcCryptoParam;

/* Encrypts plainLen bytes (at most 513) into the record under a fresh random
 * key and IV. 0 on success, 1 on failure. */
int RtcCryptoEnCrypt(const char *plainText, int plainLen, RtcCryptoParam *cryptoParam);

/* Decrypts the record into out (capacity outLen), writing exactly the
 * stored number of bytes and no terminator. The record is authenticated
 * first: altered cipher text, IV, key or tag give 1 and nothing is written
 * into out. 0 on success, 1 on failure. */
int RtcCryptoDeCrypt(const RtcCryptoParam *cryptoParam, char *out, uint32_t outLen);

/* Raw 32-byte HMAC-SHA256 of data under key into a new 64-byte buffer;
 * *outLen is set to 32. 0 on success, 1 on failure. */
int RtcHmacSHA256(const uint8_t *key, int keyLen, const uint8_t *data, int dataLen,
                  uint8_t **out, int *outLen);

/* Standard base64 text of data (padded, no line breaks) into a new
 * terminated buffer; *outLen is the text length. 0 on success, 1 on failure
 * (including an empty input). */
int RtcBase64Encode(const uint8_t *data, int dataLen, char **out, uint32_t *outLen);

/* Encrypts a user id with AES-256-GCM under the user-id key and a random IV.
 * The new text is base64(IV) ':' base64(cipher text || tag). 0 on success;
 * 1 for an empty id or a failure (ids above 497 bytes do not fit), -1 when
 * the cipher cannot be initialised. When only the final assembly of the
 * text fails, *out stays set and the caller frees it as after success. */
int RtcUserIdGcmEncrypt(const char *userId, int userIdLen, char **out);

/* Sets the process-wide user-id key: exactly 32 bytes of text, used directly
 * as the AES-256 key. 0 on success, 1 when the key is refused. The default
 * is the key the tracking peers share. */
int RtcCryptoSetUserIdKey(const char *key32);

/* Copies the current user-id key text with its terminator into buf, which
 * must hold at least 33 bytes. 0 on success, 1 otherwise. */
int RtcCryptoGetUserIdKey(char *buf, uint32_t bufLen);

DODADA_EXTERN_C_END

#endif
