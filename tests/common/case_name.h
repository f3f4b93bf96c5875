// Test helper: readable names for the cases of a parameterised test, made
// from the case's own values. Letters and digits are kept; a sign before a
// digit reads "Minus"/"Plus", a point between digits "p", "%" "Pct"; any
// other run of characters becomes one "_". Parts are joined with "_"; an
// empty part reads "Empty"; a part is cut after 40 characters.
#ifndef DODADA_TESTS_COMMON_CASE_NAME_H
#define DODADA_TESTS_COMMON_CASE_NAME_H

#include <cctype>
#include <sstream>
#include <string>
#include <type_traits>

namespace dodada_test {

inline std::string CaseNamePart(const std::string &text)
{
    std::string out;
    bool gap = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool digitNext = i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]));
        const bool digitBefore = i > 0 && std::isdigit(static_cast<unsigned char>(text[i - 1]));
        std::string piece;
        if (std::isalnum(c) && c < 0x80) {
            piece = std::string(1, static_cast<char>(c));
        } else if ((c == '-' || c == '+') && digitNext && !digitBefore) {
            piece = c == '-' ? "Minus" : "Plus";
        } else if (c == '.' && digitNext && digitBefore) {
            piece = "p";
        } else if (c == '%') {
            piece = "Pct";
        } else {
            gap = !out.empty();
            continue;
        }
        if (gap) {
            out += '_';
            gap = false;
        }
        out += piece;
    }
    constexpr size_t kMaxPart = 40;
    if (out.size() > kMaxPart) {
        out.resize(kMaxPart);
    }
    return out.empty() ? "Empty" : out;
}

template <typename T>
std::string CaseNameText(const T &value)
{
    if constexpr (std::is_same_v<T, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::is_convertible_v<T, std::string>) {
        return std::string(value);
    } else if constexpr (std::is_convertible_v<T, const char *>) {
        return value == nullptr ? "null" : std::string(value);
    } else {
        std::ostringstream text;
        text << value;
        return text.str();
    }
}

inline std::string CaseNameText(const char *value)
{
    return value == nullptr ? "null" : std::string(value);
}

template <typename... Parts>
std::string CaseName(const Parts &...parts)
{
    std::string name;
    auto add = [&name](const std::string &part) {
        if (!name.empty()) {
            name += '_';
        }
        name += part;
    };
    (add(CaseNamePart(CaseNameText(parts))), ...);
    return name;
}

}  // namespace dodada_test

#endif
