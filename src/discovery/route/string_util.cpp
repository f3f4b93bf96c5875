/*
 * Splits, trims, upper-cases and hashes byte strings, keeping no state between calls. Splitting
 * and upper-casing build new strings, while trimming edits the caller's string in place. The
 * splitters treat empty text and a closing delimiter differently, so one cannot stand in for
 * another: empty text gives no field from Split but one empty field from SplitOnce and SplitAll.
 */
#include "discovery/route/string_util.h"

#include <openssl/evp.h>

#include <cctype>
#include <cstdio>

namespace netcradle {

namespace {

bool IsWhiteSpace(char c)
{
    // isspace is undefined for negative values, hence the cast; refusing bytes from 128 up keeps
    // the bytes of multi-byte UTF-8 characters from being trimmed.
    const unsigned char byte = static_cast<unsigned char>(c);
    return byte < 128 && std::isspace(byte) != 0;
}

}  // namespace

std::string ToUpper(const std::string &text)
{
    std::string upper(text);
    for (char &c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return upper;
}

std::vector<std::string> Split(const std::string &text, const std::string &delimiter)
{
    std::vector<std::string> fields;
    if (text.empty()) {
        return fields;
    }
    // Without this exit an empty delimiter would match at pos without moving it, and the loop
    // would not end.
    if (delimiter.empty()) {
        fields.push_back(text);
        return fields;
    }
    const std::string closed = text + delimiter;
    size_t pos = 0;
    while (pos < closed.size()) {
        const size_t found = closed.find(delimiter, pos);
        fields.push_back(closed.substr(pos, found - pos));
        pos = found + delimiter.size();
    }
    return fields;
}

std::vector<std::string> SplitOnce(const std::string &text, const std::string &delimiter)
{
    if (delimiter.empty()) {
        return {std::string(), text};
    }
    const size_t found = text.find(delimiter);
    if (found == std::string::npos) {
        return {text};
    }
    return {text.substr(0, found), text.substr(found + delimiter.size())};
}

std::vector<std::string> SplitAll(const std::string &text, const std::string &delimiter)
{
    if (delimiter.empty() || text.find(delimiter) == std::string::npos) {
        return {text};
    }
    std::vector<std::string> fields;
    std::string rest = text;
    size_t found;
    while ((found = rest.find(delimiter)) != std::string::npos) {
        fields.push_back(rest.substr(0, found));
        rest.erase(0, found + delimiter.size());
    }
    // Only an empty rest is dropped; "a,,b" still gives "a", "" and "b".
    if (!rest.empty()) {
        fields.push_back(rest);
    }
    return fields;
}

std::string &TrimLeft(std::string &text)
{
    size_t start = 0;
    while (start < text.size() && IsWhiteSpace(text[start])) {
        ++start;
    }
    text.erase(0, start);
    return text;
}

std::string &TrimRight(std::string &text)
{
    size_t end = text.size();
    while (end > 0 && IsWhiteSpace(text[end - 1])) {
        --end;
    }
    text.erase(end);
    return text;
}

void Trim(std::string &text)
{
    if (!text.empty()) {
        // Trimming the right end first leaves fewer bytes for the left erase to move.
        TrimLeft(TrimRight(text));
    }
}

std::string Sha256Hex(const uint8_t *data, size_t length)
{
    unsigned char digest[EVP_MAX_MD_SIZE] = {0};
    unsigned int digestLength = 0;
    static const uint8_t kNoByte = 0;
    // Null data is hashed as empty input, whatever length says.
    if (EVP_Digest(data == nullptr ? &kNoByte : data, data == nullptr ? 0 : length, digest, &digestLength,
                   EVP_sha256(), nullptr) != 1) {
        digestLength = 0;
    }
    std::string hex;
    hex.reserve(64);
    // Two characters and the terminating NUL, which append leaves out.
    char field[3];
    for (unsigned int i = 0; i < 32; ++i) {
        (void)std::snprintf(field, sizeof(field), "%2x", static_cast<unsigned>(digest[i]));
        hex.append(field, 2);
    }
    return hex;
}

}  // namespace netcradle
