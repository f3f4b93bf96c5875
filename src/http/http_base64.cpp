// Base64 helpers of the transport (RFC 4648 alphabet, "=" padding).
#include <string.h>

#include "http/http_common.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Returns the 6-bit value of a character, or -1 for one outside the alphabet, padding included.
int DecodeChar(char c)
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
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

}  // namespace

extern "C" {

// Size of the encoded text with its terminator: 5 bytes form two groups, so 4 * 2 + 1 = 9. Null or
// empty input gives 0.
uint32_t HTTP_Base64EncodeLen(const uint8_t *data, uint32_t length)
{
    if (data == nullptr || length == 0) {
        return 0;
    }
    return 4u * ((length + 2u) / 3u) + 1u;
}

// Returns the needed size whether or not it wrote anything. Call it with a null buffer to learn
// the size, and compare the result with the capacity to see whether the text was written.
uint32_t HTTP_Base64Encode(char *out, uint32_t capacity, const uint8_t *data, uint32_t length)
{
    uint32_t needed = HTTP_Base64EncodeLen(data, length);
    if (out == nullptr || needed == 0 || capacity < needed) {
        return needed;
    }
    uint32_t o = 0;
    uint32_t i = 0;
    for (; i + 2 < length; i += 3) {
        uint32_t v = ((uint32_t)data[i] << 16) | ((uint32_t)data[i + 1] << 8) | data[i + 2];
        out[o++] = kAlphabet[(v >> 18) & 63];
        out[o++] = kAlphabet[(v >> 12) & 63];
        out[o++] = kAlphabet[(v >> 6) & 63];
        out[o++] = kAlphabet[v & 63];
    }
    // One or two bytes are left. The single byte "a" (0x61) gives the indexes 24 and 16 and so
    // "YQ=="; "ab" gives "YWI=".
    if (i < length) {
        uint32_t v = (uint32_t)data[i] << 16;
        if (i + 1 < length) {
            v |= (uint32_t)data[i + 1] << 8;
        }
        out[o++] = kAlphabet[(v >> 18) & 63];
        out[o++] = kAlphabet[(v >> 12) & 63];
        out[o++] = i + 1 < length ? kAlphabet[(v >> 6) & 63] : '=';
        out[o++] = '=';
    }
    out[o] = '\0';
    return needed;
}

// Size of the decoded bytes plus a terminator: "YWJj" gives 3 + 1 = 4, "YWI=" gives 3 and "YQ=="
// gives 2.
uint32_t HTTP_Base64DecodeLen(const char *text, uint32_t *textLength)
{
    if (text == nullptr || text[0] == '\0') {
        return 0;
    }
    uint32_t n = (uint32_t)strlen(text);
    if (textLength != nullptr) {
        *textLength = n;
    }
    // Keeps the index n - 2 below from running under the start of the text.
    if (n <= 2) {
        return 1;
    }
    uint32_t size = (n / 4u) * 3u;
    if (text[n - 1] != '=') {
        size += 1;
    }
    if (text[n - 2] == '=') {
        size -= 1;
    }
    return size;
}

uint32_t HTTP_Base64Decode(uint8_t *out, uint32_t capacity, const char *text)
{
    uint32_t textLength = 0;
    uint32_t size = HTTP_Base64DecodeLen(text, &textLength);
    if (out == nullptr || size == 0 || capacity < size) {
        return size;
    }
    uint32_t o = 0;
    uint32_t acc = 0;
    int bits = 0;
    // Decoding stops at the first padding character. Characters outside the alphabet, such as line
    // breaks, are skipped, so fewer bytes than the returned size may be written.
    for (uint32_t i = 0; i < textLength && text[i] != '='; ++i) {
        int v = DecodeChar(text[i]);
        if (v < 0) {
            continue;
        }
        // Old bits fall off the top of the accumulator unharmed, as at most 13 low bits are still
        // pending.
        acc = (acc << 6) | (uint32_t)v;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // Reserves the last byte for the terminator.
            if (o + 1 < size) {
                out[o++] = (uint8_t)((acc >> bits) & 0xFF);
            }
        }
    }
    out[o] = '\0';
    return size;
}

}  // extern "C"
