// Text helpers of the network-common library: upper-casing, three splitting
// rules, white-space trimming and a SHA-256 digest written as text.
#ifndef DODADA_DISCOVERY_ROUTE_STRING_UTIL_H
#define DODADA_DISCOVERY_ROUTE_STRING_UTIL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace netcradle {

// Every byte through the default-locale toupper.
std::string ToUpper(const std::string &text);

// Every field between delimiters, empty ones included; the end of the text
// closes the last field ("a>" gives "a" and ""). The empty text gives no
// field; an empty delimiter gives the whole text as one field.
std::vector<std::string> Split(const std::string &text, const std::string &delimiter);
// The text before and after the first delimiter; the whole text alone when
// the delimiter does not occur; "" and the text for an empty delimiter.
std::vector<std::string> SplitOnce(const std::string &text, const std::string &delimiter);
// Every field before a delimiter, then the rest when it is not empty
// ("a,b," gives "a" and "b"); the whole text alone when the delimiter does
// not occur or is empty.
std::vector<std::string> SplitAll(const std::string &text, const std::string &delimiter);

// White space is the default-locale isspace set below 128.
std::string &TrimLeft(std::string &text);
std::string &TrimRight(std::string &text);
void Trim(std::string &text);

// The SHA-256 digest of the bytes, each byte as lower-case hexadecimal in a
// field of two characters filled with a space (5 gives " 5"): 64 characters.
// Cache file names are made from it, so the padding must stay as it is.
std::string Sha256Hex(const uint8_t *data, size_t length);

}  // namespace netcradle

#endif
