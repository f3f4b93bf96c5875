#include "support/base64.h"

#include <cstdint>

#include "support/kavo_mem.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

/* What a character means to the decoder. */
constexpr int kSkip = -1;    /* accepted, carries no value */
constexpr int kInvalid = -2; /* refuses the whole text */

int SymbolValue(unsigned char c)
{
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    switch (c) {
        case '+':
        case '-':
            return 62;
        case '/':
        case '_':
            return 63;
        case '=':
        case '\r':
        case '\n':
        case '\0':
            return kSkip;
        default:
            return kInvalid;
    }
}

}  // namespace

extern "C" {

unsigned int QSP_BASE64Encode(const unsigned char *data, int len, char **out)
{
    if (out == nullptr) {
        return 0;
    }
    *out = nullptr;
    if (data == nullptr || len <= 0) {
        return 0;
    }
    const uint64_t n = static_cast<uint64_t>(len);
    auto *text = static_cast<char *>(KAVO_MALLOC(n * 4 / 3 + 5));
    if (text == nullptr) {
        return 0;
    }
    uint64_t o = 0;
    uint64_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const uint32_t v = (static_cast<uint32_t>(data[i]) << 16) |
                           (static_cast<uint32_t>(data[i + 1]) << 8) | data[i + 2];
        text[o++] = kAlphabet[(v >> 18) & 0x3F];
        text[o++] = kAlphabet[(v >> 12) & 0x3F];
        text[o++] = kAlphabet[(v >> 6) & 0x3F];
        text[o++] = kAlphabet[v & 0x3F];
    }
    if (n - i == 1) {
        const uint32_t v = static_cast<uint32_t>(data[i]) << 16;
        text[o++] = kAlphabet[(v >> 18) & 0x3F];
        text[o++] = kAlphabet[(v >> 12) & 0x3F];
        text[o++] = '=';
        text[o++] = '=';
    } else if (n - i == 2) {
        const uint32_t v =
            (static_cast<uint32_t>(data[i]) << 16) | (static_cast<uint32_t>(data[i + 1]) << 8);
        text[o++] = kAlphabet[(v >> 18) & 0x3F];
        text[o++] = kAlphabet[(v >> 12) & 0x3F];
        text[o++] = kAlphabet[(v >> 6) & 0x3F];
        text[o++] = '=';
    }
    text[o] = '\0';
    *out = text;
    return static_cast<unsigned int>(o);
}

unsigned int QSP_BASE64Decode(const char *text, int len, unsigned char **out)
{
    if (out == nullptr) {
        return 0;
    }
    *out = nullptr;
    if (text == nullptr || len <= 0) {
        return 0;
    }
    const uint64_t n = static_cast<uint64_t>(len);
    auto *bytes = static_cast<unsigned char *>(KAVO_MALLOC(n * 3 / 4 + 4));
    if (bytes == nullptr) {
        return 0;
    }
    uint64_t pos = 0;
    uint64_t o = 0;
    bool ended = false;
    while (!ended) {
        /* One group: up to four symbols, skipping characters without a
         * value. Running out of text ends the group and the decoding. */
        uint32_t v[4] = {0, 0, 0, 0};
        int symbols = 0;
        while (symbols < 4) {
            int value = kSkip;
            while (pos < n && value == kSkip) {
                value = SymbolValue(static_cast<unsigned char>(text[pos++]));
                if (value == kInvalid) {
                    KAVO_FREE(bytes);
                    return 0;
                }
            }
            if (value == kSkip) {
                ended = true;
                break;
            }
            v[symbols++] = static_cast<uint32_t>(value);
        }
        const uint32_t group = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        for (int k = 0; k < symbols - 1; ++k) {
            bytes[o++] = static_cast<unsigned char>(group >> (16 - 8 * k));
        }
        if (pos >= n) {
            ended = true;
        }
    }
    bytes[o] = '\0';
    *out = bytes;
    return static_cast<unsigned int>(o);
}

void QSP_BASE64Free(void **result)
{
    if (result != nullptr) {
        KAVO_FREE_SET_NULL(result);
    }
}

}  // extern "C"
