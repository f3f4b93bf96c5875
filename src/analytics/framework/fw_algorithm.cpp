// Base64, random and hexadecimal helpers.
#include "analytics/framework/fw_algorithm.h"

#include <openssl/rand.h>

#include <algorithm>
#include <array>

namespace framework {
namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kRandomAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
constexpr uint32_t kRandomAlphabetSize = sizeof(kRandomAlphabet) - 1;
constexpr uint8_t kNotBase64 = 0xFF;

constexpr std::array<uint8_t, 128> MakeDecodeTable()
{
    std::array<uint8_t, 128> table {};
    for (auto &v : table) {
        v = kNotBase64;
    }
    for (uint8_t i = 0; i < 64; ++i) {
        table[static_cast<uint8_t>(kBase64Alphabet[i])] = i;
    }
    return table;
}

constexpr std::array<uint8_t, 128> kDecodeTable = MakeDecodeTable();

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

}  // namespace

const Algorithm &Algorithm::GetInstance()
{
    static const Algorithm instance;
    return instance;
}

std::string Algorithm::Base64Encode(const std::string &bytes) const
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t v = (static_cast<uint8_t>(bytes[i]) << 16) | (static_cast<uint8_t>(bytes[i + 1]) << 8) |
                           static_cast<uint8_t>(bytes[i + 2]);
        out += kBase64Alphabet[(v >> 18) & 0x3F];
        out += kBase64Alphabet[(v >> 12) & 0x3F];
        out += kBase64Alphabet[(v >> 6) & 0x3F];
        out += kBase64Alphabet[v & 0x3F];
    }
    const size_t rest = bytes.size() - i;
    if (rest == 1) {
        const uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
        out += kBase64Alphabet[(v >> 18) & 0x3F];
        out += kBase64Alphabet[(v >> 12) & 0x3F];
        out += "==";
    } else if (rest == 2) {
        const uint32_t v = (static_cast<uint8_t>(bytes[i]) << 16) | (static_cast<uint8_t>(bytes[i + 1]) << 8);
        out += kBase64Alphabet[(v >> 18) & 0x3F];
        out += kBase64Alphabet[(v >> 12) & 0x3F];
        out += kBase64Alphabet[(v >> 6) & 0x3F];
        out += '=';
    }
    return out;
}

std::string Algorithm::Base64Decode(const std::string &text) const
{
    std::string out;
    uint32_t group = 0;
    int count = 0;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 128 || kDecodeTable[c] == kNotBase64) {
            break;
        }
        group = (group << 6) | kDecodeTable[c];
        if (++count == 4) {
            out += static_cast<char>((group >> 16) & 0xFF);
            out += static_cast<char>((group >> 8) & 0xFF);
            out += static_cast<char>(group & 0xFF);
            group = 0;
            count = 0;
        }
    }
    if (count == 2) {
        out += static_cast<char>((group >> 4) & 0xFF);
    } else if (count == 3) {
        out += static_cast<char>((group >> 10) & 0xFF);
        out += static_cast<char>((group >> 2) & 0xFF);
    }
    return out;
}

uint32_t Algorithm::RandomUInt32() const
{
    uint32_t value = 0;
    (void)RAND_bytes(reinterpret_cast<unsigned char *>(&value), sizeof(value));
    return value;
}

std::string Algorithm::RandomString(uint32_t length) const
{
    std::string out;
    out.reserve(length);
    for (uint32_t i = 0; i < length; ++i) {
        out += kRandomAlphabet[RandomUInt32() % kRandomAlphabetSize];
    }
    return out;
}

std::string Algorithm::RandomBytes(uint32_t length) const
{
    std::string out;
    out.reserve(length);
    while (out.size() < length) {
        const uint32_t value = RandomUInt32();
        const size_t take = std::min<size_t>(sizeof(value), length - out.size());
        out.append(reinterpret_cast<const char *>(&value), take);
    }
    return out;
}

void HexEncodeBytes(const uint8_t *data, size_t size, char *out)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < size; ++i) {
        out[2 * i] = kDigits[data[i] >> 4];
        out[2 * i + 1] = kDigits[data[i] & 0x0F];
    }
}

std::string Algorithm::HexEncode(const std::string &bytes) const
{
    std::string out(bytes.size() * 2, '\0');
    HexEncodeBytes(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), out.data());
    return out;
}

std::string Algorithm::HexDecode(const std::string &text) const
{
    std::string out;
    int high = 0;
    int low = 0;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        const int h = HexDigitValue(text[i]);
        const int l = HexDigitValue(text[i + 1]);
        if (h >= 0) {
            high = h;
        }
        if (l >= 0) {
            low = l;
        }
        out += static_cast<char>((high << 4) | low);
    }
    return out;
}

}  // namespace framework
