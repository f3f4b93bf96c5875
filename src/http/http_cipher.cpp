// The in-memory seal of the proxy password: AES-CBC through OpenSSL's EVP
// interface with a fresh random key and IV per seal.
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "http/http_common.h"
#include "http/http_trans_log.h"

extern "C" {

// Encrypts or decrypts one buffer in a single pass with a new EVP context, and wraps that for the
// proxy password. HTTPTRANS_Encrypt fills the caller's key and IV with random bytes, which the
// caller must keep, since HTTPTRANS_Decrypt needs the same pair. CipherWithAES reports success as
// 1, while the two wrappers turn that into 0. The key length is not consulted: the key must hold
// 32 bytes for type 0 or 16 for type 1, and the IV 16.
int32_t CipherWithAES(uint32_t type, const uint8_t *iv, const uint8_t *key, uint32_t,
                      const uint8_t *in, uint32_t inLen, uint8_t *out, uint32_t *outLen,
                      uint32_t direction)
{
    const EVP_CIPHER *cipher = nullptr;
    if (type == 0) {
        cipher = EVP_aes_256_cbc();
    } else if (type == 1) {
        cipher = EVP_aes_128_cbc();
    } else {
        HTTP_LOG(HTTP_LOG_ERR, "unknow enEncryptType.");
        return 0;
    }
    if (iv == nullptr || key == nullptr || in == nullptr || out == nullptr || outLen == nullptr) {
        return 0;
    }
    // Encrypting adds up to one padding block; decrypting never grows.
    uint64_t needed = (uint64_t)inLen + (direction == 1 ? 16u : 0u);
    // For 20 bytes to encrypt, a capacity of 36 is demanded although the padded result takes 32.
    if ((uint64_t)*outLen < needed) {
        return 0;
    }
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    if (ctx == nullptr) {
        return 0;
    }
    int n1 = 0;
    int n2 = 0;
    int enc = direction == 1 ? 1 : 0;
    // The final step writes behind the n1 bytes already produced. When decrypting it also checks
    // the padding, so a wrong key normally fails here, after out may have received some bytes.
    bool ok = EVP_CipherInit_ex(ctx, cipher, nullptr, key, iv, enc) == 1 &&
              EVP_CipherUpdate(ctx, out, &n1, in, (int)inLen) == 1 &&
              EVP_CipherFinal_ex(ctx, out + n1, &n2) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) {
        return 0;
    }
    *outLen = (uint32_t)(n1 + n2);
    return 1;
}

uint32_t HTTPTRANS_Encrypt(const uint8_t *plain, uint32_t plainLen, uint8_t *key, uint32_t keyLen,
                           uint8_t *iv, uint32_t ivLen, uint8_t *out, uint32_t *outLen)
{
    if (RAND_bytes(key, (int)keyLen) != 1) {
        HTTP_LOG(HTTP_LOG_ERR, "RAND_bytes pucKey failed");
        return 1;
    }
    if (RAND_bytes(iv, (int)ivLen) != 1) {
        HTTP_LOG(HTTP_LOG_ERR, "RAND_bytes pucKey pucIV");
        return 1;
    }
    return CipherWithAES(0, iv, key, keyLen, plain, plainLen, out, outLen, 1) == 1 ? 0 : 1;
}

uint32_t HTTPTRANS_Decrypt(uint8_t *out, uint32_t outLen, const uint8_t *key, uint32_t keyLen,
                           const uint8_t *iv, uint32_t ivLen, const uint8_t *cipherText,
                           const uint32_t *cipherLen)
{
    (void)ivLen;
    if (cipherLen == nullptr) {
        return 1;
    }
    // The plaintext length ends in this local and is not returned, so a caller that wants a C
    // string must pass a zeroed buffer and keep one byte back.
    uint32_t n = outLen;
    return CipherWithAES(0, iv, key, keyLen, cipherText, *cipherLen, out, &n, 0) == 1 ? 0 : 1;
}

}  // extern "C"
